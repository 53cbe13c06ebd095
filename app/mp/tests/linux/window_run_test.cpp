// The real program with a surface: without a display it stops with one line
// before the core starts; under Xvfb it opens its window "KestrovPX", starts
// the core and closes cleanly on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The start of a script run inside xvfb-run as `sh script LOG program...`:
// it starts the program and finds its window by name ($pid and $id).
constexpr const char* kStartProgramAndFindWindow =
    "set -u\n"
    "LOG=$1\n"
    "shift\n"
    "\"$@\" &\n"
    "pid=$!\n"
    "id=$(timeout 60 xdotool search --sync --name '^KestrovPX$' | head -n 1)\n";

// Why a test under X cannot run here (xvfb-run and xdotool, and ImageMagick's
// import when it takes pictures), or null when it can.
const char* MissingXTools(bool pictures) {
    if (pictures &&
        (!ProgramOnPath("xvfb-run") || !ProgramOnPath("xdotool") || !ProgramOnPath("import")))
        return "xvfb-run, xdotool or import missing";
    if (!ProgramOnPath("xvfb-run") || !ProgramOnPath("xdotool"))
        return "xvfb-run or xdotool missing";
    return nullptr;
}

// The shell line that writes the window's picture to `picture`.
std::string Shoot(const std::string& picture) {
    return "import -window \"$id\" '" + picture + "'\n";
}

// The start of a shell line that moves the pointer to (x, y) in the window.
std::string PointerTo(int x, int y) {
    return "xdotool mousemove --window \"$id\" " + std::to_string(x) + " " + std::to_string(y);
}

TEST(WindowRun, WithoutADisplayOneLineAndNothingStarts) {
    ProgramSandbox box("kestrovpx-no-display");
    ASSERT_TRUE(box.root.ok());
    // The environment has no DISPLAY at all.
    const std::vector<std::string> env = box.Environment();
    for (const std::string& e : env) ASSERT_NE(e.rfind("DISPLAY=", 0), 0u);
    const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
    const int status = RunProgram(
        {KESTROVPX_PROGRAM, "--window", "--resources", box.resources, "--log", box.Log()}, env,
        box.cwd, out, err);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string text = ReadWholeFile(err);
    EXPECT_EQ(text, "kestrovpx: no X display (DISPLAY is not set); try --headless\n");
    EXPECT_EQ(ReadWholeFile(out), "");
    // The core never started: no library database, no start in the log.
    EXPECT_FALSE(fs::exists(box.LibraryFolder() + "/kestrovpx.db"));
    EXPECT_EQ(ReadWholeFile(box.Log()).find("APP_Start"), std::string::npos);
}

TEST(WindowRun, HeadlessRunsWithoutAnyDisplayAndStopsOnTime) {
    ProgramSandbox box("kestrovpx-headless");
    ASSERT_TRUE(box.root.ok());
    const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
    const int status = RunProgram({KESTROVPX_PROGRAM, "--headless", "--size", "800x480", "--run-ms",
                                   "1500", "--resources", box.resources, "--log", box.Log()},
                                  DrawingEnvironment(box), box.cwd, out, err);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(err);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(log.find("headless pbuffer open: 800x480"), std::string::npos) << log;
    // Landscape: the larger side across.
    EXPECT_NE(log.find("orientation 3: APP_SetViewSize(480, 800, 800, 480, 0, 0)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("run time of 1500 ms over"), std::string::npos) << log;
    EXPECT_LT(log.find("onAppWillTerminate"), log.find("APP_Shutdown"));
}

TEST(WindowRun, UnderXvfbTheWindowOpensAndClosesOnSigterm) {
    if (const char* missing = MissingXTools(false)) GTEST_SKIP() << missing;
    ProgramSandbox box("kestrovpx-window");
    ASSERT_TRUE(box.root.ok());
    const std::vector<std::string> env = DrawingEnvironment(box, true);
    // The script runs inside xvfb-run: it starts the program, waits for its
    // window by name, drags with the left button, turns the wheel two notches,
    // resizes the window to landscape, sends SIGTERM and reports the
    // program's exit status and the window's first geometry.
    const std::string script = box.root.File("run.sh");
    WriteText(script, std::string(kStartProgramAndFindWindow) +
                          "[ -n \"$id\" ] && xdotool getwindowgeometry \"$id\"\n" +
                          // Input once the surface is up and the window
                          // has the focus (a press with the focus is lost).
                          kAwaitSurface + kLogWaits + kAwaitFocus +
                          "xdotool mousemove --window \"$id\" 100 700 mousedown 1 "
                          "mousemove --window \"$id\" 120 650 mouseup 1\n"
                          "sleep 0.3\n"
                          "xdotool mousemove --window \"$id\" 50 50 click 5 click 5\n"
                          "sleep 0.5\n"
                          "xdotool windowsize \"$id\" 800 480\n"
                          "sleep 1\n" +
                          ShellStopAndSayExit());
    const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
    const int status = RunProgram({"xvfb-run", "-a", "-s", "-screen 0 1024x1024x24 -noreset", "sh",
                                   script, box.Log(), KESTROVPX_PROGRAM, "--window", "--audio",
                                   "null", "--resources", box.resources, "--log", box.Log()},
                                  env, box.cwd, out, err);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    const std::string printed = ReadWholeFile(out);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(printed.find("Geometry: 480x800"), std::string::npos)
        << printed << ReadWholeFile(err);
    EXPECT_NE(printed.find("exit 0"), std::string::npos) << printed << ReadWholeFile(err) << log;
    // The surface came up, went down before the core stopped, and the core
    // ran and stopped.
    const size_t shown = log.find("APP_SetSurfaceState(0, 0, 1)");
    const size_t viewed = log.find("APP_SetViewSize(480, 800, 480, 800, 0, 0)");
    const size_t signal = log.find("stopping");
    const size_t terminate = log.find("onAppWillTerminate");
    const size_t shutdown = log.find("APP_Shutdown");
    EXPECT_NE(shown, std::string::npos) << log;
    EXPECT_NE(viewed, std::string::npos) << log;
    EXPECT_NE(signal, std::string::npos) << log;
    EXPECT_NE(terminate, std::string::npos) << log;
    EXPECT_NE(shutdown, std::string::npos) << log;
    EXPECT_LT(terminate, shutdown);
    EXPECT_TRUE(fs::exists(box.LibraryFolder() + "/kestrovpx.db"));
    // The drag as touch 0 in bottom-left pixels, the wheel as one pan.
    const size_t down = log.find("touch down 100 100");
    const size_t up = log.find("touch up 120 150");
    EXPECT_NE(down, std::string::npos) << log;
    EXPECT_NE(up, std::string::npos) << log;
    EXPECT_LT(down, up);
    const size_t began = log.find("scroll phase 1\n");
    const size_t ended = log.find("scroll phase -1\n");
    EXPECT_NE(began, std::string::npos) << log;
    EXPECT_LT(began, ended);
    EXPECT_EQ(log.find("scroll phase 1\n", began + 1), std::string::npos);
    // The resize settles into one rebuild with the landscape view size.
    const size_t resized = log.find("window resized to 800x480");
    ASSERT_NE(resized, std::string::npos) << log;
    const size_t rebuilt = log.find("surface rebuilt", resized);
    EXPECT_NE(rebuilt, std::string::npos);
    EXPECT_EQ(log.find("surface rebuilt", rebuilt + 1), std::string::npos) << log;
    EXPECT_NE(log.find("orientation 3: APP_SetViewSize(480, 800, 800, 480, 0, 0)", resized),
              std::string::npos)
        << log;
}

// The real program in a window under xvfb-run (a screen large enough for the
// window in either orientation), with `body` (shell lines; the
// window's id in $id, the program's in $pid, its log in $LOG) run once the
// surface is up; then SIGTERM. What the shell printed, and "exit N" last.
struct SXRun {
    int status = -1;
    std::string printed;
    std::string err;
    std::string log;
};
SXRun RunUnderX(const ProgramSandbox& box, const std::string& body,
                const std::vector<std::string>& extra) {
    const std::string script = box.root.File("run.sh");
    WriteText(script, std::string(kStartProgramAndFindWindow) + kAwaitSurface + "sleep 0.5\n" +
                          body + ShellStopAndSayExit());
    std::vector<std::string> args = {
        "xvfb-run", "-a",      "-s",      "-screen 0 1600x1200x24 -noreset",
        "sh",       script,    box.Log(), KESTROVPX_PROGRAM,
        "--window", "--audio", "null",    "--log",
        box.Log()};
    args.insert(args.end(), extra.begin(), extra.end());
    SXRun run;
    const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
    run.status = RunProgram(args, DrawingEnvironment(box, true), box.cwd, out, err);
    run.printed = ReadWholeFile(out);
    run.err = ReadWholeFile(err);
    run.log = ReadWholeFile(box.Log());
    return run;
}

// "compare -metric AE -fuzz 3%" of two pictures: the number of pixels that
// differ, -1 when the tool failed.
long DifferingPixels(const std::string& a, const std::string& b) {
    std::string out;
    // compare writes the metric to standard error and exits 1 when the
    // pictures differ.
    kestrov::testing::RunCapture(
        {"sh", "-c", "compare -metric AE -fuzz 3% \"$1\" \"$2\" null: 2>&1; true", "sh", a, b},
        out);
    try {
        return std::stol(out);
    } catch (...) {
        return -1;
    }
}

// The 480x800 main screen's plot (left, top, right, bottom; right and
// bottom exclusive). While the player is idle its marker graph lights one
// segment of the bars a second, walking down them, so two pictures of an
// idle window taken a second or more apart differ there and nowhere else.
// TheHeadlessShotIsTheWindowsPicture checks the box against the dump.
constexpr int kPlotBox[4] = {7, 85, 472, 347};

// The 480x800 main screen's top strip, open (the same sides): the start
// leaves it for the first play or key, and a resumed interface, which
// arranges the main screen's panels again, opens it.
constexpr int kTopStripBox[4] = {0, 0, 480, 74};

// DifferingPixels of two pictures of the 480x800 main screen, the plot's
// box (and, with `strip`, the top strip's) painted over in both.
long DifferingPixelsBesideThePlot(const ProgramSandbox& box, const std::string& a,
                                  const std::string& b, bool strip = false) {
    auto rectangle = [](const int(&r)[4]) {
        return "rectangle " + std::to_string(r[0]) + "," + std::to_string(r[1]) + " " +
               std::to_string(r[2] - 1) + "," + std::to_string(r[3] - 1);
    };
    const std::string pa = box.root.File("painted_a.png"), pb = box.root.File("painted_b.png");
    std::string out;
    for (const auto& [from, to] : {std::pair{a, pa}, std::pair{b, pb}}) {
        std::vector<std::string> paint = {"convert", from,    "-fill",
                                          "#ff00ff", "-draw", rectangle(kPlotBox)};
        if (strip) paint.insert(paint.end(), {"-draw", rectangle(kTopStripBox)});
        paint.push_back(to);
        if (!kestrov::testing::RunCapture(paint, out)) return -1;
    }
    return DifferingPixels(pa, pb);
}

TEST(WindowRun, UnderXvfbAnUnmappedWindowLeavesTheCoreToItsBackgroundUpdater) {
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    ProgramSandbox box("kestrovpx-unmapped");
    ASSERT_TRUE(box.root.ok());
    const std::string before = box.root.File("before.png"), after = box.root.File("after.png");
    // Unmapping is what minimising comes to without a window manager.
    const SXRun run =
        RunUnderX(box,
                  "echo \"shown: $(cat /proc/$pid/task/*/comm | tr '\\n' ' ')\"\n" + Shoot(before) +
                      "xdotool windowunmap --sync \"$id\"\n"
                      "sleep 1\n"
                      "echo \"hidden: $(cat /proc/$pid/task/*/comm | tr '\\n' ' ')\"\n"
                      "xdotool windowmap --sync \"$id\"\n"
                      "sleep 1\n"
                      "echo \"again: $(cat /proc/$pid/task/*/comm | tr '\\n' ' ')\"\n" +
                      Shoot(after),
                  {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << run.printed << run.err;
    auto line = [&](const std::string& key) {
        const size_t at = run.printed.find(key + ": ");
        if (at == std::string::npos) return std::string();
        return run.printed.substr(at, run.printed.find('\n', at) - at);
    };
    // The background updater runs only while the window is away.
    EXPECT_EQ(line("shown").find(" mp:main_bg "), std::string::npos) << run.printed;
    EXPECT_NE(line("hidden").find(" mp:main_bg "), std::string::npos) << run.printed;
    EXPECT_EQ(line("again").find(" mp:main_bg "), std::string::npos) << run.printed;
    const size_t hidden = run.log.find("onAppVisible: NO");
    ASSERT_NE(hidden, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("APP_SetSurfaceState(0, 1, 0)", hidden), std::string::npos);
    EXPECT_NE(run.log.find("onAppVisible: YES", hidden), std::string::npos);
    // Mapped again, the window shows the picture it showed before (but for
    // the idle sweep's step over the plot and the top strip, which the
    // resumed interface opens).
    EXPECT_EQ(DifferingPixelsBesideThePlot(box, before, after, true), 0) << run.log;
}

TEST(WindowRun, UnderXvfbAQuietWindowCostsAlmostNoProcessorTime) {
    if (const char* missing = MissingXTools(false)) GTEST_SKIP() << missing;
    ProgramSandbox box("kestrovpx-idle");
    ASSERT_TRUE(box.root.ok());
    // The core asks for quick frames for a few seconds after the start (the
    // user-activity interval), then rests; the processor time of the whole
    // process over three seconds of rest, in clock ticks, from /proc.
    const SXRun run = RunUnderX(box,
                                "sleep 10\n"
                                "t0=$(awk '{print $14 + $15}' /proc/$pid/stat)\n"
                                "sleep 3\n"
                                "t1=$(awk '{print $14 + $15}' /proc/$pid/stat)\n"
                                "echo \"ticks $((t1 - t0)) of $(getconf CLK_TCK)\"\n",
                                {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << run.printed << run.err;
    const size_t at = run.printed.find("ticks ");
    ASSERT_NE(at, std::string::npos) << run.printed;
    long ticks = -1, per_second = 0;
    ASSERT_EQ(std::sscanf(run.printed.c_str() + at, "ticks %ld of %ld", &ticks, &per_second), 2);
    ASSERT_GT(per_second, 0);
    // Under 2 % of one processor over the three seconds.
    EXPECT_LT(static_cast<double>(ticks) / static_cast<double>(3 * per_second), 0.02)
        << ticks << " ticks of " << per_second << " a second\n"
        << run.log;
}

TEST(WindowRun, UnderXvfbALandscapeResizeAndBackRebuildOnceEachAndShowTheFirstPictureAgain) {
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    ProgramSandbox box("kestrovpx-resize");
    ASSERT_TRUE(box.root.ok());
    const std::string first = box.root.File("first.png"), wide = box.root.File("wide.png"),
                      back = box.root.File("back.png");
    const SXRun run = RunUnderX(box,
                                Shoot(first) +
                                    "xdotool windowsize --sync \"$id\" 800 480\n"
                                    "sleep 1.5\n" +
                                    Shoot(wide) +
                                    "xdotool windowsize --sync \"$id\" 480 800\n"
                                    "sleep 1.5\n" +
                                    Shoot(back),
                                {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << run.printed << run.err;
    const std::string& log = run.log;
    const size_t resized = log.find("window resized to 800x480");
    ASSERT_NE(resized, std::string::npos) << log;
    const size_t returned = log.find("window resized to 480x800", resized);
    ASSERT_NE(returned, std::string::npos) << log;
    auto count = [&log](const std::string& what, size_t from, size_t to) {
        size_t n = 0;
        for (size_t at = log.find(what, from); at != std::string::npos && at < to;
             at = log.find(what, at + 1))
            ++n;
        return n;
    };
    // One rebuild for each settled resize, with the view size of its side.
    EXPECT_EQ(count("surface rebuilt", resized, returned), 1u) << log;
    EXPECT_EQ(count("surface rebuilt", returned, std::string::npos), 1u) << log;
    EXPECT_NE(log.find("APP_SetViewSize(480, 800, 800, 480, 0, 0)", resized), std::string::npos);
    EXPECT_NE(log.find("APP_SetViewSize(480, 800, 480, 800, 0, 0)", returned), std::string::npos);
    // Back in portrait, the first picture again (beside the plot, whose idle
    // sweep moves a row a second).
    EXPECT_EQ(DifferingPixelsBesideThePlot(box, first, back), 0) << log;
    // The landscape picture is another picture, of the other size.
    std::string size;
    ASSERT_TRUE(kestrov::testing::RunCapture({"identify", "-format", "%wx%h", wide}, size));
    EXPECT_EQ(size, "800x480");
}

// The colour at (x, y) of a picture, as ImageMagick reads it: "R,G,B".
std::string PixelText(const std::string& picture, int x, int y) {
    std::string out;
    kestrov::testing::RunCapture(
        {"convert", picture, "-format",
         "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.r)],%[fx:int(255*p{" +
             std::to_string(x) + "," + std::to_string(y) + "}.g)],%[fx:int(255*p{" +
             std::to_string(x) + "," + std::to_string(y) + "}.b)]",
         "info:"},
        out);
    return out;
}

bool Reddish(const std::string& rgb) {
    int r = 0, g = 0, b = 0;
    return std::sscanf(rgb.c_str(), "%d,%d,%d", &r, &g, &b) == 3 && r > 150 && r > 2 * g &&
           r > 2 * b;
}

// The middles of controls of the 480x800 main screen (the middle controls'
// MUTE LED, the DSP row's COMPRESSOR button).
constexpr int kMuteX = 371, kMuteY = 414;
constexpr int kCompressorX = 148, kCompressorY = 758;

TEST(WindowRun, UnderXvfbAClickOnMuteMutesAndLightsItsLed) {
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    ProgramSandbox box("kestrovpx-mute");
    ASSERT_TRUE(box.root.ok());
    const std::string before = box.root.File("before.png"), after = box.root.File("after.png");
    const SXRun run = RunUnderX(box,
                                Shoot(before) + PointerTo(kMuteX, kMuteY) +
                                    " click 1\n"
                                    "sleep 1\n" +
                                    Shoot(after),
                                {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << run.printed << run.err;
    // The core posts its mute command (5) and says so; the LED shows its
    // "on" art, red, where it showed the brown "off" art.
    EXPECT_NE(run.log.find("core MP: main screen: mute 1 (command 5)"), std::string::npos)
        << run.log;
    EXPECT_FALSE(Reddish(PixelText(before, kMuteX, kMuteY))) << PixelText(before, kMuteX, kMuteY);
    EXPECT_TRUE(Reddish(PixelText(after, kMuteX, kMuteY))) << PixelText(after, kMuteX, kMuteY);
}

TEST(WindowRun, UnderXvfbCompressorHeldChangesNothingWhereAClickSwitchesIt) {
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    ProgramSandbox box("kestrovpx-compressor");
    ASSERT_TRUE(box.root.ok());
    const std::string before = box.root.File("before.png"), held = box.root.File("held.png");
    const SXRun run = RunUnderX(box,
                                Shoot(before) + PointerTo(kCompressorX, kCompressorY) +
                                    " mousedown 1\n"
                                    "sleep 1.2\n"
                                    "xdotool mouseup 1\n"
                                    "sleep 1\n" +
                                    Shoot(held) +
                                    "echo held\n"
                                    "xdotool click 1\n"
                                    "sleep 1\n",
                                {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << run.printed << run.err;
    const std::string& log = run.log;
    // Held: the set-up dialog is asked for (it waits for the dialogs), the
    // compressor stays as it was, and so does the picture.
    const size_t dialog = log.find("core MP: CompressorSetupDialog::Show: not available");
    const size_t switched = log.find("core MP: main screen: COMPRESSOR");
    EXPECT_NE(dialog, std::string::npos) << log;
    EXPECT_EQ(DifferingPixelsBesideThePlot(box, before, held), 0) << log;
    // The click after it switches the compressor on: the held press was no
    // click, and the place is the button's.
    ASSERT_NE(switched, std::string::npos) << log;
    EXPECT_LT(dialog, switched);
    EXPECT_EQ(log.find("core MP: main screen: COMPRESSOR", switched + 1), std::string::npos) << log;
    EXPECT_NE(log.find("core MP: main screen: COMPRESSOR on"), std::string::npos) << log;
}

// The volume thumb's tan art, apart from the grey of the track under it.
bool Tannish(const std::string& rgb) {
    int r = 0, g = 0, b = 0;
    return std::sscanf(rgb.c_str(), "%d,%d,%d", &r, &g, &b) == 3 && r > 150 && r > g + 20 &&
           g > b + 20;
}

// How many pixels of the rectangle (x, y, w, h) differ between two pictures.
long DifferingPixelsIn(const ProgramSandbox& box, const std::string& a, const std::string& b, int x,
                       int y, int w, int h) {
    const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
                             "+" + std::to_string(y);
    const std::string ca = box.root.File("crop_a.png"), cb = box.root.File("crop_b.png");
    std::string out;
    if (!kestrov::testing::RunCapture({"convert", a, "-crop", crop, "+repage", ca}, out) ||
        !kestrov::testing::RunCapture({"convert", b, "-crop", crop, "+repage", cb}, out))
        return -1;
    return DifferingPixels(ca, cb);
}

// The 480x800 main screen's volume slider at full volume: the thumb's middle
// (its light) and body (below the light) at the top of the track, and the
// value text under the track's foot.
constexpr int kThumbX = 440, kThumbMiddleY = 393, kThumbY = 402;
constexpr int kDragBy = 90;
constexpr int kValueTextX = 405, kValueTextY = 682, kValueTextW = 70, kValueTextH = 24;

TEST(WindowRun, UnderXvfbDraggingTheVolumeThumbMovesItAndItsValueText) {
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    ProgramSandbox box("kestrovpx-volume-drag");
    ASSERT_TRUE(box.root.ok());
    const std::string before = box.root.File("before.png"), after = box.root.File("after.png");
    // Press on the thumb, move down in steps as a hand does, release.
    std::string drag = PointerTo(kThumbX, kThumbMiddleY) + " mousedown 1\nsleep 0.2\n";
    for (int by = 10; by <= kDragBy; by += 10)
        drag += PointerTo(kThumbX, kThumbMiddleY + by) + "\nsleep 0.05\n";
    drag += "xdotool mouseup 1\nsleep 1\n";
    const SXRun run = RunUnderX(box, Shoot(before) + drag + Shoot(after), {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << run.printed << run.err;
    // The thumb left the top of the track for the place it was dragged to.
    const int to = kThumbY + kDragBy;
    EXPECT_TRUE(Tannish(PixelText(before, kThumbX, kThumbY)))
        << PixelText(before, kThumbX, kThumbY);
    EXPECT_FALSE(Tannish(PixelText(before, kThumbX, to))) << PixelText(before, kThumbX, to);
    EXPECT_FALSE(Tannish(PixelText(after, kThumbX, kThumbY)))
        << PixelText(after, kThumbX, kThumbY) << run.log;
    EXPECT_TRUE(Tannish(PixelText(after, kThumbX, to))) << PixelText(after, kThumbX, to);
    // Its value text was rewritten.
    EXPECT_GT(
        DifferingPixelsIn(box, before, after, kValueTextX, kValueTextY, kValueTextW, kValueTextH),
        20)
        << run.log;
}

TEST(WindowRun, TheHeadlessShotIsTheWindowsPicture) {
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    ProgramSandbox box("kestrovpx-shot");
    ASSERT_TRUE(box.root.ok());
    // The headless surface writes its first steady frame and stops.
    const std::string shot = box.root.File("shot.png"), window = box.root.File("window.png");
    const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
    const int status = RunProgram({KESTROVPX_PROGRAM, "--headless", "--size", "480x800", "--audio",
                                   "null", "--shot", shot, "--run-ms", "60000", "--log", box.Log()},
                                  DrawingEnvironment(box), box.cwd, out, err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(err);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(log.find("picture of 480x800 written to " + shot), std::string::npos) << log;
    EXPECT_EQ(log.find("run time of"), std::string::npos) << log;
    std::string info;
    ASSERT_TRUE(
        kestrov::testing::RunCapture({"identify", "-format", "%wx%h %[channels]", shot}, info));
    EXPECT_EQ(info, "480x800 srgba");
    // The window's picture, once it has settled, as X shows it, from a first
    // start too (a home of its own).
    ProgramSandbox windowed("kestrovpx-shot-window");
    ASSERT_TRUE(windowed.root.ok());
    const SXRun run = RunUnderX(windowed, "sleep 2\n" + Shoot(window), {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << run.printed << run.err;
    // Seconds apart, the idle sweep has moved on over the plot.
    EXPECT_EQ(DifferingPixelsBesideThePlot(box, shot, window), 0) << run.log;
    // The plot's box the comparisons leave out is the plot's, from the
    // program's own tree of its first picture.
    ProgramSandbox dumped("kestrovpx-shot-dump");
    ASSERT_TRUE(dumped.root.ok());
    const std::string script = dumped.root.File("dump.txt"), dump = dumped.root.File("tree.txt");
    WriteText(script, "dump " + dump + "\n");
    const int dump_status =
        RunProgram({KESTROVPX_PROGRAM, "--headless", "--size", "480x800", "--audio", "null",
                    "--script", script, "--run-ms", "60000", "--log", dumped.Log()},
                   DrawingEnvironment(dumped), dumped.cwd, dumped.root.File("out.txt"),
                   dumped.root.File("err.txt"));
    ASSERT_TRUE(WIFEXITED(dump_status)) << dump_status;
    EXPECT_EQ(WEXITSTATUS(dump_status), 0) << ReadWholeFile(dumped.Log());
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    const int plot = FindObject(tree, "Lyr[EQ-PLOT]", true);
    ASSERT_GE(plot, 0) << ReadWholeFile(dump);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tree[static_cast<size_t>(plot)].box[i], kPlotBox[i]) << "box side " << i;
}

}  // namespace
}  // namespace ovix::mp::host::testing
