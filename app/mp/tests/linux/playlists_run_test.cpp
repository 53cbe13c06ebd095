// The user's playlists through the real program, headless, in one start: a
// long press on the queue's row opens its management dialog; Export writes
// the queue as a new M3U8 file into the playlists folder and the rescan
// that follows brings it into the library through a new Documents source
// (sqlite3 reads plist and plist_ext_details_v2); Add to Playlist opens the
// chooser of the user's playlists, which lists that file, and its New button
// makes an empty playlist the same source holds (no second Documents
// source), listed and checked in the chooser at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace playlists_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The library's reload once a scan changed a source: it lets the open lists
// go (the queue too) and rebuilds the TOP list, so the taps wait for it.
const std::string kAwaitReload = "await \"library reload (sources changed\"\nframes 30\n";

// At 480 x 800: the queue's row of the library's TOP list, the queue
// dialog's button column and its rows, the chooser's New button.
constexpr int kQueueRowX = 200, kQueueRowY = 600, kButtonX = 447, kAddRowY = 338, kExportRowY = 432,
              kNewX = 208, kNewY = 773;

std::string PlistTap(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 12\nup " + at + "\nframes 30\n";
}

std::string PlistLongPress(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 90\nup " + at + "\nframes 30\n";
}

// The first text of each shown row of the window's list, and whether its
// switch is on.
struct SChooserRow {
    std::string name;
    bool on = false;
};
std::vector<SChooserRow> ChooserRows(const std::vector<SDumpedObject>& tree,
                                     const std::string& window) {
    std::vector<SChooserRow> rows;
    int depth = -1, row = -1;
    for (const SDumpedObject& o : tree) {
        if (depth >= 0 && o.depth <= depth) break;
        if (depth < 0) {
            if (o.kind == "group" && o.name == window) depth = o.depth;
            continue;
        }
        if (row >= 0 && o.depth <= row) row = -1;
        if (o.kind == "group" && o.name == "Lyr[LENTRY]" && o.shown) {
            row = o.depth;
            rows.emplace_back();
        } else if (row >= 0 && o.kind == "label" && o.shown && !o.text.empty() &&
                   rows.back().name.empty()) {
            rows.back().name = o.text;
        } else if (row >= 0 && o.kind == "button" && o.shown && o.name.empty() && o.state >= 0) {
            // A check box's first state bit: on.
            rows.back().on = (o.state & 2) != 0;
        }
    }
    return rows;
}

std::vector<std::string> Lines(const std::string& text) {
    return kestrov::testing::SplitLines(text, true);
}

TEST(PlaylistsRun, TheQueueExportAndANewPlaylistReachTheLibrary) {
    ProgramSandbox box("playlists-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2",
                             music + "/song" + std::to_string(i) + ".flac", "synth", "1", "sine",
                             std::to_string(220 * i)}));
    const std::string dialog = box.root.File("queue.txt"), chooser = box.root.File("chooser.txt"),
                      chooser2 = box.root.File("chooser2.txt"), shot = box.root.File("chooser.png");
    // The queue's row opens the queue, which loads it; back on the TOP list
    // its long press opens the dialog. Export's rescan reloads the library
    // again.
    const std::string steps =
        kAwaitReload + ScriptDrag(420, 60, 60) + PlistTap(kQueueRowX, kQueueRowY) +
        "key Escape\nframes 30\n" + PlistLongPress(kQueueRowX, kQueueRowY) + "dump " + dialog +
        "\n" + PlistTap(kButtonX, kExportRowY) + kAwaitReload +
        PlistLongPress(kQueueRowX, kQueueRowY) + PlistTap(kButtonX, kAddRowY) + "dump " + chooser +
        "\n" + PlistTap(kNewX, kNewY) + "dump " + chooser2 + "\nshot " + shot + "\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    ASSERT_TRUE(kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--music", music, "--script",
                              script, "--run-ms", "60000", "--log", box.Log()})))
        << ReadWholeFile(box.Log());

    EXPECT_NE(ReadWholeFile(dialog).find("QUEUE-MNG"), std::string::npos);
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    // One Documents source beside the music's, though two files were made.
    EXPECT_EQ(Sqlite(db, "SELECT name FROM plist ORDER BY guid;"), "music\nDocuments");
    const std::vector<std::string> names =
        Lines(Sqlite(db, "SELECT filename FROM plist_ext_details_v2 ORDER BY filename;"));
    ASSERT_EQ(names.size(), 2u) << ReadWholeFile(box.Log());
    const std::string stamp = "-\\d\\d_\\d\\d_\\d\\d-\\d\\d_\\d\\d_\\d{4}\\.m3u8";
    EXPECT_TRUE(kt::MatchesPattern(names[0], "plist" + stamp)) << names[0];
    EXPECT_TRUE(kt::MatchesPattern(names[1], "queue" + stamp)) << names[1];
    // Both are files of the playlists folder under the Documents folder, held
    // by the Documents source.
    const std::string folder = box.LibraryFolder() + "/playlists";
    for (const std::string& name : names) {
        std::ifstream in(folder + "/" + name);
        std::string first;
        ASSERT_TRUE(std::getline(in, first)) << name;
        EXPECT_NE(first.find("#EXTM3U"), std::string::npos) << name;
    }
    EXPECT_EQ(Sqlite(db,
                     "SELECT count(*) FROM plist_ext WHERE plist = "
                     "(SELECT guid FROM plist WHERE name = 'Documents');"),
              "2");
    // The chooser listed the export, then the new playlist too, checked.
    const std::vector<SChooserRow> before = ChooserRows(ReadObjectTree(chooser), "LIST-SEL-T[1]");
    ASSERT_EQ(before.size(), 1u) << ReadWholeFile(chooser);
    EXPECT_EQ(before[0].name + ".m3u8", names[1]);
    const std::vector<SChooserRow> after = ChooserRows(ReadObjectTree(chooser2), "LIST-SEL-T[1]");
    ASSERT_EQ(after.size(), 2u) << ReadWholeFile(chooser2);
    int checked = 0;
    for (const SChooserRow& row : after) {
        if (row.name + ".m3u8" == names[0]) {
            EXPECT_TRUE(row.on) << row.name;
        }
        checked += row.on ? 1 : 0;
    }
    EXPECT_EQ(checked, 1);
}

// On a fresh library the playlists' source is still being made when New
// is pressed: the chooser shows the new playlist, checked, once the
// library holds it (it showed an empty list until reopened).
TEST(PlaylistsRun, ANewPlaylistMadeBeforeThePlaylistsSourceExistsReachesTheChooser) {
    ProgramSandbox box("playlists-fresh");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", music + "/song.flac", "synth",
                         "1", "sine", "440"}));
    const std::string chooser = box.root.File("chooser.txt");
    const std::string steps = kAwaitReload + ScriptDrag(420, 60, 60) +
                              PlistTap(kQueueRowX, kQueueRowY) + "key Escape\nframes 30\n" +
                              PlistLongPress(kQueueRowX, kQueueRowY) +
                              PlistTap(kButtonX, kAddRowY) + PlistTap(kNewX, kNewY) + kAwaitReload +
                              "dump " + chooser + "\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    ASSERT_TRUE(kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--music", music, "--script",
                              script, "--run-ms", "60000", "--log", box.Log()})))
        << ReadWholeFile(box.Log());
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    const std::vector<std::string> names =
        Lines(Sqlite(db, "SELECT filename FROM plist_ext_details_v2 ORDER BY filename;"));
    ASSERT_EQ(names.size(), 1u) << ReadWholeFile(box.Log());
    const std::vector<SChooserRow> rows = ChooserRows(ReadObjectTree(chooser), "LIST-SEL-T[1]");
    ASSERT_EQ(rows.size(), 1u) << ReadWholeFile(chooser);
    EXPECT_EQ(rows[0].name + ".m3u8", names[0]);
    EXPECT_TRUE(rows[0].on);
}

}  // namespace playlists_run
}  // namespace ovix::mp::host::testing
