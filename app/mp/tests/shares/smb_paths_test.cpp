// The smb:// URL and UNC path helpers, as tables of cases.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kestrov/testing.h"
#include "shares/share_files.h"
#include "shares/smb_client.h"

namespace ovix::mp::smb {
namespace {

// An environment variable set (or unset, for null) while it lives.
class CEnvironmentValue {
public:
    CEnvironmentValue(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was, had_ = true;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~CEnvironmentValue() {
        if (had_)
            ::setenv(name_, was_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string was_;
    bool had_ = false;
};

// The client's state folder is one nobody else could have made or reach
// into: without HOME and a caches folder, a folder made afresh in the
// temporary folder, never one of a fixed name there (another user's, or a
// link to theirs); in the user's caches, a link or another user's folder
// in its place is refused for such a fresh one, and a folder of ours left
// open to others is closed.
TEST(SmbStateFolder, IsNeverAFolderOrLinkAnotherUserMadeFirst) {
    namespace fs = std::filesystem;
    kestrov::testing::TempDir root("smb-state");
    const uid_t other = 4321;
    const bool asRoot = ::geteuid() == 0;
    const std::string tmp = root.File("tmp"), elsewhere = root.File("elsewhere");
    fs::create_directories(tmp);
    fs::create_directories(elsewhere);
    // What another user might have made first, under the names a fixed
    // fallback would take.
    fs::create_directory_symlink(elsewhere, tmp + "/kestrovpx");
    struct SCase {
        const char* name;
        bool cacheHome;                                   // XDG_CACHE_HOME set to the case's folder
        std::function<void(const std::string&)> premake;  // in the caches folder
        bool inCaches;                                    // the answer is the caches' own folder
    };
    const SCase cases[] = {
        {"no-home", false, nullptr, false},
        {"fresh-caches", true, nullptr, true},
        {"link-in-caches", true,
         [&](const std::string& c) {
             fs::create_directories(c + "/kestrovpx");
             fs::create_directory_symlink(elsewhere, c + "/kestrovpx/smb");
         },
         false},
        {"others-folder-in-caches", true,
         [&](const std::string& c) {
             fs::create_directories(c + "/kestrovpx/smb");
             if (asRoot) {
                 ASSERT_EQ(::chown((c + "/kestrovpx").c_str(), other, other), 0);
             }
         },
         !asRoot},
        {"open-folder-of-ours", true,
         [&](const std::string& c) {
             fs::create_directories(c + "/kestrovpx/smb");
             ASSERT_EQ(::chmod((c + "/kestrovpx/smb").c_str(), 0777), 0);
         },
         true},
    };
    CEnvironmentValue home("HOME", nullptr), run("XDG_RUNTIME_DIR", nullptr),
        temporary("TMPDIR", tmp.c_str());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string caches = root.File(std::string("caches-") + c.name);
        fs::create_directories(caches);
        if (c.premake) c.premake(caches);
        if (HasFatalFailure()) return;
        CEnvironmentValue cache("XDG_CACHE_HOME", c.cacheHome ? caches.c_str() : nullptr);
        const std::string folder = StateFolder();
        ASSERT_FALSE(folder.empty());
        if (c.inCaches) {
            EXPECT_EQ(folder, caches + "/kestrovpx/smb");
        } else {
            EXPECT_EQ(fs::path(folder).parent_path(), fs::path(tmp));
            EXPECT_EQ(fs::path(folder).filename().string().rfind("kestrovpx-smb-", 0), 0u);
        }
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << std::strerror(errno);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_uid, ::geteuid()) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
        // Nothing was made through the link.
        EXPECT_TRUE(fs::is_empty(elsewhere)) << folder;
    }
}

// A folder made afresh in the temporary folder (the user has none of their
// own) goes at the end of the process that made it, with what was left in
// it: a file in a folder, and a link, which goes as a link (where it leads
// stays whole). One whose name leads elsewhere by then (a link put in its
// place) is left, and so is the folder moved away. Before, each run left
// its folder behind in the temporary folder.
TEST(SmbStateFolder, AFolderMadeAfreshGoesAtTheProcesssEnd) {
    namespace fs = std::filesystem;
    kestrov::testing::TempDir root("smb-state-end");
    const std::string tmp = root.File("tmp"), elsewhere = root.File("elsewhere");
    fs::create_directories(tmp);
    fs::create_directories(elsewhere);
    kestrov::testing::WriteFile(elsewhere + "/kept.txt", "kept");
    CEnvironmentValue home("HOME", nullptr), run("XDG_RUNTIME_DIR", nullptr),
        cache("XDG_CACHE_HOME", nullptr), temporary("TMPDIR", tmp.c_str());
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "a link in its place" : "left as made");
        int ends[2] = {-1, -1};
        ASSERT_EQ(::pipe(ends), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The process that makes the folder, ending as a program does.
            ::close(ends[0]);
            const std::string folder = StateFolder();
            std::error_code ignored;
            fs::create_directories(folder + "/lock/inner", ignored);
            std::ofstream(folder + "/lock/inner/gencache.tdb") << "x";
            fs::create_directory_symlink(elsewhere, folder + "/link", ignored);
            if (replaced) {
                fs::rename(folder, folder + "-moved", ignored);
                fs::create_directory_symlink(elsewhere, folder, ignored);
            }
            const bool told = ::write(ends[1], folder.data(), folder.size()) ==
                              static_cast<ssize_t>(folder.size());
            ::close(ends[1]);
            std::exit(told ? 0 : 3);
        }
        ::close(ends[1]);
        std::string folder;
        char buffer[512];
        for (ssize_t n = 0; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            folder.append(buffer, static_cast<size_t>(n));
        ::close(ends[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(fs::path(folder).parent_path(), fs::path(tmp)) << folder;
        EXPECT_TRUE(fs::exists(elsewhere + "/kept.txt"));
        EXPECT_EQ(fs::file_size(elsewhere + "/kept.txt"), 4u);
        if (replaced) {
            EXPECT_TRUE(fs::is_symlink(folder));
            EXPECT_TRUE(fs::exists(folder + "-moved/lock/inner/gencache.tdb"));
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << folder;
        }
    }
}

TEST(SmbPaths, UrlsParseToUncText) {
    struct Case {
        const char* url;
        uint32_t length;
        bool ok;
        const char* unc;
    };
    const Case cases[] = {
        {"SMB://Server/Music/a.flac", 0, true, "Server\\Music\\a.flac"},
        {"smb://Server", 0, true, "Server"},
        {"smb://Server/Music/", 0, true, "Server\\Music\\"},
        {"smb://Server/Music/a.flac", 18, true, "Server\\Music"},
        {"smb://", 0, false, ""},
        {"smb:/Server/Music", 0, false, ""},
        {"smbx://Server/Music", 0, false, ""},
        {"http://Server/Music", 0, false, ""},
        {nullptr, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url != nullptr ? c.url : "null");
        oxa::strings::fstring<char> out;
        EXPECT_EQ(ParseSmbUrl(c.url, c.length, &out), c.ok);
        if (c.ok) {
            EXPECT_STREQ(out.c_str(), c.unc);
        }
    }
    EXPECT_TRUE(ParseSmbUrl("smb://", 0, nullptr));
}

TEST(SmbPaths, SharePathsSplitIntoRootAndPath) {
    struct Case {
        const char* unc;
        bool ok;
        const char* root;
        const char* path;
    };
    const Case cases[] = {
        {"Server\\Music\\a.flac", true, "Server\\Music", "a.flac"},
        {"Server/Music/Sub/a b.flac", true, "Server\\Music", "Sub\\a b.flac"},
        {"\\\\Server\\Music\\x", true, "\\\\Server\\Music", "x"},
        {"Server\\Music\\", true, "Server\\Music", ""},
        {"Server\\Music", true, "Server\\Music", ""},
        {"Server\\Music\\Sub\\\\", true, "Server\\Music", "Sub"},
        {"Server", false, "", ""},
        {"Server\\", false, "", ""},
        {"Server\\\\Music", false, "", ""},
        {"\\Music", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unc);
        std::string root = "?";
        std::string path = "?";
        EXPECT_EQ(SplitSharePath(c.unc, &root, &path), c.ok);
        if (c.ok) {
            EXPECT_EQ(root, c.root);
            EXPECT_EQ(path, c.path);
        }
    }
}

TEST(SmbPaths, ServerPartAndLibraryUrls) {
    std::string server;
    EXPECT_TRUE(GetServerPart("Server\\Music", &server));
    EXPECT_EQ(server, "Server");
    EXPECT_TRUE(GetServerPart("\\\\Server/Music", &server));
    EXPECT_EQ(server, "\\\\Server");
    EXPECT_FALSE(GetServerPart("Server", &server));
    EXPECT_FALSE(GetServerPart("Server\\", &server));

    struct Case {
        const char* server;
        const char* share;
        const char* path;
        const char* url;
    };
    // Every byte but letters, digits and "-._~" is escaped, so '%', '#',
    // '?', spaces and UTF-8 reach the library as the names they are.
    const Case cases[] = {
        {"10.99.0.3", "music", "a b #1 100%.flac",
         "smb://10.99.0.3/music/a%20b%20%231%20100%25.flac"},
        {"nas", "music", "Folder One\\Grüße?.flac",
         "smb://nas/music/Folder%20One/Gr%C3%BC%C3%9Fe%3F.flac"},
        {"nas", "", "", "smb://nas"},
        {"[fe80::1]", "s", "", "smb://[fe80::1]/s"},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryUrl(c.server, c.share, c.path), c.url);
}

TEST(SmbPaths, RenameAcrossSharesIsRefusedWithoutAsking) {
    EXPECT_FALSE(Rename("Server\\Music\\a.flac", "Server\\Other\\a.flac"));
    EXPECT_FALSE(Rename("Server", "Server\\Music\\a.flac"));
    EXPECT_EQ(LayerCount(), 0u);
}

TEST(SmbPaths, OperationsOnPathsWithoutAShareFailWithoutConnecting) {
    oxa::fs::dir_list list;
    EXPECT_EQ(ListDirectory(list, "Server", 0, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(GetAttributes("Server"), 0u);
    EXPECT_EQ(OpenFile("Server\\Music", "rb"), nullptr);
    EXPECT_FALSE(DeleteFile("Server"));
    EXPECT_FALSE(CreateDirectory("Server\\"));
    EXPECT_EQ(LayerCount(), 0u);
}

TEST(SmbPaths, SavedEntriesAreFoundByTheOneAddressRule) {
    auto add = [](const char* address, uint32_t kind, const char* login) {
        SNetInfo entry;
        util::SetNetEntryAddress(entry, address);
        entry.kind = kind;
        entry.login = login;
        NetEntries().Put(entry);
        return entry.id;
    };
    const uint32_t smb = add("smb://nas", 1, "smb-user");
    const uint32_t sftp = add("sftp://nas", 3, "sftp-user");
    const uint32_t music = add("smb://nas/music", 1, "music-user");
    struct Case {
        const char* address;
        uint32_t kind;
        const char* login;  // null: none serves it
    };
    const Case cases[] = {
        {"smb://NAS/other/x.flac", 1, "smb-user"}, {"smb://nas.evil.example/music", 1, nullptr},
        {"smb://nas:139/music", 1, nullptr},       {"sftp://nas/home", 3, "sftp-user"},
        {"sftp://nas/home", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        SNetInfo found;
        ASSERT_EQ(FindNetEntryByAddress(c.address, c.kind, found), c.login != nullptr);
        if (c.login != nullptr) {
            EXPECT_EQ(found.login, c.login);
        }
    }
    // Of two that serve it, the first in id order.
    SNetInfo found;
    ASSERT_TRUE(FindNetEntryByAddress("smb://nas/music/a.flac", 1, found));
    EXPECT_EQ(found.id, std::min(smb, music));
    for (uint32_t id : {smb, sftp, music}) NetEntries().Remove(id);
    EXPECT_FALSE(FindNetEntryByAddress("smb://nas/x", 1, found));
}

// The account form saves an SMB host as its name alone, or with the one
// share typed after it: such an entry serves that host's (and share's)
// smb:// URLs by the same rule.
TEST(SmbPaths, TheFormsBareHostEntriesServeTheirHostsUrls) {
    auto add = [](const char* address, const char* login) {
        SNetInfo entry;
        util::SetNetEntryAddress(entry, address);
        entry.kind = 1;
        entry.login = login;
        NetEntries().Put(entry);
        return entry.id;
    };
    const uint32_t host = add("10.99.0.3", "host-user");
    const uint32_t share = add("nas\\music", "music-user");
    const uint32_t unset = add("?", "nobody");
    struct Case {
        const char* address;
        const char* login;  // null: none serves it
    };
    const Case cases[] = {
        {"smb://10.99.0.3", "host-user"},
        {"smb://10.99.0.3/music/a.flac", "host-user"},
        {"smb://10.99.0.30/music", nullptr},
        {"smb://10.99.0.3:1445/music", nullptr},
        {"smb://NAS/music/a.flac", "music-user"},
        {"smb://nas/musicals", nullptr},
        {"smb://nas", nullptr},
        {"smb://?/music", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        SNetInfo found;
        ASSERT_EQ(FindNetEntryByAddress(c.address, 1, found), c.login != nullptr);
        if (c.login != nullptr) {
            EXPECT_EQ(found.login, c.login);
        }
    }
    // Not an entry of another kind.
    SNetInfo found;
    EXPECT_FALSE(FindNetEntryByAddress("smb://10.99.0.3/music", 3, found));
    for (uint32_t id : {host, share, unset}) NetEntries().Remove(id);
}

// What a server told of itself becomes the entry's server name and text:
// the third backslash part names the server, else the address's reverse
// name; a single name gets a second backslash, or the reverse name after it.
TEST(SmbPaths, ServerNamesFollowTheServerTextRules) {
    struct Case {
        const char* name;     // the entry's server name before
        const char* text;     // its server text as the server gave it
        const char* reverse;  // what the reverse look-up answers
        const char* wantName;
        const char* wantText;
    };
    const Case cases[] = {
        {"", "\\WORKGROUP\\KSMB2", "other", "KSMB2", "\\WORKGROUP\\KSMB2"},
        {"", "?", "nas.lan", "nas.lan", "\\\\nas.lan"},
        {"", "", "nas.lan", "nas.lan", "\\\\nas.lan"},
        {"", "?", "", "", "?"},
        {"", "\\WORKGROUP", "nas", "nas", "\\WORKGROUP\\nas"},
        {"", "\\nas", "nas", "nas", "\\\\nas"},
        {"", "\\WORKGROUP", "", "", "\\\\WORKGROUP"},
        {"known", "\\WORKGROUP", "nas", "known", "\\\\WORKGROUP"},
        {"", "?", "bad\\na/me\x01", "badname", "\\\\badname"},
        {"", "\\WORKGROUP\\KS\x7fRV/ER", "", "KSRVER", "\\WORKGROUP\\KS\x7fRV/ER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SNetInfo entry;
        entry.serverName = c.name;
        entry.serverText = c.text;
        int asked = 0;
        ApplyServerNameRules(entry, [&] {
            ++asked;
            return std::string(c.reverse);
        });
        EXPECT_EQ(entry.serverName, c.wantName);
        EXPECT_EQ(entry.serverText, c.wantText);
        EXPECT_LE(asked, 1);
        if (*c.name != 0) {
            EXPECT_EQ(asked, 0);
        }
    }
}

// Names from peers are bounded and never end inside a UTF-8 sequence.
TEST(SmbPaths, PeerNamesAreBoundedAndStrippedOfSeparators) {
    EXPECT_EQ(CleanServerName(std::string(300, 'a')).size(), 255u);
    EXPECT_EQ(CleanServerName(std::string(254, 'a') + "\xC3\xA4"), std::string(254, 'a'));
    EXPECT_EQ(CleanServerName(std::string(253, 'a') + "\xC3\xA4"),
              std::string(253, 'a') + "\xC3\xA4");
    EXPECT_EQ(CleanServerName("a\\b/c\r\nd"), "abcd");
    EXPECT_EQ(ServerTextOfNames({}), "?");
    EXPECT_EQ(ServerTextOfNames({"WG", "NAS"}), "\\WG\\NAS");
}

// Only an entry naming its host by a plain name takes part in the host
// refresh; numeric and unset hosts, and names holding anything else, do not.
TEST(SmbPaths, EntriesNamingTheirHostByName) {
    const std::pair<const char*, const char*> cases[] = {
        {"nas", "nas"},
        {"nas\\music", "nas"},
        {"smb://NAS/music", "NAS"},
        {"nas:4450\\m", "nas"},
        {"10.0.0.2\\music", ""},
        {"smb://[fe80::1]/m", ""},
        {"?", ""},
        {"0.0.0.0", ""},
        {"na;s\\m", ""},
        {"", ""},
        {"nas.lan/music", "nas.lan"},
    };
    for (const auto& [address, host] : cases) {
        SNetInfo entry;
        entry.address = address;
        EXPECT_EQ(EntryHostName(entry), host) << address;
    }
    // A learnt name is found in any case; a numeric one is never looked up.
    ClearLanHosts();
    SetLanHostAddress("NasBox", "10.99.0.3");
    EXPECT_EQ(LanHostAddress("nasbox"), "10.99.0.3");
    EXPECT_EQ(LibraryUrl("NASBOX", "music", "a b.flac"), "smb://10.99.0.3/music/a%20b.flac");
    EXPECT_EQ(LanHostAddress("10.99.0.3"), "");
    ClearLanHosts();
    EXPECT_EQ(LibraryUrl("NASBOX", "music", ""), "smb://NASBOX/music");
}

}  // namespace
}  // namespace ovix::mp::smb
