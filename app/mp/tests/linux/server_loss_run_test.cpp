// A server lost in the middle of a track, as a user meets it, in the real
// program (headless, `--net-if kx0`) against real servers in the private
// peer network: a WAV too long to be held whole (210 MiB, so it streams)
// plays from smbd (a guest share), from lighttpd and from minidlna, and two seconds in its server
// is killed by pid, or its host turns into a black hole (its address removed on the peers' side: no
// answer, no reset). Each time the track ends with a notice naming the
// server (the media server by the name it announces), in the log and on the
// screen; a black hole's read, its buffer run dry, shows the loading notice
// while it waits and gives up within its bound.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "util/ids.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace server_loss_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kSmbHost = "10.99.0.4";
constexpr const char* kWebHost = "10.99.0.2";
constexpr const char* kDlnaUdn = "uuid:4c6f7373-2d52-756e-9d41-00000000b10c";
constexpr int64_t kBigBytes = 210ll << 20;

// The log's monotonic seconds of a line ("[1234.567] ...").
double LineSeconds(const std::string& line) {
    if (line.empty() || line[0] != '[') return -1;
    return std::atof(line.c_str() + 1);
}

class ServerLossRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        // CD audio from the share and the media server, 24-bit stereo at
        // 192 kHz from the web server: a killed web server's last bytes,
        // which the sockets still hold, play in a few seconds, where CD
        // audio's played for a quarter of a minute.
        big_ = net_->served() + "/music/Big.wav";
        fast_ = net_->served() + "/music/fast/Big.wav";
        std::filesystem::create_directories(net_->served() + "/music/fast");
        WriteSilentWav(big_, 44100, 16);
        WriteSilentWav(fast_, 192000, 24);
    }
    // A stereo WAV of kBigBytes of samples, past the size a network file is
    // held whole at: its samples a hole of the file (silence, no memory).
    static void WriteSilentWav(const std::string& path, uint32_t rate, uint16_t bits) {
        {
            std::ofstream out(path, std::ios::binary);
            const auto le32 = [&](uint32_t v) {
                for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
            };
            const auto le16 = [&](uint16_t v) {
                out.put(static_cast<char>(v));
                out.put(static_cast<char>(v >> 8));
            };
            const uint16_t frame = static_cast<uint16_t>(2 * bits / 8);
            const uint32_t data = static_cast<uint32_t>(kBigBytes);
            out.write("RIFF", 4);
            le32(36 + data);
            out.write("WAVEfmt ", 8);
            le32(16);
            le16(1);
            le16(2);
            le32(rate);
            le32(rate * frame);
            le16(frame);
            le16(bits);
            out.write("data", 4);
            le32(data);
        }
        std::filesystem::resize_file(path, static_cast<uintmax_t>(kBigBytes + 44));
        ::chmod(path.c_str(), 0644);
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr) net_->StopAll();
    }

    // minidlna at kWebHost:8201 serving Big.wav alone, named "Loss Server";
    // the pid once its scan is done, or -1.
    static pid_t StartMediaServer() {
        const std::string s = net_->state();
        const std::string media = s + "/loss-dlna";
        std::filesystem::create_directories(media);
        std::error_code failed;
        std::filesystem::create_hard_link(big_, media + "/Big.wav", failed);
        kt::WriteFile(s + "/minidlna-loss.conf",
                      "media_dir=A," + media +
                          "\nnetwork_interface=kx1\nport=8201\nfriendly_name=Loss Server\n"
                          "uuid=" +
                          std::string(kDlnaUdn + 5) + "\ndb_dir=" + s +
                          "/minidlna-loss-db\nlog_dir=" + s + "/loss-logs\ninotify=no\n");
        const pid_t pid =
            net_->StartListening("minidlna-loss",
                                 {"/usr/sbin/minidlnad", "-S", "-f", s + "/minidlna-loss.conf",
                                  "-P", s + "/minidlna-loss.pid"},
                                 kWebHost, 8201);
        for (int i = 0; i < 300 && pid > 0; ++i) {
            if (ReadWholeFile(s + "/loss-logs/minidlna.log")
                    .find("Scanning " + media + " finished") != std::string::npos)
                return pid;
            ::usleep(100000);
        }
        return -1;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        for (const std::string& file : {big_, fast_})
            ASSERT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(kBigBytes + 44));
    }

    // A host made a black hole (its address taken off the peers' link, so
    // that packets to it go unanswered) or given back.
    static bool Hole(const char* host, bool open) {
        return net_->RunToEnd(
            {"ip", "addr", open ? "del" : "add", std::string(host) + "/29", "dev", "kx1"});
    }
    // The smbd host's address taken away without its link's other
    // addresses on the same network going with it.
    static bool KeepSecondaries() {
        return net_->RunToEnd(
            {"sh", "-c", "echo 1 > /proc/sys/net/ipv4/conf/kx1/promote_secondaries"});
    }

    // smbd at kSmbHost serving served()/music as the guest share "music".
    static pid_t StartGuestSmbd() {
        const std::string base = net_->state() + "/smb-guest";
        for (const char* sub : {"lock", "state", "cache", "private", "ncalrpc", "pid", "bind"})
            std::filesystem::create_directories(base + "/" + sub);
        const std::string conf = base + "/smb.conf";
        kt::WriteFile(conf,
                      std::string("[global]\nworkgroup = WORKGROUP\nnetbios name = KGUEST\n"
                                  "interfaces = ") +
                          kSmbHost +
                          "/29\nbind interfaces only = yes\nsmb ports = 445\n"
                          "security = user\nmap to guest = Bad User\nguest account = nobody\n"
                          "passdb backend = tdbsam:" +
                          base + "/private/passdb.tdb\nlock directory = " + base +
                          "/lock\nstate directory = " + base + "/state\ncache directory = " + base +
                          "/cache\nprivate dir = " + base + "/private\nncalrpc dir = " + base +
                          "/ncalrpc\npid directory = " + base + "/pid\nbinddns dir = " + base +
                          "/bind\nlog file = " + base +
                          "/log.smbd\nlog level = 1\nload printers = no\nprinting = bsd\n"
                          "printcap name = /dev/null\ndisable spoolss = yes\n"
                          "disable netbios = yes\n[music]\npath = " +
                          net_->served() + "/music\nread only = yes\nguest ok = yes\n");
        return net_->StartListening(
            "smbd-guest",
            {"setsid", "smbd", "--foreground", "--no-process-group", "--debug-stdout", "-s", conf},
            kSmbHost, 445);
    }

    static PeerNetwork* net_;
    static std::string why_;
    static std::string big_;
    static std::string fast_;
};

PeerNetwork* ServerLossRun::net_ = nullptr;
std::string ServerLossRun::why_;
std::string ServerLossRun::big_;
std::string ServerLossRun::fast_;

// The losses, each track opened by its URL and lost two seconds into its
// play: smbd's host a black hole, smbd killed (its host back); beside them
// minidlna killed, lighttpd's host a black hole, lighttpd killed (its host
// back).
TEST_F(ServerLossRun, ATrackWhoseServerIsLostEndsWithANoticeNamingIt) {
    ProgramSandbox box("server-loss-run");
    ASSERT_TRUE(box.root.ok());
    const pid_t smbd = StartGuestSmbd();
    ASSERT_GT(smbd, 0) << net_->ReadLog("smbd-guest");
    const pid_t web = net_->StartWebServer();
    ASSERT_GT(web, 0) << net_->ReadLog("lighttpd");
    const pid_t dlna = StartMediaServer();
    ASSERT_GT(dlna, 0) << net_->ReadLog("minidlna-loss");
    const std::string smbUrl = std::string("smb://") + kSmbHost + "/music/Big.wav";
    const std::string webUrl = std::string("http://") + kWebHost + ":8080/music/fast/Big.wav";
    const std::string upnpUrl = std::string("upnp://") + kDlnaUdn + "/Music/All Music/Big";
    const auto hole = &ServerLossRun::Hole;
    // Each loss with the name its notice gives the server (its host unless
    // named here).
    struct SLoss {
        std::string url;
        const char* host;
        bool blackHole;
        std::function<void()> lose;
        std::string named = {};
        std::string before = {};  // steps before the open
        // The log line of its play's start: the track's title, or (the
        // media server's, titled by its resource) the play state.
        std::string started = "track change: \\\"Big\\\"";
    };
    const std::vector<SLoss> losses = {
        {smbUrl, kSmbHost, true, [&] { hole(kSmbHost, true); }},
        {smbUrl, kSmbHost, false, [&] { net_->Stop(smbd); }},
        // The server chooser finds the server first, as a user opens it.
        {upnpUrl, kWebHost, false, [&] { net_->Stop(dlna); }, "Loss Server",
         "dialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\nkey Escape\nframes 10\n",
         "now playing: state 1"},
        {webUrl, kWebHost, true, [&] { hole(kWebHost, true); }},
        {webUrl, kWebHost, false, [&] { net_->Stop(web); }},
    };
    const auto named = [&](size_t i) {
        return losses[i].named.empty() ? std::string(losses[i].host) : losses[i].named;
    };
    // Once a black hole's notice came, the host comes back for the next
    // loss, its kill.
    const std::vector<std::function<void()>> mend = {
        [&] { hole(kSmbHost, false); }, [&] {}, [&] {}, [&] { hole(kWebHost, false); }, [&] {},
    };
    const std::string dump = box.root.File("notice.txt");
    // Two players side by side, each losing its servers in turn: the
    // share's (its host a black hole, then smbd killed) and the web host's
    // (minidlna killed, the host a black hole, lighttpd killed). The peers'
    // side keeps the subnet's other addresses when its first one goes, so
    // that the web host's black hole leaves the share's host in place.
    ASSERT_TRUE(KeepSecondaries());
    ProgramSandbox webBox("server-loss-run-web");
    ASSERT_TRUE(webBox.root.ok());
    struct SRun {
        ProgramSandbox* box;
        std::vector<size_t> losses;  // of `losses`, in their order
        std::vector<int> loseLines = {};
        pid_t program = -1;
        size_t next = 0, mended = 0;
        std::string log = {};
    };
    std::vector<SRun> runs = {{&box, {0, 1}}, {&webBox, {2, 3, 4}}};
    for (SRun& run : runs) {
        std::string steps = "frames 30\n";
        for (const size_t i : run.losses) {
            steps += losses[i].before + "open \"" + losses[i].url + "\"\nawait \"" +
                     losses[i].started + "\"\n";
            run.loseLines.push_back(static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) +
                                    1);
            steps +=
                "frames 1 2000\nawait \"notice NOTIFY__SERVER_LOST: CONNECTION LOST: " + named(i) +
                "\"\n";
            if (i == 1) steps += "dump " + ScriptWord(dump) + " now\n";
        }
        const std::string script = run.box->root.File("steps.txt");
        WriteText(script, steps);
        // A short read-ahead buffer: a killed server's track ends soon
        // after, and a black hole's read waits with the buffer run dry.
        run.program =
            StartProgram(HeadlessCommand(*run.box, {"--size", "480x800", "--audio", "null",
                                                    "--loop", "off", "--net-if", "kx0", "--setting",
                                                    "NetBufferSize=3000", "--script", script,
                                                    "--run-ms", "240000", "--log", run.box->Log()}),
                         {"PATH=/usr/bin:/bin"}, run.box->cwd, run.box->root.File("out.txt"),
                         run.box->root.File("err.txt"));
    }
    for (const SRun& run : runs) {
        if (run.program > 0) continue;
        for (const SRun& other : runs) TerminateBounded(other.program);
        FAIL() << "a player did not start";
    }
    const auto done = [&] {
        for (const SRun& run : runs)
            if (run.mended < run.losses.size()) return false;
        return true;
    };
    for (int i = 0; i < 2400 && !done(); ++i) {
        bool acted = false;
        for (SRun& run : runs) {
            const std::string sofar = ReadWholeFile(run.box->Log());
            if (run.next < run.losses.size() &&
                sofar.find("script line " + std::to_string(run.loseLines[run.next]) + ": frames") !=
                    std::string::npos) {
                losses[run.losses[run.next++]].lose();
                acted = true;
            } else if (run.mended < run.next &&
                       CountOf(sofar, "notice NOTIFY__SERVER_LOST") > run.mended) {
                mend[run.losses[run.mended++]]();
                acted = true;
            }
        }
        if (!acted) ::usleep(100000);
    }
    std::vector<int> statuses;
    for (const SRun& run : runs) statuses.push_back(WaitBounded(run.program, 60000));
    if (web > 0) net_->Stop(web);
    if (smbd > 0) net_->Stop(smbd);
    for (size_t r = 0; r < runs.size(); ++r) {
        SRun& run = runs[r];
        run.log = ReadWholeFile(run.box->Log());
        const std::string& log = run.log;
        ASSERT_EQ(run.next, run.losses.size()) << log;
        EXPECT_EQ(statuses[r], 0) << log;
        ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;

        // Each loss: the track ended with the notice naming its server (a
        // killed server's track once what was read ahead of it had played).
        // A black hole's read waited with the loading notice shown, not a
        // frozen "playing", and gave up within its bound (10 s after its
        // last byte) and a margin, counted from the last wait's start:
        // before, 48 s of silence stood under "playing".
        std::vector<double> noticedAt, waitedAt(run.losses.size(), -1);
        size_t lost = 0;
        {
            std::istringstream lines(log);
            bool after = false;  // the current loss happened
            for (std::string line; std::getline(lines, line);) {
                if (lost < run.loseLines.size() &&
                    line.find("script line " + std::to_string(run.loseLines[lost]) + ": frames") !=
                        std::string::npos)
                    after = true;
                // The last wait before the notice: a read that gave up hands
                // over what it had, which may play before the track ends.
                if (after && lost < run.losses.size() &&
                    line.find("playback: waiting for " +
                              std::string(losses[run.losses[lost]].host)) != std::string::npos)
                    waitedAt[lost] = LineSeconds(line);
                if (line.find("notice NOTIFY__SERVER_LOST: CONNECTION LOST: ") !=
                    std::string::npos) {
                    ASSERT_LT(lost, run.losses.size()) << line;
                    EXPECT_TRUE(after) << lost << ": " << line;
                    EXPECT_NE(line.find(named(run.losses[lost])), std::string::npos)
                        << lost << ": " << line;
                    noticedAt.push_back(LineSeconds(line));
                    after = false;
                    ++lost;
                }
            }
        }
        ASSERT_EQ(noticedAt.size(), run.losses.size()) << log;
        for (size_t i = 0; i < run.losses.size(); ++i) {
            if (!losses[run.losses[i]].blackHole) continue;
            SCOPED_TRACE(losses[run.losses[i]].url + " black hole");
            ASSERT_GE(waitedAt[i], 0) << log;
            EXPECT_LT(noticedAt[i] - waitedAt[i], 25.0) << log;
        }
    }
    // On the screen: the notice's text in a label of the main screen.
    EXPECT_NE(ReadWholeFile(dump).find("text=\"CONNECTION LOST: 10.99.0.4\""), std::string::npos)
        << ReadWholeFile(dump);
}

// sshd stopped under a track that streams from it (its listener and its
// sessions: the connection reset) and started again once the track's read
// has found it away twice: the read connects again once the server is back
// and plays on, as one from FTP or WebDAV does; no notice of a lost server.
// Before, its one reconnection at once was refused and the track ended
// "CONNECTION LOST" once its read-ahead had played, the server never asked
// again.
TEST_F(ServerLossRun, ATrackWhoseSftpServerRestartsPlaysOn) {
    ProgramSandbox box("server-loss-sftp");
    ASSERT_TRUE(box.root.ok());
    const pid_t sshd = net_->StartSshServer();
    ASSERT_GT(sshd, 0) << net_->ReadLog("sshd");
    const std::string url = std::string("sftp://") + PeerNetwork::kUser + ":" +
                            PeerNetwork::kPassword + "@10.99.0.3:2222" + fast_;
    // The read goes back to the server once the read-ahead has played, later
    // on a slower machine: the run waits for that attempt, then plays on.
    const std::string steps = "frames 30\nopen \"" + url +
                              "\"\nawait \"track change: \\\"Big\\\"\"\n"
                              "frames 1 2000\nawait \"sftp: open connection\"\n"
                              "frames 1 12000\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--net-if",
                              "kx0", "--script", script, "--run-ms", "60000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    pid_t again = -1;
    bool stopped = false;
    size_t stoppedAt = 0;  // the log's length when the server went
    for (int i = 0; i < 1500 && !stopped; ++i) {
        const std::string sofar = ReadWholeFile(box.Log());
        if (sofar.find("script line 4: frames") != std::string::npos) {
            // The listener held first: a reconnection the read makes while
            // the sessions end would reach it and outlive both, and the
            // track would read on through it. Then the sessions (found as
            // its children), then the listener.
            ::kill(sshd, SIGSTOP);
            std::system(
                ("for P in $(ps -o pid= --ppid " + std::to_string(sshd) + "); do kill $P; done")
                    .c_str());
            ::kill(sshd, SIGKILL);
            stopped = net_->Stop(sshd);
            stoppedAt = sofar.size();
            ASSERT_TRUE(stopped);
        } else {
            ::usleep(100000);
        }
    }
    // The server back once the read found it away twice: its attempts go
    // on by the rule well past that (bounded: a read that never tries
    // again fails below).
    const auto refusedTwice = [&] {
        const std::string log = ReadWholeFile(box.Log());
        const std::string since = stoppedAt < log.size() ? log.substr(stoppedAt) : std::string();
        return CountOf(since, "sftp: failed connecting") +
                   CountOf(since, "sftp: connection to [") >=
               2;
    };
    for (int i = 0; stopped && i < 400 && !refusedTwice(); ++i) ::usleep(100000);
    if (stopped) {
        again = net_->StartListening(
            "sshd-again", {"/usr/sbin/sshd", "-D", "-e", "-f", net_->state() + "/sshd.conf"},
            "10.99.0.3", 2222);
    }
    const int status = WaitBounded(program, 60000);
    if (again > 0) net_->Stop(again);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(stopped) << log;
    ASSERT_GT(again, 0) << net_->ReadLog("sshd-again");
    EXPECT_EQ(status, 0) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    // The server back was asked again, with the track's login, and the
    // track went on: no notice, one play.
    EXPECT_NE(net_->ReadLog("sshd-again").find("Accepted password for kuser"), std::string::npos)
        << net_->ReadLog("sshd-again") << log;
    EXPECT_EQ(log.find("NOTIFY__SERVER_LOST"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "track change: \"Big\""), 1u) << log;
}

// A share's host a black hole while a hi-res track streams from it, the
// same URL opened again while it still is, and the host back during that
// open's wait: the open goes on to play. Before, the connection that had
// outlived the server's absence was asked again and its failure ended the
// open, with no notice, under "untitled".
TEST_F(ServerLossRun, AShareOpenedAgainAsItsHostComesBackPlays) {
    ProgramSandbox box("server-loss-reopen");
    ASSERT_TRUE(box.root.ok());
    const pid_t smbd = StartGuestSmbd();
    ASSERT_GT(smbd, 0) << net_->ReadLog("smbd-guest");
    ASSERT_TRUE(KeepSecondaries());
    const auto hole = [](bool open) { return Hole(kSmbHost, open); };
    const std::string url = std::string("smb://") + kSmbHost + "/music/fast/Big.wav";
    const std::string steps = "frames 30\nopen \"" + url +
                              "\"\nawait \"track change: \\\"Big\\\"\"\n"
                              "frames 1 2000\n"
                              "await \"notice NOTIFY__SERVER_LOST: CONNECTION LOST: " +
                              kSmbHost + "\"\nopen \"" + url +
                              "\"\nawait \"track change: \\\"Big\\\"\"\nframes 1 1000\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--net-if",
                              "kx0", "--setting", "NetBufferSize=1000", "--script", script,
                              "--run-ms", "60000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    // The loss once the play runs; the host back once the second open has
    // begun (its request then waits on the host for the whole bound).
    bool lost = false, mended = false;
    for (int i = 0; i < 1500 && !mended; ++i) {
        const std::string sofar = ReadWholeFile(box.Log());
        if (!lost && sofar.find("script line 4: frames") != std::string::npos) {
            ASSERT_TRUE(hole(true));
            lost = true;
        } else if (lost && sofar.find("script line 6: open") != std::string::npos) {
            ASSERT_TRUE(hole(false));
            mended = true;
        } else {
            ::usleep(100000);
        }
    }
    const int status = WaitBounded(program, 120000);
    net_->Stop(smbd);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(mended) << log;
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "track change: \"Big\""), 2u) << log;
    EXPECT_EQ(log.find("cannot be opened"), std::string::npos) << log;
}

// A share's host a black hole under a track, its notice shown, and a short
// local track opened after it: once that one has played, the player rests
// and lets the share's track go, and its file is closed on the connection
// the host left. The frames keep their pace meanwhile. Before, that close
// ran on the frame and asked the silent server twice, the whole bound each
// time, and the window stood still for 20 s.
TEST_F(ServerLossRun, AFileClosedOnALostShareLeavesTheFramesGoing) {
    ProgramSandbox box("server-loss-close");
    ASSERT_TRUE(box.root.ok());
    const pid_t smbd = StartGuestSmbd();
    ASSERT_GT(smbd, 0) << net_->ReadLog("smbd-guest");
    ASSERT_TRUE(KeepSecondaries());
    const auto hole = [](bool open) { return Hole(kSmbHost, open); };
    const std::string local = box.root.File("Short.wav");
    ASSERT_TRUE(kt::Run(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", local, "synth", "1", "sine", "440"}));
    const std::string url = std::string("smb://") + kSmbHost + "/music/Big.wav";
    std::string steps = "frames 30\nopen \"" + url +
                        "\"\nawait \"track change: \\\"Big\\\"\"\nframes 1 2000\n"
                        "await \"notice NOTIFY__SERVER_LOST: CONNECTION LOST: " +
                        kSmbHost + "\"\nopen \"" + local +
                        "\"\nawait \"track change: \\\"Short\\\"\"\n";
    // 15 s of quarter-second steps: the local track's second, the rest that
    // follows it and the close.
    constexpr int kFirstPaced = 8;
    for (int i = 0; i < 60; ++i) steps += "frames 1 250\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--net-if",
                              "kx0", "--setting", "NetBufferSize=1000", "--script", script,
                              "--run-ms", "120000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    bool lost = false;
    for (int i = 0; i < 1500 && !lost; ++i) {
        if (ReadWholeFile(box.Log()).find("script line 4: frames") != std::string::npos) {
            lost = hole(true);
            ASSERT_TRUE(lost);
        } else {
            ::usleep(100000);
        }
    }
    const int status = WaitBounded(program, 180000);
    if (lost) hole(false);
    net_->Stop(smbd);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(lost) << log;
    EXPECT_EQ(status, 0) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // The notice named the share's host within the bound of its last wait;
    // the share's file was closed while the paced steps ran, and no step
    // waited for it: each began within a few of its quarter seconds of the
    // one before.
    double waitedAt = -1, noticedAt = -1, closedAt = -1, pacedFrom = -1, pacedTo = -1;
    double previous = -1, longest = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const double at = LineSeconds(line);
        if (noticedAt < 0 &&
            line.find(std::string("playback: waiting for ") + kSmbHost) != std::string::npos)
            waitedAt = at;
        if (noticedAt < 0 && line.find("notice NOTIFY__SERVER_LOST") != std::string::npos) {
            EXPECT_NE(line.find(std::string("CONNECTION LOST: ") + kSmbHost), std::string::npos)
                << line;
            noticedAt = at;
        }
        if (line.find("closed by the closing thread") != std::string::npos &&
            line.find(kSmbHost) != std::string::npos)
            closedAt = at;
        int step = 0;
        if (std::sscanf(line.c_str(), "[%*f] script line %d: frames", &step) == 1 &&
            step >= kFirstPaced) {
            if (pacedFrom < 0) pacedFrom = at;
            pacedTo = at;
            if (previous >= 0) longest = std::max(longest, at - previous);
            previous = at;
        }
    }
    ASSERT_GE(waitedAt, 0) << log;
    ASSERT_GE(noticedAt, 0) << log;
    EXPECT_LT(noticedAt - waitedAt, 25.0) << log;
    EXPECT_LT(longest, 5.0) << log;
    EXPECT_GT(closedAt, pacedFrom) << log;
    EXPECT_LT(closedAt, pacedTo) << log;
}

// A source of a share and a folder of the device, as an older player's
// set-up let a listener make it (its Edit row opened the device's places for
// a share's source; it now opens the share's server, the share a root,
// checked here first with its Done, which leaves the folder's text as it
// was): the share given by `--music`, the device folder
// joined to its rows, both scanned; the listener rated and played its songs.
// At the next start the share is away (smbd killed by pid) and the listener
// presses the set-up's Scan: the rescan, which is not made in place (the
// device's folder comes first), must not take the share's songs out before a
// walk that cannot reach them. The rows, ratings and play counts stay as
// sqlite3 read them before; with smbd back, a Scan keeps them too. Before,
// the share's song left the library at that Scan.
TEST_F(ServerLossRun, AShareAwayAtAStartKeepsItsSongsThroughARescan) {
    ProgramSandbox box("server-loss-rescan");
    ASSERT_TRUE(box.root.ok());
    const pid_t smbd = StartGuestSmbd();
    ASSERT_GT(smbd, 0) << net_->ReadLog("smbd-guest");
    const std::string local = box.root.File("data") + "/kestrovpx/Documents/Local Music";
    std::filesystem::create_directories(local);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", local + "/Near.flac",
                         "synth", "1", "sine", "440"}));
    const std::string share = std::string("smb://") + kSmbHost + "/music/a";
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const auto run = [&](const std::string& name, const std::string& steps,
                         const std::vector<std::string>& extra) {
        const std::string script = box.root.File(name + ".txt"), log = box.root.File(name + ".log");
        WriteText(script, "frames 30\n" + steps);
        std::vector<std::string> argv =
            HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--net-if", "kx0",
                                  "--script", script, "--run-ms", "90000", "--log", log});
        argv.insert(argv.end(), extra.begin(), extra.end());
        EXPECT_TRUE(kt::Run(argv)) << ReadWholeFile(log);
        const std::string text = ReadWholeFile(log);
        EXPECT_NE(text.find("script done: stopping"), std::string::npos) << text;
        return text;
    };
    // The set-up's rows are 80 high from y 220, each pressed by its button
    // at x 447 (Edit the first, Scan the second).
    const std::string scanned = "await \"ui message DB_UPDATED\"\n";
    const std::string setup = "dialog SourceSetupDialog::Show 1\nframes 20\n";
    const std::string edit = box.root.File("edit.txt");
    // The browser's Done is at 373, 773.
    run("made",
        scanned + setup + ScriptTap(447, 260) + "dump " + ScriptWord(edit) + "\n" +
            ScriptTap(373, 773) + scanned,
        {"--music", share});
    const std::vector<std::string> rows = ShownWindowTexts(ReadObjectTree(edit), "PL-DIR");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "music"), rows.end()) << ReadWholeFile(edit);
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Documents"), rows.end()) << ReadWholeFile(edit);
    // Done on the folder left as it was gives it back as `--music` wrote it.
    ASSERT_EQ(Sqlite(db, "SELECT path FROM plist_directory_top_level;"), share);
    const std::string joined = "idoc://Local Music";
    const auto id = static_cast<int64_t>(util::Crc64Hash(joined.data(), joined.size()));
    Sqlite(db, "INSERT INTO plist_directory_top_level (guid, plist, path) VALUES (" +
                   std::to_string(id) + ", 1, '" + joined + "');");
    run("joined", setup + ScriptTap(447, 340) + scanned, {});
    ASSERT_EQ(Sqlite(db, "SELECT path FROM plist_directory_top_level ORDER BY 1;"),
              joined + "\n" + share);
    const std::string songs =
        "SELECT d.filename || ' ' || ifnull(r.user, '-') || ' ' || ifnull(p.times_play, '-') "
        "FROM plist_music_details d JOIN plist_music m ON m.guid = d.guid LEFT JOIN "
        "rating_music r ON r.guid = d.guid LEFT JOIN plist_most_played p ON p.guid = d.guid "
        "ORDER BY 1;";
    Sqlite(db, "INSERT INTO rating_music (guid, user) SELECT guid, 4 FROM plist_music_details;");
    Sqlite(db,
           "INSERT INTO plist_most_played (guid, times_play) SELECT guid, 7 FROM "
           "plist_music_details;");
    ASSERT_EQ(Sqlite(db, songs), "Deep.flac 4 7\nNear.flac 4 7");

    net_->Stop(smbd);
    const std::string away = run("away", setup + ScriptTap(447, 340) + scanned, {});
    // The rescan's look at the server says what is true: it is away.
    EXPECT_NE(away.find("scan: " + share + ": server not reachable"), std::string::npos) << away;
    EXPECT_EQ(away.find("login refused"), std::string::npos) << away;
    EXPECT_EQ(Sqlite(db, songs), "Deep.flac 4 7\nNear.flac 4 7") << away;

    const pid_t back = StartGuestSmbd();
    ASSERT_GT(back, 0) << net_->ReadLog("smbd-guest");
    const std::string again = run("again", setup + ScriptTap(447, 340) + scanned, {});
    net_->Stop(back);
    EXPECT_EQ(again.find("cannot be listed"), std::string::npos) << again;
    EXPECT_EQ(again.find("not reachable"), std::string::npos) << again;
    EXPECT_EQ(Sqlite(db, songs), "Deep.flac 4 7\nNear.flac 4 7") << again;
}

// The log's seconds from its line holding `mark` to its last line (the
// logger's stop, the last thing the program's stop does); -1 without it.
double SecondsFromLineToEnd(const std::string& log, const std::string& mark) {
    const size_t at = log.find(mark);
    if (at == std::string::npos) return -1;
    const size_t start = log.rfind('\n', at);
    const double from = LineSeconds(log.substr(start == std::string::npos ? 0 : start + 1));
    size_t last = log.find_last_not_of('\n');
    last = last == std::string::npos ? 0 : log.rfind('\n', last);
    const double to = LineSeconds(log.substr(last == std::string::npos ? 0 : last + 1));
    return from < 0 || to < 0 ? -1 : to - from;
}

// A server that accepts and never answers (silent_server.py, standing for a
// hung FTP, SFTP and SMB server alike, SMB both by the own SMB1 client and by
// libsmbclient) holds no quit. For each kind the first start on a local
// folder and that server's folder, stopped by SIGTERM once the server took
// the scan's connection, ends while the scan waits on the server: out well
// within the 5 s signal guard, exit 0, nothing said
// of the server's folder the quit cut the wait for, the local song's rows
// saved (sqlite3); and a start that opens a song of that server is stopped
// by SIGTERM while the open waits: exit 0 (the guard's own exit is 1), the
// open not said to be replaced by a newer one. Before, the quit waited
// for the client's bound (an FTP listing 14.5 s, the own SMB1 client's read
// 9.5 s, the SFTP handshake 9.5 s, libsmbclient's connection about 10 s),
// and a SIGTERM met the guard.
TEST_F(ServerLossRun, AServerThatAcceptsAndNeverAnswersHoldsNoQuit) {
    const struct {
        const char* kind;
        const char* host;
        int port;
        const char* scheme;
        const char* login;
        const char* setting;
    } kinds[] = {
        {"ftp", "10.99.0.2", 2198, "ftp://", "", "NetSMB1=1"},
        {"sftp", "10.99.0.3", 2298, "sftp://", "kuser:x@", "NetSMB1=1"},
        // The own SMB1 client first (the default), then libsmbclient's SMB2
        // and SMB3 alone.
        {"smb", "10.99.0.4", 445, "smb://", "", "NetSMB1=1"},
        {"smb2", "10.99.0.2", 445, "smb://", "", "NetSMB1=0"},
    };
    // The quit's bound: the stop's own work takes tens of milliseconds; a
    // loaded machine's disk may hold its saves for a second or two.
    constexpr double kQuitBoundS = kSignalStopMs / 1000.0 - 1;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const std::string peer = std::string("silent-") + k.kind;
        const std::string address = std::string(k.host) + ":" + std::to_string(k.port);
        const pid_t silent = net_->StartListening(
            peer,
            {kPython, std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/silent_server.py",
             address},
            k.host, k.port);
        ASSERT_GT(silent, 0) << net_->ReadLog(peer);
        // An SMB URL names no port: libsmbclient takes 445 (then 139).
        const std::string named = k.port == 445 ? std::string(k.host) : address;
        const std::string server = std::string(k.scheme) + k.login + named;
        const auto accepted = [&] { return CountOf(net_->ReadLog(peer), "accepted "); };

        ProgramSandbox box(std::string("silent-scan-") + k.kind);
        ASSERT_TRUE(box.root.ok());
        const auto start = [&](const std::string& steps, std::vector<std::string> extra) {
            std::vector<std::string> args = box.Arguments(90000);
            extra.insert(extra.begin(), {"--audio", "null", "--net-if", "kx0", "--setting",
                                         k.setting, "--script", steps});
            args.insert(args.end(), extra.begin(), extra.end());
            return StartProgram(args, LeakCheckedEnvironment(box), box.cwd,
                                box.root.File("out.txt"), box.root.File("err.txt"));
        };
        const std::string music = box.root.File("music");
        std::filesystem::create_directories(music);
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                             music + "/Near.flac", "synth", "1", "sine", "440"}));
        // The local folder's scan, then the server's source made and its
        // scan begun: the quit comes once the server took the connection,
        // however long a loaded machine takes to get there (the two
        // updates come in either order).
        const std::string script = box.root.File("scan.txt");
        WriteText(script, "frames 6000\n");
        const size_t before = accepted();
        const pid_t scanning = start(script, {"--music", music, "--music", server + "/music"});
        ASSERT_GT(scanning, 0);
        EXPECT_TRUE(AwaitLogLine(box.Log(), "ui message DB_UPDATED", 60000));
        for (int i = 0; i < 1200 && accepted() == before; ++i) ::usleep(50000);
        EXPECT_GT(accepted(), before);
        const int scanned = TerminateBounded(scanning);
        const std::string log = ReadWholeFile(box.Log());
        EXPECT_TRUE(WIFEXITED(scanned) && WEXITSTATUS(scanned) == 0) << scanned << "\n" << log;
        const double quit = SecondsFromLineToEnd(log, "signal Terminated: stopping");
        EXPECT_GE(quit, 0) << log;
        EXPECT_LT(quit, kQuitBoundS) << log;
        // The quit cut the scan's wait: nothing is said of the server's
        // folder, which never answered, as if it had refused.
        EXPECT_EQ(log.find("cannot be listed"), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot be reached"), std::string::npos) << log;
        EXPECT_EQ(Sqlite(box.LibraryFolder() + "/kestrovpx.db",
                         "SELECT filename FROM plist_music_details;"),
                  "Near.flac");

        // A song of the server opened, SIGTERM while its open waits.
        std::filesystem::remove(box.Log());
        const std::string opening = box.root.File("open.txt");
        WriteText(opening, "open " + server + "/music/Song.flac\nframes 3000\n");
        const size_t asked = accepted();
        const pid_t player = start(opening, {});
        ASSERT_GT(player, 0);
        for (int i = 0; i < 600 && accepted() == asked; ++i) ::usleep(50000);
        EXPECT_GT(accepted(), asked);
        const int termed = TerminateBounded(player);
        const std::string open_log = ReadWholeFile(box.Log());
        EXPECT_TRUE(WIFEXITED(termed) && WEXITSTATUS(termed) == 0) << termed << "\n" << open_log;
        const double term = SecondsFromLineToEnd(open_log, "signal Terminated: stopping");
        EXPECT_GE(term, 0) << open_log;
        EXPECT_LT(term, kQuitBoundS) << open_log;
        // The quit ended the open; no newer one came.
        EXPECT_EQ(open_log.find("a newer open replaced it"), std::string::npos) << open_log;
        net_->Stop(silent);
    }
}

// An FTP server lost in the middle of a first scan (pyftpdlib, holding the
// second song's download after its first bytes, stopped by pid while it
// holds) is no damage of its songs: the scan says the folder cannot be
// listed, passes over no song as one it cannot read, keeps the song it read
// before and stays open, so that the next start scans the source again.
// Before, the song held and every one after it were skipped as damaged and
// the scan counted done.
// A media server that holds the second page of a folder back (past the
// request's 30 s bound) holds no quit: the script ends while the folder
// browser waits for that folder, and the program is out within the quit's
// bound, the wait ended as for a lost server.
TEST_F(ServerLossRun, AMediaServerThatHoldsAPageBackHoldsNoQuit) {
    KESTROV_SKIP_UNDER_SANITIZERS("BadMediaServer drives the same paging there");
    constexpr double kQuitBoundS = kSignalStopMs / 1000.0 - 1;
    constexpr const char* kUdn = "uuid:4c6f7373-2d52-756e-9d41-00000000b20c";
    const char* host = PeerNetwork::kPeerAddresses[1];
    const pid_t server = net_->StartListening(
        "many-stall",
        {kPython, std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/fake_media_server.py", host,
         "8321", kUdn, "--many=stall"},
        host, 8321);
    ASSERT_GT(server, 0) << net_->ReadLog("many-stall");
    ProgramSandbox box("server-stall-quit");
    ASSERT_TRUE(box.root.ok());
    // The server's row, then its one top folder.
    const std::string steps =
        "frames 20\ndialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\n"
        "frames 20\n" +
        ScriptTap(240, 260) +
        "await \"folder browser: the server's folders are listed\"\n"
        "frames 20\n" +
        ScriptTap(240, 260) +
        "await \"folder browser: listing a folder on the server\"\n"
        "frames 10\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const int status = RunProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--net-if", "kx0", "--script",
                              script, "--run-ms", "60000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    net_->Stop(server);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
    const double quit = SecondsFromLineToEnd(log, "script done: stopping");
    EXPECT_GE(quit, 0) << log;
    EXPECT_LT(quit, kQuitBoundS) << log;
}

TEST_F(ServerLossRun, AServerLostInTheMiddleOfAScanDamagesNoSong) {
    ProgramSandbox box("server-loss-scan");
    ASSERT_TRUE(box.root.ok());
    const std::string tree = box.root.File("tree");
    std::filesystem::create_directories(tree + "/stall");
    // Ogg Vorbis: its headers run past the first bytes the server sends.
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2",
                             tree + "/stall/" + name + ".ogg", "synth", "1", "sine", "440"}));
    constexpr int kPort = 2128;
    const char* address = PeerNetwork::kPeerAddresses[0];
    const pid_t ftp = net_->StartListening(
        "lost-ftp",
        {kPython, std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/held_ftp_server.py", tree,
         address, std::to_string(kPort), box.Log(), "--hold", "RETR:b.ogg:1"},
        address, kPort);
    ASSERT_GT(ftp, 0) << net_->ReadLog("lost-ftp");
    const std::string folder =
        std::string("ftp://") + address + ":" + std::to_string(kPort) + "/stall";
    const std::string script = box.root.File("scan.txt");
    WriteText(script, "await \"" + folder + " cannot be listed\"\n");
    std::vector<std::string> args = box.Arguments(40000);
    args.insert(args.end(),
                {"--audio", "null", "--net-if", "kx0", "--script", script, "--music", folder});
    const pid_t player = StartProgram(args, LeakCheckedEnvironment(box), box.cwd,
                                      box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(player, 0);
    bool held = false;
    for (int i = 0; i < 1200 && !held; ++i) {
        held = net_->ReadLog("lost-ftp").find("asked RETR:b.ogg:1") != std::string::npos;
        if (!held) ::usleep(50000);
    }
    EXPECT_TRUE(held) << net_->ReadLog("lost-ftp");
    net_->Stop(ftp);
    const int status = WaitBounded(player, 60000);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
    EXPECT_NE(log.find("scan: " + folder + " cannot be listed"), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot be read as a song"), std::string::npos) << log;
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    EXPECT_EQ(Sqlite(db, "SELECT filename FROM plist_music_details;"), "a.ogg");
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist WHERE data LIKE '%AutoRefreshAfterScan%';"),
              "1");
}

// sshd whose SFTP subsystem ends as soon as it starts, the connection left
// open (Subsystem sftp /bin/true): the client gives the server up within the
// service start's own bound (3 s) instead of waiting out the library's read
// bound (10 s) for an answer that never comes; the scan says the folder
// cannot be listed.
TEST_F(ServerLossRun, AnSftpSubsystemThatEndsIsGivenUpAtOnce) {
    ProgramSandbox box("server-loss-subsystem");
    ASSERT_TRUE(box.root.ok());
    const std::string s = net_->state();
    const bool keyed =
        ::access((s + "/sshd_ended_host").c_str(), F_OK) == 0 ||
        kt::Run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", s + "/sshd_ended_host"});
    ASSERT_TRUE(keyed);
    constexpr int kPort = 2223;
    const char* address = PeerNetwork::kPeerAddresses[1];
    kt::WriteFile(s + "/sshd_ended.conf",
                  "Port " + std::to_string(kPort) + "\nListenAddress " + address + "\nHostKey " +
                      s +
                      "/sshd_ended_host\nUsePAM no\nStrictModes no\nPasswordAuthentication yes\n"
                      "KbdInteractiveAuthentication no\nSubsystem sftp /bin/true\nPidFile " +
                      s + "/sshd_ended.pid\n");
    const pid_t sshd = net_->StartListening(
        "sshd-ended", {"/usr/sbin/sshd", "-D", "-e", "-f", s + "/sshd_ended.conf"}, address, kPort);
    ASSERT_GT(sshd, 0) << net_->ReadLog("sshd-ended");
    const std::string folder =
        std::string("sftp://") + address + ":" + std::to_string(kPort) + "/music";
    const std::string login = std::string("sftp://") + PeerNetwork::kUser + ":" +
                              PeerNetwork::kPassword + "@" + address + ":" + std::to_string(kPort) +
                              "/music";
    const std::string script = box.root.File("scan.txt");
    WriteText(script, "await \"" + folder + " cannot be listed\"\n");
    std::vector<std::string> args = box.Arguments(60000);
    args.insert(args.end(),
                {"--audio", "null", "--net-if", "kx0", "--script", script, "--music", login});
    const int status = WaitBounded(StartProgram(args, LeakCheckedEnvironment(box), box.cwd,
                                                box.root.File("out.txt"), box.root.File("err.txt")),
                                   90000);
    net_->Stop(sshd);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
    const double given_up = SecondsFromLineToEnd(log, "sftp: open connection");
    EXPECT_GE(given_up, 0) << log;
    EXPECT_LT(given_up, 5) << log;
    EXPECT_NE(log.find("scan: " + folder + " cannot be listed"), std::string::npos) << log;
}

// A share's track playing, then a local file opened on a disk that never
// answers, and SIGTERM: the stop waits on that open, so a second SIGTERM
// ends the program at once (the guard's exit, 1). The player's caches are
// reached through a link (a user's ~/.cache/kestrovpx on another disk),
// where the SMB client takes no folder of its own, so it made one afresh
// in the temporary folder, a private TMPDIR here;
// that one goes with the program even so, and TMPDIR is left empty. Before,
// each run ended so left its folder, with the library's state in it.
TEST_F(ServerLossRun, AShareClientsTemporaryFolderGoesWithAProgramEndedByTheSignalGuard) {
    ProgramSandbox box("server-loss-guard-end");
    ASSERT_TRUE(box.root.ok());
    const std::string tmp = box.root.File("tmp"), held = box.root.File("held.flac");
    std::filesystem::create_directories(tmp);
    std::filesystem::create_directories(box.root.File("elsewhere"));
    std::filesystem::create_directories(box.root.File("cache"));
    std::filesystem::create_directory_symlink("../elsewhere", box.root.File("cache/kestrovpx"));
    WriteText(held, "");
    const pid_t smbd = StartGuestSmbd();
    ASSERT_GT(smbd, 0) << net_->ReadLog("smbd-guest");
    const std::string script = box.root.File("steps.txt");
    WriteText(script, "open \"smb://" + std::string(kSmbHost) +
                          "/music/Big.wav\"\nawait \"track change: \\\"Big\\\"\"\nopen " +
                          ScriptWord(held) + "\nawait \"a line that never comes\"\n");
    std::vector<std::string> env = HeldOpenEnvironment(LeakCheckedEnvironment(box), "held.flac",
                                                       box.root.File("never-released"));
    const std::string mark = box.root.File("held-mark");
    env.push_back("KESTROV_HELD_MARK=" + mark);
    env.push_back("TMPDIR=" + tmp);
    std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
    args.insert(args.end(),
                {"--audio", "null", "--loop", "off", "--net-if", "kx0", "--script", script});
    const pid_t program =
        StartProgram(args, env, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    // The second signal once the first one's stop is on its way.
    bool held_now = false, stopping = false;
    for (int i = 0; i < 1200 && !held_now; ++i) {
        held_now = std::filesystem::exists(mark);
        if (!held_now) ::usleep(100000);
    }
    if (held_now) ::kill(program, SIGTERM);
    for (int i = 0; i < 600 && held_now && !stopping; ++i) {
        stopping =
            ReadWholeFile(box.Log()).find("signal Terminated: stopping") != std::string::npos;
        if (!stopping) ::usleep(100000);
    }
    if (stopping) ::kill(program, SIGTERM);
    const int status = WaitBounded(program, TermExitBoundMs());
    net_->Stop(smbd);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(held_now) << log;
    ASSERT_TRUE(stopping) << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << log;
    EXPECT_NE(log.find("signal Terminated again: ending now"), std::string::npos) << log;
    // The client's folder was made there, and is gone.
    EXPECT_NE(log.find("; " + tmp + "/kestrovpx-smb-"), std::string::npos) << log;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << log;
}

}  // namespace server_loss_run
}  // namespace ovix::mp::host::testing
