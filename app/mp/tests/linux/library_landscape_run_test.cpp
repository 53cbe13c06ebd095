// The library page in the wide layout (800 x 480, a unit a pixel), one
// headless start over the shared player library: the TOP list's group rows
// and, after a tap on its "Songs" row, the song rows, each checked in the
// object tree the run dumps: the rows 143 units narrower than the layout
// less its margin and 80 high, a group row's icon and name where the row's
// rules put them, every drawn part of a row inside the row and the screen,
// and the list area (which shows only what lies inside it) holding the rows
// whole beside the header controls' column at the page's right. And a
// portrait start whose song list, a page down, shows nothing of its rows
// outside its area (the row below it stays hidden under the page's
// buttons), and turned to landscape and back keeps the row at its top there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace library_landscape_run {

constexpr int kWidth = 800, kHeight = 480;
// The rows: the layout less its margin (10) and the 143 units the wide
// layout leaves to the header controls; a standard row high.
constexpr int kRowWidth = kWidth - 10 - 143, kRowHeight = 80;
// A group row's icon: 68 square, 5 in from the row's left, centred in its
// height; the name at the text origin: the icon, the margin and its half.
constexpr int kIconSide = 68, kIconX = 5, kNameX = 68 + 10 + 5;

// The index of the TOP list's row that names `category`, top first, in a
// tree; -1 without one.
int TopRowIndex(const std::vector<SDumpedObject>& tree, const std::string& category) {
    std::vector<std::pair<int, bool>> rows;  // top edge, names the category
    for (size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].AnyName() != "Lyr[PL-GROUP]" || !tree[i].shown) continue;
        bool names = false;
        for (const std::string& text : LabelTexts(tree, static_cast<int>(i)))
            names = names || text == category;
        rows.emplace_back(tree[i].box[1], names);
    }
    std::sort(rows.begin(), rows.end());
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].second) return static_cast<int>(i);
    return -1;
}

// The drawn parts below a record: pictures, texts, shapes and buttons (the
// empty containers of a button keep boxes of their own).
bool Drawn(const SDumpedObject& o) {
    return o.shown && (o.kind == "image" || o.kind == "label" || o.kind == "prim" ||
                       o.kind == "button" || o.kind == "text");
}

bool Inside(const int inner[4], const int outer[4]) {
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] &&
           inner[3] <= outer[3];
}

std::string BoxText(const int b[4]) {
    return std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," +
           std::to_string(b[3]);
}

// Checks every shown row named `row_name` of a tree and answers how many
// there were.
int ExpectRowsInPlace(const std::vector<SDumpedObject>& tree, const std::string& row_name,
                      bool group_rows) {
    const int area_at = FindObject(tree, "Lyr[PLIST-E]", true);
    EXPECT_GE(area_at, 0) << "the list area";
    if (area_at < 0) return 0;
    const SDumpedObject& area = tree[static_cast<size_t>(area_at)];
    const int screen[4] = {0, 0, kWidth, kHeight};
    // The header controls' column stands right of the list area.
    for (const char* control : {"But[PREV]", "But[NEXT]"}) {
        const int at = FindObject(tree, control, true);
        EXPECT_GE(at, 0) << control;
        if (at >= 0) {
            EXPECT_LE(area.box[2], tree[static_cast<size_t>(at)].box[0]) << control;
        }
    }
    int rows = 0;
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& row = tree[i];
        if (row.AnyName() != row_name || !row.shown) continue;
        // A row below the screen is kept for the scroll, not drawn.
        if (row.box[1] >= kHeight) continue;
        ++rows;
        SCOPED_TRACE(row_name + " at " + BoxText(row.box));
        EXPECT_EQ(kRowWidth, row.box[2] - row.box[0]);
        EXPECT_EQ(kRowHeight, row.box[3] - row.box[1]);
        EXPECT_TRUE(Inside(row.box, screen));
        EXPECT_GE(row.box[0], area.box[0]) << "the list area holds the row whole";
        EXPECT_LE(row.box[2], area.box[2]) << "the list area holds the row whole";
        const std::vector<int> parts = Descendants(tree, static_cast<int>(i));
        for (int p : parts) {
            const SDumpedObject& part = tree[static_cast<size_t>(p)];
            if (!Drawn(part)) continue;
            EXPECT_TRUE(Inside(part.box, row.box)) << part.kind << " " << part.AnyName() << " \""
                                                   << part.text << "\" at " << BoxText(part.box);
        }
        if (!group_rows) continue;
        // The icon is the row's first picture of its own (the counters' small
        // icons carry their file names); the name label beside it.
        int icon = -1, name = -1;
        for (int p : parts) {
            const SDumpedObject& part = tree[static_cast<size_t>(p)];
            if (part.parent != static_cast<int>(i) || !part.shown) continue;
            if (icon < 0 && part.kind == "image" && part.AnyName().empty()) icon = p;
            if (name < 0 && part.AnyName() == "Lbl[NAME]") name = p;
        }
        EXPECT_GE(icon, 0) << "the row's icon";
        EXPECT_GE(name, 0) << "the row's name";
        if (icon < 0 || name < 0) continue;
        const int* b = tree[static_cast<size_t>(icon)].box;
        const int top = row.box[1] + (kRowHeight - kIconSide) / 2;
        const int want[4] = {row.box[0] + kIconX, top, row.box[0] + kIconX + kIconSide,
                             top + kIconSide};
        EXPECT_EQ(BoxText(want), BoxText(b)) << "the icon";
        EXPECT_EQ(row.box[0] + kNameX, tree[static_cast<size_t>(name)].box[0]);
    }
    return rows;
}

TEST(LibraryLandscapeRun, TheRowsLieWholeInTheListAreaWhereTheirRulesPutThem) {
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    // Where the "Songs" row stands in the TOP list (the portrait road's tree
    // holds the same list): the landscape list shows its first six rows.
    const int songs = TopRowIndex(roads.Tree(ERoadStop::kTop), "Songs");
    ASSERT_GE(songs, 0);
    ASSERT_LT(songs, kHeight / kRowHeight) << "the Songs row on the landscape list's screen";

    ProgramSandbox box("library-landscape");
    ASSERT_TRUE(box.root.ok());
    const std::string music = roads.UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    const std::string top = box.root.File("top.txt"), list = box.root.File("songs.txt");
    const std::string steps = box.root.File("steps.txt");
    // To the library page, its TOP list; the Songs row tapped, its songs;
    // then the play button at the right end of the second song's row: 30
    // square, 6 in from the row's right edge and 10 above its bottom.
    const int play[2] = {kRowWidth - 6 - 15, kRowHeight + kRowHeight - 10 - 15};
    WriteText(steps, "await \"track change\"\n" +
                         ScriptDrag(600, 40, kHandOverFrames, kAbovePlayControls) + "dump " +
                         ScriptWord(top) + "\ntap 200 " +
                         std::to_string(songs * kRowHeight + kRowHeight / 2) + "\nframes " +
                         std::to_string(kHandOverFrames) + "\ndump " + ScriptWord(list) + "\ntap " +
                         std::to_string(play[0]) + " " + std::to_string(play[1]) + "\nframes " +
                         std::to_string(kHandOverFrames) + "\n");
    std::string out;
    const bool ran = kestrov::testing::RunCapture(
        HeadlessCommand(box,
                        {"--size", "800x480", "--audio", "null", "--script", steps, "--run-ms",
                         std::to_string(kScriptRunBudgetMs), "--log", box.Log(), "--music", music}),
        out);
    ASSERT_TRUE(ran) << out << ReadWholeFile(box.Log());

    {
        SCOPED_TRACE("the TOP list");
        const std::vector<SDumpedObject> tree = ReadObjectTree(top);
        EXPECT_EQ(kHeight / kRowHeight, ExpectRowsInPlace(tree, "Lyr[PL-GROUP]", true))
            << ReadWholeFile(top);
    }
    SCOPED_TRACE("the songs");
    const std::vector<SDumpedObject> tree = ReadObjectTree(list);
    EXPECT_GT(ExpectRowsInPlace(tree, "Lyr[PL-SONG]", false), 1) << ReadWholeFile(list);
    // The play button past the page unit's width takes its tap: the second
    // song plays.
    std::string second;
    for (const SDumpedObject& o : tree)
        if (o.shown && o.AnyName() == "Lbl[TL-NAME]" && o.box[1] >= kRowHeight &&
            o.box[3] <= 2 * kRowHeight)
            second = o.text;
    const size_t dash = second.find(" - ");
    ASSERT_NE(dash, std::string::npos) << "the second row's numbered title\n"
                                       << ReadWholeFile(list);
    const std::string log = ReadWholeFile(box.Log());
    const size_t tapped =
        log.find("down " + std::to_string(play[0]) + " " + std::to_string(play[1]));
    ASSERT_NE(tapped, std::string::npos) << log;
    EXPECT_NE(log.find("track change: \"" + second.substr(dash + 3) + "\"", tapped),
              std::string::npos)
        << log;
}

// How many pixels of the box (x0, y0, x1, y1) differ between two pictures
// by more than 3 % (ImageMagick's compare); -1 when it cannot tell.
long PixelsDiffering(const ProgramSandbox& box, const std::string& a, const std::string& b,
                     const int r[4]) {
    const std::string crop = CropGeometry(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    const std::string parts[2] = {box.root.File("part-a.png"), box.root.File("part-b.png")};
    if (!CropOpaque(a, crop, parts[0]) || !CropOpaque(b, crop, parts[1])) return -1;
    return DifferingPixels(parts[0], parts[1]);
}

// The title on the first song row that lies whole inside the list area of
// a tree, the row's top edge in `top`; empty without one.
std::string TopSongTitle(const std::vector<SDumpedObject>& tree, int& top) {
    top = -1;
    const int area_at = FindObject(tree, "Lyr[PLIST-E]", true);
    if (area_at < 0) return {};
    const SDumpedObject& area = tree[static_cast<size_t>(area_at)];
    std::string title;
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& row = tree[i];
        if (row.AnyName() != "Lyr[PL-SONG]" || !row.shown || row.box[1] < area.box[1] ||
            row.box[3] > area.box[3] || (top >= 0 && row.box[1] >= top))
            continue;
        for (int p : Descendants(tree, static_cast<int>(i))) {
            const SDumpedObject& part = tree[static_cast<size_t>(p)];
            if (part.shown && part.AnyName() == "Lbl[TL-NAME]") {
                title = part.text;
                top = row.box[1];
            }
        }
    }
    return title;
}

TEST(LibraryLandscapeRun, TheSongListCutsItsRowsAtItsEdgesAndATurnAndBackKeepItsTopRow) {
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    int x = 0, y = 0;
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "", "Songs", x, y));

    ProgramSandbox box("library-turn");
    ASSERT_TRUE(box.root.ok());
    const std::string music = roads.UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    const auto file = [&](const char* name) { return box.root.File(name); };
    const std::string steps = file("steps.txt");
    // Paused, so that no track change moves the list; the songs a page down,
    // then the surface turned to landscape and back, as a phone turns.
    WriteText(steps, "await \"track change\"\ncmd 0 1 1 0 0\n" +
                         ScriptDrag(420, 60, kHandOverFrames) + "shot " +
                         ScriptWord(file("top.png")) + "\ntap " + std::to_string(x) + " " +
                         std::to_string(y) + "\nframes " + std::to_string(kHandOverFrames) +
                         "\nkey PageDown\nframes 30\ndump " + ScriptWord(file("before.txt")) +
                         "\nshot " + ScriptWord(file("before.png")) +
                         "\nsize 800x480\nframes 10\ndump " + ScriptWord(file("turned.txt")) +
                         "\nsize 480x800\nframes 10\ndump " + ScriptWord(file("back.txt")) + "\n");
    std::string out;
    const bool ran = kestrov::testing::RunCapture(
        HeadlessCommand(box,
                        {"--size", "480x800", "--audio", "null", "--script", steps, "--run-ms",
                         std::to_string(kScriptRunBudgetMs), "--log", box.Log(), "--music", music}),
        out);
    ASSERT_TRUE(ran) << out << ReadWholeFile(box.Log());

    int top = -1;
    const std::string before = TopSongTitle(ReadObjectTree(file("before.txt")), top);
    ASSERT_FALSE(before.empty()) << ReadWholeFile(file("before.txt"));
    // The page down moved the list: its first row is no longer on top.
    ASSERT_NE(before.rfind("1 - ", 0), 0u) << before;
    {
        SCOPED_TRACE("the row below the list area");
        const std::vector<SDumpedObject> tree = ReadObjectTree(file("before.txt"));
        // The list's rows are as many as fit and one more, which lies below
        // the area, under the buttons at the page's foot: right of the last
        // of them, where that row's play button stands, the page shows what
        // it showed there over the TOP list, which holds no song row.
        const int area = FindObject(tree, "Lyr[PLIST-E]", true);
        const int next = FindObject(tree, "But[NEXT]", true);
        ASSERT_TRUE(area >= 0 && next >= 0) << ReadWholeFile(file("before.txt"));
        const int bottom = tree[static_cast<size_t>(area)].box[3];
        const int right = tree[static_cast<size_t>(next)].box[2];
        int play[4] = {0, 0, 0, 0};
        for (const SDumpedObject& o : tree)
            if (o.shown && o.AnyName() == "But[PLAY-STOP]" && o.box[1] >= bottom &&
                o.box[2] > right + 1)
                std::copy(o.box, o.box + 4, play);
        ASSERT_GT(play[3], play[1]) << "a play button below the list area\n"
                                    << ReadWholeFile(file("before.txt"));
        // The row's time and play button: from the button's right edge to
        // the play button's, the row's height below the area.
        const int region[4] = {right + 1, bottom, play[2], bottom + kRowHeight};
        EXPECT_EQ(0, PixelsDiffering(box, file("top.png"), file("before.png"), region))
            << "see " << file("before.png") << " and " << file("top.png");
    }
    for (const char* name : {"turned.txt", "back.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(before, TopSongTitle(ReadObjectTree(file(name)), top))
            << ReadWholeFile(file(name));
    }
}

}  // namespace library_landscape_run
}  // namespace ovix::mp::host::testing
