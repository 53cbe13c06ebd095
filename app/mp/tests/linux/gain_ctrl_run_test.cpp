// The gain panel in the real program, headless, in both orientations, one
// start each: a system-volume change (player command 12, as the platform
// sends it) brings the panel in at the right-hand edge with the main
// screen's volume layer inside it showing the global-volume slider alone;
// a touch outside sends it away and the layer returns to the display page
// with its normal display, which on the desktop (it offers its volume, and
// "HWGainSlider" is on) is the global-volume slider too. The panel comes
// and goes once before the first picture, so that the pictures before and
// after show the same level.
// Checked on the object tree the script dumps (the
// global slider's knob where its value puts it) and on the screenshots'
// panel region. Under Xvfb, the desktop's volume (a script step, a
// media-player client) and the panel's global slider dragged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "x_display.h"

namespace ovix::mp::host::testing {
namespace {

// The mean colour of a region of a PNG as ImageMagick reads it.
std::string RegionMean(const std::string& png, int x, int y, int w, int h) {
    std::string out;
    const std::string crop = CropGeometry(x, y, w, h);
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
    if (o.width > o.height) {
        KESTROV_SKIP_UNDER_SANITIZERS("the portrait run brings and sends away the same panel");
    }
    ProgramSandbox box{std::string("kestrovpx-gain-panel-") + o.size};
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
    const std::string before = box.root.File("before.png"), open = box.root.File("open.png"),
                      gone = box.root.File("gone.png"), openTree = box.root.File("open.txt"),
                      goneTree = box.root.File("gone.txt");
    // The player shows the panel for a volume change only once 3 s passed
    // since its start (its first volume report is its own).
    // The slide in takes about half a second of frames, the slide out less;
    // the panel stays 5 s after it arrived.
    // The first change and the touch outside leave the screen with the
    // level the second change brings again: the picture before it is the
    // one to compare the picture after it with.
    // The touch outside lands where the display page has no control: below
    // the equaliser preset's label, whose tap opens the preset list.
    const std::string away = "tap 40 " + std::to_string(o.height / 2 + 40) + "\nframes 90\n";
    const std::string script = "frames 190\ncmd 12 5 5000 3 0\nframes 120\n" + away + "shot " +
                               ScriptWord(before) + "\ncmd 12 5 5000 3 0\nframes 120\nshot " +
                               ScriptWord(open) + "\ndump " + ScriptWord(openTree) + "\n" + away +
                               "shot " + ScriptWord(gone) + "\ndump " + ScriptWord(goneTree) + "\n";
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

    // Gone: no panel, the layer back under the display page with its normal
    // display (the global slider alone), and the picture's region as before.
    const std::vector<SDumpedObject> after = ReadObjectTree(goneTree);
    EXPECT_LT(FindObject(after, "GAIN-CTRL"), 0) << log;
    const int page = FindObject(after, "Lyr[DISP-MAIN]");
    const int returned = FindBelow(after, page, "Lyr[VOLUME]");
    ASSERT_GE(returned, 0) << "the layer is back on the display page";
    const int slider = FindBelow(after, returned, "Sld[GLOBAL]");
    ASSERT_GE(slider, 0);
    EXPECT_TRUE(after[static_cast<size_t>(slider)].visible);
    EXPECT_FALSE(after[static_cast<size_t>(FindBelow(after, returned, "Sld[VOLUME]"))].visible);
    EXPECT_EQ(RegionMean(before, b.box[0] + 10, b.box[1] + 10, 100, 100),
              RegionMean(gone, b.box[0] + 10, b.box[1] + 10, 100, 100));
}

// The global slider's value text in the gain panel of a dump: its overlay's
// number label; empty without a panel.
std::string PanelGlobalText(const std::string& dump) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    const int slider = FindBelow(tree, FindObject(tree, "GAIN-CTRL"), "Sld[GLOBAL]");
    if (slider < 0 || !VisibleChain(tree, slider)) return {};
    for (const std::string& text : LabelTexts(tree, slider))
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) return text;
    return {};
}

// The shell's side under Xvfb and a private session bus: the script's own
// volume steps and dumps run; on its sixth line the client sets the volume;
// once the script has dumped the tree at full volume (its tenth line) the
// finger drags the gain panel's global slider down by half its travel from
// that dump's knob, which stands at the top (the press near the knob's top
// edge, clear of the value's touch hook below it). Waits are for the log's
// lines, each bounded.
std::string GlobalSliderDriver(const std::string& dump) {
    return std::string(
               "set -u\nLOG=$1\nOUT=$2\nshift 2\n\"$@\" &\npid=$!\n"
               "id=$(timeout 60 xdotool search --sync --name '^KestrovPX$' | head -n 1)\n") +
           kAwaitSurface + kLogWaits +
           "pc() { playerctl -p kestrovpx \"$@\"; }\n"
           // The client's volume while the script waits for it; the focus
           // taken before the last dump, so that the drag follows that dump
           // well within the panel's stay.
           "await 'script line 7:' 0\npc volume 0.5\n" +
           kAwaitFocus + "await 'script line 12: object tree' 0\n" +
           // The knob's and the rail's boxes as the dump gives them.
           "slider=$(grep -A12 'name=\"Sld\\[GLOBAL\\]\"' '" + dump +
           "')\n"
           "hit=$(echo \"$slider\" | grep 'role=\"face 0\"' | head -n 1 | "
           "sed 's/.* hit=\\([0-9,]*\\).*/\\1/')\n"
           "track=$(echo \"$slider\" | grep 'role=\"caption\"' | head -n 1 | "
           "sed 's/.* hit=\\([0-9,]*\\).*/\\1/')\n"
           "x=$(( ($(echo $hit | cut -d, -f1) + $(echo $hit | cut -d, -f3)) / 2 ))\n"
           "y=$(( $(echo $hit | cut -d, -f2) + 3 ))\n"
           "travel=$(( $(echo $track | cut -d, -f4) - $(echo $track | cut -d, -f2) - "
           "($(echo $hit | cut -d, -f4) - $(echo $hit | cut -d, -f2)) ))\n"
           "echo \"$hit $track\" > $OUT/boxes\n"
           "steps=\"mousemove --window $id $x $y mousedown 1 sleep 0.3\"\n"
           "for i in 1 2 3 4 5 6 7 8 9 10; do\n"
           "  steps=\"$steps mousemove --window $id $x $(( y + travel * i / 20 )) sleep 0.03\"\n"
           "done\n"
           "xdotool $steps mouseup 1\n"
           "await 'callback 3 system volume 0.5000' 0\n"
           "await 'mpris PropertiesChanged' 2\n"
           // A second or so of sound at the new volume reaches the WAV.
           "p=$(seen 'now playing position')\nawait 'now playing position' $((p + 1))\n"
           "pc volume > $OUT/volume\n" +
           ShellStopAndSayExit();
}

// The desktop's volume and the gain panel under Xvfb (--window), with the
// media-player interface on a private bus: the script's volume step and the
// client's volume each bring the panel in at 50; back at full volume the
// knob stands at the top, and a drag of it down by half its travel makes
// the player set the system volume to a half (slot 3), which the host keeps
// and shows the client, does not send back to the player as an outside
// change, and which lowers the sound written by 6.02 dB.
TEST(GainPanelDesktopRun, OutsideVolumesShowInThePanelAndItsSliderSetsTheSystemVolume) {
    for (const char* tool : {"xvfb-run", "xdotool", "dbus-run-session", "playerctl"})
        if (!ProgramOnPath(tool)) GTEST_SKIP() << tool << " missing";
    ProgramSandbox box("gain-panel-desktop");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), out = box.root.File("out");
    std::filesystem::create_directories(music);
    std::filesystem::create_directories(out);
    ASSERT_TRUE(
        kestrov::testing::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                               music + "/tone.flac", "synth", "60", "sine", "440", "vol", "0.3"}));
    const std::string by_step = box.root.File("sysvol.txt"), by_client = box.root.File("mpris.txt"),
                      at_full = box.root.File("full.txt");
    // The panel shows for a volume change only once the player has run 3 s
    // (its first volume report is its own): the script starts once the
    // player's surface is up, and its first 190 frames last 3 s at least
    // however fast the window's frames come. The panel slides in within the
    // 90 frames before each dump (a dump waits for the slide's end) and
    // stays 5 s. The step's second full volume puts the knob at the top for
    // the drag. Each outside change is awaited by its line before the
    // frames the panel slides in within: the step's own (taken first, so that
    // the second wait is the client's), and the client's, which the driver
    // sends once the script waits for it (playerctl on a busy machine may
    // take longer than the frames would).
    const std::string steps = box.root.File("steps.txt");
    const std::string at_half = "await \"command 12 flags 5 a 5000 b 3\"\n";
    WriteText(steps, "frames 190\nsysvol 0.5\n" + at_half + "frames 90\ndump " +
                         ScriptWord(by_step) + "\nsysvol 1\n" + at_half + "frames 90\ndump " +
                         ScriptWord(by_client) + "\nsysvol 1\nframes 30\ndump " +
                         ScriptWord(at_full) + "\nframes 6000\n");
    const std::string run_script = box.root.File("run.sh");
    WriteText(run_script, GlobalSliderDriver(at_full));
    const std::vector<std::string> argv = InDrawingEnvironment(box, true,
                                                               {"dbus-run-session",
                                                                "--",
                                                                "xvfb-run",
                                                                "-a",
                                                                "-s",
                                                                "-screen 0 1024x1024x24 -noreset",
                                                                "sh",
                                                                run_script,
                                                                box.Log(),
                                                                out,
                                                                KESTROVPX_PROGRAM,
                                                                "--window",
                                                                "--loop",
                                                                "off",
                                                                "--music",
                                                                music,
                                                                "--audio",
                                                                "file:" + box.root.File("out.wav"),
                                                                "--script",
                                                                steps,
                                                                "--run-ms",
                                                                "120000",
                                                                "--log",
                                                                box.Log()});
    std::string stdout_text, stderr_text;
    kestrov::testing::RunCapture(argv, stdout_text, &stderr_text);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(stdout_text.find("exit 0"), std::string::npos) << stdout_text << stderr_text;
    EXPECT_EQ(stdout_text.find(kMissedLine), std::string::npos) << stdout_text << log;

    // Both outside volumes brought the panel in at 50.
    EXPECT_EQ(PanelGlobalText(by_step), "50") << log;
    EXPECT_EQ(PanelGlobalText(by_client), "50") << log;
    // Before the drag the knob stood at the top of its travel, as its
    // label says.
    const std::vector<SDumpedObject> full = ReadObjectTree(at_full);
    const int global = FindBelow(full, FindObject(full, "GAIN-CTRL"), "Sld[GLOBAL]");
    ASSERT_GE(global, 0) << log;
    EXPECT_EQ(PanelGlobalText(at_full), "100") << log;
    EXPECT_NEAR(KnobPlace(full, global), 1.0, 0.01) << Chain(full, global);
    // Each outside change was told once: the steps' three and the client's one.
    for (const char* told : {"command 12 flags 5 a 5000 b 3", "command 12 flags 5 a 10000 b 3"})
        EXPECT_EQ(CountOf(log, told), 2u) << told << "\n" << log;
    EXPECT_EQ(CountOf(log, "command 12 "), 4u) << log;
    // The drag: the player set the system volume step by step to a half,
    // which the host kept (the client reads it) and did not tell back.
    const std::string back = "system volume 1.0000 from outside";
    const size_t drag = log.rfind(back);
    ASSERT_NE(drag, std::string::npos) << log;
    const std::string after = log.substr(drag + back.size());
    const size_t half = after.rfind("callback 3 system volume ");
    ASSERT_NE(half, std::string::npos) << after;
    EXPECT_EQ(after.substr(half, 31), "callback 3 system volume 0.5000") << after;
    EXPECT_EQ(after.find("command 12 "), std::string::npos) << after;
    EXPECT_EQ(after.find("from outside"), std::string::npos) << after;
    EXPECT_EQ(ReadWholeFile(out + "/volume"), "0.500000\n") << ReadWholeFile(out + "/boxes");
    // The output followed: the tone's tail after the drag stands a half
    // (6.02 dB) below the tone at full volume.
    const std::vector<double> levels = TenthLevels(box.root.File("out.wav"));
    ASSERT_GE(levels.size(), 10u) << log;
    const double full_db = *std::max_element(levels.begin(), levels.end());
    for (size_t i = levels.size() - 2; i < levels.size(); ++i)
        EXPECT_NEAR(full_db - levels[i], 20 * std::log10(2.0), 0.05) << "tenth " << i;
}

INSTANTIATE_TEST_SUITE_P(Orientations, GainPanelRun,
                         ::testing::Values(Orientation{"480x800", 480, 800},
                                           Orientation{"800x480", 800, 480}),
                         [](const ::testing::TestParamInfo<Orientation>& info) {
                             return info.param.width < info.param.height ? "Portrait" : "Landscape";
                         });

}  // namespace
}  // namespace ovix::mp::host::testing
