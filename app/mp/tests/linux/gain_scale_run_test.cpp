// The gain control of the main screen in the real program, headless, checked
// on the object trees its script dumps and on the settings row by sqlite3:
// a new library's display page shows the device-volume slider (the desktop
// offers its volume and "HWGainSlider" is on) with the scale 0, 50, 100 beside
// its track, clear of the switches beside the panel; a
// tap on PREAMP switches to the preamp slider with the scale -30, 0, 30 and
// lights the button; the switch is in the "SETTING__GAIN" row after the
// stop, and the next start shows the preamp slider again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace gain_scale_run {

namespace kt = kestrov::testing;

// Runs the program headless at 480x800 with `script`; its log.
std::string RunGainScript(const ProgramSandbox& box, const std::string& name,
                          const std::string& script) {
    const std::string steps = box.root.File(name + "-steps.txt");
    const std::string log = box.root.File(name + ".log");
    WriteText(steps, script);
    std::string out, err;
    const bool ran =
        kt::RunCapture(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script",
                                             steps, "--run-ms", "60000", "--log", log}),
                       out, &err);
    const std::string text = ReadWholeFile(log);
    EXPECT_TRUE(ran) << out << err << text;
    EXPECT_NE(text.find("script done: stopping"), std::string::npos) << text;
    return text;
}

// What a dump shows of the gain control: the slider the volume layer shows
// ("" for none or several), the three scale labels' texts and whether the
// PREAMP button is on.
struct SGainShown {
    std::string slider;
    std::vector<std::string> marks;
    bool preampOn = false;
    int preampButton = -1;
};

SGainShown GainShown(const std::vector<SDumpedObject>& tree) {
    SGainShown g;
    const struct {
        const char* name;
        const char* slider;
    } sliders[] = {{"Sld[VOLUME]", "volume"}, {"Sld[PREAMP]", "preamp"}, {"Sld[GLOBAL]", "device"}};
    for (const auto& s : sliders) {
        const int i = FindObject(tree, s.name);
        if (i < 0 || !VisibleChain(tree, i)) continue;
        g.slider = g.slider.empty() ? s.slider : "several";
    }
    for (const char* label : {"Lbl[GAIN-MIN]", "Lbl[GAIN-ZERO]", "Lbl[GAIN-MAX]"}) {
        const int i = FindObject(tree, label);
        g.marks.push_back(i >= 0 && VisibleChain(tree, i) ? tree[static_cast<size_t>(i)].text
                                                          : "(none)");
    }
    g.preampButton = FindObject(tree, "But[PREAMP]", true);
    if (g.preampButton >= 0)
        g.preampOn = (tree[static_cast<size_t>(g.preampButton)].state & 2) != 0;
    return g;
}

// The second value of the row's leading list: the preamp slider's switch.
std::string StoredSwitch(const std::string& row) {
    std::istringstream lead(row.substr(0, row.find(';')));
    std::string volume, shown;
    lead >> volume >> shown;
    return shown;
}

TEST(GainScaleRun, ATapOnPreampSwitchesTheGainControlAndTheNextStartKeepsIt) {
    ProgramSandbox box("gain-scale");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
    const std::string first = box.root.File("first.txt"), tapped = box.root.File("tapped.txt"),
                      again = box.root.File("again.txt");

    const std::string start =
        RunGainScript(box, "first", "frames 30\ndump " + ScriptWord(first) + "\n");
    const std::vector<SDumpedObject> before = ReadObjectTree(first);
    const SGainShown shown = GainShown(before);
    EXPECT_EQ("device", shown.slider) << start;
    EXPECT_EQ((std::vector<std::string>{"0", "50", "100"}), shown.marks);
    ASSERT_GE(shown.preampButton, 0) << ReadWholeFile(first);
    EXPECT_FALSE(shown.preampOn);
    // The scale stands beside the slider's track, clear of the switches
    // beside the panel (it stood on their rims) and of the track.
    const int track = FindObject(before, "Sld[GLOBAL]", true);
    ASSERT_GE(track, 0) << ReadWholeFile(first);
    for (const char* label : {"Lbl[GAIN-MIN]", "Lbl[GAIN-ZERO]", "Lbl[GAIN-MAX]"}) {
        SCOPED_TRACE(label);
        const int at = FindObject(before, label, true);
        ASSERT_GE(at, 0);
        const int* mark = before[static_cast<size_t>(at)].box;
        EXPECT_LE(mark[2], before[static_cast<size_t>(track)].box[0]);
        EXPECT_GE(mark[2], before[static_cast<size_t>(track)].box[0] - 10);
        // The mute, filter and silence switches, round in their boxes.
        const int knobs = FindObject(before, "Lyr[MID-CTRL]", true);
        ASSERT_GE(knobs, 0);
        for (int k : Descendants(before, knobs)) {
            const SDumpedObject& knob = before[static_cast<size_t>(k)];
            if (knob.kind != "button" || knob.parent != knobs) continue;
            const double cx = (knob.box[0] + knob.box[2]) / 2.0,
                         cy = (knob.box[1] + knob.box[3]) / 2.0;
            const double r = (knob.box[2] - knob.box[0]) / 2.0;
            const double dx = std::max({mark[0] - cx, 0.0, cx - mark[2]});
            const double dy = std::max({mark[1] - cy, 0.0, cy - mark[3]});
            EXPECT_GE(std::hypot(dx, dy), r)
                << "on the rim of the switch at " << knob.box[0] << "," << knob.box[1];
        }
    }

    // The user's tap on PREAMP, where the first run's tree has it.
    const SDumpedObject& button = before[static_cast<size_t>(shown.preampButton)];
    ASSERT_LT(button.hit[0], button.hit[2]);
    ASSERT_LT(button.hit[1], button.hit[3]);
    const std::string tap = RunGainScript(box, "tap",
                                          "frames 30\ntap " + std::to_string(button.CentreX()) +
                                              " " + std::to_string(button.CentreY()) +
                                              "\nframes 10\ndump " + ScriptWord(tapped) + "\n");
    const SGainShown after = GainShown(ReadObjectTree(tapped));
    EXPECT_EQ("preamp", after.slider) << tap;
    EXPECT_EQ((std::vector<std::string>{"-30", "0", "30"}), after.marks);
    EXPECT_TRUE(after.preampOn);
    EXPECT_EQ("1", StoredSwitch(Sqlite(LibraryDatabase(box),
                                       "SELECT data FROM settings WHERE name = 'SETTING__GAIN'")));

    // The next start reads the switch back.
    const std::string restart =
        RunGainScript(box, "again", "frames 30\ndump " + ScriptWord(again) + "\n");
    const SGainShown kept = GainShown(ReadObjectTree(again));
    EXPECT_EQ("preamp", kept.slider) << restart;
    EXPECT_EQ((std::vector<std::string>{"-30", "0", "30"}), kept.marks);
    EXPECT_TRUE(kept.preampOn);
}

}  // namespace gain_scale_run
}  // namespace ovix::mp::host::testing
