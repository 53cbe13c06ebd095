// Moving between the pages of the real program's main screen, as a user does
// it, through the headless script: a drag to the left in 16 ms frames brings
// the library page (right of the display page), the arrow keys snap a page
// at a time, and a tap on the display page still reaches its control after
// the swipe filter held it back. The log names each page the screen settles
// on; the pictures show the pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

// The pages the log says the screen settled on, in order (0 artwork, 1
// display, 2 library).
std::vector<int> SettledPages(const std::string& log) {
    std::vector<int> pages;
    const std::string mark = "main screen: page ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        pages.push_back(log[at + mark.size()] - '0');
    return pages;
}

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
    std::string script = "frames 10\nshot " + Shot("display.png") + "\n" +
                         ScriptDrag(400, 100, 60) + "shot " + Shot("library.png") + "\n";
    script += "key Left\nframes 60\nshot " + Shot("back.png") + "\n";
    // A shot waits for a steady frame: the snap has ended (a key while a
    // snap runs is refused).
    script +=
        "key Left\nshot " + Shot("artwork.png") + "\nkey Right\nshot " + Shot("again.png") + "\n";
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

}  // namespace
}  // namespace ovix::mp::host::testing
