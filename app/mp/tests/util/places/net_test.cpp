// Scheme tests, network entries, the local-address choice and the small
// download.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

#include "test_shell.h"
#include "util/places/net_entry.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"

namespace ovix::mp::util {
namespace {

TEST(Schemes, Predicates) {
    EXPECT_TRUE(IsStreamingSchemeUrl("RTSP://host/x"));
    EXPECT_FALSE(IsStreamingSchemeUrl("RTSP:/host/x"));
    EXPECT_TRUE(IsNetStreamUrl("HTTPS://host"));
    EXPECT_TRUE(IsNetStreamUrl("mmst://h"));
    EXPECT_FALSE(IsNetStreamUrl("ftp://h"));
    EXPECT_FALSE(IsNetStreamUrl(nullptr));
    EXPECT_TRUE(IsMailUrl("IMAPS://mail"));
    EXPECT_TRUE(IsUpnpUrl("UpNp://dev/1"));
    EXPECT_TRUE(IsSmbUrl("smb://h/s"));
    EXPECT_TRUE(IsSftpUrl("SFTP://h"));
    EXPECT_TRUE(IsHttpUrl("http://h"));
    EXPECT_FALSE(IsHttpUrl("http:/h"));
    EXPECT_TRUE(fs::IsFtpUrl("FTPS://h"));
    EXPECT_FALSE(fs::IsFtpUrl(nullptr));
    EXPECT_TRUE(fs::IsITunesUrl("itunes://all"));
    EXPECT_EQ(fs::ClassifyUrl("itunes://all"), fs::kSourceDeviceLibrary);
    EXPECT_EQ(fs::ClassifyUrl("/music/a.flac"), fs::kSourceLocal);
    EXPECT_EQ(fs::ClassifyUrl(""), fs::kSourceNone);
    EXPECT_EQ(fs::ClassifyUrl("https://radio/stream"), fs::kSourceHttp);
    EXPECT_TRUE(fs::IsNetworkKind(fs::ClassifyUrl("smb://h/s")));
    EXPECT_FALSE(fs::IsNetworkKind(fs::ClassifyUrl("itunes://all")));
    EXPECT_EQ(fs::GetPathSeparator("SMB://h"), '\\');
    EXPECT_EQ(fs::GetPathSeparator("/x"), '/');
}

TEST(Schemes, LocalNetStreams) {
    const std::pair<const char*, bool> cases[] = {
        {"http://192.168.1.5/stream", true},    {"http://203.0.113.5/stream", false},
        {"http://10.1.2.3:8000/", true},        {"https://172.31.0.1/", true},
        {"https://172.32.0.1/", false},         {"rtsp://127.0.0.1:554/x", true},
        {"http://169.254.9.9", true},           {"http://[::1]:8080/a", true},
        {"http://[fd12::1]/a", true},           {"http://[2001:db8::1]/a", false},
        {"http://user:pw@192.168.0.2/a", true}, {"http://radio.example/a", false},
        {"smb://192.168.1.5/share", false},
    };
    for (auto [url, local] : cases) EXPECT_EQ(IsLocalNetStreamUrl(url), local) << url;
}

class Accepting : public IMediaSources {
public:
    bool AcceptsRemotePath(int kind, const std::string&) override { return kind != 4; }
};

TEST(Schemes, RemoteSourceKind) {
    EXPECT_EQ(GetRemoteSourceKind("smb://h/s"), -1);  // no layer installed
    EXPECT_EQ(GetRemoteSourceKind("/local"), 0);
    Accepting sources;
    SetMediaSources(&sources);
    EXPECT_EQ(GetRemoteSourceKind("smb://h/s"), 1);
    EXPECT_EQ(GetRemoteSourceKind("upnp://d/1"), 2);
    EXPECT_EQ(GetRemoteSourceKind("ftps://h"), 3);
    EXPECT_EQ(GetRemoteSourceKind("sftp://h"), -1);
    EXPECT_EQ(GetRemoteSourceKind("https://dav"), 5);
    SetMediaSources(nullptr);
}

TEST(NetEntries, IdsAndKinds) {
    SNetInfo a, b;
    SetNetEntryAddress(a, "ftp://Server.Local/Music");
    SetNetEntryAddress(b, "FTP://server.local/music");
    EXPECT_EQ(a.id, b.id);
    const std::string upper = "FTP://SERVER.LOCAL/MUSIC";
    EXPECT_EQ(a.id, crc32(0, reinterpret_cast<const Bytef*>(upper.data()), upper.size()));
    EXPECT_EQ(a.kind, 2u);
    const std::pair<const char*, uint32_t> kinds[] = {
        {"", 0},         {"smb://nas/share", 1}, {"nas", 1},         {"ftps://h", 2},
        {"sftp://h", 3}, {"https://dav", 4},     {"imap://mail", 5}, {"pop3s://mail", 5}};
    for (auto [address, kind] : kinds) {
        SNetInfo e;
        e.id = 99;
        SetNetEntryAddress(e, address);
        EXPECT_EQ(e.kind, kind) << address;
        if (kind == 0) {
            EXPECT_EQ(e.id, 0u);
        }
    }
    SNetInfo p;
    SetNetEntryAddressPath(p, "smb://nas", "");
    EXPECT_EQ(p.address, "smb://nas");
    SetNetEntryAddressPath(p, "smb://nas", "music");
    EXPECT_EQ(p.address, "smb://nas/music");
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(2121);
    inet_pton(AF_INET, "192.168.1.9", &in.sin_addr);
    sockaddr_storage s{};
    std::memcpy(&s, &in, sizeof in);
    SetNetEntryHostPort(p, "ftp://", s);
    EXPECT_EQ(p.address, "ftp://192.168.1.9:2121");
    EXPECT_EQ(p.kind, 2u);
}

TEST(NetEntries, ClearKeepsTheDescription) {
    SNetInfo e;
    SetNetEntryAddress(e, "sftp://h");
    SetNetEntryLogin(e, "user");
    SetNetEntryPassword(e, "secret");
    SetNetEntrySshPrivateKey(e, "private");
    SetNetEntrySshPublicKey(e, "public");
    e.connTexts = {"x"};
    e.serverText = "t1";
    e.serverName = "t2";
    e.desc = "My server";
    e.auth = "NTLM";
    e.attached = 1;
    ResetNetEntry(e);
    EXPECT_EQ(e.id, 0u);
    EXPECT_TRUE(e.address.empty() && e.login.empty() && e.password.empty() &&
                e.sshPrivateKey.empty() && e.sshPublicKey.empty() && e.connTexts.empty() &&
                e.serverText.empty());
    EXPECT_EQ(e.serverName, "t2");
    EXPECT_EQ(e.desc, "My server");
    EXPECT_STREQ(e.auth, "LM+NTLM");
    EXPECT_EQ(e.attached, 0);
    EXPECT_TRUE(IsUnsetNetText(""));
    EXPECT_TRUE(IsUnsetNetText("?"));
    EXPECT_FALSE(IsUnsetNetText("??"));
}

SNetInterface Interface(const char* name, const char* ip, bool broadcast) {
    SNetInterface n;
    n.name = name;
    n.flags = broadcast ? kInterfaceBroadcast : 0;
    if (ip != nullptr) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &in.sin_addr);
        std::memcpy(&n.address, &in, sizeof in);
        n.has_address = true;
    }
    return n;
}

// Networks the LAN view scans, by their prefix length; what is no IPv4
// network answers -1 (as `ipcalc` would refuse it).
TEST(NetEntries, SubnetPrefixLengths) {
    const struct {
        const char* text;
        int bits;
    } cases[] = {
        {"10.99.0.1/29", 29},      {"10.0.0.0/8", 8},
        {"192.168.1.7/32", 32},    {"192.168.1.0/255.255.255.0", 24},
        {"10.0.0.0/255.0.0.0", 8}, {"10.0.0.0/255.0.255.0", -1},
        {"10.0.0.0/0", -1},        {"10.0.0.0/33", -1},
        {"10.0.0.0/0.0.0.0", -1},  {"10.0.0.0/", -1},
        {"10.0.0.0", -1},          {"nas/24", -1},
        {"10.0.0.0/8/8", -1},      {"10.0.0.0/008", -1},
        {"fe80::1/64", -1},        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(SubnetPrefixLength(c.text), c.bits) << c.text;
}

TEST(LocalAddress, Choices) {
    sockaddr_storage out{};
    const std::vector<SNetInterface> phone = {Interface("lo0", "127.0.0.1", false),
                                              Interface("pdp_ip0", "10.20.30.40", false)};
    for (bool prefer : {false, true}) {
        sockaddr_storage keep{};
        keep.ss_family = 77;
        EXPECT_FALSE(GetLocalAddress(phone, prefer, keep, nullptr));
        EXPECT_EQ(keep.ss_family, 77);  // untouched
    }
    EXPECT_EQ(
        FindLanInterface({Interface("en0", "10.0.0.2", true), Interface("awdl0", nullptr, true)}),
        0);
    EXPECT_EQ(
        FindLanInterface({Interface("en0", "10.0.0.2", true), Interface("en1", nullptr, true)}),
        -1);
    EXPECT_EQ(FindLanInterface({Interface("wlan0", "192.168.4.2", true)}), 0);
    EXPECT_EQ(FindLanInterface(
                  {Interface("eth0", "10.0.0.2", true), Interface("wlan0", "192.168.4.2", true)}),
              1);
    EXPECT_EQ(FindLanInterface({Interface("eth0", "10.0.0.2", true)}), 0);  // the only one
    const std::vector<SNetInterface> both = {Interface("en0", "192.168.1.2", true),
                                             Interface("utun3", "10.8.0.5", false)};
    ASSERT_TRUE(GetLocalAddress(both, false, out, nullptr));
    EXPECT_EQ(AddressText(out), "192.168.1.2");
    ASSERT_TRUE(GetLocalAddress(both, true, out, nullptr));
    EXPECT_EQ(AddressText(out), "10.8.0.5");
    EXPECT_EQ(FindTunnelInterface(
                  {Interface("TUN0", nullptr, false), Interface("ppp1", "1.2.3.4", false)}),
              1);
}

TEST(LocalAddress, SystemInterfacesIncludeLoopback) {
    const auto interfaces = EnumerateInterfaces();
    bool loopback = false;
    for (const auto& n : interfaces) {
        if (n.has_address && AddressText(n.address) == "127.0.0.1") loopback = true;
    }
    EXPECT_TRUE(loopback);
}

TEST(FetchUrlText, ReadsUpToAZeroByteAndAtMost65535Bytes) {
    const std::string folder = testing::MakeTempFolder();
    const std::string a = folder + "/a.txt";
    {
        std::ofstream f(a, std::ios::binary);
        f << "feed" << '\0' << "after";
    }
    std::string out = "old";
    EXPECT_TRUE(FetchUrlText(out, a.c_str()));
    EXPECT_EQ(out, "feed");
    const std::string b = folder + "/b.txt";
    {
        std::ofstream f(b, std::ios::binary);
        f << std::string(70000, 'x');
    }
    EXPECT_TRUE(FetchUrlText(out, b.c_str()));
    EXPECT_EQ(out.size(), 65535u);
    EXPECT_FALSE(FetchUrlText(out, (folder + "/missing").c_str()));
    EXPECT_FALSE(FetchUrlText(out, "http://127.0.0.1:9/feed"));  // no web-file layer here
    testing::Shell("rm -rf " + folder);
}

}  // namespace
}  // namespace ovix::mp::util

namespace ovix::mp::util {
namespace {

// Which saved entry serves an address: scheme, host and port must be equal
// and the entry's path a whole-segment prefix; a text prefix is not enough.
struct EntryLookupCase {
    const char* url;
    uint32_t kind;
    const char* served_by;  // the entry's description, or "" for none
};

TEST(NetEntries, AnEntryServesOnlyItsOwnServerAndPath) {
    NetInfoList entries;
    const auto add = [&](const char* address, const char* desc) {
        SNetInfo entry;
        SetNetEntryAddress(entry, address);
        entry.desc = desc;
        entries.push_back(entry);
    };
    add("ftp://", "unedited");
    add("sftp://nas", "nas");
    add("ftp://files.example:2121/music", "music on 2121");
    add("http://dav.example/dav/", "dav");
    add("smb://?/share", "hostless share");
    add("https://[fe80::1]:8443", "v6");
    const EntryLookupCase cases[] = {
        {"sftp://nas/home/a.flac", 3, "nas"},
        {"SFTP://NAS:22/home", 3, "nas"},  // case and the default port
        {"sftp://nas.evil.example/home", 3, ""},
        {"sftp://nas:2222/home", 3, ""},
        {"sftp://kuser:pw@nas/x", 3, "nas"},
        {"ftp://other.example/a.mp3", 2, ""},  // the unedited "ftp://" serves nobody
        {"ftp://files.example:2121/music/a.flac", 2, "music on 2121"},
        {"ftp://files.example:2121/music", 2, "music on 2121"},
        {"ftp://files.example:2121/musicals/a.flac", 2, ""},
        {"ftp://files.example/music/a.flac", 2, ""},  // port 21, not 2121
        {"http://dav.example:80/dav/x/y.flac", 4, "dav"},
        {"https://dav.example/dav/x", 4, ""},  // another scheme
        {"http://dav.example/davx", 4, ""},
        {"sftp://nas/home", 2, ""},  // another kind asked for
        {"sftp://nas/home", 0, "nas"},
        {"smb://?/share/a", 0, ""},
        {"https://[FE80::1]:8443/a", 0, "v6"},
        {"not a url", 0, ""},
        {"", 0, ""},
    };
    for (const EntryLookupCase& c : cases) {
        SCOPED_TRACE(c.url);
        const SNetInfo* found = FindNetEntryByAddress(entries, c.url, c.kind);
        EXPECT_EQ(found != nullptr ? found->desc : std::string(), c.served_by);
        EXPECT_EQ(FindNetInfoByPrefix(entries, c.url, c.kind), found);
    }
}

}  // namespace
}  // namespace ovix::mp::util
