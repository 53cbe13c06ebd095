// What a new user sees of the pages, on the real program: one headless start
// over the shared test library walks the artwork, display and library pages
// (the top list, the songs, a song played to its end) at 480x800 by keys and
// taps, then at 800x480, 1080x1920 and 1920x1080 (the script's `size`) by
// drags, and dumps the object tree of each. The checks read those dumps and
// the pictures:
// - the display page's five DSP captions stand clear of their frames' art
//   and read against what lies under them (WCAG's contrast ratio, at least
//   4.5, measured on the picture);
// - every page is reached at every size, and a second swipe made while the
//   page still turns opens nothing (no dialog over the screen);
// - the library keeps its song list over a new size, and its category
//   button shows there and leaves the back button clear;
// - a song row played to its end shows its length (as soxi reads the file),
//   not a running time of "00:00";
// - on every page and size no shown text runs past the screen's edge, and
//   no two controls lie partly over one another (a control wholly inside
//   another, a caption on its button or a thumb on its track, is meant; the
//   list's rows scroll under the header by design and are left out), and
//   no control reaches past any edge of the screen (the dump's boxes are
//   what is drawn, also where the two sides of the screen scale unlike);
// - the top strip's buttons stand inside the strip, drawn to the screen's
//   width;
// - the title block's lines show inside the block at every size (a block
//   drawn into a texture of its own);
// - the play controls' position rail lies between the two times, its
//   thumb on it, at every size;
// - the top strip comes back with every new size;
// - the song rows fill the library's list area, whole rows from the top
//   strip down, at every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "layout_faults.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace screen_layout_run {

namespace kt = kestrov::testing;

const SScreenSize kSizes[] = {
    {"480x800", 480, 800},
    {"800x480", 800, 480},
    {"1080x1920", 1080, 1920},
    {"1920x1080", 1920, 1080},
};

const char* const kPages[] = {"art", "display", "songs"};

// Under the sanitizers only the first size is walked: the other sizes' layout
// passes are driven by the sanitized orientation and window runs, and this
// suite's own code (the captions, the category button, the row's length) by
// the first size.
bool Walked(const SScreenSize& size) {
    return !kt::UnderSanitizers() || std::string(size.name) == "480x800";
}

const char* const kDspButtons[] = {"But[EQ]", "But[COMPRESSOR]", "But[AGC]", "But[AGP]",
                                   "But[PREAMP]"};

// The WCAG contrast ratio of the text in `box` of the picture against its
// background: the colour most pixels of the box grown by 3 pixels a side
// have (a label's box fits its text tightly). The text's colour is the
// median of the twentieth of the pixels that differ most from it, so that
// the glyphs' soft edges do not count. -1 when it cannot be measured.
double CaptionContrast(const std::string& picture, const int box[4]) {
    std::string out, err;
    const bool ran = kt::RunPythonCapture(
        {"-c",
         "import sys\n"
         "from PIL import Image\n"
         "x1, y1, x2, y2 = map(int, sys.argv[2:6])\n"
         "im = Image.open(sys.argv[1]).convert('RGB')\n"
         "im = im.crop((max(x1 - 3, 0), max(y1 - 3, 0), min(x2 + 3, im.width),\n"
         "              min(y2 + 3, im.height)))\n"
         "px = list(im.getdata())\n"
         "def lum(c):\n"
         "    def ch(v):\n"
         "        v = v / 255.0\n"
         "        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4\n"
         "    return 0.2126 * ch(c[0]) + 0.7152 * ch(c[1]) + 0.0722 * ch(c[2])\n"
         "bg = max(set(px), key=px.count)\n"
         "lb = lum(bg)\n"
         "ls = sorted((abs(lum(p) - lb), lum(p)) for p in px)\n"
         "top = ls[len(ls) - max(1, len(ls) // 20):]\n"
         "lt = sorted(l for d, l in top)[len(top) // 2]\n"
         "print((max(lt, lb) + 0.05) / (min(lt, lb) + 0.05))\n",
         picture, std::to_string(box[0]), std::to_string(box[1]), std::to_string(box[2]),
         std::to_string(box[3])},
        out, &err);
    if (!ran) return -1;
    return std::atof(out.c_str());
}

class ScreenLayoutRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        box_ = std::make_unique<ProgramSandbox>("kestrovpx-screen-layout");
        music_ = ScanLibraryFolder(*box_, PlayerLibraryFolder());
        if (music_.empty()) return;
        const auto dump = [](const std::string& name) {
            return "dump " + ScriptWord(File(name + ".txt")) + "\nshot " +
                   ScriptWord(File(name + ".png")) + "\n";
        };
        const std::string settle = "frames " + std::to_string(kHandOverFrames) + "\n";
        // A page turn has ended when the screen says where it settled.
        const auto page = [](int n) {
            return "await \"main screen: page " + std::to_string(n) + "\"\n";
        };
        // The interface comes up with a play command, on the display page.
        std::string script = "frames 30\ncmd 1 0 0 0 0\nframes 30\n" + dump("480x800-display");
        // The library's top list, then its songs (the sixth row), then the
        // first song played to its end (a tap on a row turns to the display
        // page), back on the library page, then the artwork page.
        script += "key Right\n" + settle + dump("480x800-top") + "tap 130 520\n" + settle +
                  dump("480x800-songs") + "tap 200 120\n" +
                  // The tap's own line first: the start may have played the
                  // song already.
                  "await \"touch up 200 680\"\n" +
                  "await \"now playing position 2000 ms, 0 ms left\"\n" +
                  // The turn to the display page the tap started comes to
                  // rest before the key turns back.
                  "dump " + ScriptWord(File("settle.txt")) + "\nkey Right\n" + page(2) + settle +
                  dump("480x800-played") + "key Left\n" + page(1) + "key Left\n" + page(0) +
                  settle + dump("480x800-art");
        // The other sizes by drags across the screen (after a resize the
        // page keys are not taken: the drags are what a finger does anyway),
        // each page once the turn to it has ended. In landscape the display
        // page comes first; the dumps are named by the pages' places. The
        // drags run along a row above the play controls, which lie over the
        // artwork page's lower half on a wide screen and keep their presses.
        int at = 0;  // the page the screen shows
        for (const SScreenSize& s : kSizes) {
            if (std::string(s.name) == "480x800" || !Walked(s)) continue;
            const int left = s.width / 8, right = s.width - s.width / 8, row = s.height / 4;
            const std::string toLeftPage = ScriptDrag(left, right, kHandOverFrames, row);
            const std::string toRightPage = ScriptDrag(right, left, kHandOverFrames, row);
            const std::string name = s.name;
            script += "size " + name + "\n" + settle;
            if (at == 2) {
                // A second swipe while the first one's turn still runs, as
                // a hurried finger does: it opens nothing under the finger.
                script += toLeftPage + toLeftPage + dump(name + "-hurried") + page(1) + toLeftPage +
                          page(0);
            }
            script += settle + dump(name + "-art") + toRightPage + page(1) + settle +
                      dump(name + "-display") + toRightPage + page(2) + settle +
                      dump(name + "-songs");
            at = 2;
        }
        std::filesystem::remove(box_->Log());
        const std::string steps = File("steps.txt");
        WriteText(steps, script);
        const std::vector<bool> ran = RunSideBySide(
            {{HeadlessCommand(
                  *box_, {"--size", "480x800", "--audio", "null", "--script", steps, "--run-ms",
                          std::to_string(kScriptRunBudgetMs), "--log", box_->Log()}),
              File("output.txt")}});
        ran_ = ran.size() == 1 && ran[0];
        if (!ran_ || kt::UnderSanitizers()) return;
        // Then a start at the widest size, playing: the sound's trace while
        // audio feeds it (a flat trace lies on the panel's middle grid line).
        const std::string wide = File("wide-steps.txt");
        WriteText(wide, "frames 30\ncmd 1 0 0 0 0\nframes 60\n" + dump("1920x1080-playing"));
        const std::vector<bool> played = RunSideBySide(
            {{HeadlessCommand(
                  *box_, {"--size", "1920x1080", "--audio", "null", "--script", wide, "--run-ms",
                          std::to_string(kScriptRunBudgetMs), "--log", box_->Log()}),
              File("wide-output.txt")}});
        wide_ = played.size() == 1 && played[0];
    }
    static void TearDownTestSuite() {
        box_.reset();
        music_.clear();
        ran_ = false;
        wide_ = false;
    }

    static std::string File(const std::string& name) { return box_->root.File(name); }
    // `check(tree, size)` over the dump of every page at every walked size.
    template <class F>
    static void EachPageDump(F check) {
        for (const SScreenSize& size : kSizes) {
            if (!Walked(size)) continue;
            for (const char* page : kPages) {
                const std::string dump = File(std::string(size.name) + "-" + page + ".txt");
                SCOPED_TRACE(dump);
                const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
                if (tree.empty()) {
                    ADD_FAILURE() << "no dump";
                    continue;
                }
                check(tree, size);
            }
        }
    }
    void SetUp() override {
        ASSERT_FALSE(music_.empty());
        ASSERT_TRUE(ran_) << ReadWholeFile(File("output.txt")) << ReadWholeFile(box_->Log());
    }

    static std::unique_ptr<ProgramSandbox> box_;
    static std::string music_;
    static bool ran_;
    static bool wide_;  // the playing start at the widest size ran
};

std::unique_ptr<ProgramSandbox> ScreenLayoutRun::box_;
std::string ScreenLayoutRun::music_;
bool ScreenLayoutRun::ran_ = false;
bool ScreenLayoutRun::wide_ = false;

TEST_F(ScreenLayoutRun, DspCaptionsStandClearOfTheirArtAndRead) {
    const std::string dump = File("480x800-display.txt");
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    for (const char* name : kDspButtons) {
        SCOPED_TRACE(name);
        const int button = FindObject(tree, name, true);
        ASSERT_GE(button, 0) << ReadWholeFile(dump);
        int caption = -1;
        std::vector<int> art;
        for (int d : Descendants(tree, button)) {
            const SDumpedObject& o = tree[static_cast<size_t>(d)];
            if (!o.shown) continue;
            if (o.kind == "label" && o.has_text && !o.text.empty()) caption = d;
            if (o.kind == "image") art.push_back(d);
        }
        ASSERT_GE(caption, 0) << ReadWholeFile(dump);
        const SDumpedObject& c = tree[static_cast<size_t>(caption)];
        // Clear of the frame and of the icon drawn in it.
        for (int a : art)
            EXPECT_FALSE(Intersect(c.box, tree[static_cast<size_t>(a)].box))
                << Describe(c) << " over " << Describe(tree[static_cast<size_t>(a)]);
        // Clear of the other buttons and their captions.
        for (const char* other : kDspButtons) {
            if (std::string(other) == name) continue;
            const int o = FindObject(tree, other, true);
            ASSERT_GE(o, 0);
            EXPECT_FALSE(Intersect(c.box, tree[static_cast<size_t>(o)].box))
                << Describe(c) << " over " << other;
        }
        // Pictures are compared in the plain pass alone.
        if (kt::UnderSanitizers()) continue;
        const double ratio = CaptionContrast(File("480x800-display.png"), c.box);
        EXPECT_GE(ratio, 4.5) << Describe(c);
    }
}

TEST_F(ScreenLayoutRun, CategoryButtonLeavesTheBackButtonClear) {
    for (const SScreenSize& size : kSizes) {
        if (!Walked(size)) continue;
        SCOPED_TRACE(size.name);
        const std::string dump = File(std::string(size.name) + "-songs.txt");
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        const int category = FindObject(tree, "But[CATG]", true);
        const int back = FindObject(tree, "But[PREV]", true);
        // The songs' list shows both, also after a new size (which builds
        // the interface anew: the library stays in the song list).
        ASSERT_GE(category, 0) << ReadWholeFile(dump);
        ASSERT_GE(back, 0) << ReadWholeFile(dump);
        // What the category button draws stays clear of what the back
        // button draws.
        int drawn[4], beside[4];
        DrawnBox(tree, category, drawn);
        DrawnBox(tree, back, beside);
        EXPECT_FALSE(Intersect(drawn, beside))
            << "drawn " << drawn[0] << "," << drawn[1] << "," << drawn[2] << "," << drawn[3]
            << " of " << Describe(tree[static_cast<size_t>(category)]) << " over "
            << Describe(tree[static_cast<size_t>(back)]);
    }
}

TEST_F(ScreenLayoutRun, APlayedRowShowsItsLengthOnceItsSongHasEnded) {
    const std::string dump = File("480x800-played.txt");
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    // The song the tap on the first row played, as the title block names it
    // ("[1/40] Aurora"): which song leads the songs' list depends on what
    // the scan's start happened to play first.
    std::string played;
    for (const SDumpedObject& o : tree) {
        if (o.AnyName() != "Lbl[TITLE]" || o.text.rfind("[1/", 0) != 0) continue;
        const std::size_t close = o.text.find("] ");
        if (close != std::string::npos) played = o.text.substr(close + 2);
        break;
    }
    ASSERT_FALSE(played.empty()) << ReadWholeFile(dump) << ReadWholeFile(box_->Log());

    // Its file as the library stores it (sqlite3; every row read, so the
    // title never becomes part of the query), and its length as soxi reads
    // it.
    std::string file;
    std::istringstream rows(
        Sqlite(LibraryDatabase(*box_),
               "SELECT m.title, m.cue, d.path, m.filename FROM "
               "plist_music_details m JOIN plist_directory d ON d.guid = m.loc"));
    for (std::string row; std::getline(rows, row);) {
        std::vector<std::string> f;
        std::istringstream cells(row);
        for (std::string cell; std::getline(cells, cell, '|');) f.push_back(cell);
        if (f.size() != 4 || f[0] != played) continue;
        // A cue sheet's track is part of a longer file: soxi cannot say its
        // length.
        ASSERT_TRUE(f[1].empty() || f[1] == "0") << played << " is a track of a cue sheet";
        file = (std::filesystem::path(music_) / f[2] / f[3]).string();
        if (!f[2].empty() && f[2][0] == '/') file = f[2] + "/" + f[3];
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << played << ": " << file;
    std::string seconds;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-D", file}, seconds));
    const int s = static_cast<int>(std::floor(std::atof(seconds.c_str())));
    char length[16];
    std::snprintf(length, sizeof length, "%02d:%02d", s / 60, s % 60);

    bool found = false;
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& title = tree[i];
        if (!title.shown || title.AnyName() != "Lbl[TL-NAME]" || title.text != "1 - " + played)
            continue;
        // The row's time label stands beside its text block.
        const int row = tree[static_cast<size_t>(title.parent)].parent;
        for (int d : Descendants(tree, row)) {
            const SDumpedObject& o = tree[static_cast<size_t>(d)];
            if (o.AnyName() != "Lbl[TIME]") continue;
            found = true;
            EXPECT_TRUE(o.shown);
            EXPECT_EQ(o.text, length) << ReadWholeFile(box_->Log());
        }
    }
    // (The rows the tap chose from, and the run's log, say which song the
    // tap played.)
    EXPECT_TRUE(found) << ReadWholeFile(dump) << ReadWholeFile(File("480x800-songs.txt"))
                       << ReadWholeFile(box_->Log());
}

// Whether a dialog shows over the main screen.
bool ADialogShows(const std::vector<SDumpedObject>& tree) {
    const int dialogs = FindObject(tree, "Lyr[DIALOGS]");
    if (dialogs < 0) return false;
    for (int d : Descendants(tree, dialogs))
        if (tree[static_cast<size_t>(d)].depth == tree[static_cast<size_t>(dialogs)].depth + 1 &&
            tree[static_cast<size_t>(d)].shown)
            return true;
    return false;
}

TEST_F(ScreenLayoutRun, EveryPageIsReachedAtEverySize) {
    const char* const kPageLayers[] = {"Lyr[L-DISP-LINKER]", "Lyr[DISP-MAIN]", "Lyr[PLIST]"};
    for (const SScreenSize& size : kSizes) {
        if (!Walked(size)) continue;
        std::vector<std::string> seen;
        for (const char* page : kPages) {
            const std::string dump = File(std::string(size.name) + "-" + page + ".txt");
            SCOPED_TRACE(dump);
            const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
            ASSERT_FALSE(tree.empty());
            EXPECT_FALSE(ADialogShows(tree));
            const int screen = FindObject(tree, "Lyr[MOV-X]");
            ASSERT_GE(screen, 0);
            EXPECT_TRUE(tree[static_cast<size_t>(screen)].shown);
            // The page in view fills the screen from its left edge.
            std::string shown;
            for (const char* layer : kPageLayers) {
                const int at = FindObject(tree, layer);
                if (at >= 0 && tree[static_cast<size_t>(at)].box[0] == 0) shown = layer;
            }
            EXPECT_FALSE(shown.empty()) << "no page in view";
            seen.push_back(shown);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_TRUE(std::unique(seen.begin(), seen.end()) == seen.end())
            << size.name << ": a page was not reached";
    }
}

TEST_F(ScreenLayoutRun, ASwipeWhileThePageStillTurnsOpensNothing) {
    for (const SScreenSize& size : kSizes) {
        if (!Walked(size) || size.width < 1000) continue;
        const std::string dump = File(std::string(size.name) + "-hurried.txt");
        SCOPED_TRACE(dump);
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        ASSERT_FALSE(tree.empty());
        EXPECT_FALSE(ADialogShows(tree));
        const int screen = FindObject(tree, "Lyr[MOV-X]");
        ASSERT_GE(screen, 0);
        EXPECT_TRUE(tree[static_cast<size_t>(screen)].shown);
    }
}

TEST_F(ScreenLayoutRun, TheTopStripComesBackWithEveryNewSize) {
    for (const SScreenSize& size : kSizes) {
        // The first size is the start's, which opens the strip by its own
        // course; the others each come with a rebuilt interface.
        if (!Walked(size) || std::string(size.name) == "480x800") continue;
        for (const char* page : kPages) {
            const std::string dump = File(std::string(size.name) + "-" + page + ".txt");
            SCOPED_TRACE(dump);
            const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
            ASSERT_FALSE(tree.empty());
            // The strip's settings button, whether the strip shows or has
            // slid away (its handle then brings it back).
            EXPECT_GE(FindObject(tree, "But[TOP-SETTINGS]"), 0);
        }
    }
}

TEST_F(ScreenLayoutRun, TheSongRowsFillTheListAreaAtEverySize) {
    for (const SScreenSize& size : kSizes) {
        if (!Walked(size)) continue;
        const std::string dump = File(std::string(size.name) + "-songs.txt");
        SCOPED_TRACE(dump);
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        // The song list's layer: it takes the list area's box.
        const int list = FindObject(tree, "Lyr[PLIST-MROLLER]", true);
        ASSERT_GE(list, 0) << ReadWholeFile(dump);
        const int* area = tree[static_cast<size_t>(list)].box;
        // A song row: the layer its text block hangs in.
        int row = -1;
        for (size_t i = 0; i < tree.size() && row < 0; ++i)
            if (tree[i].shown && tree[i].AnyName() == "Lbl[TL-NAME]" &&
                HasAncestor(tree, static_cast<int>(i), list))
                row = tree[static_cast<size_t>(tree[i].parent)].parent;
        ASSERT_GE(row, 0) << ReadWholeFile(dump);
        const int* r = tree[static_cast<size_t>(row)].box;
        const int pitch = r[3] - r[1];
        ASSERT_GT(pitch, 0);
        // Whole rows, give or take the pixels the rows' edges round to.
        const int tall = area[3] - area[1];
        const int rest = tall % pitch;
        EXPECT_TRUE(rest <= 2 || pitch - rest <= 2)
            << "list area " << tall << " px for rows of " << pitch << " px";
        // Above the area up to the top strip (or the screen's top) there is
        // less room than a row: no empty band.
        int top = 0;
        const int back = FindObject(tree, "Img[BACK]", true);
        if (back >= 0 && UnderNamed(tree, back, "Lyr[TOP-HOOK]"))
            top = std::max(top, tree[static_cast<size_t>(back)].box[3]);
        EXPECT_LT(area[1] - top, pitch) << "an empty band of " << area[1] - top << " px";
    }
}

TEST_F(ScreenLayoutRun, TheTopStripsButtonsStandInsideTheStrip) {
    int checked = 0;
    for (const SScreenSize& size : kSizes) {
        if (!Walked(size)) continue;
        for (const char* page : kPages) {
            const std::string dump = File(std::string(size.name) + "-" + page + ".txt");
            SCOPED_TRACE(dump);
            const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
            const int strip = FindObject(tree, "TOP-CTRL");
            if (strip < 0 || !tree[static_cast<size_t>(strip)].shown) continue;
            // The strip's backdrop is what shows of it.
            int back = -1;
            for (int d : Descendants(tree, strip))
                if (tree[static_cast<size_t>(d)].AnyName() == "Img[BACK]") back = d;
            ASSERT_GE(back, 0) << ReadWholeFile(dump);
            const int* area = tree[static_cast<size_t>(back)].box;
            // Drawn to the screen's width, whatever its sides' scales.
            EXPECT_LE(std::abs(area[2] - area[0] - size.width), 1)
                << Describe(tree[static_cast<size_t>(back)]);
            for (int d : Descendants(tree, strip)) {
                const SDumpedObject& o = tree[static_cast<size_t>(d)];
                // The handle hangs below the strip to pull it back.
                if (o.kind != "button" || !o.shown || o.AnyName() == "But[TOP-HANDLE]") continue;
                ++checked;
                // A pixel of rounding either way.
                const int grown[4] = {area[0] - 1, area[1] - 1, area[2] + 1, area[3] + 1};
                EXPECT_TRUE(Within(o.box, grown)) << Describe(o) << " outside the strip "
                                                  << Describe(tree[static_cast<size_t>(back)]);
            }
        }
    }
    // The strip shows at least on the portrait pages.
    EXPECT_GT(checked, 0);
}

// The number of colours in a box of the picture (-1 when it cannot be read).
int ColoursIn(const std::string& picture, const int box[4]) {
    std::string out;
    const bool ran = kt::RunPythonCapture(
        {"-c",
         "import sys\n"
         "from PIL import Image\n"
         "b = tuple(map(int, sys.argv[2:6]))\n"
         "print(len(set(Image.open(sys.argv[1]).convert('RGB').crop(b).getdata())))\n",
         picture, std::to_string(box[0]), std::to_string(box[1]), std::to_string(box[2]),
         std::to_string(box[3])},
        out);
    return ran ? std::atoi(out.c_str()) : -1;
}

TEST_F(ScreenLayoutRun, TheTitleBlockShowsItsLinesInsideItAtEverySize) {
    for (const SScreenSize& size : kSizes) {
        if (!Walked(size)) continue;
        // The play controls' title block, on the page that shows them (the
        // artwork page in portrait, the display page in landscape): drawn
        // into a texture of its own while its lines scroll, so its lines
        // are placed from its corner.
        std::string name;
        std::vector<SDumpedObject> tree;
        int block = -1;
        for (const char* page : {"art", "display"}) {
            if (block >= 0) break;
            name = std::string(size.name) + "-" + page;
            tree = ReadObjectTree(File(name + ".txt"));
            block = FindObject(tree, "Lyr[META]", true);
        }
        SCOPED_TRACE(name);
        ASSERT_GE(block, 0) << ReadWholeFile(File(name + ".txt"));
        const int* frame = tree[static_cast<size_t>(block)].box;
        for (const char* line : {"Lbl[TITLE]", "Lbl[ALBUM-ARTIST]"}) {
            int at = -1;
            for (int d : Descendants(tree, block))
                if (tree[static_cast<size_t>(d)].AnyName() == line) at = d;
            ASSERT_GE(at, 0) << line;
            const SDumpedObject& o = tree[static_cast<size_t>(at)];
            EXPECT_TRUE(o.shown) << Describe(o);
            EXPECT_FALSE(o.text.empty()) << Describe(o);
            const int grown[4] = {frame[0] - 1, frame[1] - 1, frame[2] + 1, frame[3] + 1};
            EXPECT_TRUE(Within(o.box, grown)) << Describe(o) << " outside its block "
                                              << Describe(tree[static_cast<size_t>(block)]);
            // And the text is drawn there: a line's glyphs and their soft
            // edges are many colours, an empty backing one or two.
            if (kt::UnderSanitizers()) continue;
            EXPECT_GT(ColoursIn(File(name + ".png"), o.box), 8) << Describe(o);
        }
    }
}

TEST_F(ScreenLayoutRun, ThePositionRailLiesBetweenTheTimesAtEverySize) {
    for (const SScreenSize& size : kSizes) {
        if (!Walked(size)) continue;
        // The play controls' page: the artwork page in portrait, the
        // display page in landscape.
        std::string name;
        std::vector<SDumpedObject> tree;
        int slider = -1;
        for (const char* page : {"art", "display"}) {
            if (slider >= 0) break;
            name = std::string(size.name) + "-" + page + ".txt";
            tree = ReadObjectTree(File(name));
            slider = FindObject(tree, "Sld[PROGRESS]", true);
        }
        SCOPED_TRACE(name);
        ASSERT_GE(slider, 0) << ReadWholeFile(File(name));
        const int done = FindObject(tree, "Lbl[TIME-DONE]", true);
        const int left = FindObject(tree, "Lbl[TIME-LEFT]", true);
        ASSERT_GE(done, 0);
        ASSERT_GE(left, 0);
        // The rail is the slider's caption; the thumb stands on it.
        int rail = -1;
        for (int d : Descendants(tree, slider))
            if (tree[static_cast<size_t>(d)].role == "caption") rail = d;
        ASSERT_GE(rail, 0) << ReadWholeFile(File(name));
        const SDumpedObject& r = tree[static_cast<size_t>(rail)];
        const SDumpedObject& t = tree[static_cast<size_t>(slider)];
        EXPECT_GE(r.box[0], tree[static_cast<size_t>(done)].box[2]) << Describe(r);
        EXPECT_LE(r.box[2], tree[static_cast<size_t>(left)].box[0]) << Describe(r);
        // Most of the room between the times, not a stub.
        EXPECT_GT(r.box[2] - r.box[0], size.width / 2) << Describe(r);
        const int grown[4] = {r.box[0] - 1, r.box[1] - 50, r.box[2] + 1, r.box[3] + 50};
        EXPECT_TRUE(Within(t.box, grown)) << Describe(t) << " off its rail " << Describe(r);
    }
}

// Columns of the picture's row `y` from x1 to x2 (inclusive) whose pixel
// equals, within 6 a channel, the pixel `above` rows higher: where a drawn
// line has a hole the background shows through. -1 when it cannot be read.
int HoleColumns(const std::string& picture, int x1, int x2, int y, int above) {
    std::string out, err;
    const bool ran = kt::RunPythonCapture(
        {"-c",
         "import sys\n"
         "from PIL import Image\n"
         "x1, x2, y, up = map(int, sys.argv[2:6])\n"
         "im = Image.open(sys.argv[1]).convert('RGB')\n"
         "holes = 0\n"
         "for x in range(max(x1, 0), min(x2, im.width - 1) + 1):\n"
         "    a, b = im.getpixel((x, y)), im.getpixel((x, y - up))\n"
         "    holes += max(abs(i - j) for i, j in zip(a, b)) <= 6\n"
         "print(holes)\n",
         picture, std::to_string(x1), std::to_string(x2), std::to_string(y), std::to_string(above)},
        out, &err);
    return ran ? std::atoi(out.c_str()) : -1;
}

// The share of the columns from x1 to x2 that hold, between rows y1 and y2,
// a pixel at least 120 brighter (summed channels) than the box's commonest
// colour: how much of its width a bright line drawn across a panel covers
// (the panel's dim grid lines stay under that).
double DrawnShare(const std::string& picture, const int box[4]) {
    std::string out, err;
    const bool ran = kt::RunPythonCapture(
        {"-c",
         "import sys\n"
         "import numpy as np\n"
         "from PIL import Image\n"
         "x1, y1, x2, y2 = map(int, sys.argv[2:6])\n"
         "im = Image.open(sys.argv[1]).convert('RGB')\n"
         "x1, y1, x2, y2 = max(x1, 0), max(y1, 0), min(x2, im.width), min(y2, im.height)\n"
         "a = np.asarray(im.crop((x1, y1, x2, y2)), dtype=np.int32)\n"
         "sums = a.sum(axis=2)\n"
         "colours, counts = np.unique(a.reshape(-1, 3), axis=0, return_counts=True)\n"
         "ground = int(colours[counts.argmax()].sum())\n"
         "print((sums >= ground + 120).any(axis=0).mean() if sums.size else 0)\n",
         picture, std::to_string(box[0]), std::to_string(box[1]), std::to_string(box[2]),
         std::to_string(box[3])},
        out, &err);
    return ran ? std::atof(out.c_str()) : -1;
}

// The position rail is one line from the elapsed time to the time left at
// every size: a rail longer than its picture's period showed the period's
// clear padding as gaps.
TEST_F(ScreenLayoutRun, ThePositionRailHasNoGapAtAnySize) {
    for (const SScreenSize& size : kSizes) {
        if (!Walked(size)) continue;
        for (const char* page : kPages) {
            const std::string base = std::string(size.name) + "-" + page;
            SCOPED_TRACE(base);
            const std::vector<SDumpedObject> tree = ReadObjectTree(File(base + ".txt"));
            const std::string shot = File(base + ".png");
            const int slider = FindObject(tree, "Sld[PROGRESS]", true);
            if (slider >= 0) {
                for (int d : Descendants(tree, slider)) {
                    const SDumpedObject& r = tree[static_cast<size_t>(d)];
                    if (r.role != "caption") continue;
                    const int y = (r.box[1] + r.box[3]) / 2;
                    EXPECT_EQ(HoleColumns(shot, r.box[0] + 4, r.box[2] - 4, y, r.box[3] - y + 6), 0)
                        << Describe(r);
                }
            }
        }
    }
}

// The first and last columns of `box` in the picture holding a pixel at
// least 150 brighter (summed channels) than the box's commonest colour,
// outside the boxes `left_out` (each grown by 2 pixels); {-1, -1} for none.
std::pair<int, int> BrightColumns(const std::string& picture, const int box[4],
                                  const std::vector<std::array<int, 4>>& left_out) {
    std::vector<std::string> command = {
        "-c",
        "import sys\n"
        "import numpy as np\n"
        "from PIL import Image\n"
        "v = list(map(int, sys.argv[2:]))\n"
        "x1, y1, x2, y2 = v[:4]\n"
        "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int32)[y1:y2, x1:x2]\n"
        "colours, counts = np.unique(a.reshape(-1, 3), axis=0, return_counts=True)\n"
        "lit = a.sum(axis=2) >= int(colours[counts.argmax()].sum()) + 150\n"
        "for i in range(4, len(v), 4):\n"
        "    b = v[i:i + 4]\n"
        "    lit[max(b[1] - y1 - 2, 0):max(b[3] - y1 + 2, 0),\n"
        "        max(b[0] - x1 - 2, 0):max(b[2] - x1 + 2, 0)] = False\n"
        "cols = np.nonzero(lit.any(axis=0))[0]\n"
        "print(cols.min() + x1, cols.max() + x1) if cols.size else print(-1, -1)\n",
        picture};
    for (int i = 0; i < 4; ++i) command.push_back(std::to_string(std::max(box[i], 0)));
    for (const auto& b : left_out)
        for (int v : b) command.push_back(std::to_string(v));
    std::string out, err;
    if (!kt::RunPythonCapture(command, out, &err)) return {-1, -1};
    std::istringstream in(out);
    int first = -1, last = -1;
    in >> first >> last;
    return {first, last};
}

// The level meter's scale spans most of the way from its "-60" label to its
// "3" label at every size its page shows it: its marks and needle were taken as pixels
// where the meter's box is in units, so on the large screens they drew less
// than half their size inside the labels.
TEST_F(ScreenLayoutRun, TheLevelMetersScaleReachesItsEndLabelsAtEverySize) {
    int meters = 0;
    for (const SScreenSize& size : kSizes) {
        if (!Walked(size)) continue;
        for (const char* page : kPages) {
            const std::string base = std::string(size.name) + "-" + page;
            const std::vector<SDumpedObject> tree = ReadObjectTree(File(base + ".txt"));
            const int meter = FindObject(tree, "RMS-DISPLAY", true);
            if (meter < 0) continue;
            SCOPED_TRACE(base);
            std::vector<std::array<int, 4>> labels;
            int low = -1, high = -1;
            for (int d : Descendants(tree, meter)) {
                const SDumpedObject& o = tree[static_cast<size_t>(d)];
                if (o.kind != "label" || !o.shown) continue;
                labels.push_back({o.box[0], o.box[1], o.box[2], o.box[3]});
                if (o.text == "-60") low = d;
                if (o.text == "3") high = d;
            }
            ASSERT_GE(low, 0);
            ASSERT_GE(high, 0);
            int face[4];
            std::copy(tree[static_cast<size_t>(meter)].box,
                      tree[static_cast<size_t>(meter)].box + 4, face);
            face[2] = std::min(face[2], size.width), face[3] = std::min(face[3], size.height);
            // From the scale's highest label down: the clip LED in the top
            // corner stays out.
            int top = face[3];
            for (const auto& label : labels) top = std::min(top, label[1]);
            face[1] = std::max(face[1], top - 2);
            const auto [first, last] = BrightColumns(File(base + ".png"), face, labels);
            const SDumpedObject &l = tree[static_cast<size_t>(low)],
                                &h = tree[static_cast<size_t>(high)];
            // The marks end a little inside the labels standing past them.
            const double span = (h.box[0] + h.box[2] - l.box[0] - l.box[2]) / 2.0;
            EXPECT_GT(last - first, 0.75 * span)
                << Describe(l) << " " << Describe(h) << ": marks from " << first << " to " << last;
            ++meters;
        }
    }
    EXPECT_GT(meters, 0);
}

// While a tone plays, its trace runs across the whole of its panel at the
// widest size: its points were taken as pixels where the panel's box is in
// stretched units, so it covered less than half the panel there.
TEST_F(ScreenLayoutRun, TheSoundsTraceRunsAcrossItsPanelAtTheWidestSize) {
    KESTROV_SKIP_UNDER_SANITIZERS("the widest size is walked by the plain build");
    ASSERT_TRUE(wide_) << ReadWholeFile(File("wide-output.txt"));
    const std::vector<SDumpedObject> tree = ReadObjectTree(File("1920x1080-playing.txt"));
    const int wave = FindObject(tree, "WAVEFORM", true);
    ASSERT_GE(wave, 0) << ReadWholeFile(File("1920x1080-playing.txt"));
    const int* box = tree[static_cast<size_t>(wave)].box;
    const int inside[4] = {box[0] + 2, box[1] + 2, std::min(box[2], 1920) - 2, box[3] - 2};
    EXPECT_GT(DrawnShare(File("1920x1080-playing.png"), inside), 0.95)
        << Describe(tree[static_cast<size_t>(wave)]);
}

TEST_F(ScreenLayoutRun, NoPageHasTextPastTheEdgeOrControlsOverEachOther) {
    EachPageDump([](const std::vector<SDumpedObject>& tree, const SScreenSize& size) {
        for (const std::string& fault : PageLayoutFaults(tree, size)) ADD_FAILURE() << fault;
    });
}

// A control's child and overlay groups that hold nothing draw nothing: the
// dump lists only those the control has, each where the control stands now
// (the overlay where its caption stands, when it has one), never a group
// left at the screen's corner. Their boxes are layout boxes, which stand a
// few pixels off a face's drawn box where the two sides scale unlike.
TEST_F(ScreenLayoutRun, AControlsEmptyGroupsStandWhereTheControlIsAtEverySize) {
    EachPageDump([](const std::vector<SDumpedObject>& tree, const SScreenSize&) {
        for (size_t i = 0; i < tree.size(); ++i) {
            const SDumpedObject& group = tree[i];
            if (group.role != "child" && group.role != "overlay") continue;
            if (!Descendants(tree, static_cast<int>(i)).empty() || group.parent < 0) continue;
            // The control's place, with its caption's.
            const SDumpedObject& control = tree[static_cast<size_t>(group.parent)];
            // A tenth of the control's size a side: the most the two
            // kinds of box part at these sizes.
            const int slack =
                4 + std::max(control.box[2] - control.box[0], control.box[3] - control.box[1]) / 10;
            int place[4] = {control.box[0] - slack, control.box[1] - slack, control.box[2] + slack,
                            control.box[3] + slack};
            for (int d : Descendants(tree, group.parent)) {
                const SDumpedObject& part = tree[static_cast<size_t>(d)];
                if (part.role != "caption" || part.parent != group.parent) continue;
                place[0] = std::min(place[0], part.box[0] - slack);
                place[1] = std::min(place[1], part.box[1] - slack);
                place[2] = std::max(place[2], part.box[2] + slack);
                place[3] = std::max(place[3], part.box[3] + slack);
            }
            EXPECT_TRUE(Within(group.box, place))
                << "an empty " << group.role << " group of " << Describe(control) << " at "
                << group.box[0] << "," << group.box[1] << "," << group.box[2] << ","
                << group.box[3];
        }
    });
}

}  // namespace screen_layout_run
}  // namespace ovix::mp::host::testing
