// The playback mode dialog in the real program, headless: the radio of the
// play-list-once row, then that row's rewind chooser set by its Undo (rewind
// on) and done, then the dialog's Done: the "SETTING__PLISTBHVR" row the
// save at the end writes reads back (sqlite3) with the loop type 4 and the
// rewind option on. The same run then plays a list of three FLACs with
// looping on: the list plays once and stops back at its first entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace playback_mode_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The list's tracks in its own order (neither the names' nor the files'
// times), short noise.
struct SListTrack {
    const char* file;
    const char* seconds;
};
constexpr SListTrack kListTracks[] = {{"b.flac", "0.6"}, {"c.flac", "0.8"}, {"a.flac", "0.7"}};

// The shown name labels below the window, top row first.
std::vector<std::string> RowNames(const std::vector<SDumpedObject>& tree, const std::string& id) {
    std::vector<std::pair<int, std::string>> rows;
    const int window = FindObject(tree, id, true);
    if (window < 0) return {};
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.name == "Lbl[NAME]" && o.shown) rows.emplace_back(o.box[1], o.text);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.second);
    return names;
}

TEST(PlaybackModeRun, PlayListOnceWithRewindIsStoredAndPlaysTheListOnce) {
    ProgramSandbox box("playback-mode-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    std::string list = "#EXTM3U\n";
    for (const SListTrack& t : kListTracks) {
        ASSERT_TRUE(
            kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/" + t.file,
                     "synth", t.seconds, "whitenoise", "vol", "0.3"}));
        list += std::string(t.file) + "\n";
    }
    WriteText(music + "/list.m3u", list);
    // The first start scans the folder; the list becomes the one played
    // last, at its first entry, so the next start plays it.
    ASSERT_EQ(
        RunFirstStartUntil(box, {"--music", music, "--audio", "null"}, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    const std::string guid =
        Sqlite(db, "SELECT guid FROM plist_ext_details_v2 WHERE filename = 'list.m3u'");
    ASSERT_FALSE(guid.empty()) << ReadWholeFile(box.Log());
    Sqlite(db, "UPDATE settings SET data = 'PGUID:" + guid +
                   ";PTYPE:2;EGUID:0;EPRGR:0' WHERE name = 'SETTING__PLIST_POS'");
    const auto row = [&] {
        return Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'");
    };
    // The start plays the list at once (looping on, through the list): it
    // is stopped, the mode set, and played again from its first entry to
    // where the list ends. Rows 80 high from y 220, their radios at x 437;
    // the play-list-once row is the second. Undo and Done are the second and
    // third of three buttons in both dialogs.
    const auto file = [&](const char* name) { return box.root.File(name); };
    std::ostringstream s;
    s << "await \"now playing: state 1\"\ncmd 0 1 2 0 0\nawait \"now playing: state 0\"\n"
      << "frames 30\ndialog PMODE-SETUP\nframes 10\ndump " << file("modes.txt") << "\n"
      << "tap 437 339\nframes 5\ntap 240 339\nframes 10\ndump " << file("rewind.txt") << "\n"
      << "tap 240 773\nframes 5\ntap 373 773\nframes 10\ntap 373 773\nframes 10\n";
    // Under the sanitizers the list's play is left to the in-process case
    // of the wrap flag: the file driver and the list's end are driven by
    // other runs there.
    const bool play = !kt::UnderSanitizers();
    if (play)
        s << "cmd 1 1 0 0 0\nawait \"now playing: state 1\"\n"
          << "await \"now playing: state 0\"\n";
    const std::string steps = file("steps.txt");
    WriteText(steps, s.str());
    fs::remove(box.Log());
    std::string out, err;
    const bool ran = kt::RunCapture(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "on", "--script",
                              steps, "--run-ms", "30000", "--log", box.Log()}),
        out, &err);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << err << log;
    EXPECT_EQ(RowNames(ReadObjectTree(file("modes.txt")), "PMODE-SETUP"),
              (std::vector<std::string>{"Loop the List", "Play the List Once", "Loop the Track",
                                        "One Track", "One Track (Next)"}));
    const std::vector<SDumpedObject> rewind = ReadObjectTree(file("rewind.txt"));
    const int chooser = FindObject(rewind, "LIST-SEL-T[1]", true);
    ASSERT_GE(chooser, 0);
    const std::vector<std::string> texts = LabelTexts(rewind, chooser);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Rewind to the Start"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "PLAY THE LIST ONCE"), texts.end());
    const std::string stored = row();
    EXPECT_NE(stored.find("PbModeType:4;"), std::string::npos) << stored;
    EXPECT_NE(stored.find("PlistOnceRewind:1;"), std::string::npos) << stored;

    if (!play) return;
    // The list ended once: the run got to the play's end (a list left
    // wrapping plays on until the run time is over), and the cursor went
    // back to the list's first entry, stopped.
    const size_t started = log.find("script line 19: cmd 1");
    ASSERT_NE(started, std::string::npos) << log;
    const size_t last_change = log.rfind("track change: ");
    ASSERT_NE(last_change, std::string::npos) << log;
    EXPECT_GT(last_change, started) << log;
    const std::string first = "track change: \"b\"";
    EXPECT_EQ(log.compare(last_change, first.size(), first), 0) << log.substr(last_change, 40);
    const size_t last_state = log.rfind("callback 12 now playing: state ");
    ASSERT_NE(last_state, std::string::npos) << log;
    const std::string stopped = "callback 12 now playing: state 0";
    EXPECT_EQ(log.compare(last_state, stopped.size(), stopped), 0) << log.substr(last_state, 40);
}

}  // namespace playback_mode_run
}  // namespace ovix::mp::host::testing
