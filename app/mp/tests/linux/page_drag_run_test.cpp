// Moving between the pages of the real program's main screen, as a user does
// it, through the headless script: a drag to the left in 16 ms frames brings
// the library page (right of the display page), the arrow keys snap a page
// at a time, and a tap on the display page still reaches its control after
// the swipe filter held it back. The log names each page the screen settles
// on; the pictures show the pages. On the larger screens of today's phones,
// where the layout made for 480x800 is drawn scaled, the same drag (the
// same share of the screen, in window pixels) brings the library page too,
// which the dump shows as the moving layer two screens to the left, and a
// tap reaches the switch under the finger.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

// One pixel of a PNG as ImageMagick reads it ("srgba(...)").
std::string Pixel(const std::string& png, int x, int y) {
    std::string out;
    const std::string where = "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]";
    EXPECT_TRUE(kestrov::testing::RunCapture({"convert", png, "-format", where, "info:"}, out))
        << png;
    return out;
}

class PageDragRun : public ::testing::Test {
protected:
    // The library made first: its start asks for nothing by itself.
    void SetUp() override {
        ASSERT_TRUE(box.root.ok());
        ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
    }
    // Runs the script; the program's output and log come back in `report`.
    bool Run(const std::string& script, std::string& report) {
        const std::string steps = box.root.File("steps.txt");
        WriteText(steps, script);
        std::string out, err;
        const bool ok = kestrov::testing::RunCapture(
            HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", steps,
                                  "--run-ms", "60000", "--log", box.Log()}),
            out, &err);
        report = out + err;
        log = ReadWholeFile(box.Log());
        return ok;
    }
    std::string Shot(const char* name) const { return box.root.File(name); }

    ProgramSandbox box{"kestrovpx-page-drag"};
    std::string log;
};

TEST_F(PageDragRun, ADragLeftBringsTheLibraryAndTheKeysSnapBack) {
    if (!ProgramOnPath("convert")) GTEST_SKIP() << "ImageMagick's convert missing";
    ASSERT_TRUE(box.root.ok());
    std::string script = "frames 10\nshot " + ScriptWord(Shot("display.png")) + "\n" +
                         ScriptDrag(400, 100, 60) + "shot " + ScriptWord(Shot("library.png")) +
                         "\n";
    script += "key Left\nframes 60\nshot " + ScriptWord(Shot("back.png")) + "\n";
    // A shot waits for a steady frame: the snap has ended (a key while a
    // snap runs is refused).
    script += "key Left\nshot " + ScriptWord(Shot("artwork.png")) + "\nkey Right\nshot " +
              ScriptWord(Shot("again.png")) + "\n";
    std::string report;
    ASSERT_TRUE(Run(script, report)) << report << log;
    EXPECT_EQ((std::vector<int>{2, 1, 0, 1}), SettledPages(log)) << log;
    // The mute switch of the display page: gone with the library page, back
    // with the display page.
    const std::string before = Pixel(Shot("display.png"), 370, 414);
    EXPECT_NE(before, Pixel(Shot("library.png"), 370, 414));
    EXPECT_EQ(before, Pixel(Shot("back.png"), 370, 414));
}

TEST_F(PageDragRun, ATapStillReachesItsSwitchAndAShortDragStays) {
    ASSERT_TRUE(box.root.ok());
    // The mute switch, tapped; then a drag of less than half a page, let go
    // slowly (a quick one would be a flick). Its moves come with the press,
    // within the swipe filter's hold however slowly a busy machine draws.
    const std::string script =
        "frames 10\ntap 370 414\nframes 20\n"
        "down 300 400\nmove 280 400\nmove 260 400\nmove 240 400\nframes 10\nup 240 400\n"
        "frames 60\n";
    std::string report;
    ASSERT_TRUE(Run(script, report)) << report << log;
    EXPECT_NE(std::string::npos, log.find("main screen: mute 1")) << log;
    EXPECT_EQ(std::vector<int>{1}, SettledPages(log)) << "back to the display page\n" << log;
}

// A screen size in pixels.
struct SScaledScreen {
    int width, height;
    std::string Size() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// The drag of ScriptDrag on a 480x800 screen (x 420 to 60 along y 400 in
// 34-px moves, the first three with the press), as a finger makes it on a
// screen of `s`: every length the same share of the screen's width.
std::string ScaledDragLeft(const SScaledScreen& s) {
    const auto across = [&](int x) { return std::to_string(x * s.width / 480); };
    const std::string y = std::to_string(400 * s.height / 800);
    std::string out = "down " + across(420) + " " + y + "\n";
    int moves = 0;
    for (int x = 400; x >= 60; x -= 34) {
        out += "move " + across(x) + " " + y + "\n";
        if (++moves >= 3) out += "frames 1\n";
    }
    return out + "up " + across(60) + " " + y + "\nframes 60\n";
}

class PageDragScaledRun : public ::testing::TestWithParam<SScaledScreen> {};

TEST_P(PageDragScaledRun, ADragLeftBringsTheLibraryOnALargerScreen) {
    const SScaledScreen screen = GetParam();
    if (screen.width != 720) {
        KESTROV_SKIP_UNDER_SANITIZERS("the 720x1280 screen drives the same scaled-up pages");
    }
    ProgramSandbox box("kestrovpx-page-drag-" + screen.Size());
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
    const std::string before = box.root.File("display.txt");
    const std::string after = box.root.File("library.txt");
    const std::string steps = box.root.File("steps.txt");
    // The display page's mute switch tapped first (where it is on the
    // 480x800 screen, the same share of this one), then the drag.
    const std::string mute =
        std::to_string(370 * screen.width / 480) + " " + std::to_string(414 * screen.height / 800);
    WriteText(steps, "frames 10\ntap " + mute + "\nframes 20\ndump " + ScriptWord(before) + "\n" +
                         ScaledDragLeft(screen) + "dump " + ScriptWord(after) + "\nshot " +
                         ScriptWord(box.root.File("library.png")) + "\n");
    std::string out, err;
    ASSERT_TRUE(kestrov::testing::RunCapture(
        HeadlessCommand(box, {"--size", screen.Size(), "--audio", "null", "--script", steps,
                              "--run-ms", "60000", "--log", box.Log()}),
        out, &err))
        << out << err;
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(std::string::npos, log.find("main screen: mute 1")) << log;
    EXPECT_EQ(std::vector<int>{2}, SettledPages(log)) << log;
    // The pages side by side on the moving layer: the display page in view
    // first, then the library page, two screen widths to the left of the
    // artwork page's place.
    const std::vector<SDumpedObject> display = ReadObjectTree(before);
    const std::vector<SDumpedObject> library = ReadObjectTree(after);
    const int at = FindObject(display, "Lyr[MOV-X]");
    ASSERT_GE(at, 0) << ReadWholeFile(before);
    ASSERT_EQ(at, FindObject(library, "Lyr[MOV-X]")) << ReadWholeFile(after);
    EXPECT_NEAR(-screen.width, display[static_cast<size_t>(at)].box[0], 2) << ReadWholeFile(before);
    EXPECT_NEAR(-2 * screen.width, library[static_cast<size_t>(at)].box[0], 2)
        << ReadWholeFile(after);
    // The library's first row, in view across the screen.
    const int row = FindObject(library, "Lyr[PL-GROUP]", true);
    ASSERT_GE(row, 0) << ReadWholeFile(after);
    const SDumpedObject& r = library[static_cast<size_t>(row)];
    EXPECT_GE(r.hit[0], 0) << ReadWholeFile(after);
    EXPECT_LE(r.hit[2], screen.width) << ReadWholeFile(after);
    EXPECT_GT(r.hit[3], r.hit[1]);
}

INSTANTIATE_TEST_SUITE_P(Screens, PageDragScaledRun,
                         ::testing::Values(SScaledScreen{1080, 1920}, SScaledScreen{720, 1280}),
                         [](const ::testing::TestParamInfo<SScaledScreen>& info) {
                             return info.param.Size();
                         });

}  // namespace
}  // namespace ovix::mp::host::testing
