// The browser categories' dialogs through the real program, headless, in one
// start over the shared player library (its albums' years all differ): the
// TOP list's "Playlists" row held down opens the playlists' management,
// whose unique switch and Done reach the settings row (sqlite3 reads
// PlaylistUnique 1); the "Albums" row held down opens the albums'
// management, its set-up row the category's set-up and that one's album
// order row the chooser; "Year, Title" chosen and Done, then Cancel on both
// dialogs, orders the albums list as sqlite3's ORDER BY on the albums'
// dates, then names, does, and the settings row stores SortAlbums 5. With
// both radio directories offered, the "Streaming" row held down opens the
// radio's management: the first directory switched off and Done leave only
// the other in the radio list, and the settings row stores RadioService 1.
// The "Songs" row held down opens the songs' management, whose queue row's
// clear-first switch leaves that row's texts clear (layout_faults.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "layout_faults.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace top_dialogs_run {

namespace kt = kestrov::testing;

// At 480 x 800: the dialogs' first row and row height, their row buttons'
// and switches' column, and the button bars: Cancel, Undo and Done, or
// Cancel alone in the middle.
constexpr int kFirstRowY = 260, kRowHeight = 80, kButtonX = 447, kSwitchX = 437, kBarY = 773,
              kDoneX = 373, kCancelX = 107, kOnlyCancelX = 240;

std::string HoldAt(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 80 1300\nup " + at + "\nframes " +
           std::to_string(kHandOverFrames) + "\n";
}

std::string TapOn(const std::string& settle, int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "dump " + ScriptWord(settle) + "\ndown " + at + "\nframes 12\nup " + at + "\nframes " +
           std::to_string(kHandOverFrames) + "\n";
}

int RowY(int row) { return kFirstRowY + row * kRowHeight; }

bool Shows(const std::vector<SDumpedObject>& tree, const std::string& id) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "group" && o.name == id && o.shown) return true;
    return false;
}

// The centre of the shown label reading `text`; false without one.
bool LabelAt(const std::vector<SDumpedObject>& tree, const std::string& text, int& x, int& y) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "label" && o.shown && o.has_text && o.text == text) {
            x = o.CentreX();
            y = o.CentreY();
            return true;
        }
    return false;
}

// The names of the list's shown rows ("Lyr[PL-GROUP]", each named by its
// first label) that are among `names`, top to bottom.
std::vector<std::string> ShownNames(const std::vector<SDumpedObject>& tree,
                                    const std::vector<std::string>& names) {
    std::vector<std::pair<int, std::string>> rows;
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& row = tree[i];
        if (!row.shown || row.AnyName() != "Lyr[PL-GROUP]") continue;
        for (const int d : Descendants(tree, static_cast<int>(i))) {
            const SDumpedObject& o = tree[static_cast<size_t>(d)];
            if (o.kind != "label" || !o.shown || !o.has_text || o.text.empty()) continue;
            if (std::find(names.begin(), names.end(), o.text) != names.end())
                rows.push_back({row.CentreY(), o.text});
            break;
        }
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.second);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    return kestrov::testing::SplitLines(text);
}

TEST(TopDialogsRun, PlaylistSwitchAndAlbumOrderReachTheSettingsAndTheList) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "TopDialogs drives the same dialogs, choosers and set-ups over a real player in process");
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    int ax = -1, ay = -1;
    ASSERT_TRUE(LabelAt(roads.Tree(ERoadStop::kTop), "Albums", ax, ay))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kTop));
    ProgramSandbox box("top-dialogs");
    ASSERT_TRUE(box.root.ok());
    const std::string music = roads.UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    int px = -1, py = -1, rx = -1, ry = -1, sx = -1, sy = -1;
    ASSERT_TRUE(LabelAt(roads.Tree(ERoadStop::kTop), "Playlists", px, py));
    ASSERT_TRUE(LabelAt(roads.Tree(ERoadStop::kTop), "Streaming", rx, ry));
    ASSERT_TRUE(LabelAt(roads.Tree(ERoadStop::kTop), "Songs", sx, sy));
    const std::string db = CDb::DatabasePath(box.LibraryFolder());

    const std::string settle = box.root.File("settle.txt"), plist = box.root.File("plist.txt"),
                      plistDone = box.root.File("plist-done.txt"),
                      manage = box.root.File("manage.txt"), setup = box.root.File("setup.txt"),
                      chooser = box.root.File("chooser.txt"), back = box.root.File("back.txt"),
                      albums = box.root.File("albums.txt"), shot = box.root.File("setup.png");
    std::string s = RoadDragToLibraryAtRest(settle) + HoldAt(px, py) + "frames 30\ndump " +
                    ScriptWord(plist) + "\n" + TapOn(settle, kSwitchX, RowY(0)) +
                    TapOn(settle, kDoneX, kBarY) + "frames 30\ndump " + ScriptWord(plistDone) +
                    "\n";
    // Set-up, the second row; the album order, the set-up's first row.
    s += HoldAt(ax, ay) + "frames 30\ndump " + ScriptWord(manage) + "\n" +
         TapOn(settle, kButtonX, RowY(1)) + "frames 30\ndump " + ScriptWord(setup) + "\nshot " +
         ScriptWord(shot) + "\n" + TapOn(settle, kButtonX, RowY(0)) + "frames 30\ndump " +
         ScriptWord(chooser) + "\n";
    // "Year, Title", the chooser's first entry, then its Done; the set-up's
    // and the management's Cancel; the albums list.
    s += TapOn(settle, kSwitchX, RowY(0)) + TapOn(settle, kDoneX, kBarY) + "frames 30\n" +
         TapOn(settle, kCancelX, kBarY) + "frames 30\n" + TapOn(settle, kOnlyCancelX, kBarY) +
         "frames 30\ndump " + ScriptWord(back) + "\n" + RoadTapAtRest(settle, ax, ay) + "dump " +
         ScriptWord(albums) + "\n";
    // Back on the TOP list: the radio list shows both directories; the
    // streaming row held down opens the radio's management, whose first
    // switch (the first directory) off and Done take that directory out of
    // the radio list.
    const std::string radioBefore = box.root.File("radio-before.txt"),
                      radioDialog = box.root.File("radio-dialog.txt"),
                      radioDone = box.root.File("radio-done.txt"),
                      radio = box.root.File("radio.txt");
    s += "cmd 6 1 0 0 0\nframes 30\n" + RoadTapAtRest(settle, rx, ry) + "dump " +
         ScriptWord(radioBefore) + "\ncmd 6 1 0 0 0\nframes 30\n" + HoldAt(rx, ry) +
         "frames 30\ndump " + ScriptWord(radioDialog) + "\n" + TapOn(settle, kSwitchX, RowY(0)) +
         TapOn(settle, kDoneX, kBarY) + "frames 30\ndump " + ScriptWord(radioDone) + "\n" +
         RoadTapAtRest(settle, rx, ry) + "dump " + ScriptWord(radio) + "\n";
    // Back on the TOP list, the songs' management, then its Cancel.
    const std::string songs = box.root.File("songs-dialog.txt");
    s += "cmd 6 1 0 0 0\nframes 30\n" + HoldAt(sx, sy) + "frames 30\ndump " + ScriptWord(songs) +
         "\n" + TapOn(settle, kOnlyCancelX, kBarY);
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, s);
    EXPECT_TRUE(
        kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", steps,
                                      "--run-ms", "60000", "--log", box.Log(), "--music", music,
                                      // Both directories offered; nothing asks them for a list.
                                      "--setting", "RadioIcecastSite=http://127.0.0.1:9/",
                                      "--setting", "RadioShoutcastSite=http://127.0.0.1:9/sc"})))
        << ReadWholeFile(box.Log());

    EXPECT_TRUE(Shows(ReadObjectTree(plist), "PLIST-TOP-MNG")) << ReadWholeFile(plist);
    EXPECT_FALSE(Shows(ReadObjectTree(plistDone), "PLIST-TOP-MNG")) << ReadWholeFile(plistDone);
    EXPECT_EQ(Sqlite(db,
                     "SELECT instr(';' || data, ';PlaylistUnique:1;') > 0 FROM settings WHERE "
                     "name = 'SETTING__MISC';"),
              "1");
    EXPECT_TRUE(Shows(ReadObjectTree(manage), "GROUP-TOP-MNG")) << ReadWholeFile(manage);
    EXPECT_TRUE(Shows(ReadObjectTree(setup), "GROUP-TOP-SETUP")) << ReadWholeFile(setup);
    EXPECT_TRUE(Shows(ReadObjectTree(chooser), "LIST-SEL-T[1]")) << ReadWholeFile(chooser);
    const std::vector<SDumpedObject> closed = ReadObjectTree(back);
    EXPECT_FALSE(Shows(closed, "GROUP-TOP-MNG") || Shows(closed, "GROUP-TOP-SETUP"))
        << ReadWholeFile(back);

    // The settings row and the list: year, then name.
    EXPECT_EQ(Sqlite(db,
                     "SELECT instr(';' || data, ';SortAlbums:5;') > 0 FROM settings WHERE name = "
                     "'SETTING__MISC';"),
              "1");
    const std::vector<std::string> ordered =
        Lines(Sqlite(db, "SELECT name FROM plist_album ORDER BY data, name COLLATE NOCASE;"));
    ASSERT_GE(ordered.size(), 3u);
    const std::vector<std::string> shown = ShownNames(ReadObjectTree(albums), ordered);
    ASSERT_GE(shown.size(), 3u) << ReadWholeFile(albums);
    EXPECT_EQ(shown, std::vector<std::string>(ordered.begin(), ordered.begin() + shown.size()));

    // The radio: both directories listed, a switch for each in the
    // management; switched off, the first is gone from the list and the
    // settings row keeps it off (RadioService's bit 0).
    const std::vector<std::string> directories = {"Icecast", "Shoutcast"};
    EXPECT_EQ(ShownNames(ReadObjectTree(radioBefore), directories), directories)
        << ReadWholeFile(radioBefore);
    const std::vector<SDumpedObject> dialog = ReadObjectTree(radioDialog);
    ASSERT_TRUE(Shows(dialog, "STREAM-TOP-MNG")) << ReadWholeFile(radioDialog);
    int ix = -1, iy = -1;
    ASSERT_TRUE(LabelAt(dialog, "Icecast", ix, iy)) << ReadWholeFile(radioDialog);
    EXPECT_NEAR(iy, RowY(0), 40);
    EXPECT_FALSE(Shows(ReadObjectTree(radioDone), "STREAM-TOP-MNG")) << ReadWholeFile(radioDone);
    EXPECT_EQ(ShownNames(ReadObjectTree(radio), directories), std::vector<std::string>{"Shoutcast"})
        << ReadWholeFile(radio);
    EXPECT_EQ(Sqlite(db,
                     "SELECT instr(';' || data, ';RadioService:1;') > 0 FROM settings WHERE name = "
                     "'SETTING__MISC';"),
              "1");

    const std::vector<SDumpedObject> songsDialog = ReadObjectTree(songs);
    ASSERT_TRUE(Shows(songsDialog, "SONG-TOP-MNG")) << ReadWholeFile(songs);
    for (const std::string& fault : DialogLayoutFaults(songsDialog, {"480x800", 480, 800}))
        ADD_FAILURE() << fault;
}

}  // namespace top_dialogs_run
}  // namespace ovix::mp::host::testing
