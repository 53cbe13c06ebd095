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

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fs/file_dispatch.h"
#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "peer_network.h"
#include "services/net_quit.h"
#include "sfx/factory.h"
#include "sfx/stream_format.h"
#include "sfxmini/sfx_mini.h"
#include "shares/smb1_layer.h"
#include "shares/smb_client.h"
#include "shares/smb_context.h"
#include "test_engine.h"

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

// Until `done` holds, asked every 20 ms for at most `seconds` of real time.
bool WaitUntil(const std::function<bool()>& done, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        ::usleep(20000);
    }
    return done();
}

// ----- the fixture: the servers in the peers' network --------------------------------------

struct SServerSetup {
    const char* address;
    const char* name;
    const char* protocols;
};
const SServerSetup kSetups[] = {
    // Its requests are counted (smbstatus --profile shows the ECHOs); it
    // also listens on 139, where smbclient -L asks for the servers of the
    // domain its set-up names, which is its own name: its workgroup is that
    // name too, so the servers a client asks for without naming a domain
    // are the same.
    {"10.99.0.2", "nt1",
     "server min protocol = NT1\nserver max protocol = NT1\n"
     "ntlm auth = ntlmv1-permitted\nsmbd profiling level = count\n"
     "smb ports = 445 139\nserver string = Kestrov NT1 peer\nworkgroup = KNT1\n"},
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

    static void SaveEntry(const std::string& address, const std::string& password,
                          const std::string& login = "kuser") {
        SNetInfo entry;
        util::SetNetEntryAddress(entry, address);
        entry.kind = 1;
        entry.login = login;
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
          << (std::strstr(s.protocols, "workgroup") ? "" : "workgroup = WORKGROUP\n")
          << "netbios name = K" << s.name << "\n"
          << "interfaces = " << s.address << "/29\nbind interfaces only = yes\n"
          << "security = user\n"
          << "passdb backend = tdbsam:" << base << "/private/passdb.tdb\n"
          << "lock directory = " << base << "/lock\nstate directory = " << base << "/state\n"
          << "cache directory = " << base << "/cache\nprivate dir = " << base << "/private\n"
          << "ncalrpc dir = " << base << "/ncalrpc\npid directory = " << base << "/pid\n"
          << "binddns dir = " << base << "/bind\n"
          << "log file = " << base << "/log.smbd\nlog level = 1 auth_audit:3\n"
          << "load printers = no\nprinting = bsd\nprintcap name = /dev/null\n"
          << "disable spoolss = yes\ndisable netbios = yes\nwide links = no\n"
          << "map to guest = Never\n"
          << s.protocols << (std::strstr(s.protocols, "smb ports") ? "" : "smb ports = 445\n")
          << "\n"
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

    // The ECHOs the NT1 server answered, as its profile counts them; -1
    // when smbstatus shows no count.
    static int64_t SmbdEchoes() {
        const std::string out =
            ShellOutput("smbstatus -s " + dir_ + "/nt1/smb.conf --profile 2>/dev/null");
        static const kestrov::testing::Pattern line(R"(SMBecho_count:\s+([0-9]+))");
        std::vector<std::string> m;
        return line.Finds(out, m) ? std::stoll(m[1]) : -1;
    }
    // A session of the player's address on the NT1 server.
    static bool HasPlayerSession() {
        const std::string out =
            ShellOutput("smbstatus -s " + dir_ + "/nt1/smb.conf -b 2>/dev/null");
        return out.find(std::string("ipv4:") + PeerNetwork::kPlayerAddress + ":") !=
               std::string::npos;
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
        static const kestrov::testing::Pattern line(
            R"(^  (.*?) +([DAHNRS]*) +[0-9]+  [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}$)");
        std::set<std::pair<std::string, bool>> names;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) {
            std::vector<std::string> m;
            if (line.Matches(l, m)) {
                names.emplace(m[1], m[2].find('D') != std::string::npos);
            }
        }
        return names;
    }

    // The masks a listing is asked with: every kind named, and the two
    // ways callers ask for "everything" (an include of 0), the library scan
    // leaving hidden and system entries out (the fixture holds none).
    struct SMasks {
        uint32_t exclude, include;
    };
    static constexpr SMasks kListMasks[] = {{0, 0xFFFFFFFFu}, {0, 0}, {2 | 4, 0}};

    static std::set<std::pair<std::string, bool>> ClientLs(const std::string& unc,
                                                           SMasks masks = kListMasks[0]) {
        oxa::fs::dir_list list;
        ListDirectory(list, unc, masks.exclude, masks.include);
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

    // A fresh file `name` at `share` (a UNC prefix ending in "\\"), its
    // bytes the pattern i * step + start, written in pieces of 131008 bytes
    // (more than one, the last a short one), then compared by cmp with what
    // the served tree holds.
    static void WriteInPiecesAndCompare(const std::string& share, const std::string& name, int step,
                                        int start) {
        RunShell("rm -rf '" + tree_ + "/" + name + "' '" + tree_ + "/" + name + ".dir'");
        std::string payload;
        for (int i = 0; i < 3 * 131008 + 17; ++i) {
            payload.push_back(static_cast<char>(i * step + start));
        }
        ovix::IFile* file = OpenFile(share + name, "wb");
        ASSERT_NE(file, nullptr);
        for (size_t at = 0; at < payload.size(); at += 131008) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(131008, payload.size() - at));
            ASSERT_EQ(file->Write(payload.data() + at, n), n);
        }
        file->Release();
        const std::string expected = dir_ + "/expected-" + name + ".bin";
        WriteText(expected, payload);
        EXPECT_EQ(RunShell("cmp '" + tree_ + "/" + name + "' '" + expected + "'"), 0);
    }

    // Around the file `name` at `share`: a folder made (a second time
    // refused), the file moved into it, a sub-folder made (again refused),
    // the folder's removal refused while it is not empty and its tree
    // deleted; each as the served tree shows it. A missing file is not
    // deleted.
    static void ChangeFoldersAroundIt(const std::string& share, const std::string& name) {
        const std::string folder = share + name + ".dir";
        EXPECT_TRUE(CreateDirectory(folder));
        EXPECT_FALSE(CreateDirectory(folder));
        EXPECT_TRUE(Rename(share + name, folder + "\\moved.bin"));
        struct stat st {};
        EXPECT_NE(::stat((tree_ + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(::stat((tree_ + "/" + name + ".dir/moved.bin").c_str(), &st), 0);
        EXPECT_TRUE(CreateDirectory(folder + "\\sub"));
        EXPECT_FALSE(CreateDirectory(folder + "\\sub"));
        EXPECT_FALSE(RemoveDirectory(folder));  // not empty
        EXPECT_TRUE(DeleteTree(folder, true));
        EXPECT_NE(::stat((tree_ + "/" + name + ".dir").c_str(), &st), 0);
        EXPECT_FALSE(DeleteFile(share + "missing.bin"));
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
            for (const SMasks& masks : kListMasks)
                EXPECT_EQ(ClientLs(std::string(server) + "\\music\\" + folder, masks), expected)
                    << masks.exclude << " " << masks.include;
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
        ASSERT_NO_FATAL_FAILURE(WriteInPiecesAndCompare(share, name, 7, 3));
        ASSERT_NO_FATAL_FAILURE(ChangeFoldersAroundIt(share, name));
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

// A login written with its domain, as Windows asks for it ("DOMAIN\\user",
// the server's workgroup, in any case), logs in on each server, over SMB1
// by the own layer too, and the same login with a wrong password fails.
TEST_F(SmbServers, InsideALoginWithItsDomainLogsIn) {
    struct Case {
        const char* server;
        const char* login;
        bool smb1;
    };
    const Case cases[] = {
        {"10.99.0.2", "KNT1\\kuser", true},
        {"10.99.0.3", "WORKGROUP\\kuser", false},
        {"10.99.0.4", "WORKGROUP\\kuser", false},
        {"10.99.0.3", "workgroup\\kuser", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.login);
        CloseAllLayers();
        SetAllowSmb1(c.smb1);
        const std::string address = std::string("smb://") + c.server;
        SaveEntry(address, kPassword, c.login);
        EXPECT_FALSE(ClientLs(std::string(c.server) + "\\music").empty());
        CloseAllLayers();
        SaveEntry(address, "not-the-password", c.login);
        EXPECT_EQ(ClientLs(std::string(c.server) + "\\music").size(), 0u);
    }
    SetAllowSmb1(false);
    CloseAllLayers();
}

// An account mended after a failed attempt logs in at once: the layer made
// with the old login (kept for its share) gives way to one with the new.
TEST_F(SmbServers, InsideAMendedPasswordTakesEffectWithoutClosingTheLayers) {
    struct Case {
        const char* server;
        bool smb1;
    };
    for (const Case& c : {Case{"10.99.0.3", false}, Case{"10.99.0.2", true}}) {
        SCOPED_TRACE(c.server);
        CloseAllLayers();
        SetAllowSmb1(c.smb1);
        const std::string address = std::string("smb://") + c.server;
        const std::string track = std::string(c.server) + "\\music\\track.flac";
        SaveEntry(address, "not-the-password");
        EXPECT_EQ(OpenFile(track, "rb"), nullptr);
        SaveEntry(address, kPassword);
        ovix::IFile* file = OpenFile(track, "rb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) file->Release();
    }
    SetAllowSmb1(false);
    CloseAllLayers();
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
    // Each server's own name, from what it gave before any log-in: the
    // netbios name of its smb.conf, after its domain (a stand-alone server's
    // own name again).
    for (size_t i = 0; i < 3; ++i) {
        std::string upper = std::string("K") + kSetups[i].name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(found[i].name, upper) << kSetups[i].name;
        EXPECT_EQ(found[i].serverText, "\\" + upper + "\\" + upper) << kSetups[i].name;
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

// The local ends of the connections to `server` that ss sees
// established, added to `into`.
void NoteConnections(const char* server, std::set<std::string>& into) {
    std::istringstream lines(ShellOutput(std::string("ss -Htn state established dst ") + server));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string queued, sent, local;
        if (fields >> queued >> sent >> local) into.insert(local);
    }
}

// The quit while a copy to a share runs on (a recording's, which the stop
// finishes) and another thread waits on a server that never answers (its
// smbd stopped: the host takes the connection, nothing answers): the other
// thread's wait ends at once, and the copy, whose next call needed the
// library that wait held, goes on on its own connection through the quit's
// repeated cuts and reaches the disk whole. Before, any kept work held the
// quit's cut of the library's connections back for every thread: the wait
// ran the library's whole bound (10 s), the copy behind it.
TEST_F(SmbServers, InsideTheQuitEndsOtherWaitsWhileACopyToAShareGoesOn) {
    CloseAllLayers();
    util::SetNetworkQuitHook([] { CutAllConnections(); });
    const std::string name = "quit-copy.bin";
    RunShell("rm -f '" + tree_ + "/" + name + "'");
    const std::string first(131008, 'q'), piece(65536, 'r');
    constexpr int kPieces = 8;
    std::promise<void> wrote, quit;
    std::atomic<bool> copied{false};
    // The copy's connections to the server, as ss sees them after each
    // write: one, kept through the quit.
    std::set<std::string> connections;
    const auto note = [&] { NoteConnections("10.99.0.3", connections); };
    std::thread copy([&] {
        const util::CNetQuitKept kept;
        ovix::IFile* file = OpenFile("10.99.0.3\\music\\" + name, "wb");
        bool ok = file != nullptr &&
                  file->Write(first.data(), static_cast<uint32_t>(first.size())) == first.size();
        note();
        wrote.set_value();
        quit.get_future().wait();
        // Across several of the quit's cuts (every 100 ms).
        for (int i = 0; i < kPieces && ok; ++i) {
            ok = file->Write(piece.data(), static_cast<uint32_t>(piece.size())) == piece.size();
            note();
            ::usleep(60000);
        }
        if (file != nullptr) ok = file->Close() == 0 && ok;
        if (file != nullptr) file->Release();
        copied.store(ok);
    });
    wrote.get_future().wait();
    std::vector<int> held = DescendantsOf(pids_[2]);
    held.push_back(pids_[2]);
    for (const int pid : held) ::kill(pid, SIGSTOP);
    std::atomic<bool> listed{false};
    std::thread waiter([&] {
        oxa::fs::dir_list list;
        ListDirectory(list, "10.99.0.4\\music", 0, 0xFFFFFFFFu);
        listed.store(true);
    });
    // Its connection is up and its request out, unanswered.
    const bool waiting = WaitUntil([] {
        return ShellOutput("ss -Htn state established dst 10.99.0.4").find(":445") !=
               std::string::npos;
    });
    ::usleep(200000);
    const auto before = std::chrono::steady_clock::now();
    util::QuitNetworkWaits();
    const bool ended = WaitUntil([&] { return listed.load(); }, 15);
    const auto took = std::chrono::steady_clock::now() - before;
    quit.set_value();
    waiter.join();
    copy.join();
    util::ClearNetworkQuit();
    util::SetNetworkQuitHook(nullptr);
    for (const int pid : held) ::kill(pid, SIGCONT);
    CloseAllLayers();
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(ended);
    // Half the library's bound: the wait was cut, not timed out.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(copied.load());
    EXPECT_EQ(connections.size(), 1u) << ::testing::PrintToString(connections);
    std::string expected = first;
    for (int i = 0; i < kPieces; ++i) expected += piece;
    WriteText(dir_ + "/expected-quit-copy.bin", expected);
    EXPECT_EQ(RunShell("cmp '" + tree_ + "/" + name + "' " + dir_ + "/expected-quit-copy.bin"), 0);
}

// ----- the own SMB1 layer against the NT1-only server ------------------------------------

TEST_F(SmbServers, InsideTheOwnSmb1LayerServesTheNt1Server) {
    CloseAllLayers();
    SetAllowSmb1(true);
    const char* folders[] = {"", "Folder One", "Folder One\\Deeper level", "empty"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        const auto expected = SmbclientLs("10.99.0.2", folder);
        ASSERT_FALSE(expected.empty());
        for (const SMasks& masks : kListMasks)
            EXPECT_EQ(ClientLs(std::string("10.99.0.2\\music\\") + folder, masks), expected)
                << masks.exclude << " " << masks.include;
    }
    // Bytes, and a seek to 37 %.
    for (const char* name : {"track.flac", "Folder One\\Deeper level\\Grüße.flac", "zero.bin"}) {
        SCOPED_TRACE(name);
        std::string disk_name = name;
        std::replace(disk_name.begin(), disk_name.end(), '\\', '/');
        const std::string disk = ReadAll(tree_ + "/" + disk_name);
        ovix::IFile* file = OpenFile(std::string("10.99.0.2\\music\\") + name, "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetSize(), static_cast<int64_t>(disk.size()));
        EXPECT_TRUE(ReadWhole(file) == disk);
        const int64_t at = static_cast<int64_t>(disk.size()) * 37 / 100;
        ASSERT_TRUE(file->Seek(at, ovix::kSeekBegin));
        std::string buf(100000, '\0');
        const uint32_t n = file->Read(buf.data(), static_cast<uint32_t>(buf.size()));
        EXPECT_TRUE(buf.substr(0, n) == disk.substr(static_cast<size_t>(at), buf.size()));
        file->Release();
    }
    EXPECT_EQ(GetAttributes("10.99.0.2\\music\\Folder One"), oxa::fs::kind_directory);
    EXPECT_EQ(GetAttributes("10.99.0.2\\music\\track.flac") & oxa::fs::kind_file,
              oxa::fs::kind_file);
    EXPECT_EQ(GetAttributes("10.99.0.2\\music\\missing.flac"), 0u);

    // 131008-byte writes, rename, mkdir, delete, tree delete.
    const std::string share = "10.99.0.2\\music\\";
    ASSERT_NO_FATAL_FAILURE(WriteInPiecesAndCompare(share, "w-smb1", 11, 5));
    ASSERT_NO_FATAL_FAILURE(ChangeFoldersAroundIt(share, "w-smb1"));

    // Both share enumerations of the layer, over srvsvc and over LANMAN.
    {
        CNatLayerSMB layer;
        CNatLayerSMB::SOptions options;
        options.host = "10.99.0.2";
        options.user = "kuser";
        options.password = kPassword;
        options.share = "IPC$";
        options.timeoutMs = 20000;
        ASSERT_EQ(layer.Connect(options), CNatLayerSMB::EConnect::Ok);
        const std::vector<std::string> expected = {"music", "other9", "other10"};
        std::vector<std::string> shares;
        EXPECT_TRUE(layer.EnumSharesRpc(shares));
        EXPECT_EQ(shares, expected);
        EXPECT_TRUE(layer.EnumSharesRap(shares));
        EXPECT_EQ(shares, expected);
        options.host = "10.99.0.3";
        EXPECT_EQ(layer.Connect(options), CNatLayerSMB::EConnect::NoDialect);
    }

    // A scan's listing logs in anonymously: no set-up for the saved user.
    {
        const size_t before = ServerLog(0).size();
        std::vector<std::string> shares;
        EXPECT_TRUE(ListShares("10.99.0.2", shares, true));
        EXPECT_EQ(shares, (std::vector<std::string>{"music", "other9", "other10"}));
        const std::string log = ServerLog(0);
        EXPECT_EQ(log.find("kuser", before), std::string::npos) << log.substr(before);
        // The log does show set-ups: the user's own, made above.
        EXPECT_NE(log.substr(0, before).find("kuser"), std::string::npos);
    }

    // The servers that take no SMB1 dialect answer 0xFFFF and are served by
    // SMB2/3 instead.
    for (const char* server : {"10.99.0.3", "10.99.0.4"}) {
        SCOPED_TRACE(server);
        std::vector<std::string> shares;
        ASSERT_TRUE(ListShares(server, shares, false));
        EXPECT_EQ(shares, (std::vector<std::string>{"music", "other9", "other10"}));
        EXPECT_EQ(ClientLs(std::string(server) + "\\music"), SmbclientLs(server, ""));
    }

    // A wrong password fails; the right one works again.
    CloseAllLayers();
    SaveEntry("smb://10.99.0.2", "not-the-password");
    EXPECT_EQ(OpenFile("10.99.0.2\\music\\track.flac", "rb"), nullptr);
    EXPECT_TRUE(ClientLs("10.99.0.2\\music").empty());
    std::vector<std::string> none;
    EXPECT_FALSE(ListShares("10.99.0.2", none, false));
    CloseAllLayers();
    SaveEntry("smb://10.99.0.2", kPassword);
    EXPECT_FALSE(ClientLs("10.99.0.2\\music").empty());
    SetAllowSmb1(false);
}

TEST_F(SmbServers, InsideTheOwnSmb1LayerReadsAndWritesOnAfterTheServerIsRestarted) {
    CloseAllLayers();
    SetAllowSmb1(true);
    const std::string disk = ReadAll(tree_ + "/track.flac");
    ovix::IFile* file = OpenFile("10.99.0.2\\music\\track.flac", "rb");
    ASSERT_NE(file, nullptr);
    std::string got(disk.size() / 2, '\0');
    ASSERT_EQ(file->Read(got.data(), static_cast<uint32_t>(got.size())), got.size());

    const std::string name = "restart-write1.bin";
    RunShell("rm -f '" + tree_ + "/" + name + "'");
    const std::string first(131008, 'a');
    const std::string second(131008, 'b');
    ovix::IFile* out = OpenFile("10.99.0.2\\music\\" + name, "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Write(first.data(), static_cast<uint32_t>(first.size())), first.size());

    StopOne(0, SIGKILL);
    ASSERT_TRUE(StartOne(0));
    std::string rest = ReadWhole(file);
    file->Release();
    EXPECT_TRUE(got + rest == disk) << "read " << got.size() + rest.size() << " of " << disk.size();
    // The reopen is "r+b": the bytes before stay, the write lands after them.
    EXPECT_EQ(out->Write(second.data(), static_cast<uint32_t>(second.size())), second.size());
    out->Release();
    WriteText(dir_ + "/expected-restart1.bin", first + second);
    EXPECT_EQ(RunShell("cmp '" + tree_ + "/" + name + "' " + dir_ + "/expected-restart1.bin"), 0);
    SetAllowSmb1(false);
}

// The quit while a copy runs over the own SMB1 layer to a share a reader
// (another thread, not kept) reached first: the copy goes on on a
// connection of its own, which neither the quit's pass nor its hook's
// repeated cuts shut, and reaches the disk whole; the reader's connection
// is cut and its next read ends. Before, the copy shared the reader's
// connection, lost it at the quit and made it again, kept, for both.
TEST_F(SmbServers, InsideTheQuitSparesACopyOverTheOwnSmb1LayerAndCutsTheOthers) {
    CloseAllLayers();
    SetAllowSmb1(true);
    util::SetNetworkQuitHook([] { CutAllConnections(); });
    const std::string disk = ReadAll(tree_ + "/track.flac");
    ovix::IFile* reader = OpenFile("10.99.0.2\\music\\track.flac", "rb");
    ASSERT_NE(reader, nullptr);
    std::string got(disk.size() / 2, '\0');
    ASSERT_EQ(reader->Read(got.data(), static_cast<uint32_t>(got.size())), got.size());
    const std::string name = "quit-copy1.bin";
    RunShell("rm -f '" + tree_ + "/" + name + "'");
    const std::string first(131008, 'q'), piece(65536, 'r');
    constexpr int kPieces = 8;
    // The connections to the server as ss sees them: before the quit (the
    // reader's and the copy's), and after it, at each of the copy's writes.
    std::set<std::string> before, after;
    const auto note = [](std::set<std::string>& into) { NoteConnections("10.99.0.2", into); };
    std::promise<void> wrote, quit;
    std::atomic<bool> copied{false};
    std::thread copy([&] {
        const util::CNetQuitKept kept;
        ovix::IFile* file = OpenFile("10.99.0.2\\music\\" + name, "wb");
        bool ok = file != nullptr &&
                  file->Write(first.data(), static_cast<uint32_t>(first.size())) == first.size();
        note(before);
        wrote.set_value();
        quit.get_future().wait();
        // Across several of the hook's cuts (every 100 ms).
        for (int i = 0; i < kPieces && ok; ++i) {
            ok = file->Write(piece.data(), static_cast<uint32_t>(piece.size())) == piece.size();
            note(after);
            ::usleep(60000);
        }
        if (file != nullptr) ok = file->Close() == 0 && ok;
        if (file != nullptr) file->Release();
        copied.store(ok);
    });
    wrote.get_future().wait();
    util::QuitNetworkWaits();
    quit.set_value();
    std::string rest(disk.size() - got.size(), '\0');
    const uint32_t read = reader->Read(rest.data(), static_cast<uint32_t>(rest.size()));
    copy.join();
    reader->Release();
    util::ClearNetworkQuit();
    util::SetNetworkQuitHook(nullptr);
    CloseAllLayers();
    SetAllowSmb1(false);
    EXPECT_LT(read, rest.size());
    EXPECT_TRUE(copied.load());
    EXPECT_EQ(before.size(), 2u) << ::testing::PrintToString(before);
    ASSERT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
    EXPECT_EQ(before.count(*after.begin()), 1u) << *after.begin();
    std::string expected = first;
    for (int i = 0; i < kPieces; ++i) expected += piece;
    WriteText(dir_ + "/expected-quit-copy1.bin", expected);
    EXPECT_EQ(RunShell("cmp '" + tree_ + "/" + name + "' " + dir_ + "/expected-quit-copy1.bin"), 0);
}

// `flac -d` of a file as raw little-endian signed samples, from frame `skip`.
std::vector<uint8_t> FlacReference(const std::string& path, int64_t skip) {
    std::vector<uint8_t> raw;
    kestrov::testing::RunCapture({"flac", "-d", "-s", "-c", "--force-raw-format", "--endian=little",
                                  "--sign=signed", "--skip=" + std::to_string(skip), path},
                                 raw);
    return raw;
}

TEST_F(SmbServers, InsideAFlacOverTheOwnSmb1LayerDecodesAsFlacDoes) {
    CloseAllLayers();
    SetAllowSmb1(true);
    util::testing::BindEngine();
    const ovix::SIdRecord id{ovix::sfx::kIdFactory, 1, ovix::sfx::kEngineFamily};
    void* factory = nullptr;
    ASSERT_EQ(ovix::sfx::mini::Entries().query_interface(&id, &factory), 0);
    ovix::sfx::IStreamFormatFactory* flac =
        static_cast<ovix::sfx::IFactory*>(factory)->FindFormatByExtension("flac");
    ASSERT_NE(flac, nullptr);
    const std::string url = "smb://10.99.0.2/music/track.flac";
    for (const bool seek : {false, true}) {
        SCOPED_TRACE(seek ? "from 37 %" : "whole");
        // Opened by the file factory, as the player opens a share's track.
        ovix::IFile* file =
            fs::OpenFile(url.c_str(), static_cast<uint32_t>(url.size()), "rb", nullptr);
        ASSERT_NE(file, nullptr);
        ovix::sfx::IStreamFormat* format = flac->CreateFormat();
        ovix::sfx::SStreamFormatRequest request{};
        request.selector = 1;
        request.source = ovix::sfx::kSourceStreamFile;
        request.fileOrPath = file;
        ASSERT_EQ(format->Open(&request, sizeof request), 0u);
        ovix::sfx::SStreamFormatInfo info{};
        format->GetFormat(&info, ovix::sfx::kInfoAll);
        const int64_t frames = info.decoded.totalFrames;
        ASSERT_GT(frames, 0);
        const int64_t skip = seek ? frames * 37 / 100 : 0;
        if (seek) {
            ASSERT_EQ(format->SetPosition(skip), 1u);
        }
        std::vector<uint8_t> pcm;
        std::vector<uint8_t> buffer(1 << 16);
        for (;;) {
            ovix::sfx::SStreamReadRequest read{buffer.data(), 1u << 16, nullptr, 0, 0};
            if (format->Read(&read) != 1) break;
            pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + read.delivered);
            if ((read.flags & ovix::sfx::kReadEnd) != 0 || read.delivered == 0) break;
        }
        const std::vector<uint8_t> reference = FlacReference(tree_ + "/track.flac", skip);
        ASSERT_FALSE(reference.empty());
        EXPECT_TRUE(pcm == reference) << pcm.size() << " against " << reference.size();
        format->Release();
    }
    SetAllowSmb1(false);
}

// A small SMB1 peer, written from MS-CIFS and MS-SMB, misbehaving on
// purpose: one port on 127.0.0.1 per kind of bad answer; it logs each
// request it gets (command and bytes). "slowlist" holds a listing's answer
// until a read has come and been answered (at most 8 s), and logs which.
constexpr const char* kBadPeer =
    R"PY(# A small SMB1 server written from MS-CIFS and MS-SMB, misbehaving on purpose:
# one listening port per mode; every request is logged (command, raw bytes).
import socket, struct, sys, threading, os, time

out = sys.argv[1]
base = int(sys.argv[2])
MODES = ["noenc", "badtarget", "shortlen", "enumhuge", "enumbeyond", "enumopen",
         "readerr", "shortwrite", "slowlist"]

def recv_exact(c, n):
    b = b""
    while len(b) < n:
        x = c.recv(n - len(b))
        if not x:
            raise EOFError
        b += x
    return b

def reply(req, status, words, data, uid=100, tid=7):
    cmd = req[4]
    mid = req[30:32]
    hdr = b"\xffSMB" + bytes([cmd]) + struct.pack("<I", status) + b"\x98" + \
        struct.pack("<H", 0xC801) + b"\0" * 12 + struct.pack("<H", tid) + req[26:28] + \
        struct.pack("<H", uid) + mid
    body = bytes([len(words) // 2]) + words + struct.pack("<H", len(data)) + data
    m = hdr + body
    return struct.pack(">I", len(m)) + m

def u16(s):
    return s.encode("utf-16-le")

def challenge(bad):
    name = u16("DOM")
    info = struct.pack("<HH", 2, len(name)) + name + struct.pack("<HH", 0, 0)
    off_name = 56
    off_info = 56 + len(name)
    info_len = 1000 if bad else len(info)
    flags = 0x1 | 0x200 | 0x80000 | 0x800000 | 0x02000000
    m = b"NTLMSSP\0" + struct.pack("<I", 2) + struct.pack("<HHI", len(name), len(name), off_name)
    m += struct.pack("<I", flags) + b"\x11" * 8 + b"\0" * 8
    m += struct.pack("<HHI", info_len, info_len, off_info) + b"\x06\x01\xb1\x1d\0\0\0\x0f"
    return m + name + info

def trans_reply(req, data):
    # 32 header + 1 + 20 words + 2 count = 55; one pad byte puts the data at 56.
    words = struct.pack("<HHHHHHHHHBB", 0, len(data), 0, 0, 56, 0, len(data), 56, 0, 0, 0)
    return reply(req, 0, words, b"\0" + data)

def trans2_reply(req, params, data):
    # 55 bytes before the bytes; a pad byte puts the parameters at 56, two
    # more the data at 4-byte alignment after them.
    data_at = 56 + len(params) + (-(56 + len(params)) % 4)
    words = struct.pack("<HHHHHHHHHBB", len(params), len(data), 0, len(params), 56, 0,
                        len(data), data_at, 0, 0, 0)
    return reply(req, 0, words, b"\0" + params + b"\0" * (data_at - 56 - len(params)) + data)

def listing_reply(req):
    name = u16("a.flac")
    entry = struct.pack("<II", 0, 0) + b"\0" * 32 + struct.pack("<QQII", 1 << 20, 1 << 20,
                                                                  0x20, len(name)) + name
    return trans2_reply(req, struct.pack("<HHHHH", 1, 1, 1, 0, 0), entry)

def read_reply(req):
    asked = struct.unpack("<H", req[32 + 1 + 10:32 + 1 + 12])[0]
    words = b"\xff\0\0\0" + struct.pack("<HHHHHH", 0, 0, 0, asked, 60, 0) + b"\0" * 8
    return reply(req, 0, words, b"\0" + b"R" * asked)

def ndr_string(s, terminate=True, actual=None):
    chars = u16(s) + (b"\0\0" if terminate else b"")
    n = len(chars) // 2 if actual is None else actual
    return struct.pack("<III", n, 0, n) + chars

def align(b):
    return b + b"\0" * ((4 - len(b) % 4) % 4)

def enum_stub(mode):
    s = struct.pack("<III", 1, 1, 0x20000)
    if mode == "enumhuge":
        s += struct.pack("<III", 1, 0x20004, 0xFFFFFFFF)
        s += struct.pack("<III", 0x20008, 0, 0x2000c)
        return s
    if mode == "enumbeyond":
        s += struct.pack("<III", 50, 0x20004, 50)
        s += struct.pack("<III", 0x20008, 0, 0x2000c)
        s += align(ndr_string("music")) + align(ndr_string("x"))
        return s
    # enumopen: a comment without terminator whose count runs past the data
    s += struct.pack("<III", 1, 0x20004, 1)
    s += struct.pack("<III", 0x20008, 0, 0x2000c)
    s += align(ndr_string("music")) + ndr_string("no end here", False, 4000)
    return s

def serve(c, mode, log):
    pdus = 0
    held = None
    while True:
        try:
            h = recv_exact(c, 4)
        except socket.timeout:
            c.sendall(listing_reply(held))
            log.write(b"listing answered alone\n")
            log.flush()
            held = None
            c.settimeout(None)
            continue
        n = struct.unpack(">I", h)[0] & 0xFFFFFF
        req = recv_exact(c, n)
        cmd = req[4]
        log.write(("cmd %02x %s %.3f\n" % (cmd, req.hex(), time.time())).encode())
        log.flush()
        if cmd == 0x72:
            if mode == "shortlen":
                c.sendall(b"\0\0\0\x14" + b"\xffSMBr" + b"\0" * 15)
                continue
            ext = mode != "noenc"
            caps = 0x4 | 0x10 | 0x40 | (0x80000000 if ext else 0)
            if mode == "shortwrite":
                caps &= ~0x8000
            secmode = 0x01 if mode == "noenc" else 0x03
            words = struct.pack("<HBHHIIII", 5, secmode, 50, 1, 16644, 65536, 0, caps)
            words += b"\0" * 8 + struct.pack("<hB", 0, 0)
            data = (b"\x22" * 16) if ext else u16("DOM\0")
            c.sendall(reply(req, 0, words, data))
        elif cmd == 0x73:
            blob_len = struct.unpack("<H", req[32 + 1 + 14:32 + 1 + 16])[0]
            blob = req[32 + 1 + 24 + 2: 32 + 1 + 24 + 2 + blob_len]
            if blob[8:12] == struct.pack("<I", 1):
                ch = challenge(mode == "badtarget")
                words = b"\xff\0\0\0" + struct.pack("<HH", 0, len(ch))
                c.sendall(reply(req, 0xC0000016, words, ch))
            else:
                c.sendall(reply(req, 0, b"\xff\0\0\0" + struct.pack("<HH", 0, 0), b"\0\0" * 3))
        elif cmd == 0x75:
            c.sendall(reply(req, 0, b"\xff\0\0\0" + struct.pack("<H", 1), b"A:\0"))
        elif cmd == 0xA2:
            words = b"\xff\0\0\0" + b"\0" + struct.pack("<H", 0x4001) + struct.pack("<I", 1)
            words += b"\0" * 32 + struct.pack("<I", 0x80) + struct.pack("<Q", 1 << 20)
            words += struct.pack("<Q", 1 << 20) + struct.pack("<HHB", 0, 0, 0)
            c.sendall(reply(req, 0, words, b""))
        elif cmd == 0x25:
            pdus += 1
            if pdus == 1:
                ack = bytes([5, 0, 12, 3]) + struct.pack("<IHHI", 0x10, 16, 0, 1)
                c.sendall(trans_reply(req, ack))
            else:
                stub = enum_stub(mode)
                pdu = bytes([5, 0, 2, 3]) + struct.pack("<IHHI", 0x10, 24 + len(stub), 0, 2)
                pdu += struct.pack("<IHBB", len(stub), 0, 0, 0) + stub
                c.sendall(trans_reply(req, pdu))
        elif cmd == 0x32 and mode == "slowlist":
            held = req
            c.settimeout(8)
        elif cmd == 0x2E and mode == "slowlist":
            c.sendall(read_reply(req))
            if held is not None:
                c.sendall(listing_reply(held))
                log.write(b"listing answered after a read\n")
                log.flush()
                held = None
                c.settimeout(None)
        elif cmd == 0x2E:
            c.sendall(reply(req, 0xC0000185, b"", b""))
        elif cmd == 0x2F:
            asked = struct.unpack("<H", req[32 + 1 + 20:32 + 1 + 22])[0]
            words = b"\xff\0\0\0" + struct.pack("<HHHH", asked // 2, 0, 0, 0)
            c.sendall(reply(req, 0, words, b""))
        elif cmd in (0x04, 0x06):
            c.sendall(reply(req, 0, b"", b""))
        else:
            c.sendall(reply(req, 0xC0000002, b"", b""))

def listen(s, mode):
    log = open(os.path.join(out, "peer-" + mode + ".log"), "ab")
    while True:
        c, _ = s.accept()
        try:
            serve(c, mode, log)
        except (EOFError, ConnectionError, struct.error, IndexError):
            pass
        c.close()

# Every port listens before the peer says it is ready: a thread's bind could
# otherwise come after a test's first connection on a busy machine.
sockets = []
for i, m in enumerate(MODES):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", base + i))
    s.listen(8)
    sockets.append((s, m))
for s, m in sockets:
    threading.Thread(target=listen, args=(s, m), daemon=True).start()
open(os.path.join(out, "peer-ready"), "w").close()
threading.Event().wait()
)PY";

// The peer above, started in `dir` on 127.0.0.1 from kPort on, one port
// per mode in its order; stopped by its pid when this goes.
class CBadPeer {
public:
    static constexpr int kPort = 14450;

    explicit CBadPeer(const std::string& dir) : dir_(dir) {
        WriteText(dir + "/bad_peer.py", kBadPeer);
        RunShell("rm -f " + dir + "/peer-*");
        const std::string script = dir + "/bad_peer.py";
        const std::string port_text = std::to_string(kPort);
        const std::string out_path = dir + "/peer.out";
        pid_ = ::fork();
        if (pid_ == 0) {
            if (std::freopen(out_path.c_str(), "w", stdout) != nullptr) ::dup2(1, 2);
            ::execl("/usr/bin/python3", "python3", script.c_str(), dir.c_str(), port_text.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~CBadPeer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    CBadPeer(const CBadPeer&) = delete;
    CBadPeer& operator=(const CBadPeer&) = delete;

    // Until it listens on every port (bounded).
    bool WaitReady() const {
        if (pid_ <= 0) return false;
        struct stat st {};
        for (int i = 0; i < 500 && ::stat((dir_ + "/peer-ready").c_str(), &st) != 0; ++i) {
            ::usleep(10000);
        }
        return ::stat((dir_ + "/peer-ready").c_str(), &st) == 0;
    }
    std::string Output() const { return ReadAll(dir_ + "/peer.out"); }
    static std::string Server(int mode) { return "127.0.0.1:" + std::to_string(kPort + mode); }
    std::string Log(const char* mode) const { return ReadAll(dir_ + "/peer-" + mode + ".log"); }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

TEST_F(SmbServers, InsideBadAnswersOfAnSmb1PeerFailClearly) {
    CloseAllLayers();
    SetAllowSmb1(true);
    CBadPeer peer(dir_);
    ASSERT_TRUE(peer.WaitReady()) << peer.Output();
    auto server = [](int i) { return CBadPeer::Server(i); };
    for (int i = 0; i < 8; ++i) SaveEntry("smb://" + server(i), kPassword);
    auto log_of = [&](const char* mode) { return peer.Log(mode); };
    // The password in any form a client could send it in clear.
    const std::string clear = kPassword;
    std::string clear16;
    for (char c : clear) {
        clear16.push_back(c);
        clear16.push_back('\0');
    }
    auto hex = [](const std::string& text) {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned char c : text) {
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
        return out;
    };

    // No challenge and no encryption asked: no set-up is sent at all.
    EXPECT_EQ(OpenFile(server(0) + "\\music\\a.flac", "rb"), nullptr);
    std::string log = log_of("noenc");
    EXPECT_NE(log.find("cmd 72"), std::string::npos);
    EXPECT_EQ(log.find("cmd 73"), std::string::npos) << log;
    EXPECT_EQ(log.find(hex(clear)), std::string::npos);
    EXPECT_EQ(log.find(hex(clear16)), std::string::npos);

    // Target information past the challenge message: no authenticate.
    EXPECT_EQ(OpenFile(server(1) + "\\music\\a.flac", "rb"), nullptr);
    log = log_of("badtarget");
    EXPECT_NE(log.find("cmd 73"), std::string::npos);
    EXPECT_EQ(log.find("4e544c4d5353500003000000"), std::string::npos) << log;  // "NTLMSSP" 3
    EXPECT_EQ(log.find("cmd 75"), std::string::npos);

    // A session length below 32 ends the connection.
    EXPECT_EQ(OpenFile(server(2) + "\\music\\a.flac", "rb"), nullptr);
    EXPECT_EQ(log_of("shortlen").find("cmd 73"), std::string::npos);

    // Share lists: an NDR maximum count of 0xFFFFFFFF, counts beyond the
    // data, a comment without terminator running past the data.
    std::vector<std::string> shares;
    EXPECT_FALSE(ListShares(server(3), shares, false));
    EXPECT_TRUE(shares.empty());
    EXPECT_FALSE(ListShares(server(4), shares, false));
    EXPECT_TRUE(shares.empty());
    EXPECT_TRUE(ListShares(server(5), shares, false));
    EXPECT_EQ(shares, (std::vector<std::string>{"music"}));

    // An error on READ fails that read alone (after one reopen); the
    // connection still answers the next request.
    ovix::IFile* file = OpenFile(server(6) + "\\music\\a.flac", "rb");
    ASSERT_NE(file, nullptr);
    char buf[4096];
    EXPECT_EQ(file->Read(buf, sizeof buf), 0u);
    EXPECT_EQ(file->Tell(), 0);
    EXPECT_TRUE(DeleteFile(server(6) + "\\music\\b.flac"));
    file->Release();

    // Short WRITE_ANDX counts: the write stops at the first, advanced by
    // what the server took; without large writes a request holds at most
    // the server's buffer.
    file = OpenFile(server(7) + "\\music\\a.bin", "r+b");
    ASSERT_NE(file, nullptr);
    std::string payload(131008, 'x');
    const uint32_t wrote = file->Write(payload.data(), static_cast<uint32_t>(payload.size()));
    EXPECT_GT(wrote, 0u);
    EXPECT_LT(wrote, 16644u / 2 + 1);
    EXPECT_EQ(file->Tell(), static_cast<int64_t>(wrote));
    file->Release();
    const std::string wlog = log_of("shortwrite");
    size_t writes = 0;
    for (size_t at = wlog.find("cmd 2f"); at != std::string::npos;
         at = wlog.find("cmd 2f", at + 1)) {
        ++writes;
    }
    EXPECT_EQ(writes, 1u);

    CloseAllLayers();
    SetAllowSmb1(false);
}

// A listing whose answer the peer holds back until it has answered a read:
// the file's read goes out beside the listing on the same connection, and
// both end, instead of the read waiting behind the listing.
TEST_F(SmbServers, InsideAReadOverTheOwnSmb1LayerGoesOnWhileAListingWaits) {
    CloseAllLayers();
    SetAllowSmb1(true);
    CBadPeer peer(dir_);
    ASSERT_TRUE(peer.WaitReady()) << peer.Output();
    const std::string server = CBadPeer::Server(8);
    SaveEntry("smb://" + server, kPassword);
    ovix::IFile* file = OpenFile(server + "\\music\\a.flac", "rb");
    ASSERT_NE(file, nullptr);
    std::atomic<uint32_t> listed{0};
    std::thread lister([&] {
        oxa::fs::dir_list list;
        listed.store(ListDirectory(list, server + "\\music", 0, 0xFFFFFFFFu));
    });
    // The listing's request has reached the peer, which holds its answer.
    const bool asked =
        WaitUntil([&] { return peer.Log("slowlist").find("cmd 32") != std::string::npos; });
    std::string bytes(4096, '\0');
    const uint32_t n = asked ? file->Read(bytes.data(), 4096) : 0;
    lister.join();
    file->Release();
    ASSERT_TRUE(asked) << peer.Log("slowlist");
    EXPECT_EQ(n, 4096u);
    EXPECT_TRUE(bytes == std::string(4096, 'R'));
    EXPECT_EQ(listed.load(), 1u);
    const std::string log = peer.Log("slowlist");
    EXPECT_NE(log.find("listing answered after a read"), std::string::npos) << log;
    EXPECT_EQ(log.find("listing answered alone"), std::string::npos) << log;
    CloseAllLayers();
    SetAllowSmb1(false);
}

// Two files read and a folder listed over and over, each on a thread of its
// own, all on the share's one connection: every caller gets its own
// answers (the bytes on disk, smbclient's listing).
TEST_F(SmbServers, InsideThreadsReadingAndListingOnOneSmb1ConnectionGetTheirOwnAnswers) {
    CloseAllLayers();
    SetAllowSmb1(true);
    const std::string share = "10.99.0.2\\music\\";
    const auto expected = SmbclientLs("10.99.0.2", "Folder One");
    ASSERT_FALSE(expected.empty());
    const char* names[] = {"track.flac", "Folder One\\a b #1 100%.flac"};
    std::string read[2];
    std::atomic<int> listings_equal{0};
    constexpr int kListings = 20;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            if (ovix::IFile* file = OpenFile(share + names[i], "rb")) {
                read[i] = ReadWhole(file);
                file->Release();
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kListings; ++i) {
            if (ClientLs(share + "Folder One") == expected) listings_equal.fetch_add(1);
        }
    });
    for (std::thread& t : threads) t.join();
    const std::string disk = ReadAll(tree_ + "/track.flac");
    EXPECT_TRUE(read[0] == disk) << read[0].size() << " of " << disk.size();
    EXPECT_TRUE(read[1] == ReadAll(tree_ + "/Folder One/a b #1 100%.flac"));
    EXPECT_EQ(listings_equal.load(), kListings);
    EXPECT_EQ(LayerCount(), 1u);
    CloseAllLayers();
    SetAllowSmb1(false);
}

std::atomic<int64_t> g_smbNow{0};
int64_t SmbNow() { return g_smbNow.load(); }

// The SMB client's clock is driven by the test: a connection holding an
// open file sends ECHO at the 20-second tick that finds it idle for 13.3 s,
// none after recent traffic and none without an open file; smbd's own count
// of the ECHOs it answered is the reference.
TEST_F(SmbServers, InsideAnOpenFileOverTheOwnSmb1LayerIsKeptAliveByEchoes) {
    CloseAllLayers();
    const int64_t before = SmbdEchoes();
    ASSERT_GE(before, 0) << "smbstatus --profile shows no ECHO count";
    g_smbNow.store(CSMBContext::NowMs());
    CSMBContext::SetClock(&SmbNow);
    ASSERT_TRUE(CreateGlobalContext(1));
    struct SEnd {
        ~SEnd() {
            CloseAllLayers();
            CreateGlobalContext(0);
            CSMBContext::SetClock(nullptr);
            SetAllowSmb1(false);
        }
    } end;
    CSMBContext* context = GetGlobalContext();
    SetAllowSmb1(true);
    ovix::IFile* file = OpenFile("10.99.0.2\\music\\track.flac", "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return context->EchoTimerCount() == 1u; }));

    enum class EAction { None, ReadAfter, CloseBefore };
    struct SStep {
        const char* what;
        EAction action;
        int64_t advance;  // ms of the SMB clock
        bool tick;        // the echo timer comes due
        int64_t echoes;   // answered since the open
    };
    const SStep steps[] = {
        {"20 s idle after the open", EAction::None, 20000, true, 1},
        {"a read 10 s after the echo", EAction::ReadAfter, 10000, false, 1},
        {"10 s after the read", EAction::None, 10000, true, 1},
        {"30 s after the read", EAction::None, 20000, true, 2},
        {"the file closed", EAction::CloseBefore, 20000, true, 2},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.action == EAction::CloseBefore) {
            file->Release();
            file = nullptr;
        }
        const uint64_t ticks = context->EchoTicks();
        g_smbNow.fetch_add(step.advance);
        if (step.tick) {
            ASSERT_TRUE(WaitUntil([&] { return context->EchoTicks() > ticks; }));
        }
        if (step.action == EAction::ReadAfter) {
            char buf[4096];
            ASSERT_EQ(file->Read(buf, sizeof buf), sizeof buf);
        }
        ASSERT_TRUE(WaitUntil([&] { return SmbdEchoes() >= before + step.echoes; }))
            << SmbdEchoes() - before;
    }
    // A listing connection has no timer: the next connection's is the
    // second one armed.
    std::vector<std::string> shares;
    EXPECT_TRUE(ListShares("10.99.0.2", shares, false));
    EXPECT_EQ(GetAttributes("10.99.0.2\\other9\\none.bin"), 0u);
    ASSERT_TRUE(WaitUntil([&] { return context->EchoTimerCount() >= 2u; }));
    EXPECT_EQ(context->EchoTimerCount(), 2u);
    // With the connections gone smbd has counted all it answered.
    CloseAllLayers();
    ASSERT_TRUE(WaitUntil([] { return !HasPlayerSession(); }));
    EXPECT_EQ(SmbdEchoes() - before, 2);
}

// The browse list smbd answers from, as nmbd writes it (no nmbd runs
// here): a RAP NetServerEnum2 for every type lists the servers of the
// server's workgroup with their comments, as smbclient -L shows them (not
// the other workgroup's, nor the workgroups); NetServerGetInfo gives the
// name that net rap server name shows and the comment of smbclient's IPC$
// line.
TEST_F(SmbServers, InsideTheOwnSmb1LayerListsServersAndTellsItsOwnAsSambasToolsDo) {
    WriteText(dir_ + "/nt1/cache/browse.dat", R"("KNT1"      00051003 "Kestrov NT1 peer" "KNT1"
"NAS-2"     00000003 "Music store"      "KNT1"
"PLAYER"    00000001 ""                 "KNT1"
"FARHOST"   00000003 "Far away"         "OTHERGRP"
"KNT1"      80001000 "KNT1"             "KNT1"
"OTHERGRP"  80001000 "FARHOST"          "OTHERGRP"
)");
    const std::string listed = Smbclient("-g -L //10.99.0.2");
    std::vector<std::pair<std::string, std::string>> expected;
    std::string ipc_comment;
    std::istringstream in(listed);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("Server|", 0) == 0) {
            const size_t bar = l.find('|', 7);
            expected.emplace_back(l.substr(7, bar - 7), l.substr(bar + 1));
        }
        static const kestrov::testing::Pattern ipc(R"(^IPC\|IPC\$\|IPC Service \((.*)\)$)");
        std::vector<std::string> m;
        if (ipc.Matches(l, m)) ipc_comment = m[1];
    }
    ASSERT_EQ(expected.size(), 3u) << listed;
    ASSERT_FALSE(ipc_comment.empty()) << listed;
    const std::string named = ShellOutput(
        "net rap server name -S 10.99.0.2 -A " + dir_ +
        "/auth --option='client min protocol=NT1' --option='client max protocol=NT1' 2>&1");
    std::vector<std::string> m;
    ASSERT_TRUE(kestrov::testing::Pattern(R"(Server name = (\S+))").Finds(named, m)) << named;

    CNatLayerSMB layer;
    CNatLayerSMB::SOptions options;
    options.host = "10.99.0.2";
    options.user = "kuser";
    options.password = kPassword;
    options.share = "IPC$";
    options.timeoutMs = 20000;
    ASSERT_EQ(layer.Connect(options), CNatLayerSMB::EConnect::Ok);
    std::vector<SRapServer> servers;
    ASSERT_TRUE(layer.EnumServers(servers));
    std::vector<std::pair<std::string, std::string>> got;
    std::vector<uint32_t> types;
    for (const SRapServer& s : servers) {
        got.emplace_back(s.name, s.comment);
        types.push_back(s.type);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(types, (std::vector<uint32_t>{0x51003, 0x3, 0x1}));
    SRapServerInfo info;
    ASSERT_TRUE(layer.GetServerInfo(info));
    EXPECT_EQ(info.name, m[1]);
    EXPECT_EQ(info.comment, ipc_comment);
    EXPECT_EQ(info.comment, "Kestrov NT1 peer");
    // The set-up already named the server: the name list stays as it was.
    EXPECT_EQ(layer.Names(), (std::vector<std::string>{"KNT1", "KNT1"}));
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

// A listing makes and frees a context of its own; another thread's file on
// another server reads on meanwhile. Making a context reloads the library's
// configuration, which every request reads: done beside a read, the library
// freed a block twice (the sanitizers' build stops there).
TEST_F(SmbServers, InsideContextsMadeAndFreedWhileAnotherThreadReadsLeaveItsBytesWhole) {
    CloseAllLayers();
    const std::string expected = ReadAll(tree_ + "/track.flac");
    ovix::IFile* file = OpenFile("10.99.0.3\\music\\track.flac", "rb");
    ASSERT_NE(file, nullptr);
    std::atomic<bool> listing{true};
    std::atomic<int> whole{0}, reads{0};
    std::thread reader([&] {
        // Bounded: while the listings go on, at most 200 passes.
        while (listing.load() && reads.load() < 200) {
            if (!file->Seek(0, ovix::kSeekBegin)) break;
            if (ReadWhole(file) == expected) whole.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    int listed = 0;
    for (int i = 0; i < 12; ++i) {
        std::vector<std::string> shares;
        if (ListShares("10.99.0.4", shares, false) && shares.size() == 3) ++listed;
    }
    listing.store(false);
    reader.join();
    file->Release();
    EXPECT_EQ(listed, 12);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(whole.load(), reads.load());
}

// A saved entry that names its server by the server's own name, which no
// resolver knows: the host refresh finds the server on the subnet by that
// name, and the entry reaches it there; when the address it had learnt goes
// stale, the next refresh learns the new one.
TEST_F(SmbServers, InsideAnEntryNamedByHostReachesItsServerAfterTheHostRefresh) {
    CloseAllLayers();
    ClearLanHosts();
    SaveEntry("ksmb2\\music", kPassword);
    std::vector<size_t> log_sizes;
    for (size_t i = 0; i < 3; ++i) log_sizes.push_back(ServerLog(i).size());
    // The /31 of .2 and .3: no probe waits for an address nobody holds.
    ASSERT_TRUE(RefreshLanHosts("10.99.0.2/31", 4000));
    EXPECT_EQ(LanHostAddress("KSmb2"), "10.99.0.3");
    EXPECT_EQ(LanHostAddress("ksmb3"), "");  // no entry names it
    // The probes offered nobody's credentials.
    for (size_t i = 0; i < 3; ++i) {
        const std::string log = ServerLog(i);
        EXPECT_EQ(log.find("kuser", log_sizes[i]), std::string::npos) << kSetups[i].name;
    }
    const auto expected = SmbclientLs("10.99.0.3", "");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ClientLs("ksmb2\\music"), expected);
    // Nothing changed: no news.
    EXPECT_FALSE(RefreshLanHosts("10.99.0.2/31", 4000));
    // A stale address (nothing answers at .6) is mended by the next refresh.
    CloseAllLayers();
    SetLanHostAddress("ksmb2", "10.99.0.6");
    EXPECT_TRUE(RefreshLanHosts("10.99.0.2/31", 4000));
    EXPECT_EQ(LanHostAddress("ksmb2"), "10.99.0.3");
    EXPECT_EQ(ClientLs("ksmb2\\music"), expected);
    // The refresh of the device's own networks: its interface (kx0) is none
    // the LAN rule knows by name, yet its network is scanned.
    CloseAllLayers();
    SetLanHostAddress("ksmb2", "10.99.0.6");
    EXPECT_TRUE(RefreshLanHosts(64));
    EXPECT_EQ(LanHostAddress("ksmb2"), "10.99.0.3");
    SNetInfo saved;
    util::SetNetEntryAddress(saved, "ksmb2\\music");
    NetEntries().Remove(saved.id);
    ClearLanHosts();
    CloseAllLayers();
}

// A server's address the resolver names (here through /etc/hosts in this
// program's own mount namespace) is named back by the reverse look-up.
TEST_F(SmbServers, InsideTheReverseLookUpNamesAnAddressTheResolverKnows) {
    const std::string hosts = dir_ + "/hosts";
    WriteText(hosts, ReadAll("/etc/hosts") + "\n10.99.0.3 nas-by-hosts.lan nas-by-hosts\n");
    ASSERT_EQ(RunShell("mount --bind " + hosts + " /etc/hosts"), 0);
    sockaddr_storage peer{};
    auto& v4 = reinterpret_cast<sockaddr_in&>(peer);
    v4.sin_family = AF_INET;
    ASSERT_EQ(::inet_pton(AF_INET, "10.99.0.3", &v4.sin_addr), 1);
    EXPECT_EQ(ReverseLookupName(peer), "nas-by-hosts.lan");
    ASSERT_EQ(::inet_pton(AF_INET, "10.99.0.6", &v4.sin_addr), 1);
    EXPECT_EQ(ReverseLookupName(peer), "");
    RunShell("umount /etc/hosts");
}

}  // namespace
}  // namespace ovix::mp::smb
