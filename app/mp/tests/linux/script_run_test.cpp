// Scripts and pictures on the headless surface, in this process, against the
// fake core: input steps reach the core in its own pixels, list keys become
// command 40, typed text goes through the keyboard's model while it shows,
// pictures wait for a steady frame (or a frame count) and read the surface
// top-left first, a size step rebuilds the surface, and a failed check
// stops the run with exit 1 and a line naming the step.
#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"
#include "linux/host_app.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;

constexpr float kBlue[3] = {0, 0, 1};
constexpr float kGreen[3] = {0, 1, 0};

// Clears the surface to `colour` and paints the 10x10 square at the GL
// origin (the bottom-left corner) red.
void Paint(const float colour[3]) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(colour[0], colour[1], colour[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 10, 10);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// What Pillow reads in a PNG: "MODE WxH" and the pixels asked for as R,G,B,A.
std::string PngFacts(const std::string& path, const std::vector<std::pair<int, int>>& points) {
    std::string code =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.mode, '%dx%d' % im.size, end='')\n"
        "for p in sys.argv[2:]:\n"
        "    x, y = map(int, p.split(','))\n"
        "    print(' ' + ','.join(map(str, im.getpixel((x, y)))), end='')\n";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", code, path};
    for (const auto& [x, y] : points) argv.push_back(std::to_string(x) + "," + std::to_string(y));
    std::string out;
    if (!kestrov::testing::RunCapture(argv, out)) return "unreadable";
    return out;
}

class ScriptRunTest : public HostFixture {
protected:
    int RunScript(const std::string& script, const std::string& size = "480x800",
                  const std::string& run_ms = "30000") {
        WriteText(Dir().File("steps.txt"), script);
        return RunWords({"--headless", "--size", size, "--script", Dir().File("steps.txt"),
                         "--run-ms", run_ms, "--base", Base(), "--caches", CachesParent(),
                         "--resources", Resources(), "--log", Dir().File("host.log")});
    }
    int RunShot(const std::vector<std::string>& extra) {
        std::vector<std::string> words = {"--headless",
                                          "--run-ms",
                                          "30000",
                                          "--base",
                                          Base(),
                                          "--caches",
                                          CachesParent(),
                                          "--resources",
                                          Resources(),
                                          "--log",
                                          Dir().File("host.log")};
        words.insert(words.end(), extra.begin(), extra.end());
        return RunWords(words);
    }
    // The calls whose text starts with one of `prefixes`, in order.
    static std::vector<std::string> Calls(const std::vector<std::string>& prefixes) {
        std::vector<std::string> found;
        for (const std::string& call : FakeCore().calls) {
            for (const std::string& prefix : prefixes) {
                if (call.rfind(prefix, 0) == 0) {
                    found.push_back(call);
                    break;
                }
            }
        }
        return found;
    }
    static size_t Count(const std::string& call) {
        const auto& calls = FakeCore().calls;
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
};

TEST_F(ScriptRunTest, InputStepsReachTheCoreInItsPixels) {
    ASSERT_EQ(RunScript("tap 100 700\n"
                        "down 10 20\n"
                        "move 30 40\n"
                        "up 30 40\n"
                        "move 50 50\n"  // no button held: no move
                        "key Down\n"
                        "key PageUp\n"
                        "key Left\n"
                        "key BackSpace\n"  // no keyboard: no edit, no list key
                        "text \"secret\"\n"
                        "wheel 2\n"
                        "wheel -1\n"
                        "frames 15\n"),
              kExitOk)
        << Log();
    // Touch 0 in the core's pixels: origin bottom-left, 800 rows.
    EXPECT_EQ(
        Calls({"Touch", "Scroll", "Command 40 ", "Command 16"}),
        (std::vector<std::string>{"TouchDown 100 100", "TouchUp 100 100", "TouchDown 10 780",
                                  "TouchMove 30 760", "TouchUp 30 760", "Command 40 1 40 0 0",
                                  "Command 40 1 33 0 0", "Command 40 1 37 0 0", "Scroll 1 0",
                                  "Scroll 0 40", "Scroll 0 40", "Scroll 0 -40", "Scroll -1 0"}))
        << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("script line 10: no keyboard shown: the text goes nowhere"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_NE(log.find("script done: stopping"), std::string::npos);
    EXPECT_EQ(log.find("run time of"), std::string::npos) << log;
}

TEST_F(ScriptRunTest, TypedTextGoesThroughTheKeyboardWhileItShows) {
    struct Case {
        bool hide;  // the core hides the keyboard again before the script runs
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {false,
         {"Command 14 1 120 0 0", "Command 14 1 32 0 0", "Command 14 1 121 0 0",
          "Command 16 1 -1 0 0", "Command 14 1 10 0 0", "Command 13 1 0 0 0"}},
        // Hidden: the text goes nowhere, BackSpace and Return do nothing and
        // Down is a list key.
        {true, {"Command 13 1 0 0 0", "Command 40 1 40 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hide ? "hidden" : "shown");
        ResetFakeCore();
        bool sent = false;
        const bool hide = c.hide;
        FakeCore().on_surface = [&sent, hide] {
            if (sent) return;
            sent = true;
            auto keyboard = Cell<ShowKeyboardFn>(kCallbackShowKeyboard);
            keyboard(1, 0, nullptr);
            if (hide) keyboard(0, 0, nullptr);
        };
        ASSERT_EQ(RunScript("text \"x y\"\nkey BackSpace\nkey Return\nkey Down\nframes 2\n"),
                  kExitOk)
            << Log();
        EXPECT_EQ(Calls({"Command 13", "Command 14", "Command 16", "Command 40"}), c.commands)
            << Log();
    }
}

// A frames step lasts at least its frames' 16 ms each, but frames that take
// time of their own end later than that: the loop then waits for each next
// frame as before, not polling without a wait until the last one.
TEST_F(ScriptRunTest, AFramesStepOfSlowFramesWaitsBetweenThem) {
    int frames = 0;
    FakeCore().on_frame = [&frames] {
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    };
    ASSERT_EQ(RunScript("frames 40\n"), kExitOk) << Log();
    EXPECT_GE(frames, 40);
    // A round a frame, and a few for the loop's other wake-ups (the start's
    // and the end's, queued interface events); a round without a wait runs
    // thousands of times in the frames' time.
    EXPECT_LE(FakeCore().show_request_reads, 3 * frames + 40) << frames << " frames";
}

TEST_F(ScriptRunTest, PicturesWaitForASteadyFrameAndReadFromTheTopLeft) {
    int frames = 0;
    int frames_at_shot = -1;
    // Blue and unsteady for the first five frames, then green and steady.
    FakeCore().steady = false;
    FakeCore().on_frame = [&frames] {
        ++frames;
        FakeCore().steady = frames > 5;
        Paint(frames > 5 ? kGreen : kBlue);
    };
    const std::string shot = Dir().File("a.png");
    ASSERT_EQ(RunScript("shot " + ScriptWord(shot) +
                        "\nexpect 20 20 00FF00\nexpect 5 795 FF0000\nexpect 479 0 00ff00 0\n"),
              kExitOk)
        << Log();
    frames_at_shot = frames;
    EXPECT_GT(frames_at_shot, 5);
    EXPECT_EQ(PngFacts(shot, {{20, 20}, {5, 795}, {5, 5}}),
              "RGBA 480x800 0,255,0,255 255,0,0,255 0,255,0,255");
    const std::string log = Log();
    EXPECT_NE(log.find("script line 1: picture of 480x800 written to " + shot), std::string::npos)
        << log;
    EXPECT_NE(log.find("script line 3: expect 5 795 FF0000 within 0: found FF0000"),
              std::string::npos)
        << log;
    // The picture gets a new file's permissions, not the private ones of
    // the temporary file it was written as.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(fs::status(shot).permissions()), 0666u & ~mask);
    // Nothing but the picture is left in its folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Dir().path()))
        files += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(ScriptRunTest, ShotTakesTheSteadyFrameOrTheOneAfterACountAndStops) {
    struct Case {
        std::vector<std::string> words;
        bool ever_steady;
        const char* facts;
    };
    const std::string file = Dir().File("b.png");
    const Case cases[] = {
        {{"--shot", file}, true, "RGBA 480x800 0,255,0,255"},
        // A count takes the frame it ends on, steady or not.
        {{"--shot", file, "--frames", "3"}, false, "RGBA 480x800 0,0,255,255"},
        {{"--shot", file, "--frames", "8", "--size", "600x1000"},
         false,
         "RGBA 600x1000 0,255,0,255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size());
        ResetFakeCore();
        fs::remove(file);
        int frames = 0;
        const bool ever = c.ever_steady;
        FakeCore().steady = false;
        FakeCore().on_frame = [&frames, ever] {
            ++frames;
            FakeCore().steady = ever && frames > 5;
            Paint(frames > 5 ? kGreen : kBlue);
        };
        ASSERT_EQ(RunShot(c.words), kExitOk) << Log();
        EXPECT_EQ(PngFacts(file, {{20, 20}}), c.facts);
        EXPECT_NE(Log().find("picture taken: stopping"), std::string::npos) << Log();
        // The program stopped at the picture: no frame ran after it. A steady
        // frame drawn unseen (there is no window) brings one more, drawn to be
        // seen, which is the picture; a count's last frame is drawn to be seen.
        EXPECT_EQ(frames, c.ever_steady ? 7 : std::stoi(c.words[3])) << Log();
        EXPECT_EQ(Count("Frame"), 1u) << Log();
        EXPECT_EQ(Count("FrameUnseen"), static_cast<size_t>(frames - 1)) << Log();
    }
}

TEST_F(ScriptRunTest, AFailedCheckStopsTheRunWithOneAndNamesTheStep) {
    struct Case {
        std::string script;
        std::string line;
        std::string run_ms = "30000";
    };
    const std::string unwritable = Dir().File("no/such/folder/c.png");
    const Case cases[] = {
        // The run time ran out with steps left: what they would have checked
        // was never checked. (The start counts against the run time too, and
        // on a loaded machine it alone has taken a second.)
        {"frames 1\nframes 100000\ndump " + ScriptWord(Dir().File("never.txt")) + "\n",
         "run time of 3000 ms over at script line 2: the script did not finish", "3000"},
        {"frames 1\nexpect 20 20 FF0000 10\nframes 100000\n",
         "script line 2: expect 20 20 FF0000 within 10: found 0000FF"},
        {"expect 480 0 000000\n", "script line 1: expect 480 0: outside the 480x800 surface"},
        {"shot " + ScriptWord(unwritable) + "\n", "script line 1: cannot write the picture \"" +
                                                      unwritable + "\": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResetFakeCore();
        FakeCore().on_frame = [] { Paint(kBlue); };
        ::testing::internal::CaptureStderr();
        const int code = RunScript(c.script, "480x800", c.run_ms);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, kExitCheckFailed) << Log();
        EXPECT_NE(err.find("kestrovpx: " + c.line + "\n"), std::string::npos) << err;
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
        // Stopped at once: the frames after it never ran, and the core was
        // stopped as usual.
        EXPECT_LT(Count("Frame"), 1000u);
        EXPECT_EQ(Count("Shutdown null"), 1u);
    }
}

TEST_F(ScriptRunTest, DumpWritesTheObjectTreeInSurfacePixelsAndCmdPostsACommand) {
    // A button at the core's (10, 700)-(110, 780) with a label inside, on an
    // 800-row surface: from the top-left its box is (10, 20)-(110, 100).
    SFakeCore::SObject button;
    button.kind = "button";
    button.name = "But[PLAY]";
    button.debug_name = "";
    button.state = 6;
    auto set = [](float* box, float x1, float y1, float x2, float y2) {
        box[0] = x1, box[1] = y1, box[2] = x2, box[3] = y2;
    };
    set(button.box, 10, 700, 110, 780);
    set(button.hit, 0, 690, 120, 790);
    SFakeCore::SObject label;
    label.depth = 1;
    label.kind = "label";
    label.role = "caption";
    label.debug_name = "Lbl[NAME]";
    label.visible = 0;
    label.shown = 0;
    label.has_text = true;
    label.text = "Say \"hi\"\\\n";
    set(label.box, 20.4f, 720.6f, 60, 740);
    set(label.hit, 20.4f, 720.6f, 60, 740);
    FakeCore().objects = {button, label};
    const std::string tree = Dir().File("tree.txt");
    ASSERT_EQ(RunScript("cmd 2 1 3 -4 250\ndump " + ScriptWord(tree) + "\n"), kExitOk) << Log();
    EXPECT_EQ(Calls({"Command 2 "}), (std::vector<std::string>{"Command 2 1 3 -4 250"})) << Log();
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(tree);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "button name=\"But[PLAY]\" debug=\"\" visible=1 shown=1 enabled=1 "
              "box=10,20,110,100 hit=0,10,120,110 state=6\n"
              "  label role=\"caption\" name=\"\" debug=\"Lbl[NAME]\" visible=0 shown=0 "
              "enabled=1 box=20,60,60,79 hit=20,60,60,79 text=\"Say \\\"hi\\\"\\\\\\n\"\n");
    EXPECT_NE(Log().find("script line 2: object tree of 2 objects written to " + tree),
              std::string::npos)
        << Log();

    // Without a GUI there is no tree: the run fails naming the step.
    ResetFakeCore();
    FakeCore().gui_built = false;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunScript("dump " + ScriptWord(tree) + "\n"), kExitCheckFailed) << Log();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("script line 1: no object tree to write to " + tree + ": the GUI is not built"),
        std::string::npos)
        << err;
}

TEST_F(ScriptRunTest, ASizeStepRebuildsTheHeadlessSurface) {
    FakeCore().on_frame = [] { Paint(kGreen); };
    const std::string wide = Dir().File("wide.png"), tall = Dir().File("tall.png");
    ASSERT_EQ(RunScript("size 800x480\nshot " + ScriptWord(wide) + "\nsize 600x1000\nshot " +
                        ScriptWord(tall) + "\nsize 600x1000\n"),
              kExitOk)
        << Log();
    EXPECT_EQ(
        Calls({"SetViewSize", "SetSurfaceState"}),
        (std::vector<std::string>{"SetViewSize 480 800 480 800 0 0", "SetSurfaceState 0 0 1",
                                  "SetSurfaceState 1 0 0", "SetViewSize 480 800 800 480 0 0",
                                  "SetSurfaceState 0 0 1", "SetSurfaceState 1 0 0",
                                  "SetViewSize 600 1000 600 1000 0 0", "SetSurfaceState 0 0 1",
                                  // The end of the run; the same size again changed nothing.
                                  "SetSurfaceState 1 0 0"}))
        << Log();
    EXPECT_EQ(PngFacts(wide, {{795, 5}}), "RGBA 800x480 0,255,0,255");
    EXPECT_EQ(PngFacts(tall, {{5, 995}}), "RGBA 600x1000 255,0,0,255");
}

TEST_F(ScriptRunTest, GrantAndWithdrawStepsReachTheCore) {
    const std::string folder = Dir().File("music");
    fs::create_directories(folder);
    const std::string real = fs::canonical(folder).string();
    ASSERT_EQ(RunScript("grant \"" + folder + "/.\"\nwithdraw " + ScriptWord(folder) + "\n"),
              kExitOk)
        << Log();
    EXPECT_EQ(Calls({"FolderAccess"}), (std::vector<std::string>{"FolderAccess " + real + " 1",
                                                                 "FolderAccess " + real + " 0"}))
        << Log();
}

TEST_F(ScriptRunTest, AnImportAsksForAFileThenPicksTheScriptsByItsFullPath) {
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* script;
        bool begins;  // what the core answers to the request
        std::vector<std::string> calls;
        const char* line;
    };
    const Case cases[] = {
        {"import eq presets.xml\n",
         true,
         {"BeginPresetFileImport 1 -1", "FilePicked " + cwd + "/presets.xml"},
         "script line 1: import eq presets.xml\n"},
        {"import frc /tmp/phones.txt 12\n",
         true,
         {"BeginPresetFileImport 2 12", "FilePicked /tmp/phones.txt"},
         "script line 1: import frc /tmp/phones.txt 12\n"},
        // Nothing is handed over when the core asked for nothing.
        {"import eq /tmp/a.xml 99\n",
         false,
         {"BeginPresetFileImport 1 99"},
         "script line 1: import refused: no equaliser preset has the id 99, or the file "
         "selector did not open\n"},
        {"import frc /tmp/a.xml\n",
         false,
         {"BeginPresetFileImport 2 -1"},
         "script line 1: import refused: the file selector did not open\n"},
    };
    for (const Case& c : cases) {
        ResetFakeCore();
        FakeCore().import_begins = c.begins;
        ASSERT_EQ(RunScript(c.script), kExitOk) << c.script << Log();
        EXPECT_EQ(Calls({"BeginPresetFileImport", "FilePicked"}), c.calls) << c.script;
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.script << Log();
    }
}

TEST_F(ScriptRunTest, TheCoresFolderRequestOpensTheDesktopsPickerAndGrantsItsAnswer) {
    // A zenity of the test's own on PATH: it answers what the case asks.
    const std::string bin = Dir().File("bin");
    const std::string folder = Dir().File("picked folder");
    fs::create_directories(folder);
    const std::string real = fs::canonical(folder).string();
    struct Case {
        const char* name;
        std::string zenity;  // the script's body; empty: no zenity on PATH
        std::string granted;
        const char* line;
    };
    const Case cases[] = {
        {"chosen", "echo \"$*\" > '" + Dir().File("args") + "'\necho '" + folder + "'\n", real,
         "Permission: "},
        {"cancelled", "exit 1\n", "", "folder picker closed: no folder chosen"},
        {"not installed", "", "",
         "no folder picker: zenity is not installed (grant folders with --grant)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFakeCore();
        fs::remove_all(bin);
        fs::create_directories(bin);
        if (!c.zenity.empty()) {
            WriteText(bin + "/zenity", "#!/bin/sh\n" + c.zenity);
            fs::permissions(bin + "/zenity", fs::perms::owner_all);
        }
        // Without one of its own the PATH is its folder alone: the desktop's
        // zenity, where one is installed, is not found either.
        SetEnv("PATH", c.zenity.empty() ? bin : bin + ":/usr/bin:/bin");
        bool sent = false;
        FakeCore().on_surface = [&sent] {
            if (sent) return;
            sent = true;
            Cell<PostUiMessageFn>(kCallbackPostUiMessage)("DB_FOLDER_ADD", nullptr);
        };
        FakeCore().on_frame = [] { Paint(kBlue); };
        // The picker answers while frames go on; the run ends after them.
        ASSERT_EQ(RunScript("frames 40\n"), kExitOk) << Log();
        const std::string log = Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(Calls({"FolderAccess"}),
                  c.granted.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{"FolderAccess " + c.granted + " 1"})
            << log;
    }
    // The picker asked for a folder, with nothing to read.
    const kestrov::testing::Bytes args = kestrov::testing::ReadFile(Dir().File("args"));
    EXPECT_EQ(std::string(args.begin(), args.end()), "--file-selection --directory\n");
    // The grant is kept: one bookmark and its partner.
    size_t stored = 0;
    for (const auto& entry : fs::directory_iterator(Config() + "/kestrovpx/bookmark")) {
        (void)entry;
        ++stored;
    }
    EXPECT_EQ(stored, 2u);
}

TEST(ScriptProgramTest, ABadScriptLineStopsTheProgramBeforeAnythingStarts) {
    ProgramSandbox box("kestrovpx-bad-script");
    ASSERT_TRUE(box.root.ok());
    const std::string script = box.root.File("steps.txt");
    WriteText(script, "frames 2\ntap 1\n");
    std::vector<std::string> argv = {KESTROVPX_PROGRAM, "--headless",  "--script", script,
                                     "--resources",     box.resources, "--log",    box.Log()};
    std::string err;
    std::vector<std::string> run = {"env", "-i"};
    for (const std::string& word : box.Environment()) run.push_back(word);
    run.insert(run.end(), argv.begin(), argv.end());
    // Standard error into the output, the exit status last.
    std::vector<std::string> shell = {"sh", "-c", "\"$@\" 2>&1; echo \"exit $?\"", "sh"};
    shell.insert(shell.end(), run.begin(), run.end());
    ASSERT_TRUE(kestrov::testing::RunCapture(shell, err));
    EXPECT_EQ(
        err, "kestrovpx: script \"" + script +
                 "\" line 2: tap takes X Y (pixels from the top-left corner), not \"1\"\nexit 2\n");
    EXPECT_FALSE(fs::exists(box.LibraryFolder() + "/kestrovpx.db"));
    EXPECT_FALSE(fs::exists(box.Log()));
}

TEST(ScriptProgramTest, AScriptDrivesThePlayerAndChecksWhatItDraws) {
    ProgramSandbox box("kestrovpx-script");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
    // The MUTE LED of the 480x800 main screen: its "off" art, a tap, its
    // "on" art (the art's colours under the LED tint); then a list key.
    const std::string script = box.root.File("steps.txt"), shot = box.root.File("muted.png");
    WriteText(script,
              "expect 371 414 6D543D 40\n"
              "tap 371 414\n"
              "expect 371 414 DF0000 40\n"
              "shot " +
                  ScriptWord(shot) +
                  "\n"
                  "key Down\n");
    // The build's own media (no --resources): the main screen's art.
    std::string out;
    std::vector<std::string> run = {"env", "-i"};
    for (const std::string& word : box.Environment()) run.push_back(word);
    for (const std::string& word :
         {std::string(KESTROVPX_PROGRAM), std::string("--headless"), std::string("--audio"),
          std::string("null"), std::string("--script"), script, std::string("--run-ms"),
          std::string("60000"), std::string("--log"), box.Log()})
        run.push_back(word);
    std::vector<std::string> shell = {"sh", "-c", "\"$@\" 2>&1; echo \"exit $?\"", "sh"};
    shell.insert(shell.end(), run.begin(), run.end());
    ASSERT_TRUE(kestrov::testing::RunCapture(shell, out));
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(box.Log());
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out << log;
    EXPECT_NE(log.find("script line 1: expect 371 414 6D543D within 40: found"), std::string::npos)
        << log;
    EXPECT_NE(log.find("core MP: main screen: mute 1 (command 5)"), std::string::npos) << log;
    EXPECT_NE(log.find("script line 3: expect 371 414 DF0000 within 40: found"), std::string::npos)
        << log;
    EXPECT_NE(log.find("command 40 flags 1 a 40 b 0 delay 0"), std::string::npos) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_EQ(PngFacts(shot, {}), "RGBA 480x800");
}

}  // namespace
}  // namespace ovix::mp::host::testing
