// SMB shares found and played as a user finds them, in the real program
// (headless, 480x800) against three smbd in the private peer network (.2
// NT1 only, .3 SMB2 only, .4 SMB3 with encryption and signing required):
// the source chooser's network row opens the LAN view, its first row the
// device's networks; the peers' network is scanned and lists the three hosts,
// each with the netbios name it gave before any log-in, and a fourth whose
// port 445 answers garbage (listed without shares, nor a name, its listing
// fails). The SMB2 host's shares, listed anonymously by the scan as
// `smbclient -L` lists them, open in the folder browser at once, but a share
// does not open without a login; a long press types a wrong password into
// the account form (smbd refuses it, nothing is listed), then each host's
// login. A track of each host plays, OUT.wav equal to `flac -d`; a network
// typed as an entry (10.0.0.0/8) is scanned within 4000 addresses; last the
// SMB2 host's shares, now listed with its login, become a scanned source
// (sqlite3); an entry typed with the SMB2 host's name, which no resolver
// knows, plays its track from the address the scan found for that name, and
// its share becomes a second source. Then the SMB2 server moves to another
// address: the sources' check finds both silent, the host names are looked
// for again, the named source comes back (sqlite3) and its track plays from
// the new address; last the typed network's entry is deleted through its
// account form (sqlite3). One run of the program does it all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace lan_view_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kTrack = "music/Short Noise.flac";
constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 2;
constexpr const char* kWrongPassword = "not-the-password";
constexpr const char* kGarbageHost = "10.99.0.5";
// Where the SMB2 peer moves mid-run.
constexpr const char* kMovedHost = "10.99.0.6";
// The SMB2 peer's netbios name (its smb.conf's), as it tells it.
constexpr const char* kNamedHost = "KSMB2";
std::string NamedUrl() { return std::string("smb://") + kNamedHost + "/music/Short Noise.flac"; }

// The track opened and played to its end. Its end is awaited after its
// start, so a late line about the track before can never stand for it.
std::string PlaySteps(const std::string& url) {
    return "open \"" + url + "\"\nawait \"track change: \\\"Short Noise\\\", " +
           std::to_string(kSeconds * 1000) + " ms\"\nawait \"now playing position " +
           std::to_string(kSeconds * 1000) + " ms, 0 ms left\"\n";
}

// Held past the view's second.
std::string Hold(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 80 1400\nup " + at + "\nframes 20\n";
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& t : texts) joined += t + "|";
    return joined;
}

// Pixels of the whole shot that differ from the golden by more than 3 %
// (ImageMagick's compare), or -1 when it cannot tell.
constexpr long kGoldenBudget = 40;
long PixelsDifferingFromGolden(const ProgramSandbox& box, const std::string& shot,
                               const std::string& golden) {
    return host::testing::PixelsDifferingFromGolden(box.root.File("flat.png"), shot, golden);
}

class LanViewRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string track = net_->served() + "/" + kTrack;
        const std::string wav = net_->state() + "/short.wav";
        made_ = kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2", wav,
                         "synth", std::to_string(kSeconds), "whitenoise", "vol", "0.5"}) &&
                kt::Run({"flac", "-s", "-f", "-o", track, wav});
        smbd_ = net_->StartSmbServers();
        // A fourth host on the peers' side whose port 445 answers every
        // connection with a 16-byte message that is no SMB (shorter than
        // any header), then hangs up.
        if (kt::Run({"ip", "netns", "exec", "kpeers", "ip", "addr", "add",
                     std::string(kGarbageHost) + "/29", "dev", "kx1"}))
            garbage_ = net_->StartListening(
                "garbage-smb",
                {kPython, "-c",
                 "import socket\n"
                 "s = socket.socket()\n"
                 "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                 "s.bind(('" +
                     std::string(kGarbageHost) +
                     "', 445))\n"
                     "s.listen(16)\n"
                     "while True:\n"
                     "    c, _ = s.accept()\n"
                     "    try:\n"
                     "        c.settimeout(2)\n"
                     "        c.recv(4096)\n"
                     "        c.sendall(b'\\x00\\x00\\x00\\x10\\xfeSMBnot-an-answ')\n"
                     "    except OSError:\n"
                     "        pass\n"
                     "    c.close()\n"},
                kGarbageHost, 445);
    }
    static void TearDownTestSuite() {
        if (net_ == nullptr) return;
        for (const pid_t pid : smbd_) net_->Stop(pid);
        if (garbage_ > 0) net_->Stop(garbage_);
        net_->StopAll();
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_TRUE(made_) << "sox and flac made no track";
        ASSERT_GT(garbage_, 0) << net_->ReadLog("garbage-smb");
        ASSERT_EQ(smbd_.size(), 3u) << net_->ReadLog("smbd-nt1") << net_->ReadLog("smbd-smb2")
                                    << net_->ReadLog("smbd-smb3");
    }

    // The SMB2 server leaves 10.99.0.3 for kMovedHost: stopped, its
    // smb.conf's interface changed, the address added on the peers' end and
    // the server started again there (its state and passwords kept). The old
    // address stays, refusing connections.
    static bool MoveSmb2Host(const ProgramSandbox&) {
        if (!net_->Stop(smbd_[1])) return false;
        smbd_.erase(smbd_.begin() + 1);
        const std::string conf = net_->state() + "/smb-smb2/smb.conf";
        std::string text = ReadWholeFile(conf);
        const std::string from = std::string("interfaces = ") + PeerNetwork::kPeerAddresses[1];
        const size_t at = text.find(from);
        if (at == std::string::npos) return false;
        text.replace(at, from.size(), std::string("interfaces = ") + kMovedHost);
        WriteText(conf, text);
        if (!kt::Run({"ip", "netns", "exec", "kpeers", "ip", "addr", "add",
                      std::string(kMovedHost) + "/29", "dev", "kx1"}))
            return false;
        const pid_t pid = net_->StartListening(
            "smbd-smb2-moved",
            {"setsid", "smbd", "--foreground", "--no-process-group", "--debug-stdout", "-s", conf},
            kMovedHost, 445);
        if (pid <= 0) return false;
        smbd_.push_back(pid);
        return true;
    }

    static PeerNetwork* net_;
    static std::string why_;
    static bool made_;
    static std::vector<pid_t> smbd_;
    static pid_t garbage_;
};
PeerNetwork* LanViewRun::net_ = nullptr;
std::string LanViewRun::why_;
bool LanViewRun::made_ = false;
std::vector<pid_t> LanViewRun::smbd_;
pid_t LanViewRun::garbage_ = -1;

// Rows are 80 units high from y 220; a three-button bar has its buttons at
// x 107, 240, 373, a two-button bar at 140 and 340, all at y 773.
constexpr int kFirstRowY = 260, kRowHeight = 80, kBarY = 773;

// The account form's login and password rows' edit buttons (below the
// address and description rows).
constexpr int kEditX = 433, kLoginY = 419, kPasswordY = 499;

// A long press on the host row, its login (unless it has one) and password
// typed into the account form (the password field first emptied of
// `erase` characters: it opens holding the saved one), Done.
std::string AccountSteps(int row_y, const std::string& password, bool login = true,
                         size_t erase = 0, const std::string& dump = {}) {
    std::string steps = Hold(240, row_y);
    if (login)
        steps += ScriptTap(kEditX, kLoginY) + "text \"" + PeerNetwork::kUser +
                 "\"\nkey Return\nframes 20\n";
    steps += ScriptTap(kEditX, kPasswordY);
    for (size_t i = 0; i < erase; ++i) steps += "key BackSpace\n";
    steps += "text \"" + password + "\"\nkey Return\nframes 20\n";
    if (!dump.empty()) steps += "dump " + ScriptWord(dump) + "\n";
    return steps + ScriptTap(340, kBarY);
}

// smbclient's disk shares of a host (its -g lines "Disk|name|comment"),
// logged in as the user.
std::vector<std::string> SmbclientShares(const ProgramSandbox& box, const std::string& host) {
    const std::string auth = box.root.File("smb.auth");
    WriteText(auth, std::string("username = ") + PeerNetwork::kUser +
                        "\npassword = " + PeerNetwork::kPassword + "\ndomain = WORKGROUP\n");
    std::string out;
    kt::RunCapture(
        {"sh", "-c", "smbclient -g -L \"$1\" -A \"$2\" 2>/dev/null; true", "sh", host, auth}, out);
    std::vector<std::string> shares;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Disk|", 0) != 0) continue;
        const std::string name = line.substr(5, line.find('|', 5) - 5);
        if (!name.empty() && name.back() != '$') shares.push_back(name);
    }
    return shares;
}

// How a program that ended before its script says it ended.
std::string EndedEarly(int status) {
    if (WIFSIGNALED(status))
        return "the program was ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
    return "the program exited early with " + std::to_string(WEXITSTATUS(status)) + "\n";
}

TEST_F(LanViewRun, TheScannedHostsSharesBecomeASourceAndEachHostsTrackPlays) {
    ProgramSandbox box("lan-view-run");
    ASSERT_TRUE(box.root.ok());
    const std::vector<float> reference = DecodedFromFirstSound(net_->served() + "/" + kTrack, 2);
    ASSERT_EQ(reference.size(), size_t{kRate} * kSeconds * 2);
    const std::string lv0 = box.root.File("lv0.txt"), lv1 = box.root.File("lv1.txt");
    const std::string lv2 = box.root.File("lv2.txt"), form = box.root.File("form.txt");
    const std::string browser = box.root.File("browser.txt");
    const std::string anonymous = box.root.File("anonymous.txt");
    const std::string lv0b = box.root.File("lv0b.txt"), lv0c = box.root.File("lv0c.txt");
    const std::string lv1b = box.root.File("lv1b.txt"), lv0d = box.root.File("lv0d.txt");
    const std::string scanning = box.root.File("scanning.txt");
    const std::string refused = box.root.File("refused.txt");
    const std::string shot = box.root.File("lv2.png");
    const int rows[4] = {kFirstRowY, kFirstRowY + kRowHeight, kFirstRowY + 2 * kRowHeight,
                         kFirstRowY + 3 * kRowHeight};
    std::string steps =
        ScriptLanguageDone() +                         // the language: Done, the source prompt
        ScriptTap(240, kFirstRowY + 2 * kRowHeight) +  // the prompt: Choose a folder
        ScriptTap(240, kFirstRowY + kRowHeight) +      // the source chooser: Network
        "dump " + ScriptWord(lv0) + "\n" + ScriptTap(240, kFirstRowY) +  // the network row
        // The network going and coming back lists the networks again.
        "dump " + ScriptWord(lv1) +
        "\nnet 0\nnet 1\nawait \"its networks listed again\"\nframes 20\ndump " + ScriptWord(lv1b) +
        "\n" + ScriptTap(240, kFirstRowY) +  // the peers' network
        "await \"SMB hosts\"\nframes 30\ndump " + ScriptWord(lv2) + "\nshot " + ScriptWord(shot) +
        "\n" +
        // The host answering garbage: listed by the scan (its port is
        // open) without shares, its listing fails.
        ScriptTap(240, rows[3]) + "await \"LAN view: no shares of 10.99.0.5\"\n" +
        // The SMB2 host without an account: the scan's anonymous listing
        // gave its shares, which open in the browser at once; a share does
        // not open without a login, said over the browser once smbd refused
        // the listing (put away by its button); back to the view.
        ScriptTap(240, rows[1]) + "frames 20\ndump " + ScriptWord(anonymous) + "\n" +
        ScriptTap(240, kFirstRowY) +
        "await \"folder browser: the folder on the server \\\"\"\nframes 20\ndump " +
        ScriptWord(refused) + "\n" + ScriptTap(240, kBarY) + ScriptTap(107, kBarY) +
        // With a wrong password its login test fails: smbd refuses it, the
        // view lists no shares.
        AccountSteps(rows[1], kWrongPassword, true, 0, form) + ScriptTap(240, rows[1]) +
        "await \"LAN view: no shares of 10.99.0.3\"\n" +
        // Each host's account, the SMB2 host's password mended.
        AccountSteps(rows[0], PeerNetwork::kPassword) +
        AccountSteps(rows[1], PeerNetwork::kPassword, false, std::strlen(kWrongPassword)) +
        AccountSteps(rows[2], PeerNetwork::kPassword);
    // A track of each host, each played to its end.
    const std::vector<std::string> urls = {"smb://10.99.0.2/music/Short Noise.flac",
                                           "smb://10.99.0.3/music/Short Noise.flac",
                                           "smb://10.99.0.4/music/Short Noise.flac"};
    // Played after them: the track through the entry named by host.
    // Last, the same track from the host's new address.
    const std::vector<std::string> played_urls = {urls[0], urls[1], urls[2], NamedUrl(),
                                                  NamedUrl()};
    for (const std::string& url : urls) steps += PlaySteps(url);
    // Back twice: the networks, the saved entries. New: the whole of
    // 10.0.0.0/8 as an entry (the form starts it at "0.0.0.0"), its row
    // (after the network row and the three hosts' accounts) scanned: at most
    // 4000 addresses, none of them reachable from the peers' network, while
    // the view draws on. Back from its hosts returns to the saved entries.
    // Then the networks again, the peers' one (its hosts kept, no rescan).
    steps +=
        ScriptTap(107, kBarY) + ScriptTap(107, kBarY) + ScriptTap(240, kBarY) + ScriptTap(443, 259);
    for (int i = 0; i < 7; ++i) steps += "key BackSpace\n";
    steps += "text \"10.0.0.0/8\"\nkey Return\nframes 20\n" + ScriptTap(340, kBarY) + "dump " +
             ScriptWord(lv0b) + "\n" + ScriptTap(240, kFirstRowY + 4 * kRowHeight) + "dump " +
             ScriptWord(scanning) + " now\n" + "await \"LAN scan of 10.0.0.0/8\"\nframes 20\n" +
             ScriptTap(107, kBarY) + "dump " + ScriptWord(lv0c) + "\n";
    // New: the SMB2 host by the name it gave the scan, which no resolver
    // knows, with its login.
    steps += ScriptTap(240, kBarY) + ScriptTap(443, 259);
    for (int i = 0; i < 7; ++i) steps += "key BackSpace\n";
    steps += std::string("text \"") + kNamedHost + "\"\nkey Return\nframes 20\n" +
             ScriptTap(kEditX, kLoginY) + "text \"" + PeerNetwork::kUser +
             "\"\nkey Return\nframes 20\n" + ScriptTap(kEditX, kPasswordY) + "text \"" +
             PeerNetwork::kPassword + "\"\nkey Return\nframes 20\n" + ScriptTap(340, kBarY) +
             "dump " + ScriptWord(lv0d) + "\n";
    steps += ScriptTap(240, kFirstRowY) + ScriptTap(240, kFirstRowY);
    // The SMB2 host's shares in the folder browser; its first share's
    // folders, listed with the login, and back; the first share, Done.
    const std::string share_folders = box.root.File("share-folders.txt");
    steps += ScriptTap(240, rows[1]) + "await \"LAN view: shares of 10.99.0.3\"\nframes 30\ndump " +
             ScriptWord(browser) + "\n" + ScriptTap(240, kFirstRowY) +
             "await \"folder browser: the folder on the server is listed\"\nframes 20\ndump " +
             ScriptWord(share_folders) + "\n" + ScriptTap(107, kBarY) + ScriptTap(437, kFirstRowY) +
             ScriptTap(373, kBarY) + "await \"ui message DB_UPDATED\"\n";
    // A track through the entry named by host: its server is reached at
    // the address the scan found for that name.
    steps += PlaySteps(NamedUrl());
    // A second source through the entry named by host (the sixth row of
    // the saved entries): its shares are listed at the address the scan
    // learnt for the name.
    const std::string lv0e = box.root.File("lv0e.txt"), named_browser = box.root.File("nb.txt");
    steps += std::string("dialog LAN-VIEW\nframes 20\ndump ") + ScriptWord(lv0e) + "\n" +
             ScriptTap(240, kFirstRowY + 5 * kRowHeight) + "await \"LAN view: shares of " +
             kNamedHost + ": \"\nframes 30\ndump " + ScriptWord(named_browser) + "\n" +
             ScriptTap(437, kFirstRowY) + ScriptTap(373, kBarY) +
             "await \"ui message DB_UPDATED\"\n";
    // The SMB2 host moves to another address while the next step runs (the
    // test waits for its line). The network going and coming back checks
    // the sources: both SMB2 sources are silent, so the host names are
    // looked for again; the name is found at its new address, its source
    // comes back and its track plays from there.
    const int moveLine = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps +=
        "frames 1 4000\nnet 0\nnet 1\n"
        "await \"network sources: 2 of 2 SMB\"\n"
        "await \"SMB host names: addresses learnt\"\n"
        "await \"network sources: 1 of 2 SMB\"\n" +
        PlaySteps(NamedUrl());
    // The typed network's entry deleted through its account form (its last
    // row, below the authentication switches).
    const std::string lv0f = box.root.File("lv0f.txt"), delete_form = box.root.File("del.txt");
    steps += "dialog LAN-VIEW\nframes 20\n" + Hold(240, kFirstRowY + 4 * kRowHeight) +
             "wheel 10\nframes 30\ndump " + ScriptWord(delete_form) + "\n" +
             ScriptTap(kEditX, 660) + "await \"network entry deleted\"\nframes 20\ndump " +
             ScriptWord(lv0f) + "\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const std::string wav = box.root.File("out.wav");
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off",
                              "--script", script, "--run-ms", "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    const std::string moveAt = "script line " + std::to_string(moveLine) + ": frames";
    bool moved = false;
    // A program that ended early (a sanitizer's report, a crash) ends the
    // wait: its error output says why.
    int status = -1;
    bool ended = false;
    for (int i = 0; i < 900 && !ended; ++i) {
        if (ReadWholeFile(box.Log()).find(moveAt) != std::string::npos) {
            moved = MoveSmb2Host(box);
            break;
        }
        if (ReadWholeFile(box.Log()).find("script done") != std::string::npos) break;
        ended = ::waitpid(program, &status, WNOHANG) == program;
        if (!ended) ::usleep(100000);
    }
    const bool ran = (ended ? status : WaitForProgram(program)) == 0;
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(moved) << (ended ? EndedEarly(status) : std::string())
                       << net_->ReadLog("smbd-smb2-moved")
                       << ReadWholeFile(box.root.File("err.txt")) << log;
    ASSERT_TRUE(ran) << ReadWholeFile(box.root.File("err.txt")) << log;
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // Level 0: the network row first; level 1: the peers' network by its
    // interface; level 2: the three peers, scanned within the fixture's
    // /29 only.
    const std::vector<std::string> saved = ShownWindowTexts(ReadObjectTree(lv0), "LAN-VIEW");
    ASSERT_FALSE(saved.empty()) << ReadWholeFile(lv0);
    EXPECT_EQ(saved.front(), "Local network") << Joined(saved);
    const std::string networks = Joined(ShownWindowTexts(ReadObjectTree(lv1), "LAN-VIEW"));
    EXPECT_NE(networks.find(std::string(PeerNetwork::kPlayerAddress) + ":29"), std::string::npos)
        << networks;
    EXPECT_EQ(networks.find("127.0.0.1"), std::string::npos) << networks;
    EXPECT_EQ(Joined(ShownWindowTexts(ReadObjectTree(lv1b), "LAN-VIEW")), networks);
    const std::vector<std::string> hosts = ShownWindowTexts(ReadObjectTree(lv2), "LAN-VIEW");
    for (const char* peer : PeerNetwork::kPeerAddresses)
        EXPECT_TRUE(std::find(hosts.begin(), hosts.end(), peer) != hosts.end())
            << peer << " " << Joined(hosts);
    EXPECT_TRUE(std::find(hosts.begin(), hosts.end(), kGarbageHost) != hosts.end())
        << Joined(hosts);
    // Each server by the name it gave before any log-in (its smb.conf's
    // netbios name); the garbage host gave none.
    for (const char* name : {"KNT1", "KSMB2", "KSMB3"})
        EXPECT_TRUE(std::find(hosts.begin(), hosts.end(), name) != hosts.end())
            << name << " " << Joined(hosts);
    // The entry named by host was saved as typed.
    const std::string named = Joined(ShownWindowTexts(ReadObjectTree(lv0d), "LAN-VIEW"));
    EXPECT_NE(named.find(std::string("|") + kNamedHost + "|"), std::string::npos) << named;
    EXPECT_EQ(Sqlite(db, std::string("SELECT count(*) FROM network WHERE address = '") +
                             kNamedHost + "' AND login <> '';"),
              "1");
    EXPECT_NE(log.find("LAN shares of 10.99.0.5: not listed"), std::string::npos) << log;
    EXPECT_NE(log.find("LAN scan of 10.99.0.1/29 (6 addresses): 4 SMB hosts"), std::string::npos)
        << log;

    // The typed network: saved, scanned within its first 4000 addresses
    // (no host), the view answering meanwhile; Back from its level went to
    // the saved entries.
    const std::string typed = Joined(ShownWindowTexts(ReadObjectTree(lv0b), "LAN-VIEW"));
    EXPECT_NE(typed.find("|10.0.0.0|"), std::string::npos) << typed;
    EXPECT_NE(log.find("LAN scan of 10.0.0.0/8 (4000 addresses): 0 SMB hosts"), std::string::npos)
        << log;
    EXPECT_NE(log.find(scanning), std::string::npos) << log;
    EXPECT_EQ(Joined(ShownWindowTexts(ReadObjectTree(lv0c), "LAN-VIEW")), typed);
    // Saved (the view listed it), then deleted through its form: its row
    // is gone from the view and from the database, the others kept.
    EXPECT_NE(ShownWindowTexts(ReadObjectTree(delete_form), "NETENTRY-MNG").size(), 0u);
    EXPECT_NE(log.find("network entry deleted: 10.0.0.0/8"), std::string::npos) << log;
    const std::string after_delete = Joined(ShownWindowTexts(ReadObjectTree(lv0f), "LAN-VIEW"));
    EXPECT_EQ(after_delete.find("|10.0.0.0|"), std::string::npos) << after_delete;
    EXPECT_NE(after_delete.find(std::string("|") + kNamedHost + "|"), std::string::npos)
        << after_delete;
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM network WHERE address = '10.0.0.0/8';"), "0");

    // The share listing equals smbclient's disk shares.
    // (Asked where the server is now: it moved with its shares.)
    const std::vector<std::string> expected = SmbclientShares(box, kMovedHost);
    ASSERT_FALSE(expected.empty());
    std::string listed;
    for (const std::string& share : expected) listed += (listed.empty() ? "" : ", ") + share;
    EXPECT_NE(log.find("LAN view: shares of 10.99.0.3: " + listed + "\n"), std::string::npos)
        << log;
    // The anonymous scan's list and the logged-in listing both show them
    // in the browser; without a login the share did not open, and the
    // browser said so.
    const std::vector<std::string> notice =
        ShownWindowTexts(ReadObjectTree(refused), "EXPLAIN-DLG");
    EXPECT_TRUE(std::find(notice.begin(), notice.end(), "FOLDER NOT LISTED") != notice.end())
        << ReadWholeFile(refused);
    // The first share ("music") lists its folders as smbd serves them.
    const std::vector<std::string> folders =
        ShownWindowTexts(ReadObjectTree(share_folders), "PL-DIR");
    for (const char* folder : {"Album One", "Hi Res", "a"})
        EXPECT_TRUE(std::find(folders.begin(), folders.end(), folder) != folders.end())
            << folder << " " << Joined(folders);
    for (const std::string& dump : {anonymous, refused, browser}) {
        const std::vector<std::string> roots = ShownWindowTexts(ReadObjectTree(dump), "PL-DIR");
        for (const std::string& share : expected)
            EXPECT_TRUE(std::find(roots.begin(), roots.end(), share) != roots.end())
                << dump << ": " << share << " " << Joined(roots);
    }

    // Each host's track plays as flac -d decodes it.
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, reference, kRate / 2);
    ASSERT_GE(runs.size(), played_urls.size()) << log;
    for (size_t i = 0; i < played_urls.size(); ++i) {
        SCOPED_TRACE(played_urls[i]);
        EXPECT_EQ(runs[i].ref, 0u);
        EXPECT_EQ(runs[i].frames, size_t{kRate} * kSeconds) << runs[i].wav << "\n" << log;
    }
    // The own SMB1 client served the NT1-only host, SMB3 the encrypting one.
    EXPECT_NE(net_->ReadLog("smbd-nt1").find("[kuser]"), std::string::npos)
        << net_->ReadLog("smbd-nt1");

    // The share became a source, scanned: its songs are the served tree's
    // audio files.
    // The shares became sources: one by the host's address, one by its
    // name. After the move the check found both silent; the name was found
    // at its new address, so its source is on again and the other stays
    // off, by the check, not by the user.
    EXPECT_EQ(
        Sqlite(db,
               "SELECT t.path || ' ' || p.data FROM plist_directory_top_level t JOIN plist p "
               "ON p.guid = t.plist ORDER BY t.path;"),
        std::string("smb://10.99.0.3\\music AutoRefresh:1;Ignore:1;IgnoreUser:0;MetaFilename:0\n"
                    "smb://") +
            kNamedHost + "\\music AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:0")
        << log;
    const size_t silent = log.find("network sources: 2 of 2 SMB");
    const size_t learnt = log.find("SMB host names: addresses learnt", silent);
    ASSERT_NE(silent, std::string::npos) << log;
    ASSERT_NE(learnt, std::string::npos) << log;
    EXPECT_NE(log.find("network sources: 1 of 2 SMB", learnt), std::string::npos) << log;
    // The moved server let the user in at its new address.
    EXPECT_NE(net_->ReadLog("smbd-smb2-moved").find("[kuser]"), std::string::npos)
        << net_->ReadLog("smbd-smb2-moved");
    std::string found;
    ASSERT_TRUE(kt::RunCapture({"find", net_->served() + "/music", "-type", "f", "-size", "+0", "(",
                                "-name", "*.flac", "-o", "-name", "*.mp3", ")", "-printf", "%f\\n"},
                               found));
    std::vector<std::string> files;
    std::istringstream lines(found);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) files.push_back(line);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    std::string joined;
    for (const std::string& name : files) joined += (joined.empty() ? "" : "\n") + name;
    EXPECT_EQ(Sqlite(db, "SELECT DISTINCT d.filename FROM plist_music_details d ORDER BY 1;"),
              joined)
        << log;
    // Each source holds them: the one whose server went away keeps its rows.
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music_details;"),
              std::to_string(2 * files.size()))
        << log;

    // The passwords reached neither the log nor the database in the clear.
    EXPECT_EQ(log.find(PeerNetwork::kPassword), std::string::npos) << log;
    EXPECT_EQ(log.find(kWrongPassword), std::string::npos) << log;
    EXPECT_EQ(ReadWholeFile(db).find(PeerNetwork::kPassword), std::string::npos);
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM network;"), "4");

    // The level-2 view as drawn.
    const long differing = PixelsDifferingFromGolden(box, shot, "lan_view_hosts.png");
    EXPECT_GE(differing, 0) << "see " << shot;
    EXPECT_LE(differing, kGoldenBudget) << "see " << shot;
    if (::testing::Test::HasFailure()) {
        // What the run wrote, with the servers' logs, for a look.
        for (const char* name : PeerNetwork::kSmbNames)
            WriteText(box.root.File(std::string("smbd-") + name + ".log"),
                      net_->ReadLog(std::string("smbd-") + name));
        WriteText(box.root.File("smbd-smb2-moved.log"), net_->ReadLog("smbd-smb2-moved"));
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/lan-view-run";
        std::filesystem::create_directories(keep);
        std::filesystem::copy(box.root.path(), keep,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace lan_view_run
}  // namespace ovix::mp::host::testing
