// Small windows of the main screen in the real program, headless and driven
// by a script, each against the golden small_widgets.py draws
// from its layout rules (compared by first_picture.py, text left out) and
// against the object tree the run dumps: the playing-now card the platform's
// command opens over a tagged song, the library's category strip the
// library page's category button slides in, the track category bar the
// play controls' list button opens, and the progress dialog of a first
// start's scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace widget_goldens_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

std::string Source(const std::string& relative) {
    return std::string(KESTROV_SOURCE_DIR) + "/" + relative;
}
std::string Golden(const std::string& script) {
    return Source("app/mp/tests/linux/golden/" + script);
}

// The front cover the song carries: one flat colour, square.
constexpr char kCoverColour[] = "C82828";
constexpr char kCoverSize[] = "300x300";

// A tagged song with its front cover (drawn by Pillow), made once for the
// process (sox, metaflac) and copied into each sandbox's music folder; the
// folder, or empty when the tools failed. It lasts a minute: every case's
// steps run while it plays, however long the first start's screen takes to
// come to rest on a busy machine (its end takes the card's art and the track
// bar's list with it), and a minute of sine takes a while to encode.
std::string TaggedSong(const ProgramSandbox& box) {
    static const kt::TempDir made("widget-goldens-song");
    static const std::string song = [] {
        const std::string track = made.File("hour.flac"), cover = made.File("cover.png");
        const bool ok =
            made.ok() &&
            kt::RunPython({"-c",
                           "import sys\nfrom PIL import Image\nImage.new('RGB', (300, 300), "
                           "tuple(bytes.fromhex(sys.argv[2]))).save(sys.argv[1])\n",
                           cover, kCoverColour}) &&
            kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", track, "synth", "60",
                     "sine", "440", "vol", "0.2"}) &&
            kt::Run({"metaflac", "--set-tag=TITLE=Blue Hour", "--set-tag=ALBUM=Night Songs",
                     "--set-tag=ARTIST=Ada Lane", "--import-picture-from=3|image/png|||" + cover,
                     track});
        return ok ? track : std::string();
    }();
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    if (song.empty() || !kt::Run({"cp", song, music + "/hour.flac"})) return {};
    return music;
}

// The script lines that wait until the first start has scanned the tagged
// song and plays it, and until the screen then comes to rest (a dump waits
// for the steady frame).
std::string FirstPlayAtRest(const ProgramSandbox& box) {
    return "await \"track change: \\\"Blue Hour\\\"\"\ndump " +
           ScriptWord(box.root.File("settle.txt")) + "\n";
}

// The frames a tap or a command is given before the next shot or dump waits
// for the screen at rest (kHandOverFrames).
const std::string kHandOver = "frames " + std::to_string(kHandOverFrames) + "\n";

// A case's start at one screen size: its sandbox with the tagged song, its
// command line, and once it has run, whether it ended well and its log.
struct SSizeRun {
    std::unique_ptr<ProgramSandbox> box;
    std::string music;
    SSideRun command;
    bool ran = false;
    std::string log;
};

// The sandbox `name` with the tagged song; false (with a failure) when the
// tools failed.
bool NewSizeRun(const std::string& name, std::vector<SSizeRun>& runs) {
    SSizeRun& run = runs.emplace_back();
    run.box = std::make_unique<ProgramSandbox>(name);
    EXPECT_TRUE(run.box->root.ok());
    run.music = TaggedSong(*run.box);
    EXPECT_FALSE(run.music.empty());
    return run.box->root.ok() && !run.music.empty();
}

// The run of the script `steps` on the program at `size` over the song.
void SetScript(SSizeRun& run, const std::string& size, const std::string& steps) {
    const ProgramSandbox& box = *run.box;
    const std::string file = box.root.File("steps.txt");
    WriteText(file, steps);
    run.command = {HeadlessCommand(box, {"--size", size, "--audio", "null", "--script", file,
                                         "--run-ms", std::to_string(kScriptRunBudgetMs), "--log",
                                         box.Log(), "--music", run.music}),
                   box.root.File("output.txt")};
}

// The cases of the suite, each with a start per screen size.
enum EWidgetCase : size_t { kCard, kStrip, kTrackBar, kScan, kWidgetCases };

// Every case's starts go side by side, once for the suite (they spend most
// of their time waiting for the scan, the song and the screen at rest); each
// case checks its own.
class WidgetGoldensRun : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite() {
        for (std::vector<SSizeRun>& runs : runs_) runs.clear();
    }
    static std::vector<SSizeRun>& Runs(EWidgetCase c) { return runs_[c]; }

private:
    static std::vector<SSizeRun> runs_[kWidgetCases];
};
std::vector<SSizeRun> WidgetGoldensRun::runs_[kWidgetCases];

// Checks that a case has a start for each of its `sizes`, each ready to run.
void ExpectPrepared(const std::vector<SSizeRun>& runs, size_t sizes) {
    EXPECT_EQ(runs.size(), sizes) << "the starts could not be prepared";
    for (const SSizeRun& run : runs) EXPECT_FALSE(run.command.argv.empty()) << "a start unprepared";
}

// Checks that each of a case's starts ended well and finished its script.
void ExpectSizesRan(const std::vector<SSizeRun>& runs, bool whole_script = true) {
    for (const SSizeRun& run : runs) {
        EXPECT_TRUE(run.ran) << ReadWholeFile(run.command.output) << run.log;
        if (whole_script) {
            EXPECT_NE(run.log.find("script done: stopping"), std::string::npos) << run.log;
        }
    }
}

// The categories the tagged song's track bar offers: its album and artist
// from its tags, the genre the library files an untagged song under, and
// its folder.
constexpr char kTrackBarKinds[] = "album,artist,genre,folder";

// Whether the pictures' pixels are checked. Not under the sanitizers: a
// comparison reads the shot the program wrote (the drawing and the writing
// run in both builds, where the sanitizers watch them) with Debian's tools,
// and the same code draws the same pixels in both builds, so the plain build
// alone compares them.
bool ChecksPixels() { return !kt::UnderSanitizers(); }

// The golden of `kind` drawn, the shot compared with it; on a failure the
// pictures are kept where a developer finds them (ChecksPixels).
void ExpectGolden(const ProgramSandbox& box, const std::string& kind, const std::string& size,
                  const std::string& shot) {
    if (!ChecksPixels()) return;
    const std::string golden = box.root.File("golden");
    std::string out, err;
    std::vector<std::string> draw = {
        Golden("small_widgets.py"), kind, "--size", size, "--out", golden};
    if (kind == "strip")
        draw.insert(draw.end(), {"--table", Source("app/mp/media/art_table.txt")});
    else if (kind == "trackbar")
        draw.insert(draw.end(),
                    {"--table", Source("app/mp/media/art_table.txt"), "--kinds", kTrackBarKinds});
    else
        draw.insert(draw.end(), {"--art", kCoverColour, "--art-size", kCoverSize});
    ASSERT_TRUE(kt::RunPythonCapture(draw, out, &err)) << out << err;
    out.clear(), err.clear();
    const bool same =
        kt::RunPythonCapture({Golden("first_picture.py"), "compare", "--golden", golden, "--shot",
                              shot, "--work", box.root.File("work")},
                             out, &err);
    EXPECT_TRUE(same) << kind << "\n" << out << err;
    if (same) return;
    const std::string keep = std::string(KESTROV_TEST_TMP) + "/widget_goldens_" + kind + "_" + size;
    fs::create_directories(keep);
    std::error_code ignored;
    for (const std::string& name :
         {shot, golden + "/golden.png", golden + "/mask.png", box.root.File("work/diff.png")})
        fs::copy_file(name, keep + "/" + fs::path(name).filename().string(),
                      fs::copy_options::overwrite_existing, ignored);
    ADD_FAILURE() << "pictures kept in " << keep;
}

const SDumpedObject* Shown(const std::vector<SDumpedObject>& tree, const std::string& name) {
    const int i = FindObject(tree, name, true);
    return i < 0 ? nullptr : &tree[static_cast<size_t>(i)];
}

// Where the card's parts lie on a screen, pixels from the top left: the
// card W by H units with the short and the long side; in the wide layout
// (landscape) its client layer 320 units lower and its heights scaled by
// 0.81, the band 86.67 high; the cover fitted into W by H with its lower
// left corner 230 units above the card's bottom (in the wide layout also
// scaled by 0.85 in height and moved 89 units up).
struct SCardCase {
    const char* size;
    int window[4];  // the card's window: W by H from the screen's top
    int band;       // the band's height
    int rows[3];    // the three lines' rows: 30, 67 and 97 units, scaled
    int cover[4];   // the 480-unit square cover
};
constexpr SCardCase kCardCases[] = {
    {"480x800", {0, 0, 480, 800}, 107, {30, 67, 97}, {0, 800 - 230 - 480, 480, 800 - 230}},
    {"800x480",
     {0, -320, 480, 480},
     87,
     {24, 54, 79},
     {0, 480 - (230 - 320 + 89) - 408, 480, 480 - (230 - 320 + 89)}},
};

// The playing-now card, portrait on both screens: black over the card, the
// song's cover under the track band, the band's three lines at the top with
// the song's tags, the platform told that it changed and, two frames later,
// that the change is drawn; a tap closes it, the platform hears it went and
// the cover is back on the artwork page. One start per screen.
void PrepareCard(std::vector<SSizeRun>& runs) {
    for (const SCardCase& c : kCardCases) {
        ASSERT_TRUE(NewSizeRun(std::string("widget-goldens-card-") + c.size, runs));
        const ProgramSandbox& box = *runs.back().box;
        // The scan and the first play, then the platform's command 30
        // (argument 1: show the card).
        SetScript(runs.back(), c.size,
                  FirstPlayAtRest(box) + "cmd 30 0 1 0 0\n" + kHandOver + "shot " +
                      ScriptWord(box.root.File("card.png")) + "\ndump " +
                      ScriptWord(box.root.File("card.txt")) + "\ntap 240 300\n" + kHandOver +
                      "dump " + ScriptWord(box.root.File("closed.txt")) + "\n");
    }
}

TEST_F(WidgetGoldensRun, PlayingNowCardShowsTheSongsCoverAndLines) {
    const std::vector<SSizeRun>& runs = Runs(kCard);
    ExpectPrepared(runs, std::size(kCardCases));
    ExpectSizesRan(runs);
    ASSERT_FALSE(HasFailure());
    for (size_t i = 0; i < runs.size(); ++i) {
        const SCardCase& c = kCardCases[i];
        SCOPED_TRACE(c.size);
        const ProgramSandbox& box = *runs[i].box;
        const std::string& log = runs[i].log;
        const std::string shot = box.root.File("card.png"), open = box.root.File("card.txt"),
                          closed = box.root.File("closed.txt");

        const std::vector<SDumpedObject> tree = ReadObjectTree(open);
        const SDumpedObject* card = Shown(tree, "INFO-WIDGET");
        ASSERT_NE(card, nullptr) << ReadWholeFile(open);
        EXPECT_EQ(std::vector<int>(c.window, c.window + 4),
                  std::vector<int>(card->box, card->box + 4));
        const struct {
            const char* name;
            const char* text;
        } lines[] = {{"Lbl[TRACK]", "Blue Hour"},
                     {"Lbl[ALBUM]", "Night Songs"},
                     {"Lbl[ARTIST]", "Ada Lane"}};
        for (size_t i = 0; i < 3; ++i) {
            const SDumpedObject* label = Shown(tree, lines[i].name);
            ASSERT_NE(label, nullptr) << lines[i].name;
            EXPECT_EQ(lines[i].text, label->text) << lines[i].name;
            EXPECT_EQ(10, label->box[0]) << lines[i].name;
            // The label's box is its text's, standing on the line's row.
            EXPECT_EQ(c.rows[i], label->box[3]) << lines[i].name;
            EXPECT_LT(label->box[1], label->box[3]) << lines[i].name;
            EXPECT_GT(label->box[2], label->box[0] + 20) << lines[i].name;
        }
        bool band = false;
        for (const SDumpedObject& o : tree)
            band = band || (o.kind == "prim" && o.shown && o.box[0] == 0 && o.box[1] == 0 &&
                            o.box[2] == 480 && o.box[3] == c.band);
        EXPECT_TRUE(band) << "the band across the card's top\n" << ReadWholeFile(open);
        const int art = FindObject(tree, "Img[ALBUM-ART]", true);
        ASSERT_GE(art, 0) << "the cover on the card\n" << ReadWholeFile(open);
        const SDumpedObject& cover = tree[static_cast<size_t>(art)];
        EXPECT_EQ(FindObject(tree, "INFO-WIDGET"), tree[static_cast<size_t>(cover.parent)].parent);
        EXPECT_EQ(std::vector<int>(c.cover, c.cover + 4),
                  std::vector<int>(cover.box, cover.box + 4));
        ExpectGolden(box, "card", c.size, shot);

        const size_t pending = log.find("ui message WIDGET_INFO_PENDING");
        ASSERT_NE(pending, std::string::npos) << log;
        EXPECT_NE(log.find("ui message WIDGET_INFO_UPDATED", pending), std::string::npos) << log;
        const std::vector<SDumpedObject> after = ReadObjectTree(closed);
        EXPECT_LT(FindObject(after, "INFO-WIDGET"), 0) << "a tap closes the card";
        const int back = FindObject(after, "Img[ALBUM-ART]");
        ASSERT_GE(back, 0) << ReadWholeFile(closed);
        EXPECT_EQ(FindObject(after, "Lyr[A-LINKER]"), after[static_cast<size_t>(back)].parent)
            << "the cover back on the artwork page";
        EXPECT_NE(log.find("ui message WIDGET_INFO_DELETED", pending), std::string::npos) << log;
    }
}

// Where the category strip must lie, pixels from the top left: over the
// list area, 78 wide at the left edge. In the portrait layout the list area
// stands on the 80-unit button strip and holds the whole 80-unit rows under
// the top strip's 74-unit room: (800 - 80 - 74) / 80 gives 8 rows, 640
// units, from 80 to 720 down. The wide (landscape) layout slides the top
// strip away and the list takes the page's whole 480-unit height, 6 rows.
struct SStripCase {
    const char* size;
    // The swipe to the library page: x from and to, and its row, above the
    // play controls, which keep their presses on the artwork page (the wide
    // screen's start page, the controls over its lower half).
    int drag[3];
    int button[2];  // where the category button is tapped
    int hit[4];     // its hit box at the page's lower left (portrait), or none
    int box[4];     // the strip's box
    int rows;       // the rows inside it
};
constexpr SStripCase kStripCases[] = {
    {"480x800", {420, 60, 400}, {32, 753}, {0, 721, 64, 785}, {0, 80, 78, 720}, 8},
    {"800x480", {700, 60, 150}, {727, 438}, {}, {0, 0, 78, 480}, 6},
};

// The library's category strip: inside a category the library page's
// category button slides it in from the left edge over the list area,
// exactly as high as the list area, 78 wide, its rows as wide as itself,
// one a shown category; the button shows its on state while it lives.
void PrepareStrip(std::vector<SSizeRun>& runs) {
    for (const SStripCase& c : kStripCases) {
        ASSERT_TRUE(NewSizeRun(std::string("widget-goldens-strip-") + c.size, runs));
        const ProgramSandbox& box = *runs.back().box;
        // To the library page, into its second category (a row 80 high under
        // the top one), then the category button.
        SetScript(runs.back(), c.size,
                  FirstPlayAtRest(box) +
                      ScriptDrag(c.drag[0], c.drag[1], kHandOverFrames, c.drag[2]) + "dump " +
                      ScriptWord(box.root.File("settle.txt")) + "\ntap 200 120\n" + kHandOver +
                      "dump " + ScriptWord(box.root.File("inside.txt")) + "\ntap " +
                      std::to_string(c.button[0]) + " " + std::to_string(c.button[1]) + "\n" +
                      kHandOver + "shot " + ScriptWord(box.root.File("strip.png")) + "\ndump " +
                      ScriptWord(box.root.File("strip.txt")) + "\n");
    }
}

TEST_F(WidgetGoldensRun, LibraryCategoryStripLiesOverTheListAtTheLeftEdge) {
    const std::vector<SSizeRun>& runs = Runs(kStrip);
    ExpectPrepared(runs, std::size(kStripCases));
    ExpectSizesRan(runs);
    ASSERT_FALSE(HasFailure());
    for (size_t i = 0; i < runs.size(); ++i) {
        const SStripCase& c = kStripCases[i];
        SCOPED_TRACE(c.size);
        const ProgramSandbox& box = *runs[i].box;
        const std::string inside = box.root.File("inside.txt"), shot = box.root.File("strip.png"),
                          open = box.root.File("strip.txt");

        const std::vector<SDumpedObject> before = ReadObjectTree(inside);
        const SDumpedObject* button = Shown(before, "But[CATG]");
        ASSERT_NE(button, nullptr) << ReadWholeFile(inside);
        if (c.hit[2] != 0) {
            EXPECT_EQ(std::vector<int>(c.hit, c.hit + 4),
                      std::vector<int>(button->hit, button->hit + 4));
        }

        const std::vector<SDumpedObject> tree = ReadObjectTree(open);
        const int strip = FindObject(tree, "LIB-CAT", true);
        ASSERT_GE(strip, 0) << ReadWholeFile(open);
        const SDumpedObject& s = tree[static_cast<size_t>(strip)];
        EXPECT_EQ(std::vector<int>(c.box, c.box + 4), std::vector<int>(s.box, s.box + 4))
            << "over the list area, slid in to the left edge";
        int rows = 0;
        for (int i : Descendants(tree, strip)) {
            const SDumpedObject& row = tree[static_cast<size_t>(i)];
            if (row.AnyName() != "Pnl[LENTRY]" || !row.shown) continue;
            EXPECT_EQ(78, row.box[2] - row.box[0]) << "a row as wide as the strip";
            if (row.box[3] <= s.box[3]) ++rows;
        }
        // Whole rows of 80 fill the list area (the view keeps one row object
        // more, below it).
        EXPECT_EQ(c.rows, rows);
        const SDumpedObject* on = Shown(tree, "But[CATG]");
        ASSERT_NE(on, nullptr);
        EXPECT_EQ(2, on->state) << "the button's on state";
        ExpectGolden(box, "strip", c.size, shot);
    }
}

// The artwork page's two switch buttons in the wide layout (800 x 480, a
// unit a pixel) while the play controls are up: one column a button and a
// half in from the page's right edge, the previous-picture button over the
// next-picture button between the top strip's 74 pixels and the play
// controls' side buttons, 18 units above their 250: the column is lower
// than two buttons with a button's side around each, so what the two
// leave of it is shared between the three gaps and neither button lies
// over the other. The art area is the page's whole height while no art has
// sized it.
void ExpectWideArtworkSwitches(const std::vector<SDumpedObject>& tree) {
    const int page = FindObject(tree, "Lyr[L-DISP-LINKER]", true);
    ASSERT_GE(page, 0);
    std::vector<std::vector<int>> boxes;
    for (const SDumpedObject& o : tree)
        if (o.kind == "button" && o.parent == page && o.shown)
            boxes.push_back(std::vector<int>(o.box, o.box + 4));
    ASSERT_EQ(2u, boxes.size()) << "the two switch buttons on the artwork page";
    const int k = boxes[0][2] - boxes[0][0];  // the button's side
    const int x = 800 - k - (k + k / 2);
    const double gap = (480 - 74 - (250 + 18) - 2 * k) / 3.0;
    ASSERT_GT(gap, 0);
    const double previousTop = 74 + gap, nextBottom = 480 - (250 + 18 + gap);
    for (const auto& b : boxes) {
        EXPECT_EQ(x, b[0]);
        EXPECT_EQ(x + k, b[2]);
        EXPECT_EQ(k, b[3] - b[1]);
    }
    // The boxes are whole pixels of places in units.
    EXPECT_NEAR(previousTop, boxes[0][1], 1) << "the previous-picture button";
    EXPECT_NEAR(nextBottom, boxes[1][3], 1) << "the next-picture button";
    EXPECT_LE(boxes[0][3], boxes[1][1]) << "the previous-picture button over the next";
}

// Where the play controls' list button is tapped: its box's centre, on the
// page the play controls show on (in portrait one page right of the display
// page the program opens on; the wide layout opens on it), once they have
// slid in.
struct STrackBarCase {
    const char* size;
    bool toPage;  // whether a drag to the right brings the play controls' page
    int tap[2];
};
constexpr STrackBarCase kTrackBarCases[] = {
    {"480x800", true, {35, 765}},
    {"800x480", false, {35, 445}},
};

// The frames the track category bar is given to slide in: it moves at each
// frame it asks for, which the steady frame does not wait for, and nothing
// tells when it is in place.
constexpr char kTrackBarSlide[] = "frames 60\n";

// The list button of the play controls, while the playing list is one the
// library browser never placed (the songs the first start's scan plays),
// opens the track category bar instead of the browser: the bar slides in
// from the right across the layout's width, 110 high, its bottom on the
// play controls' top edge, one button for each of the track's categories
// and the list's path (none: the list has no place in the browser) above
// them. Before the tap, on the landscape screen, the artwork page's switch
// buttons stand where the wide layout puts them. One start per screen.
void PrepareTrackBar(std::vector<SSizeRun>& runs) {
    const std::string toArtwork = ScriptDrag(60, 420, kHandOverFrames);
    for (const STrackBarCase& c : kTrackBarCases) {
        ASSERT_TRUE(NewSizeRun(std::string("widget-goldens-trackbar-") + c.size, runs));
        const ProgramSandbox& box = *runs.back().box;
        const std::string at = std::to_string(c.tap[0]) + " " + std::to_string(c.tap[1]);
        SetScript(runs.back(), c.size,
                  FirstPlayAtRest(box) + (c.toPage ? toArtwork : "") +
                      "await \"play controls: in place\"\ndump " +
                      ScriptWord(box.root.File("before.txt")) + "\ntap " + at + "\n" +
                      kTrackBarSlide + "shot " + ScriptWord(box.root.File("bar.png")) + "\ndump " +
                      ScriptWord(box.root.File("bar.txt")) + "\n");
    }
}

TEST_F(WidgetGoldensRun, ListButtonOfAListOutsideTheBrowserOpensTheTrackBar) {
    const std::vector<SSizeRun>& runs = Runs(kTrackBar);
    ExpectPrepared(runs, std::size(kTrackBarCases));
    ExpectSizesRan(runs);
    ASSERT_FALSE(HasFailure());
    for (size_t i = 0; i < runs.size(); ++i) {
        const STrackBarCase& c = kTrackBarCases[i];
        SCOPED_TRACE(c.size);
        const ProgramSandbox& box = *runs[i].box;
        const std::string before = box.root.File("before.txt"), shot = box.root.File("bar.png"),
                          open = box.root.File("bar.txt");

        const std::vector<SDumpedObject> shown = ReadObjectTree(before);
        const SDumpedObject* button = Shown(shown, "But[LIST]");
        ASSERT_NE(button, nullptr) << ReadWholeFile(before);
        EXPECT_TRUE(button->hit[0] <= c.tap[0] && c.tap[0] < button->hit[2] &&
                    button->hit[1] <= c.tap[1] && c.tap[1] < button->hit[3])
            << "the tap reaches the list button";
        EXPECT_LT(FindObject(shown, "TRACK-CAT"), 0);
        if (std::string(c.size) == "800x480") ExpectWideArtworkSwitches(shown);

        const std::vector<SDumpedObject> tree = ReadObjectTree(open);
        const SDumpedObject* controls = Shown(tree, "PLAY-CTRL");
        ASSERT_NE(controls, nullptr) << ReadWholeFile(open);
        const int bar = FindObject(tree, "TRACK-CAT", true);
        ASSERT_GE(bar, 0) << "the list button opens the bar\n" << ReadWholeFile(open);
        const SDumpedObject& b = tree[static_cast<size_t>(bar)];
        const int width = std::stoi(c.size);
        EXPECT_EQ(std::vector<int>({0, controls->box[1] - 110, width, controls->box[1]}),
                  std::vector<int>(b.box, b.box + 4))
            << "slid in across the screen, on the play controls";
        int buttons = 0;
        for (int i : Descendants(tree, bar)) {
            const SDumpedObject& o = tree[static_cast<size_t>(i)];
            if (o.kind != "button" || !o.shown) continue;
            ++buttons;
            EXPECT_EQ(64, o.box[2] - o.box[0]);
            EXPECT_TRUE(o.box[1] > b.box[1] && o.box[3] < b.box[3]) << "inside the bar";
        }
        EXPECT_EQ(4, buttons) << "album, artist, genre and folder";
        const SDumpedObject* path = Shown(tree, "Lbl[PLIST-PATH]");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ("", path->text) << "a list the browser never placed has no path";
        EXPECT_LT(FindObject(tree, "Lyr[PLIST]", true), 0) << "the browser stays away";
        ExpectGolden(box, "trackbar", c.size, shot);
    }
}

// The progress dialog while a first start's scan runs: the scan is held on
// a song that cannot be read yet (its open waits, as on a slow disk: the
// program reads through held_open.cpp's library) until the run has dumped
// its tree. The scan's progress updates put the
// dialog in its scan mode: under the title and over the running bar and the
// done button, the files found so far as a number and the folder being read
// as a wrapped path, each line of it laid out over its own text inside the
// path's box; the notice text of notice mode is gone; the running bar is
// touched where it is drawn. The title's text is centred in its bar on the
// screen's middle, as the shot shows it. One start per screen (the
// landscape one without the title bar).
// The screens of the scan's starts.
constexpr const char* kScanSizes[] = {"480x800", "800x480"};

void PrepareScan(std::vector<SSizeRun>& runs) {
    for (const char* size : kScanSizes) {
        ASSERT_TRUE(NewSizeRun(std::string("widget-goldens-scan-") + size, runs));
        const ProgramSandbox& box = *runs.back().box;
        const std::string& music = runs.back().music;
        const std::string slow = music + "/slow.flac", release = box.root.File("release");
        WriteText(slow, "");
        const std::string shot = box.root.File("scan.png"), tree = box.root.File("scan.txt");
        const std::string steps = box.root.File("steps.txt");
        // The frames give the scan its first progress update, which puts
        // the dialog in its scan mode: nothing the script can wait for tells
        // of it, and the screen is at rest before it as after it.
        WriteText(steps,
                  "frames 100\nshot " + ScriptWord(shot) + "\ndump " + ScriptWord(tree) + "\n");
        std::string command = "env -C '" + box.cwd + "' -i";
        for (const std::string& e :
             HeldOpenEnvironment(DrawingEnvironment(box), "slow.flac", release))
            command += " '" + e + "'";
        // Once the tree is written the song is taken out of the folder and
        // its open let go: it finds nothing, as a second look at the name
        // does.
        command += std::string(" '") + KESTROVPX_PROGRAM + "' --headless --size " + size +
                   " --audio null" + " --script '" + steps + "' --run-ms " +
                   std::to_string(kScriptRunBudgetMs) + " --log '" + box.Log() + "' --music '" +
                   music + "' & until [ -s '" + tree + "' ]; do sleep 0.1; done; rm -f '" + slow +
                   "'; : > '" + release + "'; wait $!";
        runs.back().command = {{"sh", "-c", command}, box.root.File("output.txt")};
    }
}

TEST_F(WidgetGoldensRun, AScanInProgressShowsItsCountAndFolder) {
    const std::vector<SSizeRun>& runs = Runs(kScan);
    ExpectPrepared(runs, std::size(kScanSizes));
    // The shot and the dump, not the script's end: the run stops once the
    // scan has read the pipe.
    ExpectSizesRan(runs, false);
    ASSERT_FALSE(HasFailure());
    for (size_t i = 0; i < runs.size(); ++i) {
        const char* size = kScanSizes[i];
        SCOPED_TRACE(size);
        const ProgramSandbox& box = *runs[i].box;
        const std::string& music = runs[i].music;
        const std::string shot = box.root.File("scan.png"), tree = box.root.File("scan.txt");

        const std::vector<SDumpedObject> objects = ReadObjectTree(tree);
        const int dialog = FindObject(objects, "PROGRESS-WIDGET", true);
        ASSERT_GE(dialog, 0) << "the dialog is drawn\n" << ReadWholeFile(tree);
        int client = -1, count = -1, path = -1, band = -1, progress = -1;
        bool title = false, countTitle = false, folderTitle = false, notice = false;
        for (int i : Descendants(objects, dialog)) {
            const SDumpedObject& o = objects[static_cast<size_t>(i)];
            const std::string& name = o.AnyName();
            if (name == "Bg[DLG-TITLE-BG]") band = i;
            if (name == "Lyr[WND-ENTRY]") client = i;
            if (name == "Lbl[COUNT-MUS]") count = i;
            if (o.kind == "text" && o.shown) path = i;
            title = title || (name == "Lbl[DLG-TITLE]" && o.text == "PROGRESS");
            if (name == "NPROGRESS") progress = i;
            countTitle = countTitle || (name == "Lbl[COUNT-MUS-TITLE]" && !o.text.empty());
            folderTitle = folderTitle || (name == "Lbl[CURDIR-TITLE]" && !o.text.empty());
            notice = notice || (o.has_text && o.text == "SOURCE SCAN IN PROGRESS ...");
        }
        const std::string dumped = ReadWholeFile(tree);
        // The wide layout gives dialogs no title bar.
        const bool wide = std::string(size) == "800x480";
        EXPECT_EQ(!wide, title) << dumped;
        if (!wide) {
            ASSERT_GE(band, 0) << dumped;
        }
        if (!wide && ChecksPixels()) {
            // The columns of the title bar's band where the picture differs
            // from the band's own colour (its corner) are the title's letters.
            const SDumpedObject& b = objects[static_cast<size_t>(band)];
            std::string columns, err;
            ASSERT_TRUE(kt::RunPythonCapture(
                {"-c",
                 "import sys\nimport numpy as np\nfrom PIL import Image\n"
                 "img = np.asarray(Image.open(sys.argv[1]).convert('RGB')).astype(int)\n"
                 "band = img[int(sys.argv[2]) + 2:int(sys.argv[3]) - 2]\n"
                 "ink = (np.abs(band - band[0, 2]).sum(axis=2) > 90).any(axis=0)\n"
                 "cols = np.nonzero(ink)[0]\nprint(cols.min(), cols.max())\n",
                 shot, std::to_string(b.box[1]), std::to_string(b.box[3])},
                columns, &err))
                << columns << err;
            int left = -1, right = -1;
            ASSERT_EQ(std::sscanf(columns.c_str(), "%d %d", &left, &right), 2) << columns;
            EXPECT_GT(right - left, 40) << "the title's letters";
            EXPECT_NEAR((left + right) / 2.0, 240, 3) << columns;
        }
        // The running bar: a strip 12 high across the screen on the dialog's
        // top edge (in the wide layout its bottom edge), touched where it is
        // drawn however far it has run.
        ASSERT_GE(progress, 0) << "the running bar\n" << dumped;
        const SDumpedObject& running = objects[static_cast<size_t>(progress)];
        EXPECT_EQ(std::vector<int>(running.box, running.box + 4),
                  std::vector<int>(running.hit, running.hit + 4))
            << "its touch box is its drawn box";
        const SDumpedObject& d = objects[static_cast<size_t>(dialog)];
        EXPECT_EQ(12, running.box[3] - running.box[1]);
        EXPECT_EQ(d.box[2] - d.box[0], running.box[2] - running.box[0]);
        if (wide)
            EXPECT_EQ(d.box[3], running.box[3]) << "on the dialog's bottom edge";
        else
            EXPECT_EQ(d.box[1], running.box[1]) << "on the dialog's top edge";
        EXPECT_TRUE(countTitle && folderTitle) << "the two captions\n" << dumped;
        EXPECT_FALSE(notice) << "notice mode's text is gone";
        ASSERT_GE(client, 0);
        ASSERT_GE(count, 0) << dumped;
        const std::string& counted = objects[static_cast<size_t>(count)].text;
        EXPECT_TRUE(!counted.empty() &&
                    counted.find_first_not_of("0123456789") == std::string::npos)
            << "the files found, in decimal: " << counted;

        // The folder being read is the music folder (the held song lies in it);
        // its lines read it in order, each inside the client area with a box
        // over its text.
        ASSERT_GE(path, 0) << dumped;
        const SDumpedObject& area = objects[static_cast<size_t>(client)];
        std::string joined;
        for (int i : Descendants(objects, path)) {
            const SDumpedObject& line = objects[static_cast<size_t>(i)];
            if (line.role != "line") continue;
            SCOPED_TRACE(line.text);
            joined += line.text;
            EXPECT_GT(line.box[2] - line.box[0], 0) << "a line with text is laid out";
            EXPECT_GT(line.box[3] - line.box[1], 0) << "a line with text is laid out";
            EXPECT_GE(line.box[0], area.box[0]);
            EXPECT_LE(line.box[2], area.box[2]);
            EXPECT_GE(line.box[1], area.box[1]);
            EXPECT_LE(line.box[3], area.box[3]);
        }
        EXPECT_EQ(music, joined) << dumped;
    }
}

void WidgetGoldensRun::SetUpTestSuite() {
    PrepareCard(runs_[kCard]);
    PrepareStrip(runs_[kStrip]);
    PrepareTrackBar(runs_[kTrackBar]);
    PrepareScan(runs_[kScan]);
    std::vector<SSideRun> commands;
    std::vector<SSizeRun*> started;
    for (std::vector<SSizeRun>& runs : runs_) {
        for (SSizeRun& run : runs) {
            if (run.command.argv.empty()) continue;
            commands.push_back(run.command);
            started.push_back(&run);
        }
    }
    // These pictures are compared pixel for pixel, so each program compiles
    // its own shaders: with the test run's shared shader cache, the category
    // strip's picture came out one column different from its golden (Mesa's
    // llvmpipe handed it a shader another of these programs had compiled for
    // other state).
    for (SSideRun& command : commands)
        for (std::string& arg : command.argv)
            if (arg.rfind("MESA_SHADER_CACHE_DIR=", 0) == 0) arg = "MESA_SHADER_CACHE_DISABLE=true";
    const std::vector<bool> ran = RunSideBySide(commands);
    for (size_t i = 0; i < started.size(); ++i) {
        started[i]->ran = ran[i];
        started[i]->log = ReadWholeFile(started[i]->box->Log());
    }
}

}  // namespace widget_goldens_run
}  // namespace ovix::mp::host::testing
