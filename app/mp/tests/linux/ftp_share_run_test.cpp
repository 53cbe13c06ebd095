// A library source shared over the built-in FTP server as a user meets it,
// in the real program (headless, 480x1000: the dialog's rows down to FTP) inside the private peer
// network: the script's `ftpshare` switches the share on, and a track plays to its
// end and the player comes to rest with the share still up; the source's set-up dialog shows the
// address, login and password on its FTP row, and that it is plain FTP (read from its dump and
// looked at in a shot); curl,
// run from the peers' namespace over the veth, lists the shared folder as `ls` sees it, downloads a
// file equal to it (cmp) and uploads a FLAC whose song the merged re-scan puts into the library
// with ffprobe's length; the row's client count falls back to none after the last QUIT; `ftpshare
// off` closes the port (curl's "couldn't connect"), and sharing again serves again. The password
// is stored only enciphered (sqlite3's dump of the library never holds it) and after a restart the
// same password logs in. With port 21 held by another listener the share takes the first fallback
// port; lftp's mirror equals the folder (diff -r) in both data modes; Python's ftplib lists, sizes,
// dates (MDTM = os.stat) and resumes a download (rest); an upload throttled past the re-scan delay
// is not in the library while it runs and is whole there (ffprobe's length) after it ends. Two runs
// of the program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "object_tree_file.h"
#include "peer_network.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace ftp_share_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kSharedTrack = "Shared Tone.flac";
constexpr const char* kUploadedTrack = "Uploaded Tone.flac";
constexpr const char* kSlowTrack = "Slow Tone.mp3";
// How long the test waits for a line of the program's log or a row of its
// library; the run's own bound ends it before that.
constexpr int kWaitBoundMs = 60000;
constexpr int kPollMs = 50;

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& t : texts) joined += t + "|";
    return joined;
}

// Polls until `ready` answers true, at most kWaitBoundMs.
template <class Ready>
bool WaitFor(Ready&& ready) {
    for (int waited = 0; waited < kWaitBoundMs; waited += kPollMs) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return ready();
}

// curl run in the peers' namespace; its exit status (-1 when it did not run).
int PeerCurl(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv = {"ip",   "netns", "exec",       "kpeers",
                                     "curl", "-sS",   "--max-time", "20"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string cmd;
    for (const std::string& a : argv) cmd += kt::ShellWord(a) + " ";
    std::string captured;
    if (!kt::RunCapture({"sh", "-c", cmd + "2>&1; echo \"exit=$?\""}, captured)) return -1;
    const size_t at = captured.rfind("exit=");
    if (at == std::string::npos) return -1;
    if (out != nullptr) *out = captured.substr(0, at);
    return std::atoi(captured.c_str() + at + 5);
}

// A command run in the peers' namespace; its exit status and output (both streams).
int InPeers(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv = {"ip", "netns", "exec", "kpeers", "timeout", "60"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string quoted;
    for (const std::string& a : argv) quoted += kt::ShellWord(a) + " ";
    std::string captured;
    if (!kt::RunCapture({"sh", "-c", quoted + "2>&1; echo \"exit=$?\""}, captured)) return -1;
    const size_t at = captured.rfind("exit=");
    if (at == std::string::npos) return -1;
    if (out != nullptr) *out = captured.substr(0, at);
    return std::atoi(captured.c_str() + at + 5);
}

// Python's ftplib as a client: NLST, LIST, SIZE, MDTM and a RETR resumed
// at byte 1000 (rest), printed for the test to compare with the folder.
constexpr const char* kFtplibClient = R"(
import ftplib, sys
host, port, user, password, name, out = sys.argv[1:7]
ftp = ftplib.FTP()
ftp.connect(host, int(port), timeout=20)
ftp.login(user, password)
print('NLST', '|'.join(sorted(ftp.nlst())))
lines = []
ftp.dir(lines.append)
print('DIR', len(lines))
print('SIZE', ftp.size(name))
print('MDTM', ftp.voidcmd('MDTM ' + name).split()[1])
ftp.voidcmd('TYPE I')
with open(out, 'wb') as f:
    ftp.retrbinary('RETR ' + name, f.write, rest=1000)
ftp.quit()
print('DONE')
)";

// A listener on the share's standard port, so that the share falls back.
int HoldPort(const std::string& address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A TCP connection to the share, held open from the player's namespace.
int HoldConnection(const std::string& address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    char banner[256];
    if (::recv(fd, banner, sizeof banner, 0) <= 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct SShareRow {
    std::string title, address, user, password;
    int port = 0;
};

// The label texts of the source set-up window in a dump, shown or not.
std::vector<std::string> DialogTexts(const std::string& dump) {
    std::vector<std::string> texts;
    int depth = -1;
    for (const SDumpedObject& o : ReadObjectTree(dump)) {
        if (depth >= 0 && o.depth <= depth) break;
        if (depth < 0) {
            if (o.kind == "group" && o.name == "SRC-SETUP") depth = o.depth;
            continue;
        }
        if (o.kind == "label" && !o.text.empty()) texts.push_back(o.text);
    }
    return texts;
}

// The FTP row of the source set-up dialog in a dump: its name label and
// the three lines of its description ("Address: ftp://ADDR:PORT", the login,
// the password), each line a label of its own.
bool ReadShareRow(const std::string& dump, SShareRow& row) {
    const std::vector<std::string> texts = DialogTexts(dump);
    static const kt::Pattern kAddress("^[^:]+: ftp://([0-9.]+):([0-9]+)$");
    static const kt::Pattern kValue("^[^:]+: (.*)$");
    for (size_t i = 1; i + 2 < texts.size(); ++i) {
        std::vector<std::string> address, user, password;
        if (!kAddress.Matches(texts[i], address) || !kValue.Matches(texts[i + 1], user) ||
            !kValue.Matches(texts[i + 2], password))
            continue;
        row.address = address[1];
        row.port = std::atoi(address[2].c_str());
        row.user = user[1];
        row.password = password[1];
        row.title = texts[i - 1];
        return true;
    }
    return false;
}

// The names and sizes of a folder's files, one "NAME SIZE" a line, sorted.
std::string FolderFiles(const std::string& folder) {
    std::vector<std::string> lines;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file())
            lines.push_back(e.path().filename().string() + " " + std::to_string(e.file_size()));
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The same from a LIST reply in the "ls -l" form the server writes.
std::string ListedFiles(const std::string& listing) {
    std::vector<std::string> lines;
    std::istringstream in(listing);
    static const kt::Pattern kLine(
        "^-\\S+\\s+\\S+\\s+\\S+\\s+\\S+\\s+([0-9]+)\\s+\\S+\\s+\\S+\\s+\\S+\\s(.+?)\\r?$");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> m;
        if (kLine.Matches(line, m)) lines.push_back(m[2] + " " + m[1]);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class FtpShareRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { net_ = PeerNetwork::Enter(&why_); }
    static void TearDownTestSuite() {
        if (net_ != nullptr) net_->StopAll();
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
    }

    static PeerNetwork* net_;
    static std::string why_;
};
PeerNetwork* FtpShareRun::net_ = nullptr;
std::string FtpShareRun::why_;

TEST_F(FtpShareRun, ASharedSourceListsServesTakesAnUploadAndClosesWhenSwitchedOff) {
    // A quote in the sandbox's name: the music folder's path, which the
    // queries name, holds one, as a home named after its user may.
    ProgramSandbox box("ftp share's run");
    ASSERT_TRUE(box.root.ok());
    // The shared folder: one short FLAC and a text file; the upload: a
    // longer FLAC of another rate, made apart.
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    const std::string wav = box.root.File("tone.wav"), wav2 = box.root.File("tone2.wav");
    const std::string upload = box.root.File(kUploadedTrack);
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "1",
                         "sine", "440", "vol", "0.3"}) &&
                kt::Run({"flac", "-s", "-f", "-o", music + "/" + kSharedTrack, wav}) &&
                kt::Run({"sox", "-R", "-n", "-r", "48000", "-b", "16", "-c", "2", wav2, "synth",
                         "3.5", "sine", "660", "vol", "0.3"}) &&
                kt::Run({"flac", "-s", "-f", "-o", upload, wav2}));
    WriteText(music + "/notes.txt", "shared notes\n");
    // The throttled upload: six seconds of a tone as a constant-rate MP3
    // without a frame count (its length follows from its size, so a file
    // scanned half written reads shorter), sent slower than the re-scan's
    // 10 s.
    const std::string slow = box.root.File(kSlowTrack);
    ASSERT_TRUE(kt::Run({"ffmpeg",
                         "-v",
                         "error",
                         "-f",
                         "lavfi",
                         "-i",
                         "sine=frequency=550:duration=6",
                         "-ac",
                         "2",
                         "-ar",
                         "44100",
                         "-c:a",
                         "libmp3lame",
                         "-b:a",
                         "128k",
                         "-write_xing",
                         "0",
                         "-id3v2_version",
                         "0",
                         "-y",
                         slow}));
    const std::string db = LibraryDatabase(box);
    ASSERT_EQ(
        RunFirstStartUntil(box, {"--music", music, "--audio", "null"}, "ui message DB_UPDATED"), 0);
    const std::string source = Sqlite(
        db, "SELECT plist FROM plist_directory_top_level WHERE path = " + SqlText(music) + ";");
    ASSERT_FALSE(source.empty()) << Sqlite(db, "SELECT * FROM plist_directory_top_level;");
    std::filesystem::remove(box.Log());

    const std::string d1 = box.root.File("d1.txt"), d2 = box.root.File("d2.txt");
    const std::string d3 = box.root.File("d3.txt"), shot = box.root.File("row.png");
    const std::string dialog = "dialog SourceSetupDialog::Show " + source + "\nframes 20\n";
    // Another listener holds the standard port on the player's address.
    const int held21 = HoldPort(PeerNetwork::kPlayerAddress, 21);
    ASSERT_GE(held21, 0);
    // A track plays to its end and the player comes to rest; the share stays up past the time it
    // used to be stopped in (its network job runs 2 s after the rest).
    const std::string rest = "open \"" + wav +
                             "\"\nawait \"now playing position 1000 ms, 0 ms left\"\n"
                             "await \"route check (idle 1)\"\nframes 1 4000\n";
    const std::string steps =
        "frames 20\nftpshare " + source + "\nawait \"FTP share: listening on\"\n" + rest + dialog +
        "dump " + ScriptWord(d1) + "\nshot " + ScriptWord(shot) +
        // The test's clients, held open by one connection
        // until it has checked everything.
        "\nawait \"FTP share: 0 clients\"\nframes 20\ndump " + ScriptWord(d2) +
        "\nftpshare off\nawait \"FTP share: stopped\"\nframes 20\ndump " + ScriptWord(d3) +
        "\nftpshare " + source +
        "\nawait \"FTP share: listening on\"\nawait \"FTP share: 1 clients\"\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x1000", "--audio", "null", "--script", script,
                              "--run-ms", "150000", "--log", box.Log()}),
        box.Environment(), box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    const auto logged = [&](const std::string& text, size_t times) {
        return CountOf(ReadWholeFile(box.Log()), text) >= times;
    };

    SShareRow row;
    // The dump is whole once the log says it was written.
    const bool shown =
        WaitFor([&] { return logged("object tree of", 1) || logged("run time of", 1); }) &&
        ReadShareRow(d1, row);
    int hold = -1;
    if (shown) hold = HoldConnection(row.address, row.port);
    EXPECT_TRUE(shown) << Joined(DialogTexts(d1));
    EXPECT_GE(hold, 0) << row.address << ":" << row.port;
    const std::string base = "ftp://" + row.address + ":" + std::to_string(row.port) + "/";
    const std::string login = row.user + ":" + row.password;
    if (shown && hold >= 0) {
        // The list equals the folder; a download equals its file.
        std::string listing;
        EXPECT_EQ(PeerCurl({"--ftp-pasv", "-u", login, base}, &listing), 0) << listing;
        EXPECT_EQ(ListedFiles(listing), FolderFiles(music)) << listing;
        const std::string copy = box.root.File("copy.flac");
        EXPECT_EQ(PeerCurl({"--ftp-pasv", "-u", login, "-o", copy, base + "Shared%20Tone.flac"}),
                  0);
        EXPECT_TRUE(kt::Run({"cmp", copy, music + "/" + kSharedTrack}));
        // An upload lands in the folder whole, and its song in the library.
        std::string out;
        EXPECT_EQ(PeerCurl({"--ftp-pasv", "-u", login, "-T", upload, base}, &out), 0) << out;
        EXPECT_TRUE(kt::Run({"cmp", upload, music + "/" + kUploadedTrack}));
        std::string seconds;
        EXPECT_TRUE(kt::RunCapture({"ffprobe", "-v", "error", "-show_entries", "format=duration",
                                    "-of", "csv=p=0", upload},
                                   seconds));
        const std::string query =
            "SELECT duration FROM plist_music_details WHERE filename = " + SqlText(kUploadedTrack) +
            ";";
        std::string duration;
        EXPECT_TRUE(WaitFor([&] {
            duration = Sqlite(db, query);
            return !duration.empty();
        })) << ReadWholeFile(box.Log());
        if (!duration.empty() && !seconds.empty()) {
            EXPECT_NEAR(std::stod(duration), std::stod(seconds) * 1000.0, 20.0) << duration;
        }
        // A wrong password gets no listing.
        EXPECT_NE(PeerCurl({"--ftp-pasv", "-u", row.user + ":not-" + row.password, base}), 0);

        // lftp mirrors the folder whole, passive and active.
        for (const char* passive : {"on", "off"}) {
            SCOPED_TRACE(std::string("ftp:passive-mode ") + passive);
            const std::string mirror = box.root.File(std::string("mirror-") + passive);
            std::string out;
            EXPECT_EQ(InPeers({"lftp", "-u", row.user + "," + row.password, "-p",
                               std::to_string(row.port), "-e",
                               std::string("set ftp:ssl-allow no; set net:max-retries 1; "
                                           "set ftp:passive-mode ") +
                                   passive + "; mirror / " + kt::ShellWord(mirror) + "; bye",
                               row.address},
                              &out),
                      0)
                << out;
            std::string differences;
            EXPECT_TRUE(kt::RunCapture({"diff", "-r", music, mirror}, differences)) << differences;
        }

        // Python's ftplib: the names, the size and date of a file as the
        // system gives them, and a download resumed at byte 1000.
        const std::string client = box.root.File("ftplib_client.py");
        const std::string tail = box.root.File("tail.bin");
        WriteText(client, kFtplibClient);
        std::string lib;
        EXPECT_EQ(InPeers({"/usr/bin/python3", client, row.address, std::to_string(row.port),
                           row.user, row.password, kSharedTrack, tail},
                          &lib),
                  0)
            << lib;
        std::vector<std::string> sorted_names;
        for (const auto& e : std::filesystem::directory_iterator(music))
            sorted_names.push_back(e.path().filename().string());
        std::sort(sorted_names.begin(), sorted_names.end());
        std::string nlst;
        for (const std::string& n : sorted_names) nlst += (nlst.empty() ? "" : "|") + n;
        EXPECT_NE(lib.find("NLST " + nlst + "\n"), std::string::npos) << lib;
        EXPECT_NE(lib.find("DIR " + std::to_string(sorted_names.size()) + "\n"), std::string::npos)
            << lib;
        const std::string shared = music + "/" + kSharedTrack;
        EXPECT_NE(lib.find("SIZE " + std::to_string(std::filesystem::file_size(shared)) + "\n"),
                  std::string::npos)
            << lib;
        std::string mtime;
        EXPECT_TRUE(
            kt::RunPythonCapture({"-c",
                                  "import os, sys, time; print(time.strftime('%Y%m%d%H%M%S', "
                                  "time.gmtime(os.stat(sys.argv[1]).st_mtime)))",
                                  shared},
                                 mtime));
        while (!mtime.empty() && (mtime.back() == '\n' || mtime.back() == '\r')) mtime.pop_back();
        EXPECT_NE(lib.find("MDTM " + mtime), std::string::npos) << lib << " against " << mtime;
        EXPECT_NE(lib.find("DONE"), std::string::npos) << lib;
        std::string expected_tail;
        EXPECT_TRUE(kt::RunCapture({"tail", "-c", "+1001", shared}, expected_tail));
        EXPECT_EQ(ReadWholeFile(tail), expected_tail);

        // An upload slower than the re-scan's delay: a re-scan 10 s after its
        // end finds it whole (one timed from its start alone would read it
        // half written, and none would follow).
        const auto slow_size = static_cast<long>(std::filesystem::file_size(slow));
        const std::string rate = std::to_string(std::max(1L, slow_size / 18));
        std::string slow_out;
        EXPECT_EQ(PeerCurl({"--max-time", "40", "--ftp-pasv", "--limit-rate", rate, "-u", login,
                            "-T", slow, base},
                           &slow_out),
                  0)
            << slow_out;
        EXPECT_TRUE(kt::Run({"cmp", slow, music + "/" + kSlowTrack}));
        std::string slow_seconds;
        EXPECT_TRUE(kt::RunCapture(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", slow},
            slow_seconds));
        const std::string slow_query =
            "SELECT duration FROM plist_music_details WHERE filename = " + SqlText(kSlowTrack) +
            ";";
        std::string slow_duration;
        const double whole_ms = slow_seconds.empty() ? 0.0 : std::stod(slow_seconds) * 1000.0;
        EXPECT_TRUE(WaitFor([&] {
            slow_duration = Sqlite(db, slow_query);
            return !slow_duration.empty() && std::abs(std::stod(slow_duration) - whole_ms) < 100.0;
        })) << slow_duration
            << " against ffprobe's " << slow_seconds << "\n"
            << ReadWholeFile(box.Log());
    }
    if (hold >= 0) ::close(hold);

    // Switched off, the port refuses connections (curl's 7); shared again, the
    // server serves again, and that client ends the script.
    EXPECT_TRUE(WaitFor([&] { return logged("FTP share: stopped", 1); }))
        << ReadWholeFile(box.Log());
    std::string refused;
    EXPECT_EQ(PeerCurl({"-u", login, base}, &refused), 7) << refused;
    EXPECT_TRUE(WaitFor([&] { return logged("FTP share: listening on", 2); }))
        << ReadWholeFile(box.Log());
    const int again = HoldConnection(row.address, row.port);
    EXPECT_GE(again, 0);
    const int status = WaitBounded(program, kWaitBoundMs);
    if (again >= 0) ::close(again);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // The row: the source's login, a 12-letter password, the device's
    // address on the peers' network.
    EXPECT_EQ(row.address, PeerNetwork::kPlayerAddress);
    // Port 21 was held: the first fallback.
    EXPECT_EQ(row.port, 5200);
    EXPECT_EQ(row.user, "kestrov");
    EXPECT_TRUE(kt::MatchesPattern(row.password, "[A-Za-z0-9]{12}")) << row.password;
    EXPECT_NE(log.find("FTP share: listening on [" + row.address + "]:" + std::to_string(row.port)),
              std::string::npos)
        << log;
    // While the test's connection was held the title counted it; after the
    // last client left it is "FTP" alone; switched off, the row shows no
    // address and its switch is off.
    EXPECT_EQ(row.title.rfind("FTP", 0), 0u) << row.title;
    // The rest after the track left the share up: it stopped first when
    // switched off. Its row says it is plain FTP.
    EXPECT_LT(log.find("ftpshare off"), log.find("FTP share: stopped")) << log;
    const std::vector<std::string> rowTexts = DialogTexts(d1);
    EXPECT_NE(std::find(rowTexts.begin(), rowTexts.end(),
                        "Plain FTP: password and files travel unencrypted"),
              rowTexts.end())
        << Joined(rowTexts);
    SShareRow after;
    ASSERT_TRUE(ReadShareRow(d2, after)) << Joined(DialogTexts(d2));
    EXPECT_EQ(after.title, "FTP");
    EXPECT_EQ(after.password, row.password);
    SShareRow off;
    ASSERT_TRUE(ReadShareRow(d3, off)) << Joined(DialogTexts(d3));
    EXPECT_EQ(off.address + ":" + std::to_string(off.port), "0.0.0.0:0");
    EXPECT_EQ(off.password, row.password);
    // The password is never logged.
    EXPECT_EQ(log.find(row.password), std::string::npos);

    // The library holds the password only enciphered: sqlite3's whole dump
    // never shows it, the source's options keep hexadecimal text.
    const std::string dumped = Sqlite(db, ".dump");
    EXPECT_NE(dumped.find("CREATE TABLE"), std::string::npos) << dumped.substr(0, 400);
    if (!row.password.empty()) {
        EXPECT_EQ(dumped.find(row.password), std::string::npos);
    }
    const std::string options = Sqlite(db, "SELECT data FROM plist WHERE guid = " + source + ";");
    EXPECT_TRUE(kt::FindsPattern(options, "FtpPassword:~1[0-9A-F]{32}([0-9A-F]{2})+")) << options;

    // Started again, the program shares with the same password: curl's
    // listing logs in with it, and its leaving ends the script.
    std::filesystem::remove(box.Log());
    const std::string again_script = box.root.File("steps2.txt");
    WriteText(again_script, "ftpshare " + source +
                                "\nawait \"FTP share: listening on\"\nawait \"FTP share: 1 "
                                "clients\"\nawait \"FTP share: 0 clients\"\n");
    const pid_t restarted = StartProgram(
        HeadlessCommand(box, {"--audio", "null", "--script", again_script, "--run-ms", "60000",
                              "--log", box.Log()}),
        box.Environment(), box.cwd, box.root.File("out2.txt"), box.root.File("err2.txt"));
    ASSERT_GT(restarted, 0);
    EXPECT_TRUE(WaitFor([&] { return logged("FTP share: listening on", 1); }))
        << ReadWholeFile(box.Log());
    std::string relisting;
    EXPECT_EQ(PeerCurl({"--ftp-pasv", "-u", login, base}, &relisting), 0) << relisting;
    EXPECT_NE(relisting.find(kSharedTrack), std::string::npos) << relisting;
    const int restarted_status = WaitBounded(restarted, kWaitBoundMs);
    const std::string log2 = ReadWholeFile(box.Log());
    EXPECT_EQ(restarted_status, 0) << log2;
    EXPECT_NE(log2.find("script done: stopping"), std::string::npos) << log2;
    if (!row.password.empty()) {
        EXPECT_EQ(log2.find(row.password), std::string::npos);
    }
    ::close(held21);
    if (::testing::Test::HasFailure()) {
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/ftp-share-run";
        std::filesystem::create_directories(keep);
        std::filesystem::copy(box.root.path(), keep,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace ftp_share_run
}  // namespace ovix::mp::host::testing
