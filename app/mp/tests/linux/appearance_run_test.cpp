// The appearance and interface set-ups on the real program, headless at
// 480x800, opened by the script's dialog step. Typed values that are out of
// range are brought into the sliders' ranges, texts that give no finite
// number keep the value, the picker's hexadecimal digits read up to the
// first other character; Cancel, and Done without an edit, leave the theme
// file as it was (sha256sum) and rebuild nothing. The foreground #L picked
// as "00ff00", a font size of 120 and a top panel opacity of 0.5 reach the
// theme file (xmllint) and nothing else in it but the time stamp, with one
// rebuild after the dialog closed, drawn in the new colour (expect); at
// 800x480 the picker's white and red cells are taken by taps on the screen.
// Undo and Done bring back the built-in look; the queue switched off among
// the optional features leaves the library's top list and the settings rows
// (sqlite3) hold what the dialogs' Done applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace appearance_run {

namespace kt = kestrov::testing;

constexpr int kAppearanceRunMs = 90000;
constexpr char kRebuilt[] = "core MP: interface rebuilt";
constexpr char kApplied[] = "appearance applied";

// Places the script taps at 480x800, checked against the dumps the runs
// write (a tap that misses fails the case rather than passing by chance).
struct SPlace {
    const char* object;
    int x, y;
};
constexpr SPlace kTopOpacity = {"Lbl[PANEL_TOP_A-V]", 431, 440};
constexpr SPlace kFontSize = {"Lbl[FSIZE-V]", 431, 600};
constexpr SPlace kPanelColour = {"But[COLOR-1]", 451, 339};
// After six wheel notches (three rows down).
constexpr SPlace kForegroundL = {"But[COLOR-2]", 451, 579};
// The picker's grid: the grey row's last cell and the hue row's first.
constexpr SPlace kWhiteCell = {"IEHook[CCELLS]", 474, 126};
constexpr SPlace kRedCell = {"IEHook[CCELLS]", 6, 666};
// The picker's panel behind More.
constexpr SPlace kHexDigits = {"Lbl[CVALUE]", 240, 235};
constexpr SPlace kPickerOpacity = {"Lbl[OPACITY-V]", 436, 190};
// At 800x480: the panels' colour, the picker's white and red cells, its
// More and Cancel in the side column.
constexpr SPlace kWidePanelColour = {"But[COLOR-1]", 610, 119};
constexpr SPlace kWideWhiteCell = {"IEHook[CCELLS]", 474, 6};
constexpr SPlace kWideRedCell = {"IEHook[CCELLS]", 6, 414};
constexpr int kWideMoreX = 761, kWideMoreY = 240, kWideCancelX = 727, kWideCancelY = 360;
// The button bars: cancel, (undo, more), done.
constexpr int kBarY = 773, kCancelX = 107, kDoneX = 373, kUndoX = 240;
constexpr int kPickerUndoX = 208, kPickerMoreX = 272;

std::string Tap(int x, int y) {
    return "tap " + std::to_string(x) + " " + std::to_string(y) + "\nframes " +
           std::to_string(kHandOverFrames) + "\n";
}
std::string Tap(const SPlace& p) { return Tap(p.x, p.y); }

// A typed value: the entry's text emptied, the new text, Return.
std::string Typed(const std::string& text) {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "key BackSpace\n";
    return s + "text \"" + text + "\"\nkey Return\nframes " + std::to_string(kHandOverFrames) +
           "\n";
}

std::string Dump(const std::string& file) { return "dump " + ScriptWord(file) + "\n"; }

bool RunHeadless(const ProgramSandbox& box, const std::string& script,
                 const std::string& size = "480x800") {
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    std::string out, err;
    const bool ran = kt::RunCapture(
        HeadlessCommand(box, {"--size", size, "--audio", "null", "--script", steps, "--run-ms",
                              std::to_string(kAppearanceRunMs), "--log", box.Log()}),
        out, &err);
    if (!ran) ADD_FAILURE() << err;
    return ran;
}

// The shown object's touch box holds the place.
void ExpectAt(const std::string& dump, const SPlace& p) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    const int i = FindObject(tree, p.object, true);
    ASSERT_GE(i, 0) << p.object << "\n" << ReadWholeFile(dump);
    const SDumpedObject& o = tree[static_cast<size_t>(i)];
    EXPECT_TRUE(o.hit[0] <= p.x && p.x < o.hit[2] && o.hit[1] <= p.y && p.y < o.hit[3])
        << p.object << " at " << o.hit[0] << "," << o.hit[1] << " " << o.hit[2] << "," << o.hit[3];
}

// Each shown colour button lies inside its row with a margin on either side:
// one flush with the row's (the list's) edge loses its border's last pixels
// to the list's clipping. The count of those checked.
int ExpectColourButtonsInsideTheirRows(const std::string& dump) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    int checked = 0;
    for (const SDumpedObject& o : tree) {
        if (o.kind != "button" || !o.shown || o.name.rfind("But[COLOR-", 0) != 0) continue;
        ++checked;
        EXPECT_GE(o.parent, 0) << o.name;
        if (o.parent < 0) continue;
        const SDumpedObject& row = tree[static_cast<size_t>(o.parent)];
        EXPECT_GT(o.box[0], row.box[0]) << o.name << " in " << row.name;
        EXPECT_LT(o.box[2], row.box[2]) << o.name << " in " << row.name;
    }
    return checked;
}

std::string TextOf(const std::string& dump, const char* object) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    const int i = FindObject(tree, object, true);
    return i >= 0 ? tree[static_cast<size_t>(i)].text : std::string("(none)");
}

std::string Xpath(const std::string& file, const std::string& path) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"xmllint", "--xpath", "string(" + path + ")", file}, out)) << path;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string Sha256(const std::string& file) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"sha256sum", file}, out));
    return out.substr(0, out.find(' '));
}

std::vector<std::string> Lines(const std::string& text) {
    return kestrov::testing::SplitLines(text);
}

// A first start, then the lists' opening hint off ("UIListDemo", as the
// interface set-up's switch stores it), so that each list opens at its
// first row and the taps find their rows.
void FirstStart(const ProgramSandbox& box) {
    ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    Sqlite(db,
           "UPDATE settings SET data = replace(data, ';UIListDemo:1;', ';UIListDemo:0;') "
           "WHERE name = 'SETTING__MISC'");
    const std::string misc = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
    ASSERT_NE(misc.find(";UIListDemo:0;"), std::string::npos) << misc;
}

std::string ThemeFile(const ProgramSandbox& box) { return box.LibraryFolder() + "/theme.xml"; }

// The opened appearance set-up at rest, then `steps`.
std::string Appearance(const std::string& settle, const std::string& steps) {
    return "frames 30\ndialog UI_APPRNC-SETUP\n" + Dump(settle) + steps;
}

// The foreground #L's picker: three rows down, its button, More.
std::string OpenForegroundPicker(const std::string& rows, const std::string& picker) {
    return "wheel 6\nframes 3\n" + Dump(rows) + Tap(kForegroundL) + Dump(picker) +
           Tap(kPickerMoreX, kBarY);
}

TEST(AppearanceRun, BadInputAndDoneWithoutAnEditLeaveTheThemeFile) {
    ProgramSandbox box("appearance-bad-input");
    ASSERT_TRUE(box.root.ok());
    ASSERT_NO_FATAL_FAILURE(FirstStart(box));
    const std::string theme = ThemeFile(box);
    const std::string before = Sha256(theme);
    ASSERT_FALSE(before.empty());
    const auto file = [&](const std::string& name) { return box.root.File(name); };
    std::string s = Appearance(file("open.txt"), "");
    // The panels' colour opens its picker, whose Cancel leaves it.
    s += Tap(kPanelColour) + Dump(file("panel.txt")) + Tap(kCancelX, kBarY);
    // The top panel's opacity: below the range, then no finite numbers,
    // then far above it.
    const char* opacities[] = {"-1", "nan", "inf", "1e40"};
    for (int i = 0; i < 4; ++i)
        s += Tap(kTopOpacity) + Typed(opacities[i]) + Dump(file("op" + std::to_string(i) + ".txt"));
    const char* sizes[] = {"0", "100000", "-5", "abc"};
    for (int i = 0; i < 4; ++i)
        s += Tap(kFontSize) + Typed(sizes[i]) + Dump(file("fs" + std::to_string(i) + ".txt"));
    // Cells: the grey row's last (white), then the last row's first (red).
    s += "wheel 6\nframes 3\n" + Dump(file("rows.txt")) + Tap(kForegroundL) +
         Dump(file("picker.txt")) + Tap(kWhiteCell) + Dump(file("white.txt")) + Tap(kRedCell) +
         Tap(kPickerMoreX, kBarY) + Dump(file("more.txt"));
    const char* hexes[] = {"00ff00", "#00ff00", "fffffffff", "zz"};
    for (int i = 0; i < 4; ++i)
        s += Tap(kHexDigits) + Typed(hexes[i]) + Dump(file("hex" + std::to_string(i) + ".txt"));
    s += Tap(kPickerOpacity) + Typed("2.5") + Dump(file("alpha.txt"));
    // The picker's Cancel, then the dialog's: nothing kept.
    s += Tap(kCancelX, kBarY) + Dump(file("back.txt")) + Tap(kCancelX, kBarY);
    // Opened again and done without an edit.
    s += Appearance(file("again.txt"), Tap(kDoneX, kBarY) + "frames 30\n" + Dump(file("end.txt")));
    ASSERT_TRUE(RunHeadless(box, s)) << ReadWholeFile(box.Log());

    ExpectAt(file("open.txt"), kTopOpacity);
    ExpectAt(file("open.txt"), kFontSize);
    ExpectAt(file("open.txt"), kPanelColour);
    EXPECT_GE(ExpectColourButtonsInsideTheirRows(file("open.txt")), 1);
    EXPECT_GE(ExpectColourButtonsInsideTheirRows(file("rows.txt")), 2);
    EXPECT_GE(FindObject(ReadObjectTree(file("panel.txt")), "Img[CPREVIEW]", true), 0)
        << ReadWholeFile(file("panel.txt"));
    const char* shownOpacities[] = {"0.00", "0.00", "0.00", "1.00"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TextOf(file("op" + std::to_string(i) + ".txt"), kTopOpacity.object),
                  shownOpacities[i])
            << opacities[i];
    const char* shownSizes[] = {"50", "140", "50", "50"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TextOf(file("fs" + std::to_string(i) + ".txt"), kFontSize.object), shownSizes[i])
            << sizes[i];
    ExpectAt(file("rows.txt"), kForegroundL);
    ExpectAt(file("picker.txt"), kWhiteCell);
    ExpectAt(file("picker.txt"), kRedCell);
    ExpectAt(file("more.txt"), kHexDigits);
    ExpectAt(file("more.txt"), kPickerOpacity);
    // The frame on the touched cell, then the last cell's colour; the
    // digits then as read up to the first other character.
    const std::vector<SDumpedObject> white = ReadObjectTree(file("white.txt"));
    const int frame = FindObject(white, "Brd[CSELECT]", true);
    ASSERT_GE(frame, 0) << ReadWholeFile(file("white.txt"));
    const SDumpedObject& f = white[static_cast<size_t>(frame)];
    EXPECT_TRUE(f.box[0] <= kWhiteCell.x && kWhiteCell.x < f.box[2] && f.box[1] <= kWhiteCell.y &&
                kWhiteCell.y < f.box[3])
        << f.box[0] << "," << f.box[1] << " " << f.box[2] << "," << f.box[3];
    EXPECT_EQ(TextOf(file("more.txt"), kHexDigits.object), "FF0000");
    const char* shownHexes[] = {"00FF00", "000000", "FFFFFF", "000000"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TextOf(file("hex" + std::to_string(i) + ".txt"), kHexDigits.object),
                  shownHexes[i])
            << hexes[i];
    EXPECT_EQ(TextOf(file("alpha.txt"), kPickerOpacity.object), "1.000");
    EXPECT_GE(FindObject(ReadObjectTree(file("back.txt")), "UI_APPRNC-SETUP", true), 0);
    EXPECT_LT(FindObject(ReadObjectTree(file("end.txt")), "UI_APPRNC-SETUP", true), 0);

    EXPECT_EQ(Sha256(theme), before);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(CountOf(log, kApplied), 0u) << log;
    EXPECT_EQ(CountOf(log, kRebuilt), 0u) << log;
}

// At 800x480 the picker's grid lies wholly on the screen (it stood 120
// pixels past the top edge): a tap takes the grey ramp's white at the top
// and the last row's red, and both Cancels leave the theme file.
TEST(AppearanceRun, ThePickersCellsAreReachableOnAWideScreen) {
    ProgramSandbox box("appearance-wide-picker");
    ASSERT_TRUE(box.root.ok());
    ASSERT_NO_FATAL_FAILURE(FirstStart(box));
    const std::string theme = ThemeFile(box);
    const std::string before = Sha256(theme);
    const auto file = [&](const std::string& name) { return box.root.File(name); };
    std::string s = Appearance(file("open.txt"), Tap(kWidePanelColour) + Dump(file("picker.txt")));
    s += Tap(kWideWhiteCell) + Tap(kWideMoreX, kWideMoreY) + Dump(file("white.txt"));
    s += Tap(kWideMoreX, kWideMoreY) + Tap(kWideRedCell) + Tap(kWideMoreX, kWideMoreY) +
         Dump(file("red.txt"));
    s += Tap(kWideCancelX, kWideCancelY) + Tap(kWideCancelX, kWideCancelY) + "frames 30\n" +
         Dump(file("end.txt"));
    ASSERT_TRUE(RunHeadless(box, s, "800x480")) << ReadWholeFile(box.Log());

    ExpectAt(file("open.txt"), kWidePanelColour);
    ExpectAt(file("picker.txt"), kWideWhiteCell);
    ExpectAt(file("picker.txt"), kWideRedCell);
    const std::vector<SDumpedObject> picker = ReadObjectTree(file("picker.txt"));
    const int hook = FindObject(picker, "IEHook[CCELLS]", true);
    ASSERT_GE(hook, 0) << ReadWholeFile(file("picker.txt"));
    const SDumpedObject& h = picker[static_cast<size_t>(hook)];
    EXPECT_TRUE(h.hit[0] >= 0 && h.hit[1] >= 0 && h.hit[2] <= 800 && h.hit[3] <= 480)
        << h.hit[0] << "," << h.hit[1] << " " << h.hit[2] << "," << h.hit[3];
    EXPECT_EQ(TextOf(file("white.txt"), kHexDigits.object), "FFFFFF");
    EXPECT_EQ(TextOf(file("red.txt"), kHexDigits.object), "FF0000");
    EXPECT_LT(FindObject(ReadObjectTree(file("end.txt")), "UI_APPRNC-SETUP", true), 0);
    EXPECT_EQ(Sha256(theme), before);
}

TEST(AppearanceRun, EditsReachTheThemeFileAndTheLookAfterOneRebuild) {
    ProgramSandbox box("appearance-edits");
    ASSERT_TRUE(box.root.ok());
    ASSERT_NO_FATAL_FAILURE(FirstStart(box));
    const std::string theme = ThemeFile(box);
    const std::vector<std::string> before = Lines(ReadWholeFile(theme));
    ASSERT_FALSE(before.empty());
    const auto file = [&](const std::string& name) { return box.root.File(name); };
    std::string s = Appearance(file("open.txt"),
                               Tap(kTopOpacity) + Typed("0.5") + Tap(kFontSize) + Typed("120"));
    s += OpenForegroundPicker(file("rows.txt"), file("picker.txt")) + Dump(file("more.txt"));
    s += Tap(kHexDigits) + Typed("00ff00") + Tap(kDoneX, kBarY) + Dump(file("back.txt"));
    // The dialog's Done; the interface is built again in the new look: the
    // first letter of the equaliser's caption on the page it comes back to.
    s += Tap(kDoneX, kBarY) + "await \"" + kRebuilt + "\"\n" + Dump(file("after.txt")) +
         "expect 132 365 00FF00 8\nframes 30\n";
    ASSERT_TRUE(RunHeadless(box, s)) << ReadWholeFile(box.Log());

    ExpectAt(file("open.txt"), kTopOpacity);
    ExpectAt(file("open.txt"), kFontSize);
    ExpectAt(file("rows.txt"), kForegroundL);
    ExpectAt(file("more.txt"), kHexDigits);
    EXPECT_GE(FindObject(ReadObjectTree(file("back.txt")), "UI_APPRNC-SETUP", true), 0);
    // The label the pixel lies in.
    ExpectAt(file("after.txt"), {"Lbl[EQ]", 132, 365});

    EXPECT_EQ(Xpath(theme, "/theme/color[@id='common_d']/@rgb"), "00FF00");
    EXPECT_EQ(Xpath(theme, "/theme/font[@id='default']/@scale"), "1.20");
    EXPECT_EQ(Xpath(theme, "/theme/panel[@id='top']/@a"), "0.500");
    // Every other line as it was, but the root's time stamp.
    const std::vector<std::string> after = Lines(ReadWholeFile(theme));
    ASSERT_EQ(after.size(), before.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) changed.push_back(i);
    ASSERT_EQ(changed.size(), 4u) << ReadWholeFile(theme);
    EXPECT_NE(after[changed[0]].find("<theme "), std::string::npos) << after[changed[0]];
    EXPECT_NE(after[changed[1]].find("<font "), std::string::npos) << after[changed[1]];
    EXPECT_NE(after[changed[2]].find("id=\"top\""), std::string::npos) << after[changed[2]];
    EXPECT_NE(after[changed[3]].find("id=\"common_d\""), std::string::npos) << after[changed[3]];
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(CountOf(log, kApplied), 1u) << log;
    EXPECT_EQ(CountOf(log, kRebuilt), 1u) << log;
}

TEST(AppearanceRun, UndoGivesTheBuiltInLookAndTheQueueLeavesTheTopList) {
    ProgramSandbox box("appearance-undo");
    ASSERT_TRUE(box.root.ok());
    ASSERT_NO_FATAL_FAILURE(FirstStart(box));
    const std::string theme = ThemeFile(box);
    // A theme of other values than the built-in ones, the panels' among them.
    std::string text = ReadWholeFile(theme);
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"id=\"common_d\" rgb=\"DADEF3\"", "id=\"common_d\" rgb=\"123456\""},
             {"scale=\"1.00\" />", "scale=\"1.30\" />"},
             {"id=\"top\" rgb=\"666666\" a=\"0.700\"", "id=\"top\" rgb=\"FF0000\" a=\"0.250\""},
             {"id=\"label_bg\" rgb=\"000000\" a=\"0.600\"",
              "id=\"label_bg\" rgb=\"FFFFFF\" a=\"0.100\""}}) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << "\n" << text;
        text.replace(at, from.size(), to);
    }
    WriteText(theme, text);
    const auto file = [&](const std::string& name) { return box.root.File(name); };
    std::string s = Appearance(file("open.txt"),
                               Tap(kUndoX, kBarY) + Dump(file("undone.txt")) + Tap(kDoneX, kBarY));
    s += "await \"" + std::string(kRebuilt) + "\"\n";
    // The interface set-up: the queue off among the optional features (the
    // fourth row's switch, then the chooser's Done), then the screen kept
    // awake (three rows down) and Done.
    s += "frames 30\ndialog UI-SETUP\n" + Dump(file("ui.txt")) + Tap(240, 340) +
         Dump(file("features.txt")) + Tap(437, 499) + Tap(kDoneX, kBarY) + "await \"" + kRebuilt +
         "\"\n" + Dump(file("ui-again.txt")) + "wheel 6\nframes 3\n" + Dump(file("ui-rows.txt")) +
         Tap(455, 579) + Tap(kDoneX, kBarY);
    s += RoadDragToLibraryAtRest(file("top.txt")) + "frames 30\n";
    ASSERT_TRUE(RunHeadless(box, s)) << ReadWholeFile(box.Log());

    EXPECT_EQ(TextOf(file("undone.txt"), kTopOpacity.object), "0.70");
    EXPECT_EQ(TextOf(file("undone.txt"), kFontSize.object), "100");
    // The built-in look.
    EXPECT_EQ(Xpath(theme, "/theme/color[@id='common_d']/@rgb"), "DADEF3");
    EXPECT_EQ(Xpath(theme, "/theme/font[@id='default']/@scale"), "1.00");
    EXPECT_EQ(Xpath(theme, "/theme/panel[@id='top']/@rgb"), "666666");
    EXPECT_EQ(Xpath(theme, "/theme/panel[@id='top']/@a"), "0.700");
    EXPECT_EQ(Xpath(theme, "/theme/panel[@id='bottom']/@a"), "0.700");
    EXPECT_EQ(Xpath(theme, "/theme/color[@id='label_bg']/@rgb"), "000000");
    EXPECT_EQ(Xpath(theme, "/theme/color[@id='label_bg']/@a"), "0.600");

    // The rows the taps hit: the queue's switch, the screen lock's.
    const std::vector<SDumpedObject> features = ReadObjectTree(file("features.txt"));
    int y = 0;
    ASSERT_GE(FindObject(features, "LIST-SEL-T[1]", true), 0)
        << ReadWholeFile(file("features.txt"));
    for (const SDumpedObject& o : features)
        if (o.shown && o.text == "Queue") y = o.CentreY();
    EXPECT_NEAR(y, 499, 20);
    const std::vector<SDumpedObject> rows = ReadObjectTree(file("ui-rows.txt"));
    y = 0;
    for (const SDumpedObject& o : rows)
        if (o.shown && o.text == "Keep the Screen On") y = o.CentreY();
    EXPECT_NEAR(y, 579, 25) << ReadWholeFile(file("ui-rows.txt"));
    // No queue on the library's top list.
    std::vector<std::string> top;
    for (const SDumpedObject& o : ReadObjectTree(file("top.txt")))
        if (o.shown && o.has_text) top.push_back(o.text);
    EXPECT_NE(std::find(top.begin(), top.end(), "Artists"), top.end())
        << ReadWholeFile(file("top.txt"));
    EXPECT_EQ(std::find(top.begin(), top.end(), "Queue"), top.end())
        << ReadWholeFile(file("top.txt"));

    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string opt = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__OPT'");
    EXPECT_NE(opt.find("Queue:0;"), std::string::npos) << opt;
    EXPECT_NE(opt.find("Playlist:1;"), std::string::npos) << opt;
    const std::string misc = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
    EXPECT_NE(misc.find("WakeLock:1;"), std::string::npos) << misc;
}

}  // namespace appearance_run
}  // namespace ovix::mp::host::testing
