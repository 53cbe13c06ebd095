// URLs as the user opens them in the real program (a script's `open`, as
// the desktop's "open with" hands one over) against real servers in the
// peers' private network, with no account saved: the login written in a URL
// (its password percent-encoded as RFC 3986 writes a URL's) reaches smbd over
// SMB2 and over NT1 (the own SMB1 layer), sshd, vsftpd (which takes a login
// over TLS only: the login goes after AUTH) and lighttpd's WebDAV folder
// (Digest); minidlna's tracks titled "A/B" and "50%25" open by the path form
// the library gives them ("A%2FB", "50%2525"); each plays as `flac -d`
// decodes it. A play list here whose SMB, SFTP and FTP entries carry their
// logins plays each with its own. A play list on the share naming a track in
// a folder the Windows way, and a web list of untagged tracks, show the
// tracks' file names.
// Then the failures a listener meets: a wrong password at each server, an
// FTP server wanting a login the player has none for, a saved account (TLS
// off) at a server that takes logins over TLS only, a file the server does
// not have, a file on the share its user may not read, a port nobody
// listens on and a host nobody answers at, and play lists refused, missing
// on a server or missing here: the log says which each is, and so does the
// failure notice (the object tree dumped after each). No password reaches
// the log or the library.
//
// A second, short run scans a library folder given to --music as an FTP URL
// with a login: the source is stored without it, its track found. Another
// scans FTP and WebDAV folders of files named with "?", "#", "%" and a
// written-out "%20", and plays them from the library, seeking in one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace network_open_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kTrack = "music/Short Noise.flac";
constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 2;
// The peers' password as a URL may write it: its "-" percent-encoded.
constexpr const char* kEncodedPassword = "Kestrov%2DPeer-7";
constexpr const char* kWrongPassword = "not-the-password";
// minidlna's device: a folder "Alpha" whose two tracks are titled "A/B" and
// "50%25" (no escape of "50%").
constexpr const char* kUdn = "uuid:4d696e69-444c-164e-9d41-00000000a1fa";

// At 480 x 800 a dialog's three-button bar has its buttons at x 107, 240
// and 373, a two-button bar at 140 and 340, all at y 773; the account form's
// address row's edit button sits at 451, 325.
constexpr int kBarY = 773;

// The text of the notice's label in a dumped tree (the player page's, which
// the headless start does not scroll to: its own flag is what is checked).
std::string NoticeText(const std::string& dump) {
    for (const SDumpedObject& o : ReadObjectTree(dump))
        if (o.AnyName() == "Lbl[NOTICE]" && o.visible && o.has_text) return o.text;
    return "(no notice in " + dump + ")";
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The URL as the log shows it: without "user:password@".
std::string Shown(const std::string& url) {
    const size_t at = url.find('@');
    return at == std::string::npos ? url : url.substr(0, url.find("://") + 3) + url.substr(at + 1);
}

class NetworkOpenRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string track = net_->served() + "/" + kTrack;
        const std::string wav = net_->state() + "/short.wav";
        made_ = kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2", wav,
                         "synth", std::to_string(kSeconds), "whitenoise", "vol", "0.5"}) &&
                kt::Run({"flac", "-s", "-f", "-o", track, wav});
        // A list on the share naming a track in a folder the Windows way,
        // and a web list of untagged tracks by their encoded URLs.
        const std::string big = net_->served() + "/music/Big";
        made_ = made_ && kt::Run({"mkdir", "-p", big}) &&
                kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2",
                         big + "/big.wav", "synth", "1", "pinknoise", "vol", "0.5"});
        WriteText(net_->served() + "/music/share.m3u", "Big\\big.wav\r\nShort Noise.flac\r\n");
        // A track the share's user may not read (root's own, mode 0600).
        const std::string locked = net_->served() + "/music/Locked.flac";
        made_ = made_ && kt::Run({"cp", track, locked}) && kt::Run({"chmod", "0600", locked});
        WriteText(net_->served() + "/music/web.m3u",
                  "http://10.99.0.2:8080/music/Big/big.wav\n"
                  "http://10.99.0.2:8080/music/Short%20Noise.flac\n");
        const std::string s = net_->state();
        const std::string alpha = s + "/dlna/Alpha";
        made_ = made_ && kt::Run({"mkdir", "-p", alpha}) &&
                kt::Run({"cp", track, alpha + "/Slash.flac"}) &&
                kt::Run({"cp", track, alpha + "/Percent.flac"}) &&
                kt::Run({"metaflac", "--set-tag=TITLE=A/B", alpha + "/Slash.flac"}) &&
                kt::Run({"metaflac", "--set-tag=TITLE=50%25", alpha + "/Percent.flac"});
        WriteText(s + "/minidlna.conf", "media_dir=A," + s +
                                            "/dlna\nnetwork_interface=kx1\nport=8200\n"
                                            "friendly_name=Open Run Server\nuuid=" +
                                            std::string(kUdn + 5) + "\ndb_dir=" + s +
                                            "/minidlna-db\nlog_dir=" + s + "/logs\n");
        web_ = net_->StartWebServer();
        ftp_ = net_->StartTlsFtpServer();
        sshd_ = net_->StartSshServer();
        smbd_ = net_->StartSmbServers();
    }
    // The peers go with the suite: another suite of the program may start
    // its own at the same addresses.
    static void TearDownTestSuite() {
        if (net_ != nullptr) net_->StopAll();
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_TRUE(made_) << "sox, flac and metaflac made no tracks";
        ASSERT_GT(web_, 0) << net_->ReadLog("lighttpd");
        ASSERT_GT(ftp_, 0) << net_->ReadLog("vsftpd");
        ASSERT_GT(sshd_, 0) << net_->ReadLog("sshd");
        ASSERT_EQ(smbd_.size(), 3u) << net_->ReadLog("smbd-nt1");
    }

    // minidlna, for the one case that opens its tracks: its pid once its
    // scan is done, or -1. It holds its event connection to the player's
    // control point open, and libupnp's end waits for that connection at
    // the program's stop (some 14 s): the case stops the server as soon as
    // the script is done.
    static pid_t StartMediaServer() {
        const std::string s = net_->state();
        const pid_t pid = net_->StartListening(
            "minidlna",
            {"/usr/sbin/minidlnad", "-S", "-f", s + "/minidlna.conf", "-P", s + "/minidlna.pid"},
            "10.99.0.2", 8200);
        // Its scan runs after the listener is up; done when its log says so.
        for (int i = 0; i < 300 && pid > 0; ++i) {
            if (ReadWholeFile(s + "/logs/minidlna.log").find("Scanning " + s + "/dlna finished") !=
                std::string::npos)
                return pid;
            ::usleep(100000);
        }
        if (pid > 0) net_->Stop(pid);
        return -1;
    }

    // Neither the peers' password nor the wrong one, in any form written.
    static void ExpectNoPassword(const std::string& text, const std::string& what) {
        for (const char* secret : {PeerNetwork::kPassword, kEncodedPassword, kWrongPassword})
            EXPECT_EQ(text.find(secret), std::string::npos) << what << " holds " << secret;
    }

    static PeerNetwork* net_;
    static std::string why_;
    static bool made_;
    static pid_t web_, ftp_, sshd_;
    static std::vector<pid_t> smbd_;
};
PeerNetwork* NetworkOpenRun::net_ = nullptr;
std::string NetworkOpenRun::why_;
bool NetworkOpenRun::made_ = false;
pid_t NetworkOpenRun::web_ = -1;
pid_t NetworkOpenRun::ftp_ = -1;
pid_t NetworkOpenRun::sshd_ = -1;
std::vector<pid_t> NetworkOpenRun::smbd_;

TEST_F(NetworkOpenRun, UrlLoginsReachTheirServersAndEachFailureSaysWhy) {
    ProgramSandbox box("network-open-run");
    ASSERT_TRUE(box.root.ok());
    const std::vector<float> reference = DecodedFromFirstSound(net_->served() + "/" + kTrack, 2);
    ASSERT_EQ(reference.size(), size_t{kRate} * kSeconds * 2);
    const std::string user = PeerNetwork::kUser;
    const std::string login = user + ":" + kEncodedPassword + "@";
    const std::string wrong = user + ":" + kWrongPassword + "@";
    const std::string sftpPath = net_->served() + "/music/";
    const std::string ftpTrack = "10.99.0.2:2121/music/Short%20Noise.flac";
    const std::string upnp = std::string("upnp://") + kUdn + "/Browse%20Folders/Alpha/";
    // The tracks that play alone, in order: SMB2 (libsmbclient), NT1 (the
    // own layer), SFTP, FTP over TLS, WebDAV, then the media server's.
    struct SPlay {
        std::string url, title;
    };
    const std::vector<SPlay> plays = {
        {"smb://" + login + "10.99.0.3/music/Short Noise.flac", "Short Noise"},
        {"smb://" + login + "10.99.0.2/music/Short Noise.flac", "Short Noise"},
        {"sftp://" + login + "10.99.0.3:2222" + sftpPath + "Short Noise.flac", "Short Noise"},
        {"ftp://" + login + ftpTrack, "Short Noise"},
        {"http://" + login + "10.99.0.2:8080/dav/music/Short%20Noise.flac", "Short Noise"},
        {upnp + "A%2FB.flac", "A/B"},
        {upnp + "50%2525.flac", "50%25"},
    };
    struct SFailure {
        std::string url, why;
        std::string before = {};  // steps before the open
        bool list = false;        // a play list: "cannot be opened as a play list"
    };
    // The account form of the FTP chooser, "SSL/TLS" left off: the login
    // goes over a plain connection.
    const std::string plainAccount = "dialog FTP\nframes 20\n" + ScriptTap(240, kBarY) +
                                     ScriptTap(451, 325) + "text \"" + user + ":" +
                                     PeerNetwork::kPassword + "@10.99.0.2:2121\"\nkey Return\n" +
                                     "frames 20\n" + ScriptTap(340, kBarY) + ScriptTap(373, kBarY);
    const std::vector<SFailure> failures = {
        {"smb://" + wrong + "10.99.0.4/music/Short Noise.flac", "login refused"},
        {"smb://" + wrong + "10.99.0.2/music/Short Noise.flac", "login refused"},
        {"sftp://" + wrong + "10.99.0.3:2222" + sftpPath + "Short Noise.flac", "login refused"},
        {"ftp://" + wrong + ftpTrack, "login refused"},
        {"http://" + wrong + "10.99.0.2:8080/dav/music/Short%20Noise.flac", "login refused"},
        {"smb://" + login + "10.99.0.3/music/Missing.flac", "no such file"},
        {"smb://" + login + "10.99.0.2/music/Missing.flac", "no such file"},
        {"sftp://" + login + "10.99.0.3:2222" + sftpPath + "Missing.flac", "no such file"},
        {"ftp://" + login + "10.99.0.2:2121/music/Missing.flac", "no such file"},
        {"http://10.99.0.2:8080/music/Missing.flac", "no such file"},
        {upnp + "Missing.flac", "no such file"},
        {"sftp://" + login + "10.99.0.2:2223/srv/Missing.flac", "server not reachable"},
        {"smb://" + login + "10.99.0.5/music/Short Noise.flac", "server not reachable"},
        // A file the login may not read, over SMB2 and NT1.
        {"smb://" + login + "10.99.0.3/music/Locked.flac", "access denied"},
        {"smb://" + login + "10.99.0.2/music/Locked.flac", "access denied"},
        // Play lists: lighttpd's 401 and 404, smbd's refusal and missing
        // file, and a list of this device that is not there.
        {"http://" + wrong + "10.99.0.2:8080/dav/music/web.m3u", "login refused", {}, true},
        {"http://10.99.0.2:8080/music/Missing.m3u", "no such file", {}, true},
        {"smb://" + wrong + "10.99.0.2/music/share.m3u", "login refused", {}, true},
        {"smb://" + login + "10.99.0.3/music/Missing.pls", "no such file", {}, true},
        {net_->state() + "/no-such-folder/list.xspf", "no such file", {}, true},
        // The saved account takes the place of the opened URLs' login.
        {"ftp://" + ftpTrack, "encryption required", plainAccount},
    };
    // vsftpd admits no anonymous login, and no login was given for it yet.
    std::string steps = "frames 30\nopen \"ftp://" + ftpTrack +
                        "\"\nawait \"cannot be opened: no login for this server\"\n";
    const std::string ended = "\"\nawait \"now playing position " +
                              std::to_string(kSeconds * 1000) + " ms, 0 ms left\"\n";
    // A list of this device whose entries carry their logins: each plays
    // with its own, asked before any opened URL gave one for its server.
    const std::string loginList = box.root.File("logins.m3u");
    WriteText(loginList, "smb://" + login + "10.99.0.2/music/Short Noise.flac\n" + "sftp://" +
                             login + "10.99.0.3:2222" + sftpPath + "Short Noise.flac\nftp://" +
                             login + ftpTrack + "\n");
    steps += "open \"" + loginList;
    for (int track = 0; track < 3; ++track) steps += ended.substr(track == 0 ? 0 : 2);
    // The lists: a one-second track, then the two-second one.
    for (const std::string& list : {"smb://" + login + "10.99.0.3/music/share.m3u",
                                    std::string("http://10.99.0.2:8080/music/web.m3u")})
        steps += "open \"" + list + "\"\nawait \"now playing position 1000 ms, 0 ms left" + ended;
    for (const SPlay& play : plays) steps += "open \"" + play.url + ended;
    for (size_t i = 0; i < failures.size(); ++i)
        steps += failures[i].before + "open \"" + failures[i].url +
                 "\"\nawait \"cannot be opened\"\nawait \"notice NOTIFY__FAILED\"\ndump " +
                 ScriptWord(box.root.File("failure-" + std::to_string(i) + ".txt")) + "\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const std::string wav = box.root.File("out.wav");
    const pid_t dlna = StartMediaServer();
    ASSERT_GT(dlna, 0) << net_->ReadLog("minidlna");
    const pid_t program = StartProgram(
        HeadlessCommand(
            box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off", "--script",
                  script, "--run-ms", "120000", "--log", box.Log(), "--ca-file", net_->ca_file()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    // The server goes once the script is done, or the program has ended
    // (bounded polling).
    int status = -1;
    bool exited = program <= 0;
    for (int i = 0; i < 1500 && !exited; ++i) {
        if (ReadWholeFile(box.Log()).find("script done: stopping") != std::string::npos) break;
        exited = ::waitpid(program, &status, WNOHANG) == program;
        if (!exited) ::usleep(100000);
    }
    net_->Stop(dlna);
    const bool ran = (exited ? status : WaitBounded(program, 60000)) == 0;
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << ReadWholeFile(box.root.File("err.txt")) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // Each track played whole from its first frame, as flac -d decodes it:
    // the list of logins' three, the two lists' second tracks, then the
    // tracks opened alone.
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, reference, kRate / 2);
    ASSERT_EQ(runs.size(), plays.size() + 5) << log;
    for (const SSourceRun& run : runs) {
        EXPECT_EQ(run.ref, 0u);
        EXPECT_EQ(run.frames, size_t{kRate} * kSeconds) << run.wav << "\n" << log;
    }
    for (const SPlay& play : plays) {
        SCOPED_TRACE(play.url);
        EXPECT_NE(log.find("track change: \"" + play.title + "\", 2000 ms"), std::string::npos)
            << log;
    }
    // The lists' tracks by their file names: no share folder, no
    // backslash, no encoded URL.
    EXPECT_EQ(CountOf(log, "track change: \"big.wav\", 1000 ms"), 2u) << log;
    EXPECT_EQ(CountOf(log, "track change: \"Short Noise.flac\", 2000 ms"), 5u) << log;
    EXPECT_EQ(log.find("track change: \"music\\"), std::string::npos) << log;
    EXPECT_EQ(log.find("track change: \"http://"), std::string::npos) << log;

    // Each failure says why, in the log and in its notice.
    for (size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(failures[i].url);
        EXPECT_NE(log.find("open: \"" + Shown(failures[i].url) + "\" cannot be opened" +
                           (failures[i].list ? " as a play list: " : ": ") + failures[i].why),
                  std::string::npos)
            << log;
        EXPECT_EQ(NoticeText(box.root.File("failure-" + std::to_string(i) + ".txt")),
                  "FAILED: " + Upper(failures[i].why));
    }

    // The servers had the logins: sshd took the password, vsftpd the login
    // after AUTH (never a USER before it), smbd and lighttpd served the
    // files.
    const std::string sshd = net_->ReadLog("sshd");
    EXPECT_NE(sshd.find("Accepted password for kuser"), std::string::npos) << sshd;
    EXPECT_NE(sshd.find("Failed password for kuser"), std::string::npos) << sshd;
    const std::string ftp = net_->ReadLog(PeerNetwork::kTlsFtpLog);
    EXPECT_NE(ftp.find("\"230 Login successful.\""), std::string::npos) << ftp;
    EXPECT_NE(ftp.find("\"AUTH "), std::string::npos) << ftp;
    EXPECT_LT(ftp.find("\"AUTH "), ftp.find("\"USER kuser\"")) << ftp;
    EXPECT_NE(ftp.find("\"530 Non-anonymous sessions must use encryption.\""), std::string::npos)
        << ftp;
    const std::string access = net_->ReadLog(PeerNetwork::kWebAccessLog);
    EXPECT_NE(access.find("GET /dav/music/Short%20Noise.flac HTTP/1.1\" 200"), std::string::npos)
        << access;

    // No password in the log nor the library.
    ExpectNoPassword(log, "the log");
    ExpectNoPassword(ReadWholeFile(box.LibraryFolder() + "/kestrovpx.db"), "the library");
}

// Library folders given to --music as URLs with a login: the login serves
// each folder's scan (vsftpd: over TLS; lighttpd's WebDAV folder: its
// listings behind Digest too; smbd over NT1, through the own SMB1 layer, a
// folder holding only folders down to its track), the sources and their
// folders are stored without it, and neither the log nor the library holds
// the password.
TEST_F(NetworkOpenRun, AMusicFolderUrlsLoginServesTheScanAndIsStoredNowhere) {
    ProgramSandbox box("network-open-music");
    ASSERT_TRUE(box.root.ok());
    const std::string login = std::string(PeerNetwork::kUser) + ":" + kEncodedPassword + "@";
    const std::string folder = "ftp://" + login + "10.99.0.2:2121/music/Big";
    const std::string dav = "http://" + login + "10.99.0.2:8080/dav/music/Big";
    const std::string share = "smb://" + login + "10.99.0.2/music/a";
    const std::string script = box.root.File("steps.txt");
    WriteText(script,
              "frames 30\nawait \"library reload\"\nawait \"library reload\"\n"
              "await \"library reload\"\n");
    const bool ran = kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--script",
                              script, "--run-ms", "30000", "--log", box.Log(), "--ca-file",
                              net_->ca_file(), "--music", folder, dav, share}));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const std::string database = box.LibraryFolder() + "/kestrovpx.db";
    EXPECT_EQ(Sqlite(database, "SELECT filename FROM plist_music_details ORDER BY filename"),
              "Deep.flac\nbig.wav\nbig.wav")
        << log << net_->ReadLog(PeerNetwork::kWebAccessLog);
    EXPECT_EQ(Sqlite(database, "SELECT count(*) FROM plist_directory WHERE path LIKE '%@%'"), "0");
    const std::string folders = Sqlite(database, "SELECT path FROM plist_directory");
    EXPECT_NE(folders.find("ftp://10.99.0.2:2121/music/Big"), std::string::npos) << folders;
    EXPECT_NE(folders.find("http://10.99.0.2:8080/dav/music/Big"), std::string::npos) << folders;
    EXPECT_NE(folders.find("smb://10.99.0.2/music/a\\b\\c"), std::string::npos) << folders;
    ExpectNoPassword(log, "the log");
    ExpectNoPassword(ReadWholeFile(database), "the library");
}

// Library files whose names hold what a URL gives a meaning ("?", "#", "%",
// spaces, and a "%20" written out, in a file's name and in a folder's) on
// vsftpd and on lighttpd's WebDAV folder: the scan lists and adds them, and
// they play from the library (one sought into as it starts), each as
// `flac -d` decodes it.
TEST_F(NetworkOpenRun, LibraryFilesNamedWithUrlCharactersAreScannedAndPlay) {
    ProgramSandbox box("network-open-names");
    ASSERT_TRUE(box.root.ok());
    const std::string track = net_->served() + "/" + kTrack;
    const std::string odd = net_->served() + "/music/Odd";
    const std::vector<std::string> names = {"a?b #1 50%.flac", "x%20y.flac"};
    ASSERT_TRUE(kt::Run({"mkdir", "-p", odd}));
    // One album of both, each name its own title.
    for (const std::string& name : names)
        ASSERT_TRUE(kt::Run({"cp", track, odd + "/" + name}) &&
                    kt::Run({"metaflac", "--set-tag=ALBUM=Odd Names", "--set-tag=TITLE=" + name,
                             odd + "/" + name}));
    // And a folder whose name holds a "%20" as it stands, with a longer
    // track of another album (white noise at another level), sought into.
    constexpr uint32_t kLongSeconds = 4, kSeekSecond = 3;
    const std::string longTrack = odd + "/y%20z/l?ng.flac";
    const std::string longWav = box.root.File("long.wav");
    ASSERT_TRUE(
        kt::Run({"mkdir", "-p", odd + "/y%20z"}) &&
        kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2", longWav,
                 "synth", std::to_string(kLongSeconds), "whitenoise", "vol", "0.45"}) &&
        kt::Run({"flac", "-s", "-f", "-T", "ALBUM=Inside", "-T", "TITLE=Long", "-o", longTrack,
                 longWav}));
    const std::vector<float> longReference = DecodedFromFirstSound(longTrack, 2);
    ASSERT_EQ(longReference.size(), size_t{kRate} * kLongSeconds * 2);
    const std::vector<float> reference = DecodedFromFirstSound(track, 2);
    ASSERT_EQ(reference.size(), size_t{kRate} * kSeconds * 2);
    const std::string login = std::string(PeerNetwork::kUser) + ":" + kEncodedPassword + "@";
    const std::string ended =
        "await \"now playing position " + std::to_string(kSeconds * 1000) + " ms, 0 ms left\"\n";
    // Once both scans are in, the album plays from the library: its four
    // rows. (The first scan may have begun to play what it found.)
    std::string steps =
        "frames 30\nawait \"library reload\"\nawait \"library reload\"\nframes 1 500\n"
        "open \"search-play://raw:x|album:odd names\"\n";
    for (size_t i = 0; i < 2 * names.size(); ++i) steps += ended;
    // Then the other album, each of its two rows sought into as it starts.
    steps += "open \"search-play://raw:x|album:inside\"\n";
    for (int i = 0; i < 2; ++i)
        steps += "await \"track change: \\\"Long\\\"\"\nframes 1 300\ncmd 31 0 0 " +
                 std::to_string(kSeekSecond * 1000) + " 0\nawait \"now playing position " +
                 std::to_string(kLongSeconds * 1000) + " ms, 0 ms left\"\n";
    // The first name typed as a URL writes it, its "?" escaped with the
    // rest, opened from each server: it plays.
    const std::string typed = "/music/Odd/a%3Fb%20%231%2050%25.flac";
    for (const std::string& url : {"http://" + login + "10.99.0.2:8080/dav" + typed,
                                   "ftp://" + login + "10.99.0.2:2121" + typed})
        steps += "open \"" + url + "\"\n" + ended;
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const std::string wav = box.root.File("out.wav");
    const bool ran = kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off", "--script", script,
              "--run-ms", "60000", "--log", box.Log(), "--ca-file", net_->ca_file(), "--music",
              "ftp://" + login + "10.99.0.2:2121/music/Odd",
              "http://" + login + "10.99.0.2:8080/dav/music/Odd"}));
    const std::string log = ReadWholeFile(box.Log());
    const std::string access = net_->ReadLog(PeerNetwork::kWebAccessLog);
    // Both scans found both files.
    const std::string database = box.LibraryFolder() + "/kestrovpx.db";
    EXPECT_EQ(Sqlite(database, "SELECT filename FROM plist_music_details ORDER BY filename"),
              names[0] + "\n" + names[0] + "\nl?ng.flac\nl?ng.flac\n" + names[1] + "\n" + names[1])
        << log << access;
    ASSERT_TRUE(ran) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log << access;
    EXPECT_EQ(log.find("cannot be opened"), std::string::npos) << log;
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, reference, kRate / 2);
    ASSERT_GE(runs.size(), 2 * names.size()) << log;
    for (size_t i = runs.size() - 2 * names.size(); i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].ref, 0u);
        EXPECT_EQ(runs[i].frames, size_t{kRate} * kSeconds) << runs[i].wav << "\n" << log;
    }
    // Each long row played on from where its seek landed, some way into the
    // second sought, to its end, as flac -d decodes it there.
    const size_t longFrames = longReference.size() / 2;
    size_t sought = 0;
    for (const SSourceRun& run : SourceRuns(played, longReference, kRate / 2))
        if (run.ref >= size_t{kRate} * (kSeekSecond - 1) && run.ref + run.frames == longFrames)
            ++sought;
    EXPECT_EQ(sought, 2u) << log;
    // Each server was asked for the names as they are.
    for (const char* request : {"GET /dav/music/Odd/a%3Fb%20%231%2050%25.flac HTTP/1.1\" 200",
                                "GET /dav/music/Odd/x%2520y.flac HTTP/1.1\" 200",
                                "GET /dav/music/Odd/y%2520z/l%3Fng.flac HTTP/1.1\" 200"})
        EXPECT_NE(access.find(request), std::string::npos) << request << "\n" << access;
    const std::string ftp = net_->ReadLog(PeerNetwork::kTlsFtpLog);
    for (const std::string& name : names)
        EXPECT_NE(ftp.find("OK DOWNLOAD: Client \"10.99.0.1\", \"/music/Odd/" + name + "\""),
                  std::string::npos)
            << name << "\n"
            << ftp;
    ExpectNoPassword(log, "the log");
}

// Library folders given to --music with a wrong password (lighttpd's
// WebDAV folder, smbd over SMB2): each scan says in the log that its folder
// cannot be listed, naming it without the login, and so does a rescan of
// one from its set-up; nothing is added, and no password reaches the log or
// the library.
TEST_F(NetworkOpenRun, AMusicFolderWhoseLoginIsRefusedSaysSoInTheLog) {
    ProgramSandbox box("network-open-refused");
    ASSERT_TRUE(box.root.ok());
    const std::string wrong = std::string(PeerNetwork::kUser) + ":" + kWrongPassword + "@";
    const std::string script = box.root.File("steps.txt");
    // Then the first source's set-up (its id 1), once it stands still (the
    // dump waits for that), scans it again by its Scan row's button: its
    // server still refuses the login.
    const std::string setup = box.root.File("setup.txt");
    WriteText(script,
              "frames 30\nawait \"cannot be listed\"\nawait \"cannot be listed\"\n"
              "frames 1 500\ndialog SourceSetupDialog::Show 1\nframes 20\ndump " +
                  ScriptWord(setup) + "\n" + ScriptTap(447, 340) + "await \"cannot be listed\"\n");
    const bool ran =
        kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off",
                                      "--script", script, "--run-ms", "30000", "--log", box.Log(),
                                      "--music", "http://" + wrong + "10.99.0.2:8080/dav/music/Big",
                                      "smb://" + wrong + "10.99.0.3/music"}));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    for (const char* folder : {"http://10.99.0.2:8080/dav/music/Big", "smb://10.99.0.3/music"})
        EXPECT_NE(log.find(std::string("scan: ") + folder + " cannot be listed"), std::string::npos)
            << folder << "\n"
            << log;
    // The rescan said it too, its look at the server finding it there.
    EXPECT_EQ(CountOf(log, "scan: http://10.99.0.2:8080/dav/music/Big cannot be listed"), 2u)
        << log;
    EXPECT_EQ(CountOf(log,
                      "scan: http://10.99.0.2:8080/dav/music/Big cannot be listed (the login "
                      "refused or the folder gone)"),
              1u)
        << log;
    EXPECT_EQ(log.find("server not reachable\n"), std::string::npos) << log;
    const std::string database = box.LibraryFolder() + "/kestrovpx.db";
    EXPECT_EQ(Sqlite(database, "SELECT count(*) FROM plist_music_details"), "0");
    ExpectNoPassword(log, "the log");
    ExpectNoPassword(ReadWholeFile(database), "the library");
}

// Servers whose certificate the player cannot check (the peers' CA not
// given: to the player a self-signed issuer), as a listener meets them:
// vsftpd's FTP over TLS and lighttpd's WebDAV over HTTPS, each opened by a
// URL with its login and each set up through its account form (FTP with
// "SSL/TLS" on; the WebDAV address typed as "https://") whose server's
// root the folder browser then opens. Each open fails "server not trusted"
// in the log and its notice; each browser stays where it was and says over
// itself that the folder was not listed (before, the tap did nothing and
// said nothing). No source is made, and the password is in no file of the
// data folder nor in the log.
TEST_F(NetworkOpenRun, AServerNotTrustedIsRefusedAndSaidSoOnTheScreen) {
    ProgramSandbox box("network-open-untrusted");
    ASSERT_TRUE(box.root.ok());
    const std::string login = std::string(PeerNetwork::kUser) + ":" + kEncodedPassword + "@";
    const std::string typed = std::string(PeerNetwork::kUser) + ":" + PeerNetwork::kPassword + "@";
    const std::vector<std::string> opened = {
        "ftp://" + login + "10.99.0.2:2121/music/Short%20Noise.flac",
        "https://" + login + "10.99.0.2:8443/dav/music/Short%20Noise.flac"};
    // The first start's language chosen and its source prompt put away.
    std::string steps = ScriptLanguageDone() + "key Escape\nframes 20\n";
    for (size_t i = 0; i < opened.size(); ++i)
        steps += "open \"" + opened[i] +
                 "\"\nawait \"cannot be opened\"\nawait \"notice NOTIFY__FAILED\"\n";
    // A chooser's form filled in (`erase` BackSpaces first, the "http://"
    // the WebDAV address starts with), the switch at `switchY` on, Done;
    // the server's row, the root's row, the notice dumped and shot.
    const auto browse = [&](const std::string& chooser, int erase, const std::string& address,
                            int switchY, const std::string& name) {
        std::string s =
            "dialog " + chooser + "\nframes 20\n" + ScriptTap(240, kBarY) + ScriptTap(451, 325);
        for (int i = 0; i < erase; ++i) s += "key BackSpace\n";
        s += "text \"" + address + "\"\nkey Return\nframes 20\n";
        if (switchY != 0) s += ScriptTap(437, switchY);
        return s + ScriptTap(340, kBarY) + ScriptTap(240, 260) + ScriptTap(240, 260) +
               "await \"folder browser: the folder on the server \\\"\"\nframes 20\n" + "dump " +
               ScriptWord(box.root.File(name + ".txt")) + "\nshot " +
               ScriptWord(box.root.File(name + ".png")) + "\nkey Escape\nframes 20\n";
    };
    steps += browse("FTP", 0, typed + "10.99.0.2:2121/music", 700, "ftp") +
             browse("WEBDAV", 7, "https://" + typed + "10.99.0.2:8443/dav/music", 0, "dav");
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const bool ran = kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--script",
                              script, "--run-ms", "60000", "--log", box.Log()}));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    for (size_t i = 0; i < opened.size(); ++i) {
        SCOPED_TRACE(opened[i]);
        EXPECT_NE(
            log.find("open: \"" + Shown(opened[i]) + "\" cannot be opened: server not trusted"),
            std::string::npos)
            << log;
        // The notice (on the player page, which this start never built).
        EXPECT_NE(log.find("notice NOTIFY__FAILED: FAILED: SERVER NOT TRUSTED"), std::string::npos)
            << log;
    }
    // The log names each folder not listed, without its login.
    for (const char* folder : {"ftp://10.99.0.2:2121/music", "https://10.99.0.2:8443/dav/music"})
        EXPECT_NE(log.find("folder browser: the folder on the server \"" + std::string(folder)),
                  std::string::npos)
            << folder << "\n"
            << log;
    for (const char* name : {"ftp", "dav"}) {
        SCOPED_TRACE(name);
        const std::string dump = box.root.File(std::string(name) + ".txt");
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        const std::vector<std::string> notice = ShownWindowTexts(tree, "EXPLAIN-DLG");
        EXPECT_NE(std::find(notice.begin(), notice.end(), "FOLDER NOT LISTED"), notice.end())
            << ReadWholeFile(dump);
        // The browser under it still at the server's root.
        const std::vector<std::string> rows = ShownWindowTexts(tree, "PL-DIR");
        EXPECT_NE(std::find(rows.begin(), rows.end(), "/"), rows.end()) << ReadWholeFile(dump);
    }
    const std::string database = box.LibraryFolder() + "/kestrovpx.db";
    EXPECT_EQ(Sqlite(database, "SELECT count(*) FROM plist"), "0");
    EXPECT_EQ(Sqlite(database, "SELECT group_concat(address, ' ') FROM network"),
              "ftp://10.99.0.2:2121/music https://10.99.0.2:8443/dav/music");
    ExpectNoPassword(log, "the log");
    std::string found;
    EXPECT_FALSE(kt::RunCapture({"grep", "-rlaF", PeerNetwork::kPassword, box.root.File("data"),
                                 box.root.File("config"), box.root.File("cache")},
                                found))
        << found;
}

// A server slow to answer a folder, as a listener meets one: the account
// form's FTP server (pyftpdlib, anonymous) holds the first listing of the
// account's folder until the player has written a dump this run asks for
// after it (the window must have gone on for that). Meanwhile the browser
// says it is loading in place of its rows (dumped and shot); Back leaves the
// wait for the server's root; the folder asked for again lists at once; the
// first listing's late answer is dropped: the browser stays in the folder,
// no notice comes, and one Back is the root again. Last the folder is asked
// once more, its listing held on by the server, and the player is asked to
// quit (SIGTERM): it stops whole, without waiting for the server. Before, the tap held the window
// until the server answered.
TEST_F(NetworkOpenRun, AFolderTheServerHoldsBackLeavesTheBrowserGoingOn) {
    ProgramSandbox box("network-open-held-folder");
    ASSERT_TRUE(box.root.ok());
    const std::string tree = box.root.File("ftp-tree");
    std::filesystem::create_directories(tree + "/music/Jazz");
    std::filesystem::create_directories(tree + "/music/Rock");
    const std::string address = PeerNetwork::kPeerAddresses[0];
    constexpr int kHeldPort = 2127;
    const std::string listed = box.root.File("listed.txt");
    const pid_t ftp = net_->StartListening(
        "held-folder",
        {kPython, std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/held_ftp_server.py", tree,
         address, std::to_string(kHeldPort), box.Log(), "--hold", "LIST:music:1", "--release",
         listed, "--hold-on", "LIST:music:3"},
        address, kHeldPort);
    ASSERT_GT(ftp, 0) << net_->ReadLog("held-folder");
    const std::string waiting = box.root.File("waiting.txt"), shot = box.root.File("waiting.png");
    const std::string back = box.root.File("back.txt"), after = box.root.File("after.txt");
    const std::string top = box.root.File("top.txt");
    // The chooser's New, the form's address and Done; the server's row
    // opens the browser at its root, the root's row asks its listing.
    const std::string steps =
        ScriptLanguageDone() + "key Escape\nframes 20\ndialog FTP\nframes 20\n" +
        ScriptTap(240, kBarY) + ScriptTap(451, 325) + "text \"" + address + ":" +
        std::to_string(kHeldPort) + "/music\"\nkey Return\nframes 20\n" + ScriptTap(340, kBarY) +
        ScriptTap(240, 260) + ScriptTap(240, 260) +
        "await \"folder browser: listing a folder on the server\"\ndump " + ScriptWord(waiting) +
        " now\nshot " + ScriptWord(shot) + " now\n" + ScriptTap(107, kBarY) +
        "await \"folder browser: the listing is no longer waited for\"\ndump " + ScriptWord(back) +
        "\n" + ScriptTap(240, 260) +
        "await \"folder browser: the folder on the server is listed\"\n" + "dump " +
        ScriptWord(listed) + "\n" +
        "await \"folder browser: a listing no longer waited for is dropped\"\nframes 20\n" +
        "dump " + ScriptWord(after) + "\n" + ScriptTap(107, kBarY) + "dump " + ScriptWord(top) +
        "\n" + ScriptTap(240, 260) + "frames 1 60000\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--script",
                              script, "--run-ms", "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    // The quit (as the desktop's end of the session asks it) once the server
    // holds the last listing on.
    bool heldOn = false;
    for (int i = 0; i < 600 && !heldOn; ++i) {
        heldOn = net_->ReadLog("held-folder").find("LIST:music:3: held on") != std::string::npos;
        if (!heldOn && ::waitpid(program, nullptr, WNOHANG) != 0) break;
        if (!heldOn) ::usleep(100000);
    }
    ::kill(program, SIGTERM);
    const int status = WaitBounded(program, 30000);
    net_->Stop(ftp);
    const std::string log = ReadWholeFile(box.Log());
    const std::string held = net_->ReadLog("held-folder");
    ASSERT_TRUE(heldOn) << held << ReadWholeFile(box.root.File("err.txt")) << log;
    // A whole stop: the signal's watch did not have to cut it short after
    // its limit, as it did while the stop waited for the server.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << log;
    EXPECT_EQ(log.find("the stop still runs"), std::string::npos) << log;
    EXPECT_NE(log.find("core Log: Logging stopped"), std::string::npos) << log;
    // The held listing ended only after the second one was shown.
    EXPECT_NE(held.find("LIST:music:1: released by the file"), std::string::npos) << held;
    const auto texts = [](const std::string& dump) {
        return ShownWindowTexts(ReadObjectTree(dump), "PL-DIR");
    };
    const auto holds = [](const std::vector<std::string>& all, const std::string& text) {
        return std::find(all.begin(), all.end(), text) != all.end();
    };
    const std::vector<std::string> loading = texts(waiting);
    EXPECT_TRUE(holds(loading, "LOADING ...")) << ReadWholeFile(waiting);
    EXPECT_FALSE(holds(loading, "/")) << ReadWholeFile(waiting);
    EXPECT_GE(FindObject(ReadObjectTree(waiting), "NPROGRESS"), 0) << ReadWholeFile(waiting);
    const std::vector<std::string> root = texts(back);
    EXPECT_TRUE(holds(root, "/")) << ReadWholeFile(back);
    EXPECT_FALSE(holds(root, "LOADING ...")) << ReadWholeFile(back);
    for (const std::string& dump : {listed, after}) {
        const std::vector<std::string> rows = texts(dump);
        EXPECT_TRUE(holds(rows, "Jazz") && holds(rows, "Rock")) << ReadWholeFile(dump);
        EXPECT_TRUE(ShownWindowTexts(ReadObjectTree(dump), "EXPLAIN-DLG").empty())
            << ReadWholeFile(dump);
    }
    const std::vector<std::string> again = texts(top);
    EXPECT_TRUE(holds(again, "/") && !holds(again, "Jazz")) << ReadWholeFile(top);
    EXPECT_EQ(CountOf(log, "folder browser: the folder on the server is listed"), 1u) << log;
    // While the listing was held no frame took a second (a host that is
    // not there held one 3 s, an address that never answers 15 s).
    const size_t from = log.find("folder browser: listing a folder on the server");
    const size_t to = log.find("folder browser: a listing no longer waited for is dropped");
    ASSERT_LT(from, to) << log;
    std::istringstream lines(log.substr(from, to - from));
    size_t counted = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("frame costs (ms):");
        if (at == std::string::npos) continue;
        std::istringstream costs(line.substr(at + 17));
        for (double ms = 0; costs >> ms; ++counted) EXPECT_LT(ms, 1000.0) << line;
    }
    EXPECT_GT(counted, 50u) << log;
}

// The SMB account form's rows each say what they are for: the description
// row no station's, each authentication method its own way of answering
// the share's challenge, and only the password row the password's.
TEST_F(NetworkOpenRun, TheSmbAccountFormsRowsSayWhatEachIsFor) {
    ProgramSandbox box("network-open-form");
    ASSERT_TRUE(box.root.ok());
    const std::string form = box.root.File("form.txt");
    const std::string script = box.root.File("steps.txt");
    // The LAN view's New: the form of a new SMB host.
    WriteText(script, "frames 30\ndialog LAN-VIEW\nframes 20\n" + ScriptTap(240, kBarY) + "dump " +
                          ScriptWord(form) + "\n");
    const bool ran = kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--script",
                              script, "--run-ms", "20000", "--log", box.Log()}));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    // Every label of the form, shown or scrolled below its list's end.
    std::vector<std::string> texts;
    int depth = -1;
    for (const SDumpedObject& o : ReadObjectTree(form)) {
        if (depth >= 0 && o.depth <= depth) break;
        if (depth < 0 && o.kind == "group" && o.name == "NETENTRY-MNG") depth = o.depth;
        if (depth >= 0 && o.kind == "label" && o.has_text) texts.push_back(o.text);
    }
    // A row's description: its lines up to the next row's name.
    const std::vector<std::string> names = {"Address", "Describe", "Login", "Password",
                                            "LM+NTLM", "NTLM",     "NTLM2"};
    const auto after = [&](const std::string& name) {
        auto at = std::find(texts.begin(), texts.end(), name);
        if (at == texts.end()) return std::string("(no row ") + name + ")";
        std::string lines;
        for (++at; at != texts.end() && std::find(names.begin(), names.end(), *at) == names.end();
             ++at)
            lines += (lines.empty() ? "" : " ") + *at;
        return lines;
    };
    // (The title bar's text follows the last row.)
    const struct {
        const char* row;
        const char* description;
    } rows[] = {
        {"Describe", "A description of your own for this entry"},
        {"Password", "The password of that user"},
        {"LM+NTLM",
         "How the password answers the share's challenge: the usual way, for most servers"},
        {"NTLM", "How the password answers the share's challenge: NTLM alone"},
        {"NTLM2",
         "How the password answers the share's challenge: NTLMv2, for servers that ask for it"},
    };
    for (const auto& row : rows) {
        const std::string description = row.description;
        EXPECT_EQ(after(row.row).substr(0, description.size()), description) << row.row << "\n"
                                                                             << log;
    }
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "The password of that user"), 1) << log;
}

}  // namespace network_open_run
}  // namespace ovix::mp::host::testing
