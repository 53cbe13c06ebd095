// The first picture of the real program, as the README starts it: headless
// at 480x800, 800x480, 600x600 (laid out as 600 x 1000) and 1080x1920 its
// screenshot (--shot) matches the golden the drawer makes from the
// player's art at the places it works out from the layout rules; under
// Xvfb the window's X screenshot matches the same golden and the headless
// picture. Label text is masked; each control's rectangle must hold its art
// colour. The meter windows on the artwork page (the waveform strip and the
// needle meter) and the play controls over it are not drawn by the drawer:
// their boxes, read from the program's own dump of the same run, are left
// out here; the meters' faces have region goldens of their own (MetersRun). While idle the plot's
// marker graph lights one bar segment a second, walking down the bars, so two pictures taken at
// different times differ inside the plot by design.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "x_display.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;

std::string Source(const std::string& relative) {
    return std::string(KESTROV_SOURCE_DIR) + "/" + relative;
}
std::string Drawer() { return Source("app/mp/tests/linux/golden/first_picture.py"); }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The drawer's command line that draws the golden for a size into `folder`.
std::vector<std::string> DrawerCommand(const std::string& size, const std::string& folder) {
    return {kPython,
            Drawer(),
            "draw",
            "--media-tools",
            Source("app/mp/media"),
            "--table",
            Source("app/mp/media/art_table.txt"),
            "--size",
            size,
            "--out",
            folder};
}

// The pixel box of a dumped object as "L,T,R,B".
std::string BoxText(const SDumpedObject& o) {
    return std::to_string(o.box[0]) + "," + std::to_string(o.box[1]) + "," +
           std::to_string(o.box[2]) + "," + std::to_string(o.box[3]);
}

// The boxes of the meter windows and the play controls the dump shows on
// the screen: the drawer does not model their faces. A window missing from
// the tree is no reason to leave anything out: the comparison then sees
// whatever is drawn.
std::vector<std::string> UndrawnWindowBoxes(const std::string& dump) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    std::vector<std::string> boxes;
    for (const char* name : {"WAVEFORM", "RMS-DISPLAY", "PLAY-CTRL"}) {
        const int at = FindObject(tree, name, true);
        if (at >= 0) boxes.push_back(BoxText(tree[static_cast<size_t>(at)]));
    }
    return boxes;
}

// The drawer's command line that compares a picture with a golden, leaving
// out the pixel boxes `left_out`.
std::vector<std::string> CompareCommand(const std::string& golden, const std::string& shot,
                                        const std::string& work,
                                        const std::vector<std::string>& left_out = {}) {
    std::vector<std::string> argv = {kPython,  Drawer(), "compare", "--golden", golden,
                                     "--shot", shot,     "--work",  work};
    for (const std::string& box : left_out) {
        argv.push_back("--leave-out");
        argv.push_back(box);
    }
    return argv;
}

// The drawer's comparison of a picture with a golden, leaving out the pixel
// boxes `left_out`; its report in `out`.
bool MatchesGolden(const std::string& golden, const std::string& shot, const std::string& work,
                   std::string& out, const std::vector<std::string>& left_out = {}) {
    std::string err;
    const bool ok =
        kestrov::testing::RunCapture(CompareCommand(golden, shot, work, left_out), out, &err);
    out += err;
    return ok;
}

// Runs a program with exactly the environment `env`, in `cwd` (through
// env(1)); true when it exited with 0. Its standard output and error come
// back in `out`.
bool RunIn(const std::string& cwd, const std::vector<std::string>& env,
           const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv = {"env", "-C", cwd, "-i"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    const bool ok = kestrov::testing::RunCapture(argv, out, &err);
    out += err;
    return ok;
}

// The run (RunSideBySide) of the program's headless picture of a size, its
// first steady frame, and the object tree of that frame in `dump`; what it
// prints goes into the sandbox's "shot-run.txt".
SSideRun HeadlessShotRun(const ProgramSandbox& box, const std::string& size,
                         const std::string& shot, const std::string& dump) {
    const std::string script = box.root.File("shot.txt");
    WriteText(script, "dump " + ScriptWord(dump) + "\nshot " + ScriptWord(shot) + "\n");
    // The build's own resources (art, fonts, strings) lie beside the program.
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box, false)) argv.push_back(e);
    argv.insert(argv.end(), {KESTROVPX_PROGRAM, "--headless", "--size", size, "--script", script,
                             "--audio", "null", "--run-ms", "60000", "--log", box.Log()});
    return {argv, box.root.File("shot-run.txt")};
}

// The first core this process may run on, as taskset(1) names it.
std::string FirstAllowedCore() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &cores)) return std::to_string(c);
    return "0";
}

// A first start at 480x800 with a surface (no library made before): its
// first frame shows the language choice over the main screen, whose
// pictures are then decoded after that frame. The script answers the
// language choice and the sources prompt that follows, then takes the
// main screen's picture and tree, as HeadlessShotRun does. It runs on one
// core, as the smallest machines run it: there the texture loader waits
// for the first picture, and the main screen's pictures are decoded after
// it, by the loader or by the frames that show them.
SSideRun FirstStartShotRun(const ProgramSandbox& box, const std::string& shot,
                           const std::string& dump) {
    const std::string script = box.root.File("shot.txt");
    WriteText(script, std::string("await \"") + kLanguageChoiceShown + "\"\nkey Escape\nawait \"" +
                          kSourcePromptShown + "\"\nkey Escape\ndump " + ScriptWord(dump) +
                          "\nshot " + ScriptWord(shot) + "\n");
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box, false)) argv.push_back(e);
    argv.insert(argv.end(), {"taskset", "-c", FirstAllowedCore(), KESTROVPX_PROGRAM, "--headless",
                             "--size", "480x800", "--script", script, "--audio", "null", "--run-ms",
                             "60000", "--log", box.Log()});
    return {argv, box.root.File("shot-run.txt")};
}

// Whether a HeadlessShotRun that ended so (`ran`) wrote both files; what it
// printed and its log in `report`.
bool WroteHeadlessShot(const ProgramSandbox& box, bool ran, const std::string& shot,
                       const std::string& dump, std::string& report) {
    report = ReadAll(box.root.File("shot-run.txt")) + ReadAll(box.Log());
    return ran && fs::exists(shot) && fs::exists(dump);
}

// A command line for RunSideBySide, what it prints into `output`.
SSideRun SideRun(std::vector<std::string> argv, const std::string& output) {
    return {std::move(argv), output};
}

TEST(FirstPicture, HeadlessShotsMatchTheirGoldens) {
    // The sizes' goldens and headless starts side by side, then their
    // comparisons side by side: each spends its time on a processor of its
    // own or on the screen coming to rest.
    // 600x600 and 1080x1920 lay out the pages of the other two at another
    // scale: under the sanitizers their pixels are all they would add.
    const struct {
        const char* size;
        bool scaled;
    } kSizes[] = {{"480x800", false}, {"800x480", false}, {"600x600", true}, {"1080x1920", true}};
    std::vector<const char*> sizes;
    for (const auto& s : kSizes)
        if (!s.scaled || !kestrov::testing::LeftOutUnderSanitizers(
                             s.size, "the 480x800 and 800x480 shots draw the same pages"))
            sizes.push_back(s.size);
    std::vector<std::unique_ptr<ProgramSandbox>> boxes;
    std::vector<SSideRun> starts;
    for (const char* size : sizes) {
        boxes.push_back(std::make_unique<ProgramSandbox>(std::string("kestrovpx-shot-") + size));
        const ProgramSandbox& box = *boxes.back();
        ASSERT_TRUE(box.root.ok());
        ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
        starts.push_back(
            SideRun(DrawerCommand(size, box.root.File("golden")), box.root.File("draw.txt")));
        starts.push_back(
            HeadlessShotRun(box, size, box.root.File("shot.png"), box.root.File("dump.txt")));
    }
    // Beside them a first start whose first frame shows the language choice:
    // once answered, the main screen shows the pictures that frame did not.
    ProgramSandbox first_start("kestrovpx-shot-first-start");
    ASSERT_TRUE(first_start.root.ok());
    const std::string first_shot = first_start.root.File("shot.png");
    const std::string first_dump = first_start.root.File("dump.txt");
    starts.push_back(FirstStartShotRun(first_start, first_shot, first_dump));
    const std::vector<bool> started = RunSideBySide(starts);
    std::vector<SSideRun> comparisons;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const char* size = sizes[i];
        const ProgramSandbox& box = *boxes[i];
        const std::string golden = box.root.File("golden");
        ASSERT_TRUE(started[2 * i]) << ReadAll(box.root.File("draw.txt"));
        const std::string shot = box.root.File("shot.png"), dump = box.root.File("dump.txt");
        std::string report;
        ASSERT_TRUE(WroteHeadlessShot(box, started[2 * i + 1], shot, dump, report)) << size << "\n"
                                                                                    << report;
        // On a landscape screen the artwork page is in view with its
        // waveform strip and the play controls over its lower half, where
        // the needle meter makes way for them; elsewhere the meters lie on
        // the page out of view and the play controls are not made.
        const std::vector<std::string> undrawn = UndrawnWindowBoxes(dump);
        EXPECT_EQ(undrawn.size(), std::string(size) == "800x480" ? 2u : 0u) << size;
        comparisons.push_back(SideRun(CompareCommand(golden, shot, box.root.File("work"), undrawn),
                                      box.root.File("compare.txt")));
    }
    // The first start's main screen against the 480x800 golden, its top
    // strip open after the prompts as at any start.
    std::string first_report;
    ASSERT_TRUE(
        WroteHeadlessShot(first_start, started.back(), first_shot, first_dump, first_report))
        << first_report;
    comparisons.push_back(SideRun(
        CompareCommand(boxes[0]->root.File("golden"), first_shot, first_start.root.File("work")),
        first_start.root.File("compare.txt")));
    const std::vector<bool> matched = RunSideBySide(comparisons);
    EXPECT_TRUE(matched.back()) << "the first start's main screen\n"
                                << ReadAll(first_start.root.File("compare.txt"));
    for (size_t i = 0; i < sizes.size(); ++i) {
        const char* size = sizes[i];
        const ProgramSandbox& box = *boxes[i];
        EXPECT_TRUE(matched[i]) << size << "\n" << ReadAll(box.root.File("compare.txt"));
        if (HasFailure()) {
            // Keep the pictures where a developer finds them.
            const std::string keep = std::string(KESTROV_TEST_TMP) + "/first_picture_" + size;
            fs::create_directories(keep);
            for (const char* name : {"shot.png", "golden/golden.png", "golden/mask.png",
                                     "work/diff.png", "dump.txt"}) {
                std::error_code ignored;
                fs::copy_file(box.root.File(name), keep + "/" + fs::path(name).filename().string(),
                              fs::copy_options::overwrite_existing, ignored);
            }
            ADD_FAILURE() << "pictures kept in " << keep;
        }
    }
}

// The files of Mesa's shader cache folder `folder` (one an entry).
size_t ShaderCacheEntries(const std::string& folder) {
    size_t files = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file()) ++files;
    return files;
}

TEST(FirstPicture, ASecondStartCompilesNoShaderTheFirstLeftInTheCache) {
    // The first start of a new home draws the language choice, its text
    // before the main screen's pictures; the second draws the main screen,
    // its pictures first. Both draw with the same two states, so the first
    // start's shader cache holds all the second needs but the top strip's
    // (which no start shows under the language choice): its background, a
    // picture repeated sideways, takes a sampler of its own. Mesa once
    // fetched the first pictures' interleaved arrays another way than the
    // later draws', and the second start compiled two vertex fetches of its
    // own.
    KESTROV_SKIP_UNDER_SANITIZERS(
        "a slow start lights the idle plot's sweep before its picture, a state of its own");
    ProgramSandbox box("kestrovpx-second-start-cache");
    ASSERT_TRUE(box.root.ok());
    const std::string cache = box.root.File("shaders");
    std::vector<std::string> env = DrawingEnvironment(box, false);
    for (std::string& e : env)
        if (e == ProgramSandbox::ShaderCacheSetting()) e = "MESA_SHADER_CACHE_DIR=" + cache;
    size_t entries[2] = {};
    for (int start = 0; start < 2; ++start) {
        const std::string shot = box.root.File("shot-" + std::to_string(start) + ".png");
        std::string out;
        ASSERT_TRUE(RunIn(box.cwd, env,
                          {KESTROVPX_PROGRAM, "--headless", "--size", "480x800", "--shot", shot,
                           "--audio", "null", "--run-ms", "60000", "--log", box.Log()},
                          out))
            << out << ReadAll(box.Log());
        ASSERT_TRUE(fs::exists(shot)) << out << ReadAll(box.Log());
        entries[start] = ShaderCacheEntries(cache);
    }
    EXPECT_GT(entries[0], 0u) << "the first start wrote no shader cache into " << cache;
    EXPECT_EQ(entries[0] + 1, entries[1])
        << "entries after the first start and after the second (the strip's one more)";
}

// The web library (libcurl, with Kerberos, LDAP, GnuTLS and the rest it
// brings) is opened when the player first fetches from the web, the window's
// (SDL2, with PulseAudio, D-Bus, Wayland and theirs) when it opens a window:
// a headless start to its first picture does without both. The dynamic
// loader itself lists what it loads (LD_DEBUG=files, one file a process).
TEST(FirstPicture, AHeadlessStartToItsPictureLoadsNeitherTheWebNorTheWindowLibrary) {
    ProgramSandbox box("kestrovpx-start-libraries");
    ASSERT_TRUE(box.root.ok());
    const std::string shot = box.root.File("shot.png"), listings = box.root.File("loaded");
    fs::create_directories(listings);
    std::vector<std::string> env = DrawingEnvironment(box, false);
    env.push_back("LD_DEBUG=files");
    env.push_back("LD_DEBUG_OUTPUT=" + listings + "/files");
    std::string out;
    ASSERT_TRUE(RunIn(box.cwd, env,
                      {KESTROVPX_PROGRAM, "--headless", "--size", "480x800", "--shot", shot,
                       "--audio", "null", "--run-ms", "60000", "--log", box.Log()},
                      out))
        << out << ReadAll(box.Log());
    ASSERT_TRUE(fs::exists(shot)) << out << ReadAll(box.Log());
    std::string loaded;
    for (const fs::directory_entry& e : fs::directory_iterator(listings))
        loaded += ReadAll(e.path().string());
    // The listing is whole: the pictures' library is in it.
    ASSERT_NE(std::string::npos, loaded.find("libpng16.so")) << loaded.substr(0, 2000);
    EXPECT_EQ(std::string::npos, loaded.find("libcurl")) << "a start loaded libcurl";
    EXPECT_EQ(std::string::npos, loaded.find("libSDL2")) << "a headless start loaded SDL2";
    EXPECT_EQ(std::string::npos, loaded.find("libpulse")) << "a headless start loaded PulseAudio";
}

TEST(FirstPicture, UnderXvfbTheWindowMatchesTheGoldenAndTheHeadlessShot) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "WindowRun's window runs each wait for the window to show the headless shot");
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    ProgramSandbox box("kestrovpx-window-shot");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
    const std::string golden = box.root.File("golden");
    // The headless picture of the same size, which the window's must be,
    // and the golden are made side by side first.
    ProgramSandbox headless("kestrovpx-window-shot-headless");
    ASSERT_TRUE(headless.root.ok());
    ASSERT_EQ(MakeLibraryFirst(headless), 0) << ReadWholeFile(headless.Log());
    const std::string headless_shot = headless.root.File("shot.png");
    const std::string dump = headless.root.File("dump.txt");
    const std::vector<bool> made =
        RunSideBySide({SideRun(DrawerCommand("480x800", golden), box.root.File("draw.txt")),
                       HeadlessShotRun(headless, "480x800", headless_shot, dump)});
    ASSERT_TRUE(made[0]) << ReadAll(box.root.File("draw.txt"));
    std::string report;
    ASSERT_TRUE(WroteHeadlessShot(headless, made[1], headless_shot, dump, report)) << report;
    // The two pictures come seconds apart, and the idle sweep over the
    // plot's bars moves on a segment each second: the plot's box (from the
    // dump) is painted over in both; all else must be the same picture.
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    const int plot = FindObject(tree, "Lyr[EQ-PLOT]", true);
    ASSERT_GE(plot, 0) << ReadAll(dump);
    const SDumpedObject& area = tree[static_cast<size_t>(plot)];
    const SXBox plot_box = {area.box[0], area.box[1], area.box[2], area.box[3]};
    // The count the comparison below allows: label text may differ by a
    // pixel's antialiasing between the two surfaces, nothing more.
    constexpr long kMostDiffering = 200;

    // Under an X server of its own: start the program, wait for its window
    // and for the surface, take the window's X screenshot once the first
    // frames have settled on the headless picture, stop the program.
    const std::string script = box.root.File("run.sh");
    const std::string shot = box.root.File("window.png");
    WriteText(script,
              "set -u\n"
              "LOG=$1\n"
              "shift\n"
              "\"$@\" &\n"
              "pid=$!\n"
              "id=$(timeout 60 xdotool search --sync --name '^KestrovPX$' | head -n 1)\n" +
                  std::string(kAwaitSurface) + "if [ -n \"$id\" ]; then\n" +
                  XTakeOnceShown(shot, XShowsLike(headless_shot, {plot_box}, kMostDiffering)) +
                  "fi\n" + ShellStopAndSayExit());
    std::string printed;
    RunIn(box.cwd, DrawingEnvironment(box, true),
          UnderOwnXServer(box.root.path(), "1024x1024x24",
                          {"sh", script, box.Log(), KESTROVPX_PROGRAM, "--window", "--audio",
                           "null", "--log", box.Log()}),
          printed);
    EXPECT_NE(printed.find("exit 0"), std::string::npos) << printed;
    EXPECT_EQ(printed.find(kNeverShownLine), std::string::npos) << printed;
    ASSERT_TRUE(fs::exists(shot)) << printed << ReadAll(box.Log());
    std::string out;
    EXPECT_TRUE(MatchesGolden(golden, shot, box.root.File("work"), out)) << out;

    // The headless picture of the same size is the same picture.
    const std::string rectangle =
        "rectangle " + std::to_string(area.box[0]) + "," + std::to_string(area.box[1]) + " " +
        std::to_string(area.box[2] - 1) + "," + std::to_string(area.box[3] - 1);
    const std::string window_out = headless.root.File("window_out.png"),
                      headless_out = headless.root.File("headless_out.png");
    std::string painted;
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"convert", shot, "-fill", "#ff00ff", "-draw", rectangle, window_out}, painted));
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"convert", headless_shot, "-fill", "#ff00ff", "-draw", rectangle, headless_out}, painted));
    std::string diff_out, diff_err;
    kestrov::testing::RunCapture({"compare", "-metric", "AE", "-fuzz", "3%", window_out,
                                  headless_out, headless.root.File("diff.png")},
                                 diff_out, &diff_err);
    // The count is on standard error.
    const double differing = std::atof(diff_err.c_str());
    EXPECT_LE(differing, kMostDiffering) << diff_err;
}

}  // namespace
}  // namespace ovix::mp::host::testing
