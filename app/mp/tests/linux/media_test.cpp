// The media folder the build lays beside kestrovpx: the art drawn from the
// one name table (glyphs of the icon font and shapes) with its contact sheet, the fonts linked from
// the Debian packages and the English texts of the main screen's labels; and the drawer of the
// first picture's golden, tested on its own (its places against the layout rules worked out by
// hand, its comparison against pictures with a fault).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"

namespace {

namespace fs = std::filesystem;
using kestrov::testing::Pattern;
using kestrov::testing::RunCapture;
using kestrov::testing::TempDir;

std::string Source(const std::string& relative) {
    return std::string(KESTROV_SOURCE_DIR) + "/" + relative;
}
std::string Table() { return Source("app/mp/media/art_table.txt"); }
std::string MediaTools() { return Source("app/mp/media"); }
std::string Drawer() { return Source("app/mp/tests/linux/golden/first_picture.py"); }
// The media folder of the build, beside the program.
std::string BuiltMedia() { return fs::path(KESTROVPX_PROGRAM).parent_path().string() + "/media"; }

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of the table, as its lines give them, in their order.
std::vector<std::string> TableOrder() {
    std::vector<std::string> names;
    std::istringstream in(ReadText(Table()));
    std::string line;
    const Pattern entry(R"(^([A-Za-z0-9_.-]+\.png)\s+\d+x\d+\s+[0-9A-Fa-f]{6}\s+\S+\s*$)");
    std::vector<std::string> m;
    while (std::getline(in, line))
        if (entry.Matches(line, m)) names.push_back(m[1]);
    return names;
}

// The names of the table, as its lines give them.
std::set<std::string> TableNames() {
    std::set<std::string> names;
    std::istringstream in(ReadText(Table()));
    std::string line;
    const Pattern entry(R"(^([A-Za-z0-9_.-]+\.png)\s+\d+x\d+\s+[0-9A-Fa-f]{6}\s+\S+\s*$)");
    std::vector<std::string> m;
    while (std::getline(in, line))
        if (entry.Matches(line, m)) names.insert(m[1]);
    return names;
}

// Every "….png" literal of the C++ sources under a folder, with a file
// that asks for it. A literal that starts with "_" is the end of a name the
// code composes from a base ("button_done" + "_off.png"), not a name.
std::map<std::string, std::string> ImageLiterals(const std::string& folder) {
    std::map<std::string, std::string> found;
    const Pattern literal("\"([A-Za-z0-9./-][A-Za-z0-9_./-]*\\.png)\"");
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string text = ReadText(e.path().string());
        for (const std::string& name : literal.FindAll(text, 1))
            found.emplace(name, fs::relative(e.path(), folder).string());
    }
    return found;
}

// The bases of the row buttons the list dialogs make: AddButtonEntry and
// SetEntryButton load BASE_off.png and BASE_sel.png, and so do the rows a
// dialog makes from a table or a helper of its own, a base then the row's
// label key ({kPresetExport, "button_export", "LBL__EXPORT", ...}).
std::map<std::string, std::string> RowButtonBases(const std::string& folder) {
    std::map<std::string, std::string> found;
    const Pattern call("(?:AddButtonEntry|SetEntryButton)\\([^\"]{0,40}\"([a-z0-9_]+)\"");
    const Pattern keyed("\"(button_[a-z0-9_]+)\",\\s*\"(?:LBL|DLG)_");
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string text = ReadText(e.path().string());
        for (const Pattern* p : {&call, &keyed})
            for (const std::string& base : p->FindAll(text, 1))
                found.emplace(base, fs::relative(e.path(), folder).string());
    }
    return found;
}

// In the test's one interpreter: the drawer reads PIL and numpy once a
// process, not for every picture it draws or compares.
bool RunPython(const std::vector<std::string>& args, std::string& out) {
    std::string err;
    const bool ok = kestrov::testing::RunPythonCapture(args, out, &err);
    out += err;
    return ok;
}

TEST(PlayerArt, EveryImageTheSourcesAskForIsInTheTable) {
    const std::set<std::string> names = TableNames();
    ASSERT_GT(names.size(), 50u) << "the table did not read";
    const auto literals = ImageLiterals(Source("app/mp/src"));
    ASSERT_FALSE(literals.empty());
    for (const auto& [name, file] : literals)
        EXPECT_TRUE(names.count(name))
            << name << " (asked for by app/mp/src/" << file << ") is not in art_table.txt";
    const auto bases = RowButtonBases(Source("app/mp/src"));
    EXPECT_TRUE(bases.count("button_settings")) << "the row buttons' calls did not read";
    EXPECT_TRUE(bases.count("button_delqueue")) << "the rows' tables did not read";
    for (const auto& [base, file] : bases)
        for (const char* state : {"_off.png", "_sel.png"})
            EXPECT_TRUE(names.count(base + state))
                << base << state << " (a row button of app/mp/src/" << file
                << ") is not in art_table.txt";
}

TEST(PlayerArt, TheBuildDrewEveryImageAtItsSizeWithItsColours) {
    std::string out;
    EXPECT_TRUE(RunPython({Drawer(), "check-art", "--media-tools", MediaTools(), "--table", Table(),
                           "--media", BuiltMedia()},
                          out))
        << out;
    // Nothing but the table's images and the manifest from the generator.
    const std::set<std::string> names = TableNames();
    for (const auto& e : fs::directory_iterator(BuiltMedia())) {
        if (e.path().extension() == ".png") {
            EXPECT_TRUE(names.count(e.path().filename().string())) << e.path();
        }
    }
}

TEST(PlayerArt, ABadTableIsRefusedNamingTheLine) {
    struct Case {
        const char* table;
        const char* message;
    };
    const Case cases[] = {
        {"a.png 8x8 112233 frame\na.png 8x8 445566 led\n", ":2: a.png is listed twice"},
        {"# art\na.png 8x 112233 frame\n", ":2: not 'name.png WxH RRGGBB DRAWING'"},
        {"a.png 8x8 11223G frame\n", ":1: not"},
        {"a.gif 8x8 112233 frame\n", ":1: not"},
        {"a.png 2x8 112233 frame\n", ":1: a.png: size 2x8 out of 3..1024"},
        {"../a.png 8x8 112233 frame\n", ":1: not"},
        // A line without its drawing.
        {"a.png 8x8 112233\n", ":1: not"},
        {"a.png 8x8 112233 square\n", ":1: a.png: no drawing 'square'"},
        {"a.png 8x8 112233 icon:../x\n", ":1: a.png: no drawing"},
        {"a.png 8x8 112233 frame/bar\n", ":1: a.png: no drawing"},
        {"b.png 8x8 112233 frame\na.png 8x8 112233 icon:no_such_glyph\n",
         "the icon font has no glyph 'no_such_glyph'"},
    };
    for (const Case& c : cases) {
        TempDir dir("art");
        ASSERT_TRUE(kestrov::testing::WriteFile(dir.File("table.txt"), std::string(c.table)));
        std::string out;
        EXPECT_FALSE(RunPython({Source("app/mp/media/make_art.py"), dir.File("table.txt"),
                                dir.File("out"), "--sheet", dir.File("sheet.png")},
                               out))
            << c.table;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.table << "\n" << out;
        EXPECT_FALSE(fs::exists(dir.File("out"))) << "nothing is drawn from a bad table";
        EXPECT_FALSE(fs::exists(dir.File("sheet.png"))) << c.table;
    }
}

TEST(PlayerArt, ARenamedImageLeavesNoStaleFile) {
    TempDir dir("art");
    const std::string table = dir.File("table.txt"), out_dir = dir.File("out");
    const std::string tool = Source("app/mp/media/make_art.py");
    std::string out;
    ASSERT_TRUE(kestrov::testing::WriteFile(table, std::string("old.png 4x4 102030 frame\n")));
    ASSERT_TRUE(RunPython({tool, table, out_dir}, out)) << out;
    ASSERT_TRUE(fs::exists(out_dir + "/old.png"));
    // A file of someone else's in the folder stays.
    ASSERT_TRUE(kestrov::testing::WriteFile(out_dir + "/mine.png", std::string("x")));
    ASSERT_TRUE(
        kestrov::testing::WriteFile(table, std::string("new.png 4x4 102030 icon:play_arrow\n")));
    ASSERT_TRUE(RunPython({tool, table, out_dir}, out)) << out;
    EXPECT_FALSE(fs::exists(out_dir + "/old.png"));
    EXPECT_TRUE(fs::exists(out_dir + "/new.png"));
    EXPECT_TRUE(fs::exists(out_dir + "/mine.png"));
}

// ImageMagick's reading of every PNG of a folder, one line each: "%f" and
// then what `format` asks for.
std::map<std::string, std::string> IdentifyEach(const std::string& folder,
                                                const std::string& format,
                                                const std::vector<std::string>& before = {}) {
    std::vector<std::string> argv = {"convert"};
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".png") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    argv.insert(argv.end(), files.begin(), files.end());
    argv.insert(argv.end(), before.begin(), before.end());
    argv.insert(argv.end(), {"-format", "%f " + format + "\n", "info:"});
    std::string out;
    std::map<std::string, std::string> read;
    if (!RunCapture(argv, out)) {
        ADD_FAILURE() << out;
        return read;
    }
    std::istringstream lines(out);
    std::string name, rest;
    while (lines >> name && std::getline(lines, rest))
        read[name] = rest.substr(rest.find_first_not_of(' '));
    return read;
}

// No image is a flat colour, nor one colour with a border: more than two
// colours (ImageMagick's count of unique colours, alpha among them), or a
// shape whose alpha runs from clear to solid.
TEST(PlayerArt, NoImageOfTheMediaFolderIsAFlatColour) {
    KESTROV_SKIP_UNDER_SANITIZERS("the art is drawn and read by Python and ImageMagick alone");
    const auto read = IdentifyEach(BuiltMedia(), "%k %[fx:minima.a] %[fx:maxima.a]");
    ASSERT_EQ(read.size(), TableNames().size());
    for (const auto& [name, text] : read) {
        std::istringstream words(text);
        long colours = 0;
        double lowest = 1, highest = 0;
        ASSERT_TRUE(words >> colours >> lowest >> highest) << name << ": " << text;
        EXPECT_TRUE(colours > 2 || (lowest == 0 && highest == 1))
            << name << ": " << colours << " colours, alpha " << lowest << " to " << highest;
    }
}

// A button's states differ in shape, not only in colour (the screens tint
// white faces, and a tint takes a colour away): the alpha of every two
// images of one base name and different states ("_off", "_on", "_sel",
// "_switch") differs, by ImageMagick's signature of the alpha channel.
TEST(PlayerArt, TheStatesOfAButtonDifferInShape) {
    KESTROV_SKIP_UNDER_SANITIZERS("the art is drawn and read by Python and ImageMagick alone");
    const auto shapes = IdentifyEach(BuiltMedia(), "%#", {"-alpha", "extract"});
    const Pattern state(R"(^(.*)_(off|on|sel|switch)\.png$)");
    std::map<std::string, std::vector<std::string>> families;
    for (const std::string& name : TableNames()) {
        std::vector<std::string> m;
        if (state.Matches(name, m)) families[m[1]].push_back(name);
    }
    int compared = 0;
    for (const auto& [base, members] : families) {
        for (size_t i = 0; i < members.size(); ++i)
            for (size_t j = i + 1; j < members.size(); ++j) {
                ASSERT_TRUE(shapes.count(members[i]) && shapes.count(members[j])) << base;
                EXPECT_NE(shapes.at(members[i]), shapes.at(members[j]))
                    << members[i] << " and " << members[j] << " have one shape";
                ++compared;
            }
    }
    EXPECT_GT(compared, 40) << "the states were not found";
}

// The contact sheet the build draws names every image of the table, in its
// order (the PNG's comment, as ImageMagick reads it), and the one kept in
// docs/ is that sheet (scripts/update-images.sh copies it there).
TEST(PlayerArt, TheContactSheetShowsTheTable) {
    KESTROV_SKIP_UNDER_SANITIZERS("the art is drawn and read by Python and ImageMagick alone");
    const std::string built = fs::path(KESTROVPX_PROGRAM).parent_path().string() + "/images.png";
    std::string names;
    ASSERT_TRUE(RunCapture({"identify", "-format", "%c", built}, names)) << built;
    std::string want;
    for (const std::string& name : TableOrder()) want += (want.empty() ? "" : "\n") + name;
    EXPECT_EQ(names, want);
    std::string out, err;
    RunCapture({"compare", "-metric", "AE", built, Source("docs/images.png"), "null:"}, out, &err);
    EXPECT_EQ(err, "0") << "docs/images.png is not the build's contact sheet: run "
                           "scripts/update-images.sh";
}

TEST(ShippedPresets, TheCorrectionPresetsAreAPresetFileOfTheWritersForm) {
    const std::string path = BuiltMedia() + "/fc_presets_autoeq.xml";
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(kestrov::testing::Run({"xmllint", "--noout", "--relaxng",
                                       Source("app/mp/tests/settings/preset_file.rng"), path}));
    std::string count;
    ASSERT_TRUE(RunCapture({"xmllint", "--xpath", "count(/eqp/preset)", path}, count));
    EXPECT_GT(std::stoi(count), 0);
}

TEST(PlayerArt, TheFontsAreLinkedBesideTheArt) {
    for (const char* name :
         {"FreeSans.ttf", "FreeSansBold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
          "DroidSansFallbackFull.ttf", "DSEG14Classic-Regular.ttf"}) {
        const std::string path = BuiltMedia() + "/" + name;
        std::ifstream in(path, std::ios::binary);
        char tag[4] = {};
        ASSERT_TRUE(in.read(tag, 4)) << path << " cannot be read";
        // A TrueType face starts with version 1.0 (or "true").
        EXPECT_TRUE(std::string(tag, 4) == std::string("\0\1\0\0", 4) ||
                    std::string(tag, 4) == "true")
            << path;
    }
}

TEST(MainScreenStrings, EveryLabelKeyHasEnglishText) {
    const std::string english = Source("app/mp/media/strings_en.xml");
    std::set<std::string> keys = {"LBL__EQ",     "LBL__PREAMP",  "DLG_STGS__COMPRESSOR_TITLE",
                                  "LBL__AGC",    "LBL__AGP",     "LBL__MUTE",
                                  "LBL__FILTER", "LBL__SILENCE", "LBL__GAIN"};
    // And whatever key the main screen's own sources name.
    const Pattern key("\"((LBL|DLG)_[A-Z0-9_]+)\"");
    int read = 0;
    for (const auto& e : fs::directory_iterator(Source("app/mp/src/ui/screens/main"))) {
        const std::string file = e.path().filename().string();
        if (file.rfind("main_screen", 0) != 0) continue;
        const std::string text = ReadText(e.path().string());
        for (const std::string& found : key.FindAll(text, 1)) keys.insert(found);
        ++read;
    }
    // A moved folder must not leave the check with nothing to read.
    ASSERT_GT(read, 3);
    for (const std::string& k : keys) {
        std::string out;
        EXPECT_TRUE(RunCapture(
            {"xmllint", "--xpath", "string(/resources/string[@name='" + k + "'])", english}, out));
        EXPECT_FALSE(out.empty()) << k << " has no English text";
    }
}

// The drawer's pictures, made once per build.
std::string DrawnGoldens() {
    static const std::string folder = kestrov::testing::SharedFixtures(
        "first_picture_goldens", "first_picture.py draw 480x800 800x480 600x600 1080x1920",
        {Drawer(), Table(), MediaTools() + "/make_art.py"}, [](const std::string& dir) {
            for (const char* size : {"480x800", "800x480", "600x600", "1080x1920"}) {
                std::string out;
                if (!RunPython({Drawer(), "draw", "--media-tools", MediaTools(), "--table", Table(),
                                "--size", size, "--out", dir + "/" + size},
                               out)) {
                    ADD_FAILURE() << out;
                    return false;
                }
            }
            return true;
        });
    return folder;
}

struct SRect {
    int left, top, right, bottom;
};
// A control's pixel rectangle as the drawer wrote it.
SRect ControlRect(const std::string& size, const std::string& name) {
    const std::string json = ReadText(DrawnGoldens() + "/" + size + "/controls.json");
    const Pattern entry("\"name\": \"" + Pattern(R"([\[\]])").ReplaceAll(name, R"(\$&)") +
                        "\",\\s*\"rect\": \\[\\s*(-?\\d+),\\s*(-?\\d+),\\s*(-?\\d+),\\s*(-?\\d+)");
    std::vector<std::string> m;
    if (!entry.Finds(json, m)) {
        ADD_FAILURE() << name << " not drawn at " << size;
        return {};
    }
    return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

// The places at 480 x 800 (scale 1, y up from the bottom, 800 rows), worked
// out by hand from the layout rules:
// - DSP row: five columns of (480 - 20) / 5 = 92 units; a 64-unit frame at
//   x = 92 i + (92 + 20 - 64) / 2 = 92 i + 24, y = 10: rows 800 - 74 = 726 to
//   790; its 48-unit icon 8 units in.
// - The equaliser panel: four sliders on steps of 60 from x 20 in the panel,
//   so the panel stands at x 10, 300 wide; the gain scale's labels hang 7
//   units past it, the widest ("-12", FreeSansBold at 8 points) 16 units
//   wide, which ends further right than the last slider (20 + 180 + 40):
//   t = 10 + 307 + 16 = 333; s = (480 - 333) / 2 - 5 = 68.5; the volume
//   panel (38 + 40 = 78 wide) at 333 - 10 + 68.5 + (68.5 - 78) / 2 =
//   386.75, its slider at 424.75 (pixels from 425), y 120; the track 300
//   high (rows 380 to 680); the thumb at the top of its travel, 300 - 28.
// - The middle controls (56 wide) at 333 + (424.75 - 333 - 56) / 2 = 350.875
//   (pixels from 351); rows of (303 + 40) / 3 for the outer two and 303 / 3
//   for the middle one: y = 120 + (114.33 - 56 - 40) / 2 = 129.17 (silence),
//   120 + 101 + 22.5 = 243.5 (filter), 120 + 228.67 + 9.17 = 357.83 (mute).
TEST(FirstPictureDrawer, PlacesTheControlsWhereTheLayoutRulesPutThem) {
    struct Case {
        const char* name;
        SRect want;
    };
    const Case cases[] = {
        {"But[EQ]", {24, 726, 88, 790}},
        {"But[COMPRESSOR]", {116, 726, 180, 790}},
        {"But[AGC]", {208, 726, 272, 790}},
        {"But[AGP]", {300, 726, 364, 790}},
        {"But[PREAMP]", {392, 726, 456, 790}},
        {"But[EQ] icon", {32, 734, 80, 782}},
        {"Sld[GLOBAL] track", {425, 380, 465, 680}},
        {"Sld[GLOBAL] thumb", {425, 380, 465, 408}},
        {"But[SILENCE]", {351, 615, 407, 671}},
        {"But[RECORDDSP]", {351, 501, 407, 557}},
        {"But[MUTE]", {351, 386, 407, 442}},
    };
    for (const Case& c : cases) {
        const SRect r = ControlRect("480x800", c.name);
        EXPECT_EQ(r.left, c.want.left) << c.name;
        EXPECT_EQ(r.top, c.want.top) << c.name;
        EXPECT_EQ(r.right, c.want.right) << c.name;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.name;
    }
}

// The other views: landscape keeps scale 1 with pages 800 wide, the artwork
// page and the display page changing places; the square 600 x 600 view is laid out
// as 600 x 1000 (scale 1.25, the row at y -10, the panels 25 lower); the
// 1080 x 1920 view has the axis scales 2.25 and 2.4. The art, made for a
// 2560-pixel screen, is loaded at the longer design side / 2560, so every
// box keeps its size in units.
TEST(FirstPictureDrawer, PlacesTheControlsOfTheOtherViews) {
    struct Case {
        const char* size;
        const char* name;
        SRect want;
    };
    const Case cases[] = {
        // On a landscape phone screen the artwork page is second, the one in
        // view, under the top strip (74 units) and over the play controls
        // (250, their side buttons 18 more): its switch buttons (64 units) in
        // a column at x 800 - 64 - 96 = 640, between 268 and 480 - 74 = 406
        // units with three gaps of (406 - 268 - 128) / 3 = 3.33: the
        // next-picture one at 271.33 units, the previous-picture one at
        // 406 - 3.33 - 64 = 338.67.
        {"800x480", "But[artwork switch forward]", {640, 145, 704, 209}},
        {"800x480", "But[artwork switch back]", {640, 77, 704, 141}},
        // The art loaded at 1000 / 2560: the 205-pixel frame drawn 80 pixels
        // wide, its box 64 units: x = 24 units = 30 px; y -10 = -12.5 px.
        {"600x600", "But[EQ]", {30, 533, 110, 613}},
        // The equaliser panel at x 10 as on the phone; its widest gain label
        // 18 px = 14.4 units, t = 331.4; the middle controls at 349.875 units
        // (437.3 px), mute at 95 + 228.67 + 9.17 = 332.83 units (416 px),
        // 70 px high.
        {"600x600", "But[MUTE]", {437, 114, 507, 184}},
        // At 1800 / 2560 the frame is 144 pixels, its box 64 units: x = 24
        // units = 54 px; y 10 units = 24 px.
        {"1080x1920", "But[EQ]", {54, 1752, 198, 1896}},
        // The middle controls' layer box, 303 high, is 303 / (2.4 / 2.25) =
        // 284.06 position units: rows of 108.02; mute at 120 + 216.04 +
        // (108.02 - 56 / 1.0667 - 40) / 2 = 343.8 units (825 px), 126 px high;
        // the widest gain label 34 px = 15.1 units, t = 332.1, x = 350.3
        // units (788 px).
        {"1080x1920", "But[MUTE]", {788, 969, 914, 1095}},
    };
    for (const Case& c : cases) {
        const SRect r = ControlRect(c.size, c.name);
        EXPECT_EQ(r.left, c.want.left) << c.size << " " << c.name;
        EXPECT_EQ(r.top, c.want.top) << c.size << " " << c.name;
        EXPECT_EQ(r.right, c.want.right) << c.size << " " << c.name;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.size << " " << c.name;
    }
}

// A golden compared with itself passes; a picture with one fault fails, by
// its pixel count or its control's colour.
TEST(FirstPictureDrawer, TheComparisonCatchesAControlOutOfPlaceOrInTheWrongState) {
    const std::string golden = DrawnGoldens() + "/480x800";
    TempDir work("golden");
    std::string out;
    EXPECT_TRUE(RunPython({Drawer(), "compare", "--golden", golden, "--shot",
                           golden + "/golden.png", "--work", work.path()},
                          out))
        << out;
    EXPECT_NE(out.find("AE 0 pixels"), std::string::npos) << out;

    struct Case {
        const char* what;
        const char* edit;  // Pillow statements on `im`
        const char* reason;
    };
    const Case cases[] = {
        {"EQ moved 6 px right",
         "b = im.crop((20, 720, 95, 795)); "
         "im.paste((0, 0, 0), (20, 720, 95, 795)); im.paste(b, (26, 720))",
         "But[EQ]"},
        {"AGC shows its on art", "im.paste((96, 222, 243), (216, 734, 264, 782))", "But[AGC] icon"},
        {"no volume slider", "im.paste((0, 0, 0), (420, 370, 470, 690))", "Sld[GLOBAL]"},
        {"mute a row lower",
         "b = im.crop((340, 384, 402, 444)); "
         "im.paste((0, 0, 0), (340, 384, 402, 444)); im.paste(b, (340, 396))",
         "But[MUTE]"},
    };
    for (const Case& c : cases) {
        const std::string shot = work.File("shot.png");
        std::string made;
        ASSERT_TRUE(RunPython({"-c",
                               "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])."
                               "convert('RGB')\n" +
                                   std::string(c.edit) + "\nim.save(sys.argv[2])",
                               golden + "/golden.png", shot},
                              made))
            << made;
        out.clear();
        EXPECT_FALSE(RunPython(
            {Drawer(), "compare", "--golden", golden, "--shot", shot, "--work", work.path()}, out))
            << c.what << "\n"
            << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.what << "\n" << out;
    }
}

TEST(FirstPictureDrawer, LabelTextUnderTheMaskIsNotCompared) {
    const std::string golden = DrawnGoldens() + "/480x800";
    TempDir work("golden");
    const std::string shot = work.File("shot.png");
    std::string out;
    // White text over every band the mask leaves out.
    ASSERT_TRUE(RunPython({"-c",
                           "import sys\nfrom PIL import Image\n"
                           "im = Image.open(sys.argv[1]).convert('RGB')\n"
                           "m = Image.open(sys.argv[2]).convert('L')\n"
                           "Image.composite(Image.new('RGB', im.size, (255, 255, 255)), im, m)"
                           ".save(sys.argv[3])",
                           golden + "/golden.png", golden + "/mask.png", shot},
                          out))
        << out;
    EXPECT_TRUE(RunPython(
        {Drawer(), "compare", "--golden", golden, "--shot", shot, "--work", work.path()}, out))
        << out;
}

}  // namespace
