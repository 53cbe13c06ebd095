// The gain panel in the real program, headless, in both orientations, one
// start each: a system-volume change (player command 12, as the platform
// sends it) brings the panel in at the right-hand edge with the main
// screen's volume layer inside it showing the global-volume slider alone;
// a touch outside sends it away and the layer returns to the display page
// with its volume slider. Checked on the object tree the script dumps (the
// global slider's knob where its value puts it) and on the screenshots'
// panel region.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

// The mean colour of a region of a PNG as ImageMagick reads it.
std::string RegionMean(const std::string& png, int x, int y, int w, int h) {
    std::string out;
    const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
                             "+" + std::to_string(y);
    EXPECT_TRUE(kestrov::testing::RunCapture({"convert", png, "-crop", crop, "+repage", "-scale",
                                              "1x1!", "-format", "%[pixel:p{0,0}]", "info:"},
                                             out))
        << png;
    return out;
}

// The index of the record below `ancestor` named `name`, or -1.
int FindBelow(const std::vector<SDumpedObject>& tree, int ancestor, const std::string& name) {
    if (ancestor < 0) return -1;
    for (int i : Descendants(tree, ancestor))
        if (tree[static_cast<size_t>(i)].AnyName() == name) return i;
    return -1;
}

// The record and its containers, one a line, with their boxes.
std::string Chain(const std::vector<SDumpedObject>& tree, int index) {
    std::string out;
    for (int i = index; i >= 0; i = tree[static_cast<size_t>(i)].parent) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        out += o.kind + " " + o.AnyName() + " box " + std::to_string(o.box[0]) + "," +
               std::to_string(o.box[1]) + "," + std::to_string(o.box[2]) + "," +
               std::to_string(o.box[3]) + "\n";
    }
    return out;
}

// Where a slider's knob stands along its rail, 0 at the low end (the bottom
// of an upright rail, the left of a level one) and 1 at the high end; -1
// when the dump holds no knob or rail.
double KnobPlace(const std::vector<SDumpedObject>& tree, int slider) {
    const SDumpedObject *knob = nullptr, *rail = nullptr;
    for (int i : Descendants(tree, slider)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.parent != slider) continue;
        if (o.role == "face 0") knob = &o;
        if (o.role == "caption") rail = &o;
    }
    if (knob == nullptr || rail == nullptr) return -1;
    const bool upright = rail->hit[3] - rail->hit[1] > rail->hit[2] - rail->hit[0];
    const int axis = upright ? 1 : 0;
    const int travel =
        (rail->hit[axis + 2] - rail->hit[axis]) - (knob->hit[axis + 2] - knob->hit[axis]);
    if (travel <= 0) return -1;
    const int moved = upright ? rail->hit[3] - knob->hit[3] : knob->hit[0] - rail->hit[0];
    return static_cast<double>(moved) / travel;
}

struct Orientation {
    const char* size;
    int width, height;
};

class GainPanelRun : public ::testing::TestWithParam<Orientation> {};

TEST_P(GainPanelRun, AVolumeChangeBringsThePanelAndATouchOutsideSendsItAway) {
    if (!ProgramOnPath("convert")) GTEST_SKIP() << "ImageMagick's convert missing";
    const Orientation o = GetParam();
    ProgramSandbox box{std::string("kestrovpx-gain-panel-") + o.size};
    ASSERT_TRUE(box.root.ok());
    const std::string before = box.root.File("before.png"), open = box.root.File("open.png"),
                      gone = box.root.File("gone.png"), openTree = box.root.File("open.txt"),
                      goneTree = box.root.File("gone.txt");
    // The player shows the panel for a volume change only once 3 s passed
    // since its start (its first volume report is its own).
    // The slide in takes about half a second of frames, the slide out less;
    // the panel stays 5 s after it arrived.
    const std::string script = "frames 10\nshot " + before +
                               "\nframes 190\ncmd 12 5 5000 3 0\nframes 120\nshot " + open +
                               "\ndump " + openTree + "\ntap 40 " + std::to_string(o.height / 2) +
                               "\nframes 90\nshot " + gone + "\ndump " + goneTree + "\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    std::string out, err;
    const bool ok = kestrov::testing::RunCapture(
        HeadlessCommand(box, {"--size", o.size, "--audio", "null", "--script", steps, "--run-ms",
                              "60000", "--log", box.Log()}),
        out, &err);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ok) << out << err << log;

    // Open: the panel's window holds the volume layer, whose global slider
    // alone shows, at the right-hand edge.
    const std::vector<SDumpedObject> shown = ReadObjectTree(openTree);
    const int panel = FindObject(shown, "GAIN-CTRL");
    ASSERT_GE(panel, 0) << log;
    const int layer = FindBelow(shown, panel, "Lyr[VOLUME]");
    ASSERT_GE(layer, 0) << "the volume layer moved into the panel";
    const int global = FindBelow(shown, layer, "Sld[GLOBAL]");
    const int volume = FindBelow(shown, layer, "Sld[VOLUME]");
    ASSERT_GE(global, 0);
    ASSERT_GE(volume, 0);
    EXPECT_TRUE(VisibleChain(shown, global));
    EXPECT_FALSE(VisibleChain(shown, volume));
    // Its knob stands where its label says: halfway up for 50.
    EXPECT_NEAR(KnobPlace(shown, global), 0.5, 0.01) << Chain(shown, global);
    const int back = FindBelow(shown, panel, "Img[BACK]");
    ASSERT_GE(back, 0);
    const SDumpedObject& b = shown[static_cast<size_t>(back)];
    EXPECT_EQ(o.width, b.box[2]) << "the panel's right edge on the screen's\n"
                                 << Chain(shown, back);
    EXPECT_EQ(o.width - 120, b.box[0]) << "120 wide";
    EXPECT_NE(RegionMean(before, b.box[0] + 10, b.box[1] + 10, 100, 100),
              RegionMean(open, b.box[0] + 10, b.box[1] + 10, 100, 100))
        << "the panel shows in the picture";

    // Gone: no panel, the layer back under the display page with its volume
    // slider, and the picture's region as before.
    const std::vector<SDumpedObject> after = ReadObjectTree(goneTree);
    EXPECT_LT(FindObject(after, "GAIN-CTRL"), 0) << log;
    const int page = FindObject(after, "Lyr[DISP-MAIN]");
    const int returned = FindBelow(after, page, "Lyr[VOLUME]");
    ASSERT_GE(returned, 0) << "the layer is back on the display page";
    const int slider = FindBelow(after, returned, "Sld[VOLUME]");
    ASSERT_GE(slider, 0);
    EXPECT_TRUE(after[static_cast<size_t>(slider)].visible);
    EXPECT_FALSE(after[static_cast<size_t>(FindBelow(after, returned, "Sld[GLOBAL]"))].visible);
    EXPECT_EQ(RegionMean(before, b.box[0] + 10, b.box[1] + 10, 100, 100),
              RegionMean(gone, b.box[0] + 10, b.box[1] + 10, 100, 100));
}

INSTANTIATE_TEST_SUITE_P(Orientations, GainPanelRun,
                         ::testing::Values(Orientation{"480x800", 480, 800},
                                           Orientation{"800x480", 800, 480}),
                         [](const ::testing::TestParamInfo<Orientation>& info) {
                             return info.param.width < info.param.height ? "Portrait" : "Landscape";
                         });

}  // namespace
}  // namespace ovix::mp::host::testing
