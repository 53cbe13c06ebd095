// The first picture of the real program, as the README starts it: headless
// at 480x800, 800x480, 600x600 (laid out as 600 x 1000) and 1080x1920 its
// screenshot (--shot) matches the golden the drawer makes from the
// placeholder art at the places it works out from the layout rules; under
// Xvfb the window's X screenshot matches the same golden and the headless
// picture. Label text is masked; each control's rectangle must hold its art
// colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "x_display.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;

const char* const kPython = "/usr/bin/python3";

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

// The drawer's golden for a size, drawn into `folder`.
bool DrawGolden(const std::string& size, const std::string& folder, std::string& out) {
    std::string err;
    const bool ok = kestrov::testing::RunCapture(
        {kPython, Drawer(), "draw", "--media-tools", Source("app/mp/media"), "--table",
         Source("app/mp/media/placeholder_art.txt"), "--size", size, "--out", folder},
        out, &err);
    out += err;
    return ok;
}

// The drawer's comparison of a picture with a golden; its report in `out`.
bool MatchesGolden(const std::string& golden, const std::string& shot, const std::string& work,
                   std::string& out) {
    std::string err;
    const bool ok = kestrov::testing::RunCapture(
        {kPython, Drawer(), "compare", "--golden", golden, "--shot", shot, "--work", work}, out,
        &err);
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

// The program's headless picture of a size: true when it wrote one.
bool HeadlessShot(const ProgramSandbox& box, const std::string& size, const std::string& shot,
                  std::string& report) {
    // The build's own resources (art, fonts, strings) lie beside the program.
    std::string out;
    const bool ok = RunIn(box.cwd, DrawingEnvironment(box, false),
                          {KESTROVPX_PROGRAM, "--headless", "--size", size, "--shot", shot,
                           "--audio", "null", "--run-ms", "60000", "--log", box.Log()},
                          out);
    report = out + ReadAll(box.Log());
    return ok && fs::exists(shot);
}

TEST(FirstPicture, HeadlessShotsMatchTheirGoldens) {
    for (const char* size : {"480x800", "800x480", "600x600", "1080x1920"}) {
        ProgramSandbox box(std::string("kestrovpx-shot-") + size);
        ASSERT_TRUE(box.root.ok());
        const std::string golden = box.root.File("golden");
        std::string out;
        ASSERT_TRUE(DrawGolden(size, golden, out)) << out;
        const std::string shot = box.root.File("shot.png");
        std::string report;
        ASSERT_TRUE(HeadlessShot(box, size, shot, report)) << size << "\n" << report;
        out.clear();
        EXPECT_TRUE(MatchesGolden(golden, shot, box.root.File("work"), out)) << size << "\n" << out;
        if (HasFailure()) {
            // Keep the pictures where a developer finds them.
            const std::string keep = std::string(KESTROV_TEST_TMP) + "/first_picture_" + size;
            fs::create_directories(keep);
            for (const char* name :
                 {"shot.png", "golden/golden.png", "golden/mask.png", "work/diff.png"}) {
                std::error_code ignored;
                fs::copy_file(box.root.File(name), keep + "/" + fs::path(name).filename().string(),
                              fs::copy_options::overwrite_existing, ignored);
            }
            ADD_FAILURE() << "pictures kept in " << keep;
        }
    }
}

TEST(FirstPicture, UnderXvfbTheWindowMatchesTheGoldenAndTheHeadlessShot) {
    if (!ProgramOnPath("xvfb-run") || !ProgramOnPath("xdotool") || !ProgramOnPath("import"))
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import missing";
    ProgramSandbox box("kestrovpx-window-shot");
    ASSERT_TRUE(box.root.ok());
    const std::string golden = box.root.File("golden");
    std::string out;
    ASSERT_TRUE(DrawGolden("480x800", golden, out)) << out;

    // Inside xvfb-run: start the program, wait for its window and for the
    // surface, give the first frames time to settle, take the window's X
    // screenshot, stop the program.
    const std::string script = box.root.File("run.sh");
    const std::string shot = box.root.File("window.png");
    WriteText(script,
              "set -u\n"
              "LOG=$1\n"
              "SHOT=$2\n"
              "shift 2\n"
              "\"$@\" &\n"
              "pid=$!\n"
              "id=$(timeout 60 xdotool search --sync --name '^KestrovPX$' | head -n 1)\n" +
                  std::string(kAwaitSurface) +
                  "sleep 2\n"
                  "[ -n \"$id\" ] && import -window \"$id\" \"$SHOT\"\n"
                  "kill -TERM $pid\n"
                  "wait $pid\n"
                  "echo \"exit $?\"\n");
    std::string printed;
    RunIn(box.cwd, DrawingEnvironment(box, true),
          {"xvfb-run", "-a", "-s", "-screen 0 1024x1024x24 -noreset", "sh", script, box.Log(), shot,
           KESTROVPX_PROGRAM, "--window", "--audio", "null", "--log", box.Log()},
          printed);
    EXPECT_NE(printed.find("exit 0"), std::string::npos) << printed;
    ASSERT_TRUE(fs::exists(shot)) << printed << ReadAll(box.Log());
    out.clear();
    EXPECT_TRUE(MatchesGolden(golden, shot, box.root.File("work"), out)) << out;

    // The headless picture of the same size is the same picture.
    ProgramSandbox headless("kestrovpx-window-shot-headless");
    ASSERT_TRUE(headless.root.ok());
    const std::string headless_shot = headless.root.File("shot.png");
    std::string report;
    ASSERT_TRUE(HeadlessShot(headless, "480x800", headless_shot, report)) << report;
    std::string diff_out, diff_err;
    kestrov::testing::RunCapture({"compare", "-metric", "AE", "-fuzz", "3%", shot, headless_shot,
                                  headless.root.File("diff.png")},
                                 diff_out, &diff_err);
    // The count is on standard error; label text may differ by a pixel's
    // antialiasing between the two surfaces, nothing more.
    const double differing = std::atof(diff_err.c_str());
    EXPECT_LE(differing, 200) << diff_err;
}

}  // namespace
}  // namespace ovix::mp::host::testing
