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
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "x_display.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;

// The start of a script run under an X server of its own as `sh script LOG
// program...`: it starts the program and finds its window by name ($pid and
// $id).
constexpr const char* kStartProgramAndFindWindow =
    "set -u\n"
    "LOG=$1\n"
    "shift\n"
    "\"$@\" &\n"
    "pid=$!\n"
    "id=$(timeout 60 xdotool search --sync --name '^KestrovPX$' | head -n 1)\n";

// The shell line that writes the window's picture to `picture`.
std::string Shoot(const std::string& picture) {
    return "import -window \"$id\" '" + picture + "'\n";
}

// The start of a shell line that moves the pointer to (x, y) in the window.
std::string PointerTo(int x, int y) {
    return "xdotool mousemove --window \"$id\" " + std::to_string(x) + " " + std::to_string(y);
}

// The 480x800 main screen's plot (left, top, right, bottom; right and
// bottom exclusive). While the player is idle its marker graph lights one
// segment of the bars a second, walking down them, so two pictures of an
// idle window taken a second or more apart differ there and nowhere else.
// TheHeadlessShotIsTheWindowsPicture checks the box against the dump.
constexpr SXBox kPlotBox = {7, 85, 472, 347};

// The 480x800 main screen's top strip, open (the same sides): the start
// leaves it for the first play or key, and a resumed or rebuilt interface,
// which arranges the main screen's panels again, opens it.
constexpr SXBox kTopStripBox = {0, 0, 480, 74};

// The boxes DifferingPixelsBesideThePlot paints over: the plot's (and, with
// `strip`, the top strip's).
std::vector<SXBox> BesideThePlot(bool strip) {
    return strip ? std::vector<SXBox>{kPlotBox, kTopStripBox} : std::vector<SXBox>{kPlotBox};
}

// The shell condition (XTakeOnceShown) that the picture $P is `reference`
// beside the plot (and with `strip` the top strip), as
// DifferingPixelsBesideThePlot counts: no pixel differs.
std::string ShowsBesideThePlot(const std::string& reference, bool strip) {
    return XShowsLike(reference, BesideThePlot(strip), 0);
}

// The shell lines that wait, a minute at most, until the program's threads
// hold (with `running`) or no longer hold the one named `thread`.
std::string AwaitThread(const std::string& thread, bool running) {
    const std::string held = "cat /proc/$pid/task/*/comm | grep -qx '" + thread + "'";
    const std::string late = "[ \"$(date +%s)\" -ge $t ]";
    return "t=$(($(date +%s) + 60))\n" +
           (running ? "until " + held + " || " + late : "while " + held + " && ! " + late) +
           "; do sleep 0.1; done\n";
}

// What a case's program run left: its exit status as waitpid gives it, what
// it printed on standard output and error, and its log.
struct SXRun {
    int status = -1;
    std::string printed;
    std::string err;
    std::string log;
};

// The program runs of the suite's cases, one a case (three for the headless
// shot's), go side by side, once for the suite, as many at once as there
// are processors: under Xvfb (each with a server of its own) and headless
// they spend most of their time waiting on the clock, the window's server
// and the screen. Each case checks its own.
enum EBatchRun : size_t {
    kHeadless,
    kSigterm,
    kUnmapped,
    kQuiet,
    kResize,
    kMute,
    kCompressor,
    kVolumeDrag,
    kShot,        // the headless first picture (--shot)
    kShotWindow,  // the window's picture of a first start
    kShotDump,    // the headless first picture's tree
    kBatchRuns
};

// What drives a run's code under the sanitizers where the batch leaves the
// run out there; null for a run of both passes.
const char* SanitizedElsewhere(size_t run) {
    switch (run) {
        case kQuiet:
            return "every window run comes to the same rest; the processor time is the plain "
                   "build's";
        case kResize:
            return "UnderXvfbTheWindowOpensAndClosesOnSigterm resizes the window and rebuilds";
        case kShotWindow:
            return "the window runs each wait for the window to show the headless shot";
        case kShotDump:
            return "the library runs dump the tree; the pixels are the plain pass's";
        default:
            return nullptr;
    }
}

// A run of the batch: its sandbox and command line, and once the batch has
// run, what it left.
struct SBatchRun {
    std::unique_ptr<ProgramSandbox> box;
    SProgramRun command;
    SXRun run;
};

class WindowRun : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite() {
        for (SBatchRun& run : batch_) run = SBatchRun();
    }
    static const SBatchRun& Batch(EBatchRun run) { return batch_[run]; }

private:
    static SBatchRun batch_[kBatchRuns];
};
SBatchRun WindowRun::batch_[kBatchRuns];

// A new sandbox for a batch run; false (with a failure) when it could not
// be made.
bool NewBatchBox(SBatchRun& run, const std::string& name) {
    run.box = std::make_unique<ProgramSandbox>(name);
    EXPECT_TRUE(run.box->root.ok()) << name;
    if (!run.box->root.ok()) return false;
    EXPECT_EQ(MakeLibraryFirst(*run.box), 0) << name;
    return true;
}

// A run of the program in the sandbox with `env`, in the sandbox's folder,
// its standard output and error into files.
SProgramRun BoxRun(const ProgramSandbox& box, std::vector<std::string> args,
                   std::vector<std::string> env) {
    return {std::move(args), std::move(env), box.cwd, box.root.File("out.txt"),
            box.root.File("err.txt")};
}

TEST_F(WindowRun, WithoutADisplayOneLineAndNothingStarts) {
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

// SDL2 is opened with the window: where it cannot be (an empty file found
// ahead of the system's), the window says so in one line and nothing
// starts, where the program could not start at all while it was linked.
TEST_F(WindowRun, WithoutItsLibraryTheWindowSaysSoInOneLineAndNothingStarts) {
    ProgramSandbox box("kestrovpx-no-sdl");
    ASSERT_TRUE(box.root.ok());
    const std::string libraries = box.root.File("libraries");
    fs::create_directories(libraries);
    WriteText(libraries + "/libSDL2-2.0.so.0", "");
    std::vector<std::string> env = box.Environment();
    env.push_back("DISPLAY=:0");
    env.push_back("LD_LIBRARY_PATH=" + libraries);
    const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
    const int status = RunProgram(
        {KESTROVPX_PROGRAM, "--window", "--resources", box.resources, "--log", box.Log()}, env,
        box.cwd, out, err);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ": " << ReadWholeFile(err);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadWholeFile(err),
              "kestrovpx: cannot open the X display \":0\" (libSDL2-2.0.so.0 cannot be "
              "opened); try --headless\n");
    EXPECT_EQ(ReadWholeFile(out), "");
    EXPECT_FALSE(fs::exists(box.LibraryFolder() + "/kestrovpx.db"));
    EXPECT_EQ(ReadWholeFile(box.Log()).find("APP_Start"), std::string::npos);
}

void PrepareHeadless(SBatchRun& run) {
    if (!NewBatchBox(run, "kestrovpx-headless")) return;
    const ProgramSandbox& box = *run.box;
    run.command = BoxRun(box,
                         {KESTROVPX_PROGRAM, "--headless", "--size", "800x480", "--run-ms", "1500",
                          "--resources", box.resources, "--log", box.Log()},
                         DrawingEnvironment(box));
}

TEST_F(WindowRun, HeadlessRunsWithoutAnyDisplayAndStopsOnTime) {
    const SBatchRun& batch = Batch(kHeadless);
    ASSERT_TRUE(batch.box) << "the run could not be prepared";
    const int status = batch.run.status;
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << batch.run.err;
    const std::string& log = batch.run.log;
    EXPECT_NE(log.find("headless pbuffer open: 800x480"), std::string::npos) << log;
    // Landscape: the larger side across.
    EXPECT_NE(log.find("orientation 3: APP_SetViewSize(480, 800, 800, 480, 0, 0)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("run time of 1500 ms over"), std::string::npos) << log;
    EXPECT_LT(log.find("onAppWillTerminate"), log.find("APP_Shutdown"));
}

void PrepareSigterm(SBatchRun& run) {
    if (MissingXTools(false) != nullptr || !NewBatchBox(run, "kestrovpx-window")) return;
    const ProgramSandbox& box = *run.box;
    const std::vector<std::string> env = DrawingEnvironment(box, true);
    // The script runs under an X server of its own: it starts the program, waits for its
    // window by name, drags with the left button, turns the wheel two notches,
    // resizes the window to landscape, sends SIGTERM and reports the
    // program's exit status and the window's first geometry. Each step
    // waits for the program's answer to the one before in the log.
    const std::string script = box.root.File("run.sh");
    WriteText(script, std::string(kStartProgramAndFindWindow) +
                          "[ -n \"$id\" ] && xdotool getwindowgeometry \"$id\"\n" +
                          // Input once the surface is up and the window
                          // has the focus (a press with the focus is lost).
                          kAwaitSurface + kLogWaits + kAwaitFocus +
                          ThenAwait("xdotool mousemove --window \"$id\" 100 700 mousedown 1 "
                                    "mousemove --window \"$id\" 120 650 mouseup 1\n",
                                    {"touch up 120 150"}) +
                          ThenAwait("xdotool mousemove --window \"$id\" 50 50 click 5 click 5\n",
                                    {"scroll phase -1"}) +
                          ThenAwait("xdotool windowsize \"$id\" 800 480\n",
                                    {"APP_SetSurfaceState answered"}) +
                          // A second's quiet after the rebuild, through
                          // which no second rebuild may come.
                          "sleep 1\n" + ShellStopAndSayExit());
    run.command =
        BoxRun(box,
               UnderOwnXServer(box.root.path(), "1024x1024x24",
                               {"sh", script, box.Log(), KESTROVPX_PROGRAM, "--window", "--audio",
                                "null", "--resources", box.resources, "--log", box.Log()}),
               env);
}

TEST_F(WindowRun, UnderXvfbTheWindowOpensAndClosesOnSigterm) {
    if (const char* missing = MissingXTools(false)) GTEST_SKIP() << missing;
    const SBatchRun& batch = Batch(kSigterm);
    ASSERT_TRUE(batch.box) << "the run could not be prepared";
    const ProgramSandbox& box = *batch.box;
    const int status = batch.run.status;
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    const std::string& printed = batch.run.printed;
    const std::string& log = batch.run.log;
    EXPECT_NE(printed.find("Geometry: 480x800"), std::string::npos) << printed << batch.run.err;
    EXPECT_NE(printed.find("exit 0"), std::string::npos) << printed << batch.run.err << log;
    // Every step found the program's answer to the one before.
    EXPECT_EQ(printed.find(kMissedLine), std::string::npos) << printed;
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

// The real program in a window under an X server of its own (a screen large
// enough for the window in either orientation), with `body` (shell lines;
// the window's id in $id, the program's in $pid, its log in $LOG, the
// functions of kLogWaits) run once the surface is up; then SIGTERM. What the
// shell printed ends with "exit N".
SProgramRun UnderX(const ProgramSandbox& box, const std::string& body,
                   const std::vector<std::string>& extra) {
    const std::string script = box.root.File("run.sh");
    WriteText(script, std::string(kStartProgramAndFindWindow) + kAwaitSurface + kLogWaits + body +
                          ShellStopAndSayExit());
    std::vector<std::string> program = {"sh",      script, box.Log(), KESTROVPX_PROGRAM, "--window",
                                        "--audio", "null", "--log",   box.Log()};
    program.insert(program.end(), extra.begin(), extra.end());
    return BoxRun(box, UnderOwnXServer(box.root.path(), "1600x1200x24", program),
                  DrawingEnvironment(box, true));
}

// The shell lines that take the window's picture into `picture` once the
// window shows `first`, the headless shot of a first start: the first
// steady frame, which the window of every first start settles on (beside
// the plot, whose idle sweep moves on), as TheHeadlessShotIsTheWindowsPicture
// checks.
std::string SettledFirstPicture(const std::string& picture, const std::string& first) {
    return XTakeOnceShown(picture, ShowsBesideThePlot(first, false));
}

// What a run printed and the end of its log, for a failed check of its exit:
// the log says why a stop ended early or which save failed.
std::string Told(const SXRun& run) {
    size_t from = run.log.size();
    for (int lines = 0; lines < 40 && from > 0; ++lines) from = run.log.rfind('\n', from - 1);
    return run.printed + run.err + "\nthe log's end:\n" +
           run.log.substr(from == std::string::npos ? 0 : from);
}

// Every step of a script under X found what it waited for: the program's
// answer in the log, the picture on the screen.
void ExpectEveryWaitAnswered(const SXRun& run) {
    EXPECT_EQ(run.printed.find(kMissedLine), std::string::npos) << run.printed << run.log;
    EXPECT_EQ(run.printed.find(kNeverShownLine), std::string::npos) << run.printed << run.log;
}

// DifferingPixels of two pictures of the 480x800 main screen, the plot's
// box (and, with `strip`, the top strip's) painted over in both.
long DifferingPixelsBesideThePlot(const ProgramSandbox& box, const std::string& a,
                                  const std::string& b, bool strip = false) {
    const std::string pa = box.root.File("painted_a.png"), pb = box.root.File("painted_b.png");
    std::string out;
    for (const auto& [from, to] : {std::pair{a, pa}, std::pair{b, pb}}) {
        std::vector<std::string> paint = {"convert", from};
        for (const std::string& word : PaintedOver(BesideThePlot(strip))) paint.push_back(word);
        paint.push_back(to);
        if (!kestrov::testing::RunCapture(paint, out)) return -1;
    }
    return DifferingPixels(pa, pb);
}

void PrepareUnmapped(SBatchRun& run, const std::string& first_shot) {
    if (MissingXTools(true) != nullptr || !NewBatchBox(run, "kestrovpx-unmapped")) return;
    const ProgramSandbox& box = *run.box;
    const std::string before = box.root.File("before.png"), after = box.root.File("after.png");
    // Unmapping is what minimising comes to without a window manager. The
    // background updater's thread is awaited in either state (a minute at
    // most), and the picture once the window is drawn again.
    run.command =
        UnderX(box,
               SettledFirstPicture(before, first_shot) +
                   "echo \"shown: $(cat /proc/$pid/task/*/comm | tr '\\n' ' ')\"\n" +
                   ThenAwait("xdotool windowunmap --sync \"$id\"\n", {"onAppVisible: NO"}) +
                   AwaitThread("mp:main_bg", true) +
                   "echo \"hidden: $(cat /proc/$pid/task/*/comm | tr '\\n' ' ')\"\n" +
                   ThenAwait("xdotool windowmap --sync \"$id\"\n", {"onAppVisible: YES"}) +
                   AwaitThread("mp:main_bg", false) +
                   "echo \"again: $(cat /proc/$pid/task/*/comm | tr '\\n' ' ')\"\n" +
                   XTakeOnceShown(after, ShowsBesideThePlot(before, true)),
               {});
}

TEST_F(WindowRun, UnderXvfbAnUnmappedWindowLeavesTheCoreToItsBackgroundUpdater) {
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    const SBatchRun& batch = Batch(kUnmapped);
    ASSERT_TRUE(batch.box) << "the run could not be prepared";
    const ProgramSandbox& box = *batch.box;
    const SXRun& run = batch.run;
    const std::string before = box.root.File("before.png"), after = box.root.File("after.png");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << Told(run);
    ExpectEveryWaitAnswered(run);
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

// The core's line once its frames have come to rest.
constexpr const char* kComesToRest = "core MP: the frames came to rest";

// What a quiet window may do in its three seconds of rest, counted, not
// timed: the processor time a frame takes grows with what busy neighbours do
// to the caches and the clock (2 or 3 ticks, 6 in two runs of 34 beside busy
// loops), while what the window does stays what it is. The plot's idle sweep
// draws a frame a second: 3 pictures, 4 when the seconds' edges fall so, each
// 480x800 at 4 bytes a pixel on its way to the X server (the writes measured
// 3.3 such pictures; with a second frame a second, 6.7). Its sleeps, all its
// threads together, each count once however long the work between took: the
// main loop's wait a second, a dozen at most a picture (the X server taking
// it in pieces) and the timers that pace the rest (10 to 28 measured).
constexpr long kQuietPictureBytes = 480L * 800L * 4L;
constexpr double kQuietPictures = 5.0;
constexpr long kQuietWakes = 45;

void PrepareQuiet(SBatchRun& run) {
    if (MissingXTools(false) != nullptr || !NewBatchBox(run, "kestrovpx-idle")) return;
    // The core asks for quick frames for a few seconds after the start (the
    // user-activity interval), then rests; what the whole process does over
    // three seconds of rest, from /proc: its processor time in clock ticks,
    // the bytes it wrote (the pictures it sent the X server) and its sleeps
    // (every thread's voluntary switches, a thread started meanwhile counted
    // from none). The rest is awaited in the log: the core's first look at
    // the drawing pause, which it takes once its frames have come to rest
    // (and says so once), as late as a busy machine makes it. Then the
    // rest's first second, in which its timers release what they held back,
    // and the three seconds: the times the program must stay quiet through.
    run.command =
        UnderX(*run.box,
               std::string("await '") + kComesToRest +
                   "' 0\n"
                   "sleeps() { awk '/^voluntary_ctxt_switches/ {n = split(FILENAME, p, \"/\"); "
                   "print p[n - 1], $2}' /proc/$pid/task/*/status 2>/dev/null; }\n"
                   "sleep 1\n"
                   "s0=$(sleeps)\n"
                   "t0=$(awk '{print $14 + $15}' /proc/$pid/stat)\n"
                   "w0=$(awk '/^wchar/ {print $2}' /proc/$pid/io)\n"
                   "sleep 3\n"
                   "t1=$(awk '{print $14 + $15}' /proc/$pid/stat)\n"
                   "w1=$(awk '/^wchar/ {print $2}' /proc/$pid/io)\n"
                   "s1=$(sleeps)\n"
                   "echo \"ticks $((t1 - t0)) of $(getconf CLK_TCK)\"\n"
                   "echo \"written $((w1 - w0))\"\n"
                   "printf '%s\\n--\\n%s\\n' \"$s0\" \"$s1\" | awk '$0 == \"--\" {after = 1; next} "
                   "NF == 2 {if (after) woke += $2 - (($1 in at) ? at[$1] : 0); else at[$1] = $2} "
                   "END {print \"wakes\", woke + 0}'\n",
               {});
}

TEST_F(WindowRun, UnderXvfbAQuietWindowCostsAlmostNoProcessorTime) {
    KESTROV_SKIP_UNDER_SANITIZERS(SanitizedElsewhere(kQuiet));
    if (const char* missing = MissingXTools(false)) GTEST_SKIP() << missing;
    const SBatchRun& batch = Batch(kQuiet);
    ASSERT_TRUE(batch.box) << "the run could not be prepared";
    const SXRun& run = batch.run;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << Told(run);
    ExpectEveryWaitAnswered(run);
    const size_t at = run.printed.find("ticks ");
    ASSERT_NE(at, std::string::npos) << run.printed;
    long ticks = -1, per_second = 0, written = -1, wakes = -1;
    ASSERT_EQ(std::sscanf(run.printed.c_str() + at, "ticks %ld of %ld written %ld wakes %ld",
                          &ticks, &per_second, &written, &wakes),
              4)
        << run.printed;
    ASSERT_GT(per_second, 0);
    const std::string measured = std::to_string(ticks) + " ticks of " + std::to_string(per_second) +
                                 " a second, " + std::to_string(written) + " bytes written, " +
                                 std::to_string(wakes) + " wakes\n";
    // The sweep's pictures, and no more: a second frame a second doubles them.
    const double pictures = static_cast<double>(written) / kQuietPictureBytes;
    EXPECT_GE(pictures, 2.0) << measured << run.log;
    EXPECT_LE(pictures, kQuietPictures) << measured << run.log;
    // The main loop's wait a second ends three times at least.
    EXPECT_GE(wakes, 3) << measured << run.log;
    // A timer that ticks between the pictures wakes it without drawing:
    // twenty times a second goes past this (and cost no tick more).
    EXPECT_LE(wakes, kQuietWakes) << measured << run.log;
    // A thread that spins without sleeping or drawing shows in the time
    // alone, past what any load makes of a frame a second: 10 % of a
    // processor.
    EXPECT_LT(static_cast<double>(ticks) / static_cast<double>(3 * per_second), 0.10)
        << measured << run.log;
}

void PrepareResize(SBatchRun& run, const std::string& first_shot) {
    if (MissingXTools(true) != nullptr || !NewBatchBox(run, "kestrovpx-resize")) return;
    const ProgramSandbox& box = *run.box;
    const std::string first = box.root.File("first.png"), wide = box.root.File("wide.png"),
                      back = box.root.File("back.png");
    // Each resize waits for its rebuild to be answered; back in portrait,
    // for the first picture, the top strip come to rest over it as at the
    // start: the rebuilt interface arranges its panels as the start does,
    // and the portrait strip slides in again and stays. (Taken at once, the
    // picture raced the strip's slide, and a busy machine lost it.)
    run.command = UnderX(box,
                         SettledFirstPicture(first, first_shot) +
                             ThenAwait("xdotool windowsize --sync \"$id\" 800 480\n",
                                       {"APP_SetSurfaceState answered"}) +
                             Shoot(wide) +
                             ThenAwait("xdotool windowsize --sync \"$id\" 480 800\n",
                                       {"APP_SetSurfaceState answered"}) +
                             XTakeOnceShown(back, ShowsBesideThePlot(first, false)) +
                             // A second's quiet, through which no second rebuild may come.
                             "sleep 1\n",
                         {});
}

TEST_F(WindowRun, UnderXvfbALandscapeResizeAndBackRebuildOnceEachAndShowTheFirstPictureAgain) {
    KESTROV_SKIP_UNDER_SANITIZERS(SanitizedElsewhere(kResize));
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    const SBatchRun& batch = Batch(kResize);
    ASSERT_TRUE(batch.box) << "the run could not be prepared";
    const ProgramSandbox& box = *batch.box;
    const SXRun& run = batch.run;
    const std::string first = box.root.File("first.png"), wide = box.root.File("wide.png"),
                      back = box.root.File("back.png");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << Told(run);
    ExpectEveryWaitAnswered(run);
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
    // sweep moves a row a second), the top strip included: no other panel
    // of either side is left on the screen.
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

void PrepareMute(SBatchRun& run, const std::string& first_shot) {
    if (MissingXTools(true) != nullptr || !NewBatchBox(run, "kestrovpx-mute")) return;
    const ProgramSandbox& box = *run.box;
    const std::string before = box.root.File("before.png"), after = box.root.File("after.png");
    // The click waits for the core's mute, the picture for the LED's new
    // look (the square of 20 pixels around its middle) to be drawn.
    run.command = UnderX(
        box,
        SettledFirstPicture(before, first_shot) +
            ThenAwait(PointerTo(kMuteX, kMuteY) + " click 1\n",
                      {"core MP: main screen: mute 1 (command 5)"}) +
            XTakeOnceShown(
                after, XChangedAndStays(before,
                                        {kMuteX - 10, kMuteY - 10, kMuteX + 10, kMuteY + 10}, 20)) +
            // Then the window manager's close, which ends the program by
            // itself (its process left for the stop's wait to collect).
            ThenAwait(XWmClose(), {"window closed: stopping"}) +
            "n=0; until grep -q ') Z' /proc/$pid/stat || [ $n -ge 600 ]; do sleep 0.1;"
            " n=$((n + 1)); done\n",
        {});
}

TEST_F(WindowRun, UnderXvfbAClickOnMuteMutesAndLightsItsLed) {
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    const SBatchRun& batch = Batch(kMute);
    ASSERT_TRUE(batch.box) << "the run could not be prepared";
    const ProgramSandbox& box = *batch.box;
    const SXRun& run = batch.run;
    const std::string before = box.root.File("before.png"), after = box.root.File("after.png");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << Told(run);
    ExpectEveryWaitAnswered(run);
    // The core posts its mute command (5) and says so; the LED shows its
    // "on" art, red, where it showed the brown "off" art.
    EXPECT_NE(run.log.find("core MP: main screen: mute 1 (command 5)"), std::string::npos)
        << run.log;
    EXPECT_FALSE(Reddish(PixelText(before, kMuteX, kMuteY))) << PixelText(before, kMuteX, kMuteY);
    EXPECT_TRUE(Reddish(PixelText(after, kMuteX, kMuteY))) << PixelText(after, kMuteX, kMuteY);
    // The close is told once, however many events the window system gives it in.
    const size_t closed = run.log.find("window closed: stopping");
    ASSERT_NE(closed, std::string::npos) << Told(run);
    EXPECT_EQ(run.log.find("window closed: stopping", closed + 1), std::string::npos) << run.log;
}

void PrepareCompressor(SBatchRun& run, const std::string& first_shot) {
    if (MissingXTools(true) != nullptr || !NewBatchBox(run, "kestrovpx-compressor")) return;
    const ProgramSandbox& box = *run.box;
    const std::string before = box.root.File("before.png"), held = box.root.File("held.png");
    // The press is held past the long press (the hold's time is what it
    // tests) and waits for the set-up dialog's ask; a second's quiet after
    // the release, through which nothing may change, and one after the
    // click's switch, through which no second switch may come.
    run.command = UnderX(
        box,
        SettledFirstPicture(before, first_shot) +
            ThenAwait(PointerTo(kCompressorX, kCompressorY) + " mousedown 1\n"
                                                              "sleep 1.2\n"
                                                              "xdotool mouseup 1\n",
                      {"core MP: main screen: CompressorSetupDialog opened"}) +
            "sleep 1\nxdotool key Escape\nsleep 1\n" + Shoot(held) + "echo held\n" +
            ThenAwait("xdotool click 1\n", {"core MP: main screen: COMPRESSOR"}) + "sleep 1\n",
        {});
}

TEST_F(WindowRun, UnderXvfbCompressorHeldChangesNothingWhereAClickSwitchesIt) {
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    const SBatchRun& batch = Batch(kCompressor);
    ASSERT_TRUE(batch.box) << "the run could not be prepared";
    const ProgramSandbox& box = *batch.box;
    const SXRun& run = batch.run;
    const std::string before = box.root.File("before.png"), held = box.root.File("held.png");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << Told(run);
    ExpectEveryWaitAnswered(run);
    const std::string& log = run.log;
    // Held: the set-up dialog opens (Escape closes it again), the
    // compressor stays as it was, and so does the picture.
    const size_t dialog = log.find("core MP: main screen: CompressorSetupDialog opened");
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
    const std::string crop = CropGeometry(x, y, w, h);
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

void PrepareVolumeDrag(SBatchRun& run, const std::string& first_shot) {
    if (MissingXTools(true) != nullptr || !NewBatchBox(run, "kestrovpx-volume-drag")) return;
    const ProgramSandbox& box = *run.box;
    const std::string before = box.root.File("before.png"), after = box.root.File("after.png");
    // Press on the thumb, move down in steps as a hand does, release; the
    // picture once the frame after the release is shown (the host says so
    // of the first frame after a press or a release; on a loaded machine the
    // core may show the moves late, and a picture of one of them would
    // otherwise pass for the last) and the value text is drawn anew.
    const std::string press = PointerTo(kThumbX, kThumbMiddleY) + " mousedown 1\n";
    std::string moves = "sleep 0.2\n";
    for (int by = 10; by <= kDragBy; by += 10)
        moves += PointerTo(kThumbX, kThumbMiddleY + by) + "\nsleep 0.05\n";
    moves += "xdotool mouseup 1\n";
    run.command = UnderX(box,
                         SettledFirstPicture(before, first_shot) +
                             ThenAwait(press, {"frame shown"}) + ThenAwait(moves, {"frame shown"}) +
                             XTakeOnceShown(after, XChangedAndStays(before,
                                                                    {kValueTextX, kValueTextY,
                                                                     kValueTextX + kValueTextW,
                                                                     kValueTextY + kValueTextH},
                                                                    20)),
                         {});
}

TEST_F(WindowRun, UnderXvfbDraggingTheVolumeThumbMovesItAndItsValueText) {
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    const SBatchRun& batch = Batch(kVolumeDrag);
    ASSERT_TRUE(batch.box) << "the run could not be prepared";
    const ProgramSandbox& box = *batch.box;
    const SXRun& run = batch.run;
    const std::string before = box.root.File("before.png"), after = box.root.File("after.png");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << Told(run);
    ExpectEveryWaitAnswered(run);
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

// The headless surface writes its first steady frame and stops; the
// window's picture of a first start too (a home of its own) is taken once it
// shows that frame's picture beside the plot; and the headless program
// dumps its own tree of its first picture.
void PrepareShots(SBatchRun& shot_run, SBatchRun& window_run, SBatchRun& dump_run) {
    if (MissingXTools(true) != nullptr || !NewBatchBox(shot_run, "kestrovpx-shot") ||
        !NewBatchBox(window_run, "kestrovpx-shot-window") ||
        !NewBatchBox(dump_run, "kestrovpx-shot-dump"))
        return;
    const ProgramSandbox& box = *shot_run.box;
    const std::string shot = box.root.File("shot.png");
    shot_run.command = BoxRun(box,
                              {KESTROVPX_PROGRAM, "--headless", "--size", "480x800", "--audio",
                               "null", "--shot", shot, "--run-ms", "60000", "--log", box.Log()},
                              DrawingEnvironment(box));
    const ProgramSandbox& windowed = *window_run.box;
    window_run.command =
        UnderX(windowed, SettledFirstPicture(windowed.root.File("window.png"), shot), {});
    const ProgramSandbox& dumped = *dump_run.box;
    const std::string script = dumped.root.File("dump.txt"), dump = dumped.root.File("tree.txt");
    WriteText(script, "dump " + ScriptWord(dump) + "\n");
    dump_run.command =
        BoxRun(dumped,
               {KESTROVPX_PROGRAM, "--headless", "--size", "480x800", "--audio", "null", "--script",
                script, "--run-ms", "60000", "--log", dumped.Log()},
               DrawingEnvironment(dumped));
}

TEST_F(WindowRun, TheHeadlessShotIsTheWindowsPicture) {
    KESTROV_SKIP_UNDER_SANITIZERS(std::string(SanitizedElsewhere(kShotWindow)) + "; " +
                                  SanitizedElsewhere(kShotDump));
    if (const char* missing = MissingXTools(true)) GTEST_SKIP() << missing;
    const SBatchRun& shot_run = Batch(kShot);
    ASSERT_TRUE(shot_run.box) << "the run could not be prepared";
    const ProgramSandbox& box = *shot_run.box;
    // The headless surface writes its first steady frame and stops.
    const std::string shot = box.root.File("shot.png");
    const int status = shot_run.run.status;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << shot_run.run.err;
    const std::string& log = shot_run.run.log;
    EXPECT_NE(log.find("picture of 480x800 written to " + shot), std::string::npos) << log;
    EXPECT_EQ(log.find("run time of"), std::string::npos) << log;
    std::string info;
    ASSERT_TRUE(
        kestrov::testing::RunCapture({"identify", "-format", "%wx%h %[channels]", shot}, info));
    EXPECT_EQ(info, "480x800 srgba");
    // The window's picture, once it has settled, as X shows it, from a first
    // start too (a home of its own).
    const SBatchRun& window_run = Batch(kShotWindow);
    ASSERT_TRUE(window_run.box) << "the run could not be prepared";
    const std::string window = window_run.box->root.File("window.png");
    const SXRun& run = window_run.run;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.printed.find("exit 0"), std::string::npos) << Told(run);
    ExpectEveryWaitAnswered(run);
    // Seconds apart, the idle sweep has moved on over the plot.
    EXPECT_EQ(DifferingPixelsBesideThePlot(box, shot, window), 0) << run.log;
    // The plot's box the comparisons leave out is the plot's, from the
    // program's own tree of its first picture.
    const SBatchRun& dump_run = Batch(kShotDump);
    ASSERT_TRUE(dump_run.box) << "the run could not be prepared";
    const ProgramSandbox& dumped = *dump_run.box;
    const std::string dump = dumped.root.File("tree.txt");
    const int dump_status = dump_run.run.status;
    ASSERT_TRUE(WIFEXITED(dump_status)) << dump_status;
    EXPECT_EQ(WEXITSTATUS(dump_status), 0) << dump_run.run.log;
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    const int plot = FindObject(tree, "Lyr[EQ-PLOT]", true);
    ASSERT_GE(plot, 0) << ReadWholeFile(dump);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tree[static_cast<size_t>(plot)].box[i], kPlotBox[i]) << "box side " << i;
}

void WindowRun::SetUpTestSuite() {
    PrepareShots(batch_[kShot], batch_[kShotWindow], batch_[kShotDump]);
    // Every window of a first start settles on the headless shot's picture.
    const std::string first_shot =
        batch_[kShot].box ? batch_[kShot].box->root.File("shot.png") : "";
    PrepareHeadless(batch_[kHeadless]);
    PrepareSigterm(batch_[kSigterm]);
    PrepareQuiet(batch_[kQuiet]);
    if (!first_shot.empty()) {
        PrepareUnmapped(batch_[kUnmapped], first_shot);
        PrepareResize(batch_[kResize], first_shot);
        PrepareMute(batch_[kMute], first_shot);
        PrepareCompressor(batch_[kCompressor], first_shot);
        PrepareVolumeDrag(batch_[kVolumeDrag], first_shot);
    }
    // The headless shot first: the window runs wait for its picture.
    std::vector<size_t> order = {kShot};
    for (size_t i = 0; i < kBatchRuns; ++i)
        if (i != kShot) order.push_back(i);
    std::vector<SProgramRun> commands;
    std::vector<SBatchRun*> started;
    for (const size_t i : order) {
        SBatchRun& run = batch_[i];
        if (!run.box || run.command.args.empty()) continue;
        if (SanitizedElsewhere(i) != nullptr && kestrov::testing::UnderSanitizers()) continue;
        commands.push_back(run.command);
        started.push_back(&run);
    }
    // As many at once as there are processors to run on: a program stopped
    // by TERM must end within its bound, which eleven programs with their X
    // servers on two processors overran.
    const std::vector<int> statuses = RunProgramsSideBySide(commands, ProcessorsToRunOn());
    for (size_t i = 0; i < started.size(); ++i) {
        SBatchRun& run = *started[i];
        run.run.status = statuses[i];
        run.run.printed = ReadWholeFile(run.command.out);
        run.run.err = ReadWholeFile(run.command.err);
        run.run.log = ReadWholeFile(run.box->Log());
    }
}

}  // namespace
}  // namespace ovix::mp::host::testing
