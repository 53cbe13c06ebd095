// A media server's content change as a user meets it, in the real program
// (headless, 480x800, `--net-if kx0`) in one start, against the test's media
// server in the peers' namespace (fake_media_server.py serving a folder of
// FLAC files as the container "Music", with GENA events on the test's
// request): the server chooser lists it, its row opens the folder browser on
// it (the server holds its top folders back until a script step came: the
// browser waits for them off the main thread, so the steps go on
// meanwhile), "Music" switched on and Done make a source whose scan brings the
// served files' tracks (sqlite3 rows = ffprobe's titles, artists and
// durations of the files), and its first track plays. The server holds that
// track's download back after its first bytes until a script step came: the
// open waits off the main thread, so the steps go on meanwhile, and the
// track then plays whole as `flac -d` decodes it. Then a file is added
// and one taken away on the server and it tells its subscriber the new
// SystemUpdateID: once the player waited for the server to settle (at rest
// by then, the track over), the one rescan brings the rows to the folder as
// it is now, ffprobe's again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace server_rescan_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kServerUdn = "uuid:4b657374-726f-7646-6f6c-646572303031";
constexpr int kServerPort = 8300;

std::string ServerScript() {
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/fake_media_server.py";
}

// The folder's FLAC files as ffprobe reads them, one "title|artist|ms" line
// each, sorted.
std::string ProbedRows(const std::string& folder) {
    std::vector<std::string> rows;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".flac") continue;
        std::string out;
        EXPECT_TRUE(kt::RunCapture(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration:format_tags=title,artist",
             "-of", "default=nw=1", entry.path().string()},
            out));
        std::string title, artist;
        double seconds = 0;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = line.substr(0, eq);
            std::transform(key.begin(), key.end(), key.begin(), ::tolower);
            const std::string value = line.substr(eq + 1);
            if (key == "duration") seconds = std::stod(value);
            if (key == "tag:title") title = value;
            if (key == "tag:artist") artist = value;
        }
        rows.push_back(title + "|" + artist + "|" +
                       std::to_string(static_cast<long>(seconds * 1000.0 + 0.5)));
    }
    std::sort(rows.begin(), rows.end());
    std::string text;
    for (const std::string& r : rows) text += r + "\n";
    return text;
}

constexpr const char* kRowsQuery =
    "SELECT md.title || '|' || a.name || '|' || md.duration FROM plist_music_details AS md "
    "JOIN plist_artist AS a ON a.guid = md.artist ORDER BY 1;";

class ServerRescanRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        folder_ = net_->state() + "/served-music";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Short tracks: the first one has ended and the player come to rest
        // (the network given up) long before the change's wait is over, and
        // the control point stays for the rescan all the same.
        for (const auto& [name, title, artist, hz, seconds] :
             std::vector<std::tuple<const char*, const char*, const char*, int, double>>{
                 {"one", "First Song", "Artist A", 440, 1.5},
                 {"two", "Second Song", "Artist B", 550, 1.5}}) {
            if (!MakeTrack(name, title, artist, hz, seconds)) {
                why_ = "sox made no track";
                net_ = nullptr;
                return;
            }
        }
        server_ = net_->StartListening(
            "folder-server",
            {"/usr/bin/python3", ServerScript(), PeerNetwork::kPeerAddresses[1],
             std::to_string(kServerPort), kServerUdn, folder_},
            PeerNetwork::kPeerAddresses[1], kServerPort);
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr && server_ > 0) net_->Stop(server_);
        server_ = -1;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(server_, 0) << net_->ReadLog("folder-server");
    }

    static bool MakeTrack(const std::string& name, const std::string& title,
                          const std::string& artist, int hz, double seconds) {
        // Made beside the folder and moved in whole: the server never lists
        // half a file.
        const std::string made = net_->state() + "/" + name + ".flac";
        if (!kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", made, "synth",
                      std::to_string(seconds), "sine", std::to_string(hz)}) ||
            !kt::Run({"metaflac", "--set-tag=TITLE=" + title, "--set-tag=ARTIST=" + artist,
                      "--set-tag=ALBUM=Served", made}))
            return false;
        std::error_code ec;
        fs::rename(made, folder_ + "/" + name + ".flac", ec);
        return !ec;
    }

    // Has the server tell its subscriber the SystemUpdateID; the HTTP status
    // the player answered its NOTIFY with.
    static std::string SendEvent(const std::string& seq, const std::string& id) {
        std::string out;
        if (!kt::RunCapture({"curl", "-s", "--max-time", "10",
                             std::string("http://") + PeerNetwork::kPeerAddresses[1] + ":" +
                                 std::to_string(kServerPort) + "/notify?seq=" + seq + "&id=" + id},
                            out))
            return "";
        return out;
    }

    static PeerNetwork* net_;
    static std::string why_, folder_;
    static pid_t server_;
};
PeerNetwork* ServerRescanRun::net_ = nullptr;
std::string ServerRescanRun::why_;
std::string ServerRescanRun::folder_;
pid_t ServerRescanRun::server_ = -1;

// Dialog rows are 80 units high from y 220 at 480 x 800, a row's switch at
// x 437, the bar's buttons at y 773 (Done at x 373).
constexpr int kFirstRowY = 260, kSwitchX = 437, kBarY = 773;

// The steps the main loop runs while the server holds the track back.
std::string HeldSteps() {
    std::string steps;
    for (int i = 0; i < 20; ++i) steps += "frames 10\n";
    return steps;
}

TEST_F(ServerRescanRun, AChangedServerIsRescannedOnceIntoTheRows) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "MediaServerPeer drives the server scan and BadMediaServer the content events there");
    ProgramSandbox box("server-rescan-run");
    ASSERT_TRUE(box.root.ok());
    const std::vector<float> reference = DecodedFromFirstSound(folder_ + "/one.flac", 2);
    // The scan reads the track once; its second download is the play's.
    WriteText(folder_ + "/one.flac.hold", "2 " + box.Log() + "\n");
    // The server's top folders come only once a script step came: the
    // browser asks for them off the main thread.
    WriteText(folder_ + "/root.hold", box.Log() + "\n");
    const std::string browsed = box.root.File("browsed.txt");
    const std::string steps =
        ScriptLanguageDone() +  // the language: Done, the source prompt
        "dialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\nframes 20\n" +
        ScriptTap(240, kFirstRowY) + "await \"server chooser: browsing\"\n" + HeldSteps() +
        "await \"folder browser: the server's folders are listed\"\nframes 20\ndump " +
        ScriptWord(browsed) + "\n" + ScriptTap(kSwitchX, kFirstRowY) + "frames 10\n" +
        ScriptTap(373, kBarY) + "await \"ui message DB_UPDATED\"\n" + HeldSteps() +
        "await \"now playing: state 1\"\n"
        // The test changes the server's folder and has it send the event.
        "await \"media server content changed\"\n"
        "await \"ui message DB_UPDATED\"\nframes 10\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const std::string wav = box.root.File("out.wav");
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--net-if", "kx0",
                              "--script", script, "--run-ms", "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);

    // Once the first scan is in: the rows, then the server's change.
    const std::string db = LibraryDatabase(box);
    std::string first_rows, first_probe, event;
    for (int i = 0; i < 600; ++i) {
        const std::string log = ReadWholeFile(box.Log());
        if (log.find("script done") != std::string::npos) break;
        if (log.find("ui message DB_UPDATED") != std::string::npos) {
            first_rows = Sqlite(db, kRowsQuery);
            first_probe = ProbedRows(folder_);
            ASSERT_TRUE(MakeTrack("three", "Third Song", "Artist C", 660, 2.0));
            fs::remove(folder_ + "/two.flac");
            // The subscription's first event, then the change.
            SendEvent("0", "1");
            event = SendEvent("1", "2");
            break;
        }
        ::usleep(100000);
    }
    const bool ran = WaitBounded(program, 80000) == 0;
    fs::remove(folder_ + "/one.flac.hold");
    fs::remove(folder_ + "/root.hold");
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_EQ(event, "200") << net_->ReadLog("folder-server");

    // The first scan: the served files.
    EXPECT_EQ(first_rows + "\n", first_probe) << log << ReadWholeFile(browsed);
    // After the change: the folder as it is now, in one rescan.
    EXPECT_EQ(Sqlite(db, kRowsQuery) + "\n", ProbedRows(folder_)) << log;
    EXPECT_EQ(CountOf(log, "media server content changed"), 1u) << log;

    // The track's held download waited while the script stepped on, and the
    // track played whole from its first frame, as flac decodes it.
    const std::string served = net_->ReadLog("folder-server");
    EXPECT_NE(served.find("hold root: a step came while held"), std::string::npos) << served << log;
    EXPECT_NE(served.find("hold one.flac: a step came while held"), std::string::npos)
        << served << log;
    EXPECT_EQ(served.find("no step while held"), std::string::npos) << served << log;
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, reference, 44100 / 2);
    ASSERT_FALSE(runs.empty()) << log;
    EXPECT_EQ(runs[0].ref, 0u);
    EXPECT_EQ(runs[0].frames, reference.size() / 2) << log;
}

// A served file whose tags carry a cue sheet, opened alone by its path on
// the server (as "open with" hands one over) once the server chooser listed
// the server, plays as the tracks of its
// sheet, each its range of the file as `flac -d` decodes it, the second
// right after the first; the log names each with its length, never the
// file whole.
TEST_F(ServerRescanRun, AServedFileWhoseTagsCarryACueSheetPlaysAsItsTracks) {
    KESTROV_SKIP_UNDER_SANITIZERS("MediaServerPeer drives the server's opens");
    ProgramSandbox box("server-cue-run");
    ASSERT_TRUE(box.root.ok());
    const std::string made = net_->state() + "/Parts.flac";
    const std::string sheet = box.root.File("sheet.cue");
    WriteText(sheet,
              "FILE \"Parts.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Allegro\"\n"
              "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Adagio\"\n"
              "    INDEX 01 00:01:00\n");
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", made, "synth",
                         "2", "brownnoise", "vol", "0.4"}) &&
                kt::Run({"metaflac", "--set-tag-from-file=CUESHEET=" + sheet, made}));
    std::vector<std::vector<float>> tracks;
    for (const char* range : {"--until=44100", "--skip=44100"}) {
        tracks.push_back(FlacSamples(made, {range}));
        ASSERT_EQ(tracks.back().size(), 44100u * 2);
    }
    // Served for this run alone: the suite's rows are the folder's others.
    const std::string served = folder_ + "/Parts.flac";
    fs::rename(made, served);
    // The server is known once its chooser listed it.
    const std::string steps = "frames 30\n" + ScriptTap(373, kBarY) +
                              "dialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\n"
                              "frames 20\nopen upnp://" +
                              std::string(kServerUdn) +
                              "/Music/Parts.flac\n"
                              "await \"track change: \\\"Adagio\\\"\"\n"
                              "await \"now playing position 1000 ms, 0 ms left\"\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const std::string wav = box.root.File("out.wav");
    const bool ran = kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + wav, "--net-if", "kx0", "--loop", "off",
              "--script", script, "--run-ms", "30000", "--log", box.Log()}));
    fs::remove(served);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> allegro = SourceRuns(played, tracks[0], 44100 / 2);
    const std::vector<SSourceRun> adagio = SourceRuns(played, tracks[1], 44100 / 2);
    ASSERT_EQ(allegro.size(), 1u) << log;
    ASSERT_EQ(adagio.size(), 1u) << log;
    EXPECT_EQ(allegro[0].ref, 0u);
    EXPECT_EQ(allegro[0].frames, 44100u);
    EXPECT_EQ(adagio[0].ref, 0u);
    EXPECT_EQ(adagio[0].frames, 44100u);
    EXPECT_EQ(adagio[0].wav, allegro[0].wav + 44100) << log;
    const size_t first = log.find("track change: \"Allegro\", 1000 ms");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("track change: \"Adagio\", 1000 ms", first), std::string::npos) << log;
    EXPECT_EQ(log.find("track change: \"Parts"), std::string::npos) << log;
}

}  // namespace server_rescan_run
}  // namespace ovix::mp::host::testing
