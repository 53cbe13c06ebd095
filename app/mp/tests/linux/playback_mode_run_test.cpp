// The playback mode dialog in the real program, headless: the radio of the
// play-list-once row, then that row's rewind chooser set by its Undo (rewind
// on) and done, then the dialog's Done: the "SETTING__PLISTBHVR" row the
// save at the end writes reads back (sqlite3) with the loop type 4 and the
// rewind option on.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace playback_mode_run {

namespace kt = kestrov::testing;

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

TEST(PlaybackModeRun, PlayListOnceWithRewindIsStoredOnDone) {
    ProgramSandbox box("playback-mode-run");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    const auto row = [&] {
        return Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'");
    };
    // Rows 80 high from y 220, their radios at x 437; the play-list-once row
    // is the second. Undo and Done are the second and third of three
    // buttons in both dialogs.
    const auto file = [&](const char* name) { return box.root.File(name); };
    std::ostringstream s;
    s << "frames 30\ndialog PMODE-SETUP\nframes 10\ndump " << file("modes.txt") << "\n"
      << "tap 437 339\nframes 5\ntap 240 339\nframes 10\ndump " << file("rewind.txt") << "\n"
      << "tap 240 773\nframes 5\ntap 373 773\nframes 10\ntap 373 773\nframes 10\n";
    const std::string steps = file("steps.txt");
    WriteText(steps, s.str());
    std::string out, err;
    const bool ran =
        kt::RunCapture(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script",
                                             steps, "--run-ms", "30000", "--log", box.Log()}),
                       out, &err);
    EXPECT_TRUE(ran) << err << ReadWholeFile(box.Log());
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
}

}  // namespace playback_mode_run
}  // namespace ovix::mp::host::testing
