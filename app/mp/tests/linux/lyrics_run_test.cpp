// Timed lyrics on the real program: a FLAC whose LYRICS tag metaflac filled
// from an LRC text, or one with the LRC file beside it, plays headless at 480x800 (the tagged one
// also at 800x480) with the lyrics switched on and set to open by themselves; the lyrics view comes
// up with the tag's title (where the layout has a title bar), one row a line in time order (a line
// under two stamps twice), each with its time, the first line current, and its first rows match
// their golden.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace lyrics_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// Every later line lies minutes after the first, far past the few seconds
// the run plays: the first line stays current however fast the machine is.
constexpr char kLyrics[] =
    "[ti:Night Train]\n"
    "[ar:The Testers]\n"
    "[00:00.00]First light on the line\n"
    "[10:00.00]Second carriage\n"
    "[10:30.50][12:00]Chorus all aboard\n"
    "[11:15.25]Fourth stop\n";

// A screen size, the golden of its shot's region and the region: the first
// two rows, left to right across the list.
struct SLyricsScreen {
    const char* size;
    const char* golden;
    int region[4];
};
constexpr SLyricsScreen kPortrait = {"480x800", "lyrics_rows.png", {5, 75, 475, 235}};
// In the wide layout the list leaves the right edge to the button bar.
constexpr SLyricsScreen kLandscape = {"800x480", "lyrics_rows_landscape.png", {5, 0, 645, 160}};

std::string Golden(const SLyricsScreen& screen) {
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/golden/" + screen.golden;
}

// Pixels of the shot's region that differ from the golden by more than 3 %.
long RegionDiffersFromGolden(const ProgramSandbox& box, const std::string& shot,
                             const SLyricsScreen& screen) {
    const int* b = screen.region;
    const std::string part = box.root.File("rows.png");
    if (!CropOpaque(shot, CropGeometry(b[0], b[1], b[2] - b[0], b[3] - b[1]), part)) return -1;
    return DifferingPixels(part, Golden(screen));
}

// The lyrics in the FLAC's own tag, or in an LRC file of the same name
// beside it that the library scan links to the track.
void CheckLyricsView(bool tagged, const SLyricsScreen& screen) {
    const bool landscape = &screen == &kLandscape;
    const std::string name = std::string(tagged ? "lyrics_run_tag" : "lyrics_run_file") +
                             (landscape ? "_landscape" : "");
    ProgramSandbox box(name);
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string flac = music + "/train.flac";
    const std::string lrc = tagged ? box.root.File("train.lrc") : music + "/train.lrc";
    WriteText(lrc, kLyrics);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", flac, "synth", "8",
                         "sine", "440", "vol", "0.3"}));
    if (tagged) {
        ASSERT_TRUE(kt::Run({"metaflac", "--set-tag-from-file=LYRICS=" + lrc, flac}));
    }

    // A first start makes the library; then the lyrics are switched on and
    // set to open by themselves, as the lyrics settings would store them.
    ASSERT_EQ(RunFirstStart(box, {"--audio", "null", "--music", music}), 0);
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    Sqlite(db,
           "UPDATE settings SET data = replace(replace(data, ';Lyrics:0;', ';Lyrics:1;'), "
           "';LyricsAuto:0;', ';LyricsAuto:1;') WHERE name = 'SETTING__MISC';");
    const std::string misc = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
    ASSERT_NE(misc.find(";Lyrics:1;"), std::string::npos) << misc;
    ASSERT_NE(misc.find(";LyricsAuto:1;"), std::string::npos) << misc;

    const std::string shot = box.root.File("lyrics.png"), tree = box.root.File("tree.txt");
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, "frames 120\ndump " + ScriptWord(tree) + "\nshot " + ScriptWord(shot) + "\n");
    std::string out, err;
    const bool ran = kt::RunCapture(
        HeadlessCommand(box, {"--size", screen.size, "--audio", "null", "--music", music, "--loop",
                              "on", "--script", steps, "--run-ms",
                              std::to_string(kScriptRunBudgetMs), "--log", box.Log()}),
        out, &err);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << out << err << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;

    const std::vector<SDumpedObject> objects = ReadObjectTree(tree);
    const int view = FindObject(objects, "LYRICS-WDG", true);
    ASSERT_GE(view, 0) << "the lyrics view did not open";
    std::vector<std::string> lines, times, title;
    std::vector<int> panelStates;
    // The first row's top and the bottom of the title bar above it, pixels.
    int firstRowTop = -1, titleBottom = 0;
    for (int i : Descendants(objects, view)) {
        const SDumpedObject& o = objects[static_cast<size_t>(i)];
        if (o.role == "line" && o.has_text) lines.push_back(o.text);
        if (o.AnyName() == "Lbl[TIME]" && o.shown) times.push_back(o.text);
        if (o.AnyName() == "Lbl[DLG-TITLE]") title.push_back(o.text);
        if (o.AnyName() == "Pnl[LENTRY]") {
            if (panelStates.empty()) firstRowTop = o.box[1];
            panelStates.push_back(o.state);
        }
    }
    // Dialogs have no title bar of their own in the wide layout.
    EXPECT_EQ(title,
              landscape ? std::vector<std::string>{} : std::vector<std::string>{"NIGHT TRAIN"});
    EXPECT_EQ(lines,
              (std::vector<std::string>{"First light on the line", "Second carriage",
                                        "Chorus all aboard", "Fourth stop", "Chorus all aboard"}));
    EXPECT_EQ(times, (std::vector<std::string>{"00:00:00.000", "00:10:00.000", "00:10:30.500",
                                               "00:11:15.250", "00:12:00.000"}));
    // The whole first row is on the screen, below the title where there is one.
    const int bar = FindObject(objects, "Bg[DLG-TITLE-BG]", true);
    if (!landscape && bar >= 0) titleBottom = objects[static_cast<size_t>(bar)].box[3];
    EXPECT_GE(firstRowTop, titleBottom);
    // The first row is the current one (its panel on), the others off.
    EXPECT_EQ(panelStates, (std::vector<int>{2, 1, 1, 1, 1}));
    // The offset panel waits hidden until its button is pressed.
    const int slider = FindObject(objects, "Sld[OFFSET]", false);
    ASSERT_GE(slider, 0);
    EXPECT_FALSE(objects[static_cast<size_t>(slider)].shown);

    EXPECT_LE(RegionDiffersFromGolden(box, shot, screen), 40) << "see " << shot;
    EXPECT_GE(RegionDiffersFromGolden(box, shot, screen), 0);
    if (::testing::Test::HasFailure()) {
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/" + name;
        fs::create_directories(keep);
        std::error_code ignored;
        for (const char* name : {"lyrics.png", "rows.png", "tree.txt"})
            fs::copy_file(box.root.File(name), keep + "/" + name,
                          fs::copy_options::overwrite_existing, ignored);
        ADD_FAILURE() << "pictures kept in " << keep;
    }
}

TEST(LyricsRun, TaggedTimedLyricsOpenInTheirViewWithTheFirstLineCurrent) {
    CheckLyricsView(true, kPortrait);
}

TEST(LyricsRun, ALyricsFileBesideTheTrackOpensTheSameView) { CheckLyricsView(false, kPortrait); }

TEST(LyricsRun, LandscapeShowsTheSameViewAcrossTheWideScreen) {
    KESTROV_SKIP_UNDER_SANITIZERS("the portrait run of the tagged lyrics opens the same view");
    CheckLyricsView(true, kLandscape);
}

}  // namespace lyrics_run
}  // namespace ovix::mp::host::testing
