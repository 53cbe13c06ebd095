// The SMB client against three real smbd in a private network namespace:
// 10.99.0.2 speaks NT1 only, .3 SMB2 only, .4 SMB3 with encryption and
// signing required. The player's side is 10.99.0.1 in a namespace of its
// own, joined to the peers' by a veth pair, so the traffic crosses it; no
// packet reaches the machine's own network.
//
// The namespaces, the account `kuser` and the private /run are the peers'
// network's (peer_network.h), which runs this binary again inside them. The
// suite starts the servers once, compares what the client sees with
// smbclient and with the files on disk, and stops every server process by
// pid. Without root, unshare, ip or smbd the cases are skipped with the
// reason.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "peer_network.h"
#include "shares/smb_client.h"

namespace ovix::mp::smb {
namespace {

using kestrov::testing::PeerNetwork;

constexpr const char* kPassword = "k-pass-7";
const char* const kServers[] = {"10.99.0.2", "10.99.0.3", "10.99.0.4"};

int RunShell(const std::string& command) {
    const int r = std::system(command.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

std::string ShellOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// ----- the fixture: the servers in the peers' network --------------------------------------

struct SServerSetup {
    const char* address;
    const char* name;
    const char* protocols;
};
const SServerSetup kSetups[] = {
    {"10.99.0.2", "nt1",
     "server min protocol = NT1\nserver max protocol = NT1\n"
     "ntlm auth = ntlmv1-permitted\n"},
    {"10.99.0.3", "smb2", "server max protocol = SMB2_10\n"},
    {"10.99.0.4", "smb3",
     "server min protocol = SMB3_00\nserver smb encrypt = required\n"
     "server signing = mandatory\n"},
};

class SmbServers : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        if (RunShell("{ command -v smbd && command -v smbclient && command -v smbpasswd && "
                     "command -v setsid && command -v flac; } >/dev/null 2>&1") != 0) {
            why_ = "smbd, smbclient, smbpasswd, setsid or flac is missing";
            return;
        }
        network_ = PeerNetwork::Enter(&why_);
        if (network_ == nullptr) return;
        dir_ = network_->state() + "/smb";
        tree_ = dir_ + "/tree";
        ready_ = RunShell("mkdir -m 0755 -p " + dir_) == 0 && MakeTree() && StartAll();
    }

    static void TearDownTestSuite() {
        if (network_ == nullptr) return;
        StopAll();
        CloseAllLayers();
        // Every process of the servers ended with them: nothing of theirs
        // is left in the peers' namespace.
        EXPECT_EQ(LeftInPeers().size(), 0u) << "left running in the peers' namespace";
    }

protected:
    void SetUp() override {
        if (network_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_TRUE(ready_) << log_;
        SetAllowSmb1(false);
        SaveEntry("smb://10.99.0.2", kPassword);
        SaveEntry("smb://10.99.0.3", kPassword);
        SaveEntry("smb://10.99.0.4", kPassword);
    }

    static void SaveEntry(const std::string& address, const std::string& password) {
        SNetInfo entry;
        util::SetNetEntryAddress(entry, address);
        entry.kind = 1;
        entry.login = "kuser";
        entry.password = password;
        NetEntries().Put(entry);
    }

    static bool MakeTree() {
        const std::string d = dir_;
        const std::string script =
            "set -e\n"
            "mkdir -p " +
            tree_ + "/'Folder One'/'Deeper level'/third " + tree_ + "/empty " + dir_ +
            "/outside/inner " + dir_ +
            "/other\n"
            "/usr/bin/python3 - " +
            d +
            "/noise.wav <<'EOF'\n"
            "import random, struct, sys, wave\n"
            "r = random.Random(7)\n"
            "w = wave.open(sys.argv[1], 'wb')\n"
            "w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)\n"
            "w.writeframes(r.randbytes(44100 * 4 * 8))\n"
            "w.close()\n"
            "EOF\n"
            "flac --silent -f -o " +
            tree_ + "/track.flac " + d +
            "/noise.wav\n"
            "cp " +
            tree_ + "/track.flac " + tree_ +
            "/'Folder One'/'a b #1 100%.flac'\n"
            "cp " +
            tree_ + "/track.flac " + tree_ +
            "/'Folder One'/'Deeper level'/'Grüße.flac'\n"
            ": > " +
            tree_ +
            "/zero.bin\n"
            "echo x > " +
            dir_ +
            "/outside/inner/kept.txt\n"
            "ln -s " +
            dir_ + "/outside " + tree_ +
            "/linked\n"
            "chmod -R a+rwX " +
            tree_ + " " + dir_ + "/outside " + dir_ + "/other\n";
        WriteText(d + "/tree.sh", script);
        if (RunShell("sh " + d + "/tree.sh > " + d + "/tree.log 2>&1") != 0) {
            log_ = ReadAll(d + "/tree.log");
            return false;
        }
        return true;
    }

    static std::string ConfOf(const SServerSetup& s) {
        const std::string base = dir_ + "/" + s.name;
        std::ostringstream c;
        c << "[global]\n"
          << "workgroup = WORKGROUP\nnetbios name = K" << s.name << "\n"
          << "interfaces = " << s.address << "/29\nbind interfaces only = yes\n"
          << "smb ports = 445\nsecurity = user\n"
          << "passdb backend = tdbsam:" << base << "/private/passdb.tdb\n"
          << "lock directory = " << base << "/lock\nstate directory = " << base << "/state\n"
          << "cache directory = " << base << "/cache\nprivate dir = " << base << "/private\n"
          << "ncalrpc dir = " << base << "/ncalrpc\npid directory = " << base << "/pid\n"
          << "binddns dir = " << base << "/bind\n"
          << "log file = " << base << "/log.smbd\nlog level = 1 auth_audit:3\n"
          << "load printers = no\nprinting = bsd\nprintcap name = /dev/null\n"
          << "disable spoolss = yes\ndisable netbios = yes\nwide links = no\n"
          << "map to guest = Never\n"
          << s.protocols << "\n"
          << "[music]\npath = " << tree_ << "\nread only = no\nvalid users = kuser\n"
          << "[other10]\npath = " << dir_ << "/other\nread only = no\n"
          << "[other9]\npath = " << dir_ << "/other\nread only = no\n";
        return c.str();
    }

    static bool StartOne(size_t i) { return LaunchOne(i) && WaitReady(i); }

    // smbd's log (its standard output) of server `i`, all its starts.
    static std::string LogName(size_t i) { return std::string("smbd-") + kSetups[i].name; }
    static std::string ServerLog(size_t i) { return network_->ReadLog(LogName(i)); }

    static bool LaunchOne(size_t i) {
        const std::string conf = dir_ + "/" + kSetups[i].name + "/smb.conf";
        // In a session of its own (setsid, not a group leader, takes the
        // same pid): smbd signals its whole process group when it ends,
        // which must not reach this test.
        pids_[i] = network_->Start(
            LogName(i),
            {"setsid", "smbd", "--foreground", "--no-process-group", "--debug-stdout", "-s", conf});
        return pids_[i] > 0;
    }

    // Until the port answers across the veth: bounded, a start that never
    // comes fails.
    static bool WaitReady(size_t i) {
        const SServerSetup& s = kSetups[i];
        for (int tries = 0; tries < 200; ++tries) {
            if (RunShell(std::string("timeout 1 bash -c 'exec 3<>/dev/tcp/") + s.address +
                         "/445' 2>/dev/null") == 0) {
                return true;
            }
            ::usleep(50000);
        }
        return false;
    }

    static bool StartAll() {
        std::ostringstream setup;
        for (const SServerSetup& s : kSetups) {
            const std::string base = dir_ + "/" + s.name;
            RunShell("mkdir -p " + base + "/lock " + base + "/state " + base + "/cache " + base +
                     "/private " + base + "/ncalrpc " + base + "/pid " + base + "/bind");
            WriteText(base + "/smb.conf", ConfOf(s));
            const std::string add = "printf '%s\\n%s\\n' " + std::string(kPassword) + " " +
                                    kPassword + " | smbpasswd -c " + base +
                                    "/smb.conf -a -s kuser > " + base + "/passwd.log 2>&1";
            if (RunShell(add) != 0) {
                log_ = "smbpasswd: " + ReadAll(base + "/passwd.log");
                return false;
            }
            // The authentication file smbclient reads, so no password sits
            // on a command line.
            WriteText(dir_ + "/auth", std::string("username = kuser\npassword = ") + kPassword +
                                          "\ndomain = WORKGROUP\n");
            ::chmod((dir_ + "/auth").c_str(), 0600);
        }
        for (size_t i = 0; i < 3; ++i) {
            if (!LaunchOne(i)) {
                log_ = std::string("smbd did not start: ") + kSetups[i].name;
                return false;
            }
        }
        // The three start side by side.
        for (size_t i = 0; i < 3; ++i) {
            if (!WaitReady(i)) {
                log_ = std::string("smbd did not start: ") + kSetups[i].name + "\n" + ServerLog(i);
                return false;
            }
        }
        return true;
    }

    // The processes descending from `root` (smbd's children serving
    // connections, its samba-dcerpcd and rpcd helpers), found through the
    // parent pids in /proc: the only processes this test stops besides the
    // smbd it started itself.
    static std::vector<int> DescendantsOf(int root) {
        std::vector<std::pair<int, int>> parents;  // pid, parent pid
        for (const std::string& entry : ListProc()) {
            const std::string stat = ReadAll("/proc/" + entry + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state = 0;
            int ppid = 0;
            rest >> state >> ppid;
            parents.emplace_back(std::atoi(entry.c_str()), ppid);
        }
        std::vector<int> found{root};
        for (size_t at = 0; at < found.size(); ++at) {
            for (const auto& [pid, ppid] : parents) {
                if (ppid == found[at]) found.push_back(pid);
            }
        }
        found.erase(found.begin());
        return found;
    }
    static std::vector<std::string> ListProc() {
        std::vector<std::string> out;
        std::istringstream in(ShellOutput("ls /proc"));
        for (std::string name; in >> name;) {
            if (name.find_first_not_of("0123456789") == std::string::npos) out.push_back(name);
        }
        return out;
    }
    static void StopOne(size_t i, int signal = SIGTERM) {
        const int root = pids_[i];
        pids_[i] = 0;
        if (root <= 0) return;
        const std::vector<int> children = DescendantsOf(root);
        ::kill(root, signal);
        for (int pid : children) ::kill(pid, signal);
        // The network's own child: it reaps it (a bounded wait, then SIGKILL).
        network_->Stop(root);
        for (int pid : children) {
            for (int tries = 0; tries < 250 && ::kill(pid, 0) == 0; ++tries) ::usleep(20000);
        }
    }
    // The processes of the peers' namespace whose command line names this
    // fixture's folder: samba-dcerpcd leaves its parent smbd at once and
    // writes no pid file, so what is left of it is found so, by pid.
    static std::vector<int> LeftInPeers() {
        std::vector<int> out;
        std::istringstream in(ShellOutput("ip netns pids kpeers"));
        for (int pid = 0; in >> pid;) {
            std::string cmdline = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
            std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
            if (cmdline.find(dir_ + "/") != std::string::npos) out.push_back(pid);
        }
        return out;
    }
    // Every server and helper is told at once and waited for together: each
    // takes a second or two to end.
    static void StopAll() {
        // The servers themselves are the network's children, reaped by it:
        // the others are waited for until they are gone.
        std::vector<int> others;
        for (int pid : LeftInPeers())
            if (std::find(std::begin(pids_), std::end(pids_), pid) == std::end(pids_))
                others.push_back(pid);
        for (size_t i = 0; i < 3; ++i) {
            if (pids_[i] <= 0) continue;
            ::kill(pids_[i], SIGTERM);
            for (int pid : DescendantsOf(pids_[i]))
                if (std::find(others.begin(), others.end(), pid) == others.end())
                    others.push_back(pid);
        }
        for (int pid : others) ::kill(pid, SIGTERM);
        for (int pid : others) {
            for (int tries = 0; tries < 250 && ::kill(pid, 0) == 0; ++tries) ::usleep(20000);
        }
        for (int& pid : pids_) {
            if (pid > 0) network_->Stop(pid);
            pid = 0;
        }
    }

    static std::string Smbclient(const std::string& args) {
        return ShellOutput("smbclient -A " + dir_ + "/auth --option='client min protocol=NT1' " +
                           args + " 2>/dev/null");
    }

    // smbclient's "ls" lines: name, attribute letters (D for a folder).
    static std::set<std::pair<std::string, bool>> SmbclientLs(const std::string& server,
                                                              const std::string& folder) {
        const std::string command =
            folder.empty() ? std::string("ls") : "cd \"" + folder + "\"; ls";
        const std::string out = Smbclient("//" + server + "/music -c '" + command + "'");
        static const std::regex line(
            R"(^  (.*?) +([DAHNRS]*) +[0-9]+  [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}$)");
        std::set<std::pair<std::string, bool>> names;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) {
            std::smatch m;
            if (std::regex_match(l, m, line)) {
                names.emplace(m[1].str(), m[2].str().find('D') != std::string::npos);
            }
        }
        return names;
    }

    static std::set<std::pair<std::string, bool>> ClientLs(const std::string& unc) {
        oxa::fs::dir_list list;
        ListDirectory(list, unc, 0, 0xFFFFFFFFu);
        std::set<std::pair<std::string, bool>> names;
        for (const auto& e : list) {
            names.emplace(e.name, (e.attributes & oxa::fs::kind_directory) != 0);
        }
        return names;
    }

    static std::string ReadWhole(ovix::IFile* file) {
        std::string out;
        char buf[65536];
        for (uint32_t n = 0; (n = file->Read(buf, sizeof buf)) > 0;) out.append(buf, n);
        return out;
    }

    static inline std::string dir_;
    static inline std::string tree_;
    static inline std::string log_;
    static inline bool ready_ = false;
    static inline int pids_[3] = {0, 0, 0};
    static inline PeerNetwork* network_ = nullptr;
    static inline std::string why_;  // why the network could not be made
};

// ----- the network the servers are reached across ----------------------------------------

// The client's side holds only the player's address and loopback; each server
// answers on its own address across the pair, and its log names the
// player's address as the client.
TEST_F(SmbServers, ClientAgainstThreeSmbdInAPrivateNamespace) {
    const std::string own = ShellOutput("ip -4 -o addr show");
    EXPECT_NE(own.find(std::string("inet ") + PeerNetwork::kPlayerAddress + "/29"),
              std::string::npos)
        << own;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(kSetups[i].name);
        EXPECT_EQ(own.find(std::string("inet ") + kSetups[i].address + "/"), std::string::npos)
            << own;
        SetAllowSmb1(i == 0);
        std::vector<std::string> shares;
        EXPECT_TRUE(ListShares(kSetups[i].address, shares, false));
        const std::string log = ServerLog(i);
        EXPECT_NE(log.find(std::string("ipv4:") + PeerNetwork::kPlayerAddress + ":"),
                  std::string::npos)
            << log;
    }
    SetAllowSmb1(false);
}

// ----- inner side: the checks -------------------------------------------------------------

TEST_F(SmbServers, InsideSharesAreTheDiskSharesOfSmbclientInNaturalOrder) {
    struct Case {
        const char* server;
        bool smb1;
    };
    for (const Case& c :
         {Case{"10.99.0.2", true}, Case{"10.99.0.3", false}, Case{"10.99.0.4", false}}) {
        SCOPED_TRACE(c.server);
        SetAllowSmb1(c.smb1);
        std::vector<std::string> shares;
        ASSERT_TRUE(ListShares(c.server, shares, false));
        const std::string out = Smbclient("-g -L //" + std::string(c.server));
        std::vector<std::string> expected;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("Disk|", 0) == 0) expected.push_back(l.substr(5, l.find('|', 5) - 5));
        }
        ASSERT_EQ(expected.size(), 3u) << out;
        EXPECT_EQ(shares, (std::vector<std::string>{"music", "other9", "other10"}));
        EXPECT_EQ(std::set<std::string>(shares.begin(), shares.end()),
                  std::set<std::string>(expected.begin(), expected.end()));
    }
    SetAllowSmb1(false);
    // NT1 only: without "NetSMB1" the SMB2/3 client does not reach it.
    std::vector<std::string> none;
    EXPECT_FALSE(ListShares("10.99.0.2", none, false));
}

TEST_F(SmbServers, InsideListingsEqualSmbclientLs) {
    const char* folders[] = {"", "Folder One", "Folder One\\Deeper level", "empty"};
    for (const char* server : {"10.99.0.3", "10.99.0.4"}) {
        for (const char* folder : folders) {
            SCOPED_TRACE(std::string(server) + " " + folder);
            const auto expected = SmbclientLs(server, folder);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(ClientLs(std::string(server) + "\\music\\" + folder), expected);
        }
    }
    // The link to a folder outside the share is hidden (wide links = no).
    const auto top = ClientLs("10.99.0.3\\music");
    EXPECT_EQ(top.count({"linked", true}) + top.count({"linked", false}), 0u);
    EXPECT_EQ(top.count({"zero.bin", false}), 1u);
}

TEST_F(SmbServers, InsideFilesReadEqualTheServedBytes) {
    const std::string expected = ReadAll(tree_ + "/track.flac");
    ASSERT_GT(expected.size(), 1u << 20);
    struct Case {
        const char* unc;
        const char* disk;
    };
    const Case cases[] = {
        {"10.99.0.3\\music\\track.flac", "/track.flac"},
        {"10.99.0.4\\music\\Folder One\\a b #1 100%.flac", "/Folder One/a b #1 100%.flac"},
        {"10.99.0.4\\music\\Folder One\\Deeper level\\Grüße.flac",
         "/Folder One/Deeper level/Grüße.flac"},
        {"10.99.0.3\\music\\zero.bin", "/zero.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unc);
        ovix::IFile* file = OpenFile(c.unc, "rb");
        ASSERT_NE(file, nullptr);
        const std::string disk = ReadAll(tree_ + c.disk);
        EXPECT_EQ(file->GetSize(), static_cast<int64_t>(disk.size()));
        EXPECT_TRUE(ReadWhole(file) == disk);
        // A seek to 37 % reads the bytes from there.
        const int64_t at = static_cast<int64_t>(disk.size()) * 37 / 100;
        ASSERT_TRUE(file->Seek(at, ovix::kSeekBegin));
        char buf[4096];
        const uint32_t n = file->Read(buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n), disk.substr(static_cast<size_t>(at), sizeof buf));
        file->Release();
    }
    // The SMB1 path reads the same bytes.
    SetAllowSmb1(true);
    ovix::IFile* file = OpenFile("10.99.0.2\\music\\track.flac", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(ReadWhole(file) == expected);
    file->Release();
    EXPECT_EQ(GetAttributes("10.99.0.2\\music\\Folder One"), oxa::fs::kind_directory);
    EXPECT_EQ(GetAttributes("10.99.0.3\\music\\missing.flac"), 0u);
}

TEST_F(SmbServers, InsideWritesAndFolderChangesReachTheDisk) {
    for (const char* server : {"10.99.0.3", "10.99.0.4"}) {
        SCOPED_TRACE(server);
        const std::string share = std::string(server) + "\\music\\";
        const std::string name = std::string("w-") + server;
        RunShell("rm -rf '" + tree_ + "/" + name + "' '" + tree_ + "/" + name + ".dir'");
        // 131008-byte writes, then cmp against the same bytes on disk.
        std::string payload;
        for (int i = 0; i < 3 * 131008 + 17; ++i) payload.push_back(static_cast<char>(i * 7 + 3));
        ovix::IFile* file = OpenFile(share + name, "wb");
        ASSERT_NE(file, nullptr);
        for (size_t at = 0; at < payload.size(); at += 131008) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(131008, payload.size() - at));
            ASSERT_EQ(file->Write(payload.data() + at, n), n);
        }
        file->Release();
        WriteText(dir_ + "/expected.bin", payload);
        EXPECT_EQ(RunShell("cmp '" + tree_ + "/" + name + "' " + dir_ + "/expected.bin"), 0);

        EXPECT_TRUE(CreateDirectory(share + name + ".dir"));
        EXPECT_TRUE(Rename(share + name, share + name + ".dir\\moved.bin"));
        struct stat st {};
        EXPECT_NE(::stat((tree_ + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(::stat((tree_ + "/" + name + ".dir/moved.bin").c_str(), &st), 0);
        EXPECT_TRUE(CreateDirectory(share + name + ".dir\\sub"));
        EXPECT_FALSE(CreateDirectory(share + name + ".dir\\sub"));
        EXPECT_FALSE(RemoveDirectory(share + name + ".dir"));  // not empty
        EXPECT_TRUE(DeleteTree(share + name + ".dir", true));
        EXPECT_NE(::stat((tree_ + "/" + name + ".dir").c_str(), &st), 0);
        EXPECT_FALSE(DeleteFile(share + "missing.bin"));
        EXPECT_FALSE(DeleteTree(share + "missing.dir", true));
        // Across two shares: refused without asking.
        EXPECT_FALSE(Rename(share + "track.flac", std::string(server) + "\\other9\\track.flac"));
    }
}

TEST_F(SmbServers, InsideAWrongPasswordFails) {
    CloseAllLayers();
    SaveEntry("smb://10.99.0.3", "not-the-password");
    EXPECT_EQ(OpenFile("10.99.0.3\\music\\track.flac", "rb"), nullptr);
    EXPECT_EQ(ClientLs("10.99.0.3\\music").size(), 0u);
    CloseAllLayers();
    SaveEntry("smb://10.99.0.3", kPassword);
    EXPECT_FALSE(ClientLs("10.99.0.3\\music").empty());
}

TEST_F(SmbServers, InsideTheScanFindsTheServersWithoutOfferingCredentials) {
    CloseAllLayers();
    std::vector<size_t> log_sizes;
    for (const SServerSetup& s : kSetups) {
        log_sizes.push_back(ServerLog(static_cast<size_t>(&s - kSetups)).size());
    }
    std::vector<SScannedServer> found;
    ASSERT_TRUE(ScanSubnet("10.99.0.0/29", found, 4000));
    std::vector<std::string> addresses;
    for (const SScannedServer& s : found) addresses.push_back(s.address);
    ASSERT_EQ(addresses, (std::vector<std::string>{"10.99.0.2", "10.99.0.3", "10.99.0.4"}));
    // Listed anonymously: the NT1-only server is not reached by SMB2/3, the
    // one requiring encryption refuses a guest, both are listed without
    // shares.
    EXPECT_TRUE(found[0].shares.empty());
    EXPECT_EQ(found[1].shares, (std::vector<std::string>{"music", "other9", "other10"}));
    EXPECT_TRUE(found[2].shares.empty());
    for (size_t i = 0; i < 3; ++i) {
        const std::string log = ServerLog(i);
        EXPECT_EQ(log.find("kuser", log_sizes[i]), std::string::npos) << kSetups[i].name << ":\n"
                                                                      << log.substr(log_sizes[i]);
    }
    EXPECT_FALSE(ScanSubnet("10.99.0.0", found, 4000));
    EXPECT_FALSE(ScanSubnet("10.99.0.0/33", found, 4000));
}

TEST_F(SmbServers, InsideAReadGoesOnAfterTheServerIsRestarted) {
    const std::string disk = ReadAll(tree_ + "/track.flac");
    ovix::IFile* file = OpenFile("10.99.0.3\\music\\track.flac", "rb");
    ASSERT_NE(file, nullptr);
    std::string got(disk.size() / 2, '\0');
    ASSERT_EQ(file->Read(got.data(), static_cast<uint32_t>(got.size())), got.size());
    // Killed outright, connections and all, then started again.
    StopOne(1, SIGKILL);
    ASSERT_TRUE(StartOne(1));
    std::string rest = ReadWhole(file);
    file->Release();
    EXPECT_TRUE(got + rest == disk) << "read " << got.size() + rest.size() << " of " << disk.size();
}

TEST_F(SmbServers, InsideAWriteGoesOnAfterTheServerIsRestartedKeepingWhatWasWritten) {
    const std::string name = "restart-write.bin";
    RunShell("rm -f '" + tree_ + "/" + name + "'");
    std::string first(131008, 'a');
    std::string second(131008, 'b');
    ovix::IFile* file = OpenFile("10.99.0.3\\music\\" + name, "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write(first.data(), static_cast<uint32_t>(first.size())), first.size());
    StopOne(1, SIGKILL);
    ASSERT_TRUE(StartOne(1));
    // The reopen is "r+b": the bytes before stay, the write lands after them.
    EXPECT_EQ(file->Write(second.data(), static_cast<uint32_t>(second.size())), second.size());
    file->Release();
    WriteText(dir_ + "/expected-restart.bin", first + second);
    EXPECT_EQ(RunShell("cmp '" + tree_ + "/" + name + "' " + dir_ + "/expected-restart.bin"), 0);
}

std::atomic<int> g_layersMade{0};
void CountLayerMade() { g_layersMade.fetch_add(1); }

TEST_F(SmbServers, InsideIdleLayersCloseUnlessAFileIsOpen) {
    CloseAllLayers();
    SetLayerMadeHook(&CountLayerMade);
    g_layersMade.store(0);
    ovix::IFile* file = OpenFile("10.99.0.3\\music\\track.flac", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetAttributes("10.99.0.4\\music\\track.flac"), oxa::fs::kind_file);
    EXPECT_EQ(GetAttributes("10.99.0.4\\music\\zero.bin"), oxa::fs::kind_file);
    EXPECT_EQ(g_layersMade.load(), 2);  // one per server and share
    EXPECT_EQ(LayerCount(), 2u);
    // Nothing is idle for an hour yet; with no idle time allowed the layer
    // holding the open file stays and the file reads on.
    EXPECT_EQ(SweepIdleLayers(3600000), 0u);
    EXPECT_EQ(SweepIdleLayers(0), 1u);
    EXPECT_EQ(LayerCount(), 1u);
    char buf[16];
    EXPECT_EQ(file->Read(buf, sizeof buf), sizeof buf);
    file->Release();
    EXPECT_EQ(SweepIdleLayers(0), 1u);
    EXPECT_EQ(LayerCount(), 0u);
    SetLayerMadeHook(nullptr);
}

}  // namespace
}  // namespace ovix::mp::smb
