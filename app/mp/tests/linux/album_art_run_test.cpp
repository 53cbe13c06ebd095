// Album art on the real program: a FLAC whose tags carry a back cover and
// a front cover (metaflac, pictures drawn by Pillow) plays under
// --headless; on the artwork page the dump shows the art item with the
// previous arrow only (the front cover is the second of two), and the
// picture shows the front cover's colour over the art item's box, the
// screen's background above it. Dragged sideways over the art, the other
// picture comes and the page stays where it is. Started again with the
// stored option that the art's colour fills the background, the art keeps
// its margin and the background around it takes the art's colour; a tap on
// the art (two pictures) leaves the play controls up, a tap beside it hides
// them. Turned to landscape, the art stands in the middle of the wider
// artwork page. Started with the pulsation option, the art of a playing
// tone shrinks from its resting size by the tone's level as sox measures it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace album_art_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The height of the drags over the art: the middle of the art area.
constexpr int kDragY = 400;

// The pulsation option of the pulsing run: near its strongest, so that the
// tone's level moves the art by tens of pixels.
constexpr float kPulsation = 0.96f;

// The mean colour of a whole picture as Pillow decodes it, "#RRGGBB" (a
// JPEG's flat colour comes back a little off the one it was saved from).
std::string DecodedMeanColour(const std::string& picture) {
    std::string out;
    kt::RunPythonCapture({"-c",
                          "import sys\nfrom PIL import Image, ImageStat\n"
                          "m = ImageStat.Stat(Image.open(sys.argv[1]).convert('RGB')).mean\n"
                          "print('#%02X%02X%02X' % tuple(round(c) for c in m))\n",
                          picture},
                         out);
    return out.substr(0, 7);
}

// The waveform strip and the level meter are windows with a veil of their
// own, laid over most of the art, as are the top strip and the play
// controls where they show: `region` cut down to its tallest band of rows
// that none of the shown windows covers, a row clear of each window's edge.
// The band is at least `rows` high, or the test fails.
std::array<int, 4> ClearOfMeters(const std::vector<SDumpedObject>& tree, const int region[4],
                                 int rows) {
    std::vector<bool> covered(static_cast<size_t>(std::max(region[3] - region[1], 0)), false);
    for (const SDumpedObject& o : tree) {
        const std::string name = o.AnyName();
        if (!o.shown || (name != "WAVEFORM" && name != "RMS-DISPLAY" && name != "TOP-CTRL" &&
                         name != "PLAY-CTRL"))
            continue;
        if (o.box[2] <= region[0] || o.box[0] >= region[2]) continue;
        for (int y = std::max(o.box[1] - 1, region[1]); y < std::min(o.box[3] + 1, region[3]); ++y)
            covered[static_cast<size_t>(y - region[1])] = true;
    }
    int best = 0, bestLength = 0;
    for (int y = 0, run = 0; y < static_cast<int>(covered.size()); ++y) {
        run = covered[static_cast<size_t>(y)] ? 0 : run + 1;
        if (run > bestLength) bestLength = run, best = y - run + 1;
    }
    EXPECT_GE(bestLength, rows) << "no band of the art clear of the meters";
    return {region[0], region[1] + best, region[2], region[1] + best + bestLength};
}

// The start's own steps: the start's play under way and the screen at rest
// (a dump into `settle` waits for the steady frame: the track opened, its
// art in).
std::string StartPlaying(const std::string& settle) {
    return "await \"now playing: state 1\"\ndump " + ScriptWord(settle) + "\n";
}

// A drag from the display page to the artwork page (one page to the right,
// its first moves with the press: ScriptDrag), until the play controls are
// in place there: they slide in by the clock, which a steady frame does not
// wait for, and the log says when they are.
std::string ScriptToArtworkPage() {
    return ScriptDrag(60, 420, kHandOverFrames) + "await \"play controls: in place\"\n";
}

// A sideways drag at height `y` from `from` to `to`, a frame a step, then
// the frames that hand it over: the dump after it waits for the art's
// fade-in and the page's snap.
std::string ScriptArtDrag(int from, int to, int y) {
    const std::string at = " " + std::to_string(y) + "\n";
    std::string s = "down " + std::to_string(from) + at + "frames 1\n";
    const int step = from < to ? 30 : -30;
    for (int x = from + step; step > 0 ? x <= to : x >= to; x += step)
        s += "move " + std::to_string(x) + at + "frames 1\n";
    return s + "up " + std::to_string(to) + at + "frames " + std::to_string(kHandOverFrames) + "\n";
}

// A music folder with one eight-second song whose tags hold one front
// cover, square and red; empty when a tool failed.
std::string SongWithOneRedCover(const ProgramSandbox& box) {
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string front = box.root.File("front.png");
    const std::string track = music + "/tone.flac";
    const bool made =
        kt::RunPython({"-c",
                       "import sys\nfrom PIL import Image\n"
                       "Image.new('RGB', (300, 300), (200, 40, 40)).save(sys.argv[1])\n",
                       front}) &&
        kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", track, "synth", "8", "sine",
                 "440", "vol", "0.2"}) &&
        kt::Run({"metaflac", "--import-picture-from=3|image/png|||" + front, track});
    return made ? music : std::string();
}

// One program run of the suite: its sandbox, the music it plays, the files
// its script writes (by name, below the sandbox), and how it went.
struct SArtRun {
    std::unique_ptr<ProgramSandbox> box;
    std::string music;  // empty when it could not be made
    SSideRun command;
    bool exited_ok = false;

    std::string File(const std::string& name) const { return box->root.File(name); }
    std::string Failure() const {
        return ReadWholeFile(command.output) + ReadWholeFile(box->Log());
    }
};

// The runs of the suite's cases go side by side, once for the suite (each
// the start of a song, a few drags and taps, and waits for the screen to
// come to rest); each case checks its own.
class AlbumArtRun : public ::testing::Test {
protected:
    enum ERun { kFront, kColoured, kOneCover, kTurned, kPulsing, kRuns };

    static void SetUpTestSuite() {
        for (SArtRun& run : runs_) run.box = std::make_unique<ProgramSandbox>("album-art-run");
        MakeTwoCovers();
        runs_[kOneCover].music = SongWithOneRedCover(*runs_[kOneCover].box);
        runs_[kTurned].music = SongWithOneRedCover(*runs_[kTurned].box);
        // The program only reads the folder.
        runs_[kPulsing].music = runs_[kOneCover].music;
        StoreColouredOptions();

        SArtRun& front = runs_[kFront];
        Script(front,
               StartPlaying(front.File("settle.txt")) + ScriptToArtworkPage() + "dump " +
                   ScriptWord(front.File("art.txt")) + "\nshot " +
                   ScriptWord(front.File("art.png")) + "\n" +
                   // Then a drag to the right over the art (the
                   // previous picture), and one to the left (the
                   // next again): each swipes the art, not the page.
                   ScriptArtDrag(100, 400, kDragY) + "dump " + ScriptWord(front.File("right.txt")) +
                   "\nshot " + ScriptWord(front.File("right.png")) + "\n" +
                   ScriptArtDrag(400, 100, kDragY) + "dump " + ScriptWord(front.File("left.txt")) +
                   "\nshot " + ScriptWord(front.File("left.png")) + "\n");
        // Then a tap on the art, and one beside it in the background's
        // margin: the controls slide out by the clock, and the log says when
        // they have gone.
        const auto tap = [](int x, int y) {
            const std::string at = " " + std::to_string(x) + " " + std::to_string(y) + "\n";
            return "down" + at + "frames 2\nup" + at + "frames " + std::to_string(kHandOverFrames) +
                   "\n";
        };
        SArtRun& coloured = runs_[kColoured];
        Script(coloured, StartPlaying(coloured.File("settle.txt")) + ScriptToArtworkPage() +
                             "dump " + ScriptWord(coloured.File("coloured.txt")) + "\nshot " +
                             ScriptWord(coloured.File("coloured.png")) + "\n" + tap(240, kDragY) +
                             "dump " + ScriptWord(coloured.File("tap-art.txt")) + "\n" +
                             tap(4, kDragY) + "await \"play controls: closed\"\ndump " +
                             ScriptWord(coloured.File("tap-beside.txt")) + "\n");
        SArtRun& one = runs_[kOneCover];
        Script(one, StartPlaying(one.File("settle.txt")) + ScriptToArtworkPage() + "dump " +
                        ScriptWord(one.File("art.txt")) + "\n" + ScriptArtDrag(400, 100, kDragY) +
                        "dump " + ScriptWord(one.File("moved.txt")) + "\n");
        SArtRun& turned = runs_[kTurned];
        Script(turned, StartPlaying(turned.File("settle.txt")) + ScriptToArtworkPage() + "dump " +
                           ScriptWord(turned.File("tall.txt")) + "\nsize 800x480\nframes " +
                           std::to_string(kHandOverFrames) + "\ndump " +
                           ScriptWord(turned.File("wide.txt")) + "\n" +
                           ScriptArtDrag(700, 100, 240) + "dump " +
                           ScriptWord(turned.File("art.txt")) + "\nshot " +
                           ScriptWord(turned.File("art.png")) + "\n");
        // The pulse changes the art every frame: its picture is never steady.
        SArtRun& pulsing = runs_[kPulsing];
        Script(pulsing,
               StartPlaying(pulsing.File("settle.txt")) + ScriptToArtworkPage() +
                   "frames 30\ndump " + ScriptWord(pulsing.File("art.txt")) + " now\n",
               {"--setting", "ArtPulsation=" + std::to_string(kPulsation)});

        std::vector<SSideRun> commands;
        for (const SArtRun& run : runs_)
            if (!run.music.empty()) commands.push_back(run.command);
        const std::vector<bool> exited_ok = RunSideBySide(commands);
        size_t next = 0;
        for (SArtRun& run : runs_)
            if (!run.music.empty()) run.exited_ok = exited_ok[next++];
    }
    static void TearDownTestSuite() {
        for (SArtRun& run : runs_) run = SArtRun();
        colouredStored_ = false;
        tapOption_.clear();
    }

    static const SArtRun& Run(ERun which) { return runs_[which]; }
    // Whether sqlite3 stored the coloured run's options, and its reading of
    // the tap option afterwards.
    static bool ColouredStored() { return colouredStored_; }
    static const std::string& TapOption() { return tapOption_; }

private:
    // The track of two pictures, a back cover and then a front cover, in
    // the first run's sandbox; the coloured run plays the same folder (the
    // program only reads it).
    static void MakeTwoCovers() {
        SArtRun& run = runs_[kFront];
        const std::string music = run.File("music");
        fs::create_directories(music);
        const std::string front = run.File("front.png"), back = run.File("back.jpg");
        const std::string track = music + "/tone.flac";
        if (kt::RunPython({"-c",
                           "import sys\nfrom PIL import Image\n"
                           "Image.new('RGB', (300, 300), (200, 40, 40)).save(sys.argv[1])\n"
                           "Image.new('RGB', (300, 200), (40, 200, 40)).save(sys.argv[2])\n",
                           front, back}) &&
            kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", track, "synth", "8", "sine",
                     "440", "vol", "0.2"}) &&
            kt::Run({"metaflac", "--import-picture-from=4|image/jpeg|||" + back,
                     "--import-picture-from=3|image/png|||" + front, track})) {
            run.music = music;
            runs_[kColoured].music = music;
        }
    }

    // The coloured run starts again after a first start of its own (which
    // made the library and stored the settings) with the stored interface
    // row asking for the art's colour behind it, and the stored option that
    // a tap hides the play controls on.
    static void StoreColouredOptions() {
        SArtRun& run = runs_[kColoured];
        if (run.music.empty()) return;
        if (RunFirstStartUntil(*run.box, {"--audio", "null", "--music", run.music},
                               "ui message DB_UPDATED") != 0) {
            run.music.clear();
            return;
        }
        const std::string db = run.box->LibraryFolder() + "/kestrovpx.db";
        colouredStored_ =
            kt::Run({"sqlite3", db,
                     "REPLACE INTO settings (name, version, data) VALUES ('SETTING__UI', 1, "
                     "'PNowColorBG:1;'); UPDATE settings SET data = replace(data, "
                     "'TapHideCtrl:0;', 'TapHideCtrl:1;') WHERE name = 'SETTING__MISC';"});
        kt::RunCapture({"sqlite3", db,
                        "SELECT instr(data, 'TapHideCtrl:1;') > 0 FROM settings WHERE "
                        "name = 'SETTING__MISC';"},
                       tapOption_);
    }

    // Writes the run's script and its command line (with `more` arguments).
    static void Script(SArtRun& run, const std::string& script,
                       const std::vector<std::string>& more = {}) {
        if (run.music.empty()) return;
        const std::string steps = run.File("steps.txt");
        WriteText(steps, script);
        std::vector<std::string> argv =
            HeadlessCommand(*run.box, {"--size", "480x800", "--audio", "null", "--script", steps,
                                       "--run-ms", std::to_string(kScriptRunBudgetMs), "--log",
                                       run.box->Log(), "--music", run.music});
        argv.insert(argv.end(), more.begin(), more.end());
        run.command = {argv, run.File("output.txt")};
    }

    static SArtRun runs_[kRuns];
    static bool colouredStored_;
    static std::string tapOption_;
};
SArtRun AlbumArtRun::runs_[AlbumArtRun::kRuns];
bool AlbumArtRun::colouredStored_ = false;
std::string AlbumArtRun::tapOption_;

TEST_F(AlbumArtRun, TheTrackFrontCoverShowsOnTheArtworkPage) {
    const SArtRun& run = Run(kFront);
    ASSERT_FALSE(run.music.empty());
    ASSERT_TRUE(run.exited_ok) << run.Failure();
    const std::string tree = run.File("art.txt"), shot = run.File("art.png");
    const std::string treeRight = run.File("right.txt"), shotRight = run.File("right.png");
    const std::string treeLeft = run.File("left.txt"), shotLeft = run.File("left.png");
    const std::string back = run.File("back.jpg");

    const std::vector<SDumpedObject> objects = ReadObjectTree(tree);
    const int art = FindObject(objects, "Img[ALBUM-ART]", true);
    ASSERT_GE(art, 0) << ReadWholeFile(tree);
    const int* b = objects[static_cast<size_t>(art)].box;
    // A square picture fitted into the page's width, whole on the screen.
    EXPECT_EQ(b[2] - b[0], 480);
    EXPECT_EQ(b[3] - b[1], 480);
    EXPECT_GE(b[1], 0);
    EXPECT_LE(b[3], 800);
    // Two pictures, the second shown: only the previous arrow.
    EXPECT_GE(FindObject(objects, "Tri[AART-PREV]", true), 0);
    EXPECT_LT(FindObject(objects, "Tri[AART-NEXT]", true), 0);

    // The front cover's colour (at the art's 0.99 alpha) fills the box;
    // the back cover's green does not show; above the art the background.
    // The meters lie over parts of it: the colour is taken between them.
    const int upper[4] = {b[0] + 60, b[1] + 20, b[2] - 60, b[1] + 200};
    const std::array<int, 4> inner = ClearOfMeters(objects, upper, 8);
    EXPECT_LE(ColourDistance(RegionColour(shot, inner.data(), 0), "#C82828"), 6)
        << RegionColour(shot, inner.data(), 0);
    ASSERT_GT(b[1], 20);
    const int above[4] = {0, 0, 480, b[1] - 4};
    EXPECT_GE(ColourDistance(RegionColour(shot, above, 0), "#C82828"), 100)
        << RegionColour(shot, above, 0);
    // The lock screen had the picture's bytes.
    EXPECT_NE(ReadWholeFile(run.box->Log()).find("callback 15 artwork: no path"),
              std::string::npos);
    // Nothing behind the art while the background keeps its own colour.
    const int behind = FindObject(objects, "Lyr[A-BG]", true);
    EXPECT_LT(behind, 0);

    // The drag to the right brought the back cover (300 x 200, green) in
    // the front cover's place: the art area's middle, the page unmoved.
    ASSERT_GT(kDragY, b[1] + 40);
    ASSERT_LT(kDragY, b[3] - 40);
    const std::vector<SDumpedObject> right = ReadObjectTree(treeRight);
    const int artRight = FindObject(right, "Img[ALBUM-ART]", true);
    ASSERT_GE(artRight, 0) << ReadWholeFile(treeRight);
    const int* r = right[static_cast<size_t>(artRight)].box;
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[2] - r[0], 480);
    EXPECT_EQ(r[3] - r[1], 320);
    EXPECT_EQ((r[1] + r[3]) / 2, (b[1] + b[3]) / 2);
    // Its upper part: the play controls lie over the lower edge.
    const int greenUpper[4] = {r[0] + 60, r[1] + 20, r[2] - 60, r[1] + 200};
    const std::array<int, 4> greenInner = ClearOfMeters(right, greenUpper, 8);
    const std::string green = DecodedMeanColour(back);
    EXPECT_GE(ColourDistance(green, "#C82828"), 100) << green;
    EXPECT_LE(ColourDistance(RegionColour(shotRight, greenInner.data(), 0), green), 6)
        << RegionColour(shotRight, greenInner.data(), 0) << " " << green;
    // At the first picture only the next arrow shows.
    EXPECT_GE(FindObject(right, "Tri[AART-NEXT]", true), 0);
    EXPECT_LT(FindObject(right, "Tri[AART-PREV]", true), 0);

    // The drag to the left, far enough to have snapped the page to the
    // display page, brought the front cover back and left the page alone.
    const std::vector<SDumpedObject> left = ReadObjectTree(treeLeft);
    const int artLeft = FindObject(left, "Img[ALBUM-ART]", true);
    ASSERT_GE(artLeft, 0) << ReadWholeFile(treeLeft);
    const int* l = left[static_cast<size_t>(artLeft)].box;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l[i], b[i]) << i;
    const std::array<int, 4> innerLeft = ClearOfMeters(left, upper, 8);
    EXPECT_LE(ColourDistance(RegionColour(shotLeft, innerLeft.data(), 0), "#C82828"), 6)
        << RegionColour(shotLeft, innerLeft.data(), 0);
    EXPECT_EQ(std::vector<int>{0}, SettledPages(ReadWholeFile(run.box->Log())))
        << "only the drag to the artwork page moved the screen";
}

// The share of the pixels of `box` (cut to the picture) that are the red
// cover's, its red at least 60 above its green and blue (a veil over it, a
// needle or a scale across it leave that); -1 when it cannot be read.
double RedShare(const std::string& picture, const int box[4]) {
    std::string out;
    const bool ran = kt::RunPythonCapture(
        {"-c",
         "import sys\nimport numpy as np\nfrom PIL import Image\n"
         "x1, y1, x2, y2 = map(int, sys.argv[2:6])\n"
         "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int32)\n"
         "a = a[max(y1, 0):max(y2, 0), max(x1, 0):max(x2, 0)].reshape(-1, 3)\n"
         "red = (a[:, 0] - np.maximum(a[:, 1], a[:, 2])) >= 60\n"
         "print(red.mean() if len(a) else 0)\n",
         picture, std::to_string(box[0]), std::to_string(box[1]), std::to_string(box[2]),
         std::to_string(box[3])},
        out);
    return ran ? std::atof(out.c_str()) : -1;
}

// The cover shows on the page made for it: through the waveform strip and
// the level meter laid over it (their backdrops hid all but three strips of
// it), and, as those cover its upper part, as the picture on the play
// controls' list button (it showed the songs' note).
TEST_F(AlbumArtRun, TheCoverShowsThroughTheMetersAndOnTheListButton) {
    const SArtRun& run = Run(kFront);
    ASSERT_FALSE(run.music.empty());
    ASSERT_TRUE(run.exited_ok) << run.Failure();
    const std::string tree = run.File("art.txt"), shot = run.File("art.png");
    const std::vector<SDumpedObject> objects = ReadObjectTree(tree);
    const int art = FindObject(objects, "Img[ALBUM-ART]", true);
    ASSERT_GE(art, 0) << ReadWholeFile(tree);
    const int* b = objects[static_cast<size_t>(art)].box;
    int meters = 0;
    for (const char* name : {"WAVEFORM", "RMS-DISPLAY"}) {
        SCOPED_TRACE(name);
        const int window = FindObject(objects, name, true);
        if (window < 0) continue;
        ++meters;
        const int* w = objects[static_cast<size_t>(window)].box;
        // Where it lies over the art.
        const int over[4] = {std::max(w[0], b[0]), std::max(w[1], b[1]), std::min(w[2], b[2]),
                             std::min(w[3], b[3])};
        ASSERT_GT(over[3] - over[1], 20) << "it lies over the art";
        EXPECT_GT(RedShare(shot, over), 0.6);
    }
    EXPECT_EQ(meters, 2) << ReadWholeFile(tree);
    const int list = FindObject(objects, "But[LIST]", true);
    ASSERT_GE(list, 0) << ReadWholeFile(tree);
    EXPECT_GT(RedShare(shot, objects[static_cast<size_t>(list)].box), 0.6);
}

TEST_F(AlbumArtRun, WithTheArtsColourBehindItATapBesideTheArtHidesTheControls) {
    // Started again with the stored interface row asking for the art's
    // colour behind it: the art keeps a margin, and the background around
    // it takes the art's colour. The stored option that a tap hides the
    // play controls is on.
    const SArtRun& run = Run(kColoured);
    ASSERT_FALSE(run.music.empty()) << run.Failure();
    ASSERT_TRUE(ColouredStored());
    ASSERT_EQ(TapOption(), "1\n");
    ASSERT_TRUE(run.exited_ok) << run.Failure();
    const std::string tree2 = run.File("coloured.txt"), shot2 = run.File("coloured.png");
    const std::string treeTap = run.File("tap-art.txt"), treeBeside = run.File("tap-beside.txt");
    const std::vector<SDumpedObject> coloured = ReadObjectTree(tree2);
    const int art2 = FindObject(coloured, "Img[ALBUM-ART]", true);
    const int background = FindObject(coloured, "Lyr[A-BG]", true);
    ASSERT_GE(art2, 0) << ReadWholeFile(tree2);
    ASSERT_GE(background, 0) << ReadWholeFile(tree2);
    const int* a = coloured[static_cast<size_t>(art2)].box;
    const int* g = coloured[static_cast<size_t>(background)].box;
    EXPECT_EQ(a[2] - a[0], 430);
    EXPECT_EQ(a[3] - a[1], 430);
    EXPECT_LE(g[0], a[0] - 20);
    EXPECT_GE(g[2], a[2] + 20);
    // The strip left of the art, inside the background: the art's colour.
    const int besideUpper[4] = {a[0] - 20, a[1] + 20, a[0] - 2, a[1] + 200};
    const std::array<int, 4> strip = ClearOfMeters(coloured, besideUpper, 8);
    EXPECT_LE(ColourDistance(RegionColour(shot2, strip.data(), 0), "#C82828"), 8)
        << RegionColour(shot2, strip.data(), 0);

    // The play controls are up on the artwork page. A tap on the art, which
    // has two pictures, is the art's: the controls stay, and so does the
    // picture. A tap beside the art hides them, as the option says.
    const auto controlsUp = [](const std::vector<SDumpedObject>& tree) {
        const int at = FindObject(tree, "Sld[PROGRESS]", true);
        return at >= 0 && tree[static_cast<size_t>(at)].box[1] < 800;
    };
    ASSERT_TRUE(controlsUp(coloured)) << ReadWholeFile(tree2);
    ASSERT_GT(a[0], 4);
    const std::vector<SDumpedObject> tapped = ReadObjectTree(treeTap);
    EXPECT_TRUE(controlsUp(tapped)) << ReadWholeFile(treeTap);
    // Not on their way out either: where they were before the tap (a slide
    // out moves them at once, if only by a little).
    const int progress = FindObject(coloured, "Sld[PROGRESS]", true);
    const int progressTapped = FindObject(tapped, "Sld[PROGRESS]", true);
    ASSERT_GE(progressTapped, 0) << ReadWholeFile(treeTap);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tapped[static_cast<size_t>(progressTapped)].box[i],
                  coloured[static_cast<size_t>(progress)].box[i])
            << i;
    const int artTapped = FindObject(tapped, "Img[ALBUM-ART]", true);
    ASSERT_GE(artTapped, 0) << ReadWholeFile(treeTap);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tapped[static_cast<size_t>(artTapped)].box[i], a[i]) << i;
    EXPECT_GE(FindObject(tapped, "Tri[AART-PREV]", true), 0);
    EXPECT_LT(FindObject(tapped, "Tri[AART-NEXT]", true), 0);
    EXPECT_FALSE(controlsUp(ReadObjectTree(treeBeside))) << ReadWholeFile(treeBeside);
}

TEST_F(AlbumArtRun, WithOnePictureADragOverTheArtMovesThePage) {
    // Nothing to swipe to: the drag over the art is the page's, and brings
    // the display page back.
    const SArtRun& run = Run(kOneCover);
    ASSERT_FALSE(run.music.empty());
    ASSERT_TRUE(run.exited_ok) << run.Failure();
    const std::string tree = run.File("art.txt"), moved = run.File("moved.txt");
    const std::vector<SDumpedObject> objects = ReadObjectTree(tree);
    const int art = FindObject(objects, "Img[ALBUM-ART]", true);
    ASSERT_GE(art, 0) << ReadWholeFile(tree);
    const int* b = objects[static_cast<size_t>(art)].box;
    ASSERT_GT(kDragY, b[1] + 40);
    ASSERT_LT(kDragY, b[3] - 40);
    EXPECT_LT(FindObject(objects, "Tri[AART-PREV]", true), 0);
    EXPECT_LT(FindObject(objects, "Tri[AART-NEXT]", true), 0);
    EXPECT_EQ((std::vector<int>{0, 1}), SettledPages(ReadWholeFile(run.box->Log())));
    // The art went with its page, off the screen to the left.
    const std::vector<SDumpedObject> after = ReadObjectTree(moved);
    const int gone = FindObject(after, "Img[ALBUM-ART]", false);
    ASSERT_GE(gone, 0) << ReadWholeFile(moved);
    EXPECT_LE(after[static_cast<size_t>(gone)].box[2], 0);
}

TEST_F(AlbumArtRun, WithThePulsationTheArtFollowsTheToneLevel) {
    const SArtRun& pulsing = Run(kPulsing);
    const SArtRun& resting = Run(kOneCover);
    ASSERT_FALSE(pulsing.music.empty());
    ASSERT_TRUE(pulsing.exited_ok) << pulsing.Failure();
    ASSERT_TRUE(resting.exited_ok) << resting.Failure();
    // sox's RMS level of the tone; the analysis reads a mean square x as
    // 10 log10(2x), 3 dB above it.
    std::string out, err;
    ASSERT_TRUE(kt::RunCapture({"sox", pulsing.music + "/tone.flac", "-n", "remix", "1", "stats"},
                               out, &err));
    const size_t at = err.find("RMS lev dB");
    ASSERT_NE(at, std::string::npos) << err;
    const double levelDb = std::stod(err.substr(at + 10)) + 10.0 * std::log10(2.0);
    // The art shrinks by its level above -30 dB over 6000 (|x| - 1), x the
    // option; a dB and a half either way for the blocks the analysis meets.
    const double g = 6000.0 * kPulsation - 6000.0;
    const auto factor = [&](double db) { return 1.0 + (std::round(db) + 30.0) / g; };
    const std::vector<SDumpedObject> art = ReadObjectTree(pulsing.File("art.txt"));
    const std::vector<SDumpedObject> rest = ReadObjectTree(resting.File("art.txt"));
    const int shown = FindObject(art, "Img[ALBUM-ART]", true);
    const int still = FindObject(rest, "Img[ALBUM-ART]", true);
    ASSERT_GE(shown, 0) << ReadWholeFile(pulsing.File("art.txt"));
    ASSERT_GE(still, 0) << ReadWholeFile(resting.File("art.txt"));
    const int* a = art[static_cast<size_t>(shown)].box;
    const int* r = rest[static_cast<size_t>(still)].box;
    const double ratio = static_cast<double>(a[2] - a[0]) / (r[2] - r[0]);
    EXPECT_GE(ratio, factor(levelDb + 1.5) - 0.01) << levelDb << " dB";
    EXPECT_LE(ratio, factor(levelDb - 1.5) + 0.01) << levelDb << " dB";
    // Still centred where the resting art is.
    EXPECT_NEAR(a[0] + a[2], r[0] + r[2], 2);
    EXPECT_NEAR(a[1] + a[3], r[1] + r[3], 2);
}

TEST_F(AlbumArtRun, AfterATurnTheArtTakesTheLandscapePage) {
    // On the artwork page with the play controls up, the window turns to
    // landscape: the screen is laid out for it and the art fitted into the
    // wider artwork page, in its middle; the landscape row puts the display
    // page first, and a drag brings the artwork page with the art.
    const SArtRun& run = Run(kTurned);
    ASSERT_FALSE(run.music.empty());
    ASSERT_TRUE(run.exited_ok) << run.Failure();
    const std::string tall = run.File("tall.txt"), wide = run.File("wide.txt");
    const std::string art = run.File("art.txt"), shot = run.File("art.png");
    const std::vector<SDumpedObject> before = ReadObjectTree(tall);
    const int artBefore = FindObject(before, "Img[ALBUM-ART]", true);
    ASSERT_GE(artBefore, 0) << ReadWholeFile(tall);
    const int* p = before[static_cast<size_t>(artBefore)].box;
    EXPECT_EQ(p[2] - p[0], 480) << "the portrait page's width";

    // Laid out for landscape: the artwork page is 800 wide and the square
    // art, as high as the screen, stands in its middle.
    const std::vector<SDumpedObject> turned = ReadObjectTree(wide);
    const int page = FindObject(turned, "Lyr[A-LINKER]", false);
    const int item = FindObject(turned, "Img[ALBUM-ART]", false);
    ASSERT_GE(page, 0) << ReadWholeFile(wide);
    ASSERT_GE(item, 0) << ReadWholeFile(wide);
    const int* hit = turned[static_cast<size_t>(page)].hit;
    const int* b = turned[static_cast<size_t>(item)].box;
    EXPECT_EQ(hit[2] - hit[0], 800);
    EXPECT_EQ(b[2] - b[0], b[3] - b[1]);
    EXPECT_LE(b[3] - b[1], 480);
    EXPECT_EQ((b[0] + b[2]) / 2, (hit[0] + hit[2]) / 2);

    // Brought into view: the art whole on the landscape screen, its colour.
    const std::vector<SDumpedObject> shown = ReadObjectTree(art);
    const int onScreen = FindObject(shown, "Img[ALBUM-ART]", true);
    ASSERT_GE(onScreen, 0) << ReadWholeFile(art);
    const int* s = shown[static_cast<size_t>(onScreen)].box;
    EXPECT_GE(s[0], 0);
    EXPECT_GE(s[1], 0);
    EXPECT_LE(s[2], 800);
    EXPECT_LE(s[3], 480);
    // Between the meters, which lie over the art's upper part, and the top
    // strip and the play controls, which the new size brings back over it
    // as a start does; the track's title lies over its lower edge.
    const int upper[4] = {s[0] + 40, s[1] + 4, s[2] - 40, s[1] + 300};
    const std::array<int, 4> inner = ClearOfMeters(shown, upper, 8);
    EXPECT_LE(ColourDistance(RegionColour(shot, inner.data(), 0), "#C82828"), 6)
        << RegionColour(shot, inner.data(), 0);
}

}  // namespace album_art_run
}  // namespace ovix::mp::host::testing
