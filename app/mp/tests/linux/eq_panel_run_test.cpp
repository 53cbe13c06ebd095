// The main screen's equaliser panel in the real program, headless at
// 480x800 and 800x480 (the display page brought into view by its page key),
// with a 31-band preset as the only one in the preset file: the picture
// matches the drawer's golden (four sliders on short tracks at 0 dB, the band
// switch at its start); a finger dragging the second slider to its bottom,
// the band switch to its end and then the fourth slider to its top leaves
// -12 dB in band 2 and +12 dB in band 31 of the preset file the program
// saved, every other band as it was (Python's ElementTree reads it), and the
// panel's labels naming the bands shown; a last drag takes the volume
// slider's thumb to the bottom of its track. In landscape the fourth slider
// and the volume panel lie beyond the first 480 units of the 800-unit page.
// One start per orientation.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "start_checks.h"

namespace ovix::mp::host::eq_panel_run {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using testing::FileText;
using testing::ProgramSandbox;
using testing::ScriptWord;
using testing::WriteText;

std::string Source(const std::string& relative) {
    return std::string(KESTROV_SOURCE_DIR) + "/" + relative;
}
std::string Drawer() { return Source("app/mp/tests/linux/golden/first_picture.py"); }

// The ISO third-octave centres from 20 Hz to 20 kHz, all at 0 dB.
std::string ThirtyOneBandPresets() {
    const char* const centres[] = {
        "20",   "25",   "31.5", "40",   "50",   "63",    "80",    "100",   "125",  "160",  "200",
        "250",  "315",  "400",  "500",  "630",  "800",   "1000",  "1250",  "1600", "2000", "2500",
        "3150", "4000", "5000", "6300", "8000", "10000", "12500", "16000", "20000"};
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<eqp version=\"5\">\n"
        "\t<preset id=\"1\" name=\"Thirty-one\" bind=\"0\" lock=\"0\" preamp=\"0.000000\">\n";
    for (const char* f : centres)
        xml +=
            std::string("\t\t<band type=\"PEAKEQ\" gain=\"0\" freq=\"") + f + "\" Q=\"4.32\" />\n";
    return xml + "\t</preset>\n</eqp>\n";
}

// The centre of each named control of the golden, "x y" a line.
constexpr char kCentres[] = R"(
import json, sys
controls = {c['name']: c['rect'] for c in json.load(open(sys.argv[1]))['controls']}
for name in sys.argv[2:]:
    l, t, r, b = controls[name]
    print((l + r) // 2, (t + b) // 2)
)";

// The rectangle of each named control of the golden, "l t r b" a line.
constexpr char kRects[] = R"(
import json, sys
controls = {c['name']: c['rect'] for c in json.load(open(sys.argv[1]))['controls']}
for name in sys.argv[2:]:
    print(*controls[name])
)";

// The gains of the first preset of the saved file, one a line.
constexpr char kGains[] = R"(
import sys, xml.etree.ElementTree as ET
preset = ET.parse(sys.argv[1]).getroot().find('preset')
print(preset.get('name'), len(preset.findall('band')))
for i, band in enumerate(preset.findall('band')):
    if float(band.get('gain')) != 0:
        print(i + 1, band.get('freq'), float(band.get('gain')))
)";

// A finger's drag from (x, y) to (x + dx, y + dy): the press held past the
// swipe filter's wait (a quick horizontal move would turn the page), then
// ten moves a frame apart, the release and a few frames.
std::string Drag(int x, int y, int dx, int dy) {
    std::ostringstream s;
    s << "down " << x << " " << y << "\nframes 20\n";
    for (int i = 1; i <= 10; ++i)
        s << "move " << x + dx * i / 10 << " " << y + dy * i / 10 << "\nframes 1\n";
    s << "up " << x + dx << " " << y + dy << "\nframes 5\n";
    return s.str();
}

// After the second slider the band switch goes to its end and the fourth
// slider to its top (+12 dB in band 31).
void CheckOrientation(const std::string& size, const char* toDisplayPage) {
    ProgramSandbox box("kestrovpx-eq-panel-" + size);
    ASSERT_TRUE(box.root.ok());
    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    WriteText(presets, ThirtyOneBandPresets());
    ASSERT_EQ(testing::MakeLibraryFirst(box), 0) << testing::ReadWholeFile(box.Log());

    const std::string golden = box.root.File("golden");
    std::string out, err;
    ASSERT_TRUE(
        kt::RunPythonCapture({Drawer(), "draw", "--media-tools", Source("app/mp/media"), "--table",
                              Source("app/mp/media/art_table.txt"), "--size", size, "--out", golden,
                              "--eq-bands", "31", "--view", "display"},
                             out, &err))
        << out << err;
    std::string centres;
    ASSERT_TRUE(kt::RunPythonCapture(
        {"-c", kCentres, golden + "/controls.json", "Sld[EQ-2] thumb", "Sld[EQ-4] thumb",
         "Sld[BAND-SWITCH] thumb", "Sld[BAND-SWITCH] track", "Sld[GLOBAL] thumb"},
        centres));
    std::istringstream in(centres);
    int second[2], fourth[2], knob[2], rail[2], volume[2];
    in >> second[0] >> second[1] >> fourth[0] >> fourth[1] >> knob[0] >> knob[1] >> rail[0] >>
        rail[1] >> volume[0] >> volume[1];
    ASSERT_FALSE(in.fail()) << centres;
    std::string track;
    ASSERT_TRUE(kt::RunPythonCapture(
        {"-c", kRects, golden + "/controls.json", "Sld[GLOBAL] track", "Sld[GLOBAL] thumb"},
        track));
    std::istringstream rects(track);
    int volumeTrack[4], volumeThumb[4];
    for (int& v : volumeTrack) rects >> v;
    for (int& v : volumeThumb) rects >> v;
    ASSERT_FALSE(rects.fail()) << track;

    const std::string shot = box.root.File("panel.png"), tree = box.root.File("tree.txt");
    std::string script = "frames 5\n";
    if (toDisplayPage != nullptr) script += std::string("key ") + toDisplayPage + "\nframes 40\n";
    script += "shot " + ScriptWord(shot) + "\n";
    // To the surface's edges, past the ends of the sliders' travel: a move
    // beyond an end takes the thumb to it.
    const int height = std::stoi(size.substr(size.find('x') + 1));
    script += Drag(second[0], second[1], 0, height - 2 - second[1]);
    script += Drag(knob[0], knob[1], 2 * (rail[0] - knob[0]) + 40, 0);
    script += "frames 5\n";
    script += Drag(fourth[0], fourth[1], 0, 2 - fourth[1]);
    script += Drag(volume[0], volume[1], 0, height - 2 - volume[1]);
    script += "dump " + ScriptWord(tree) + "\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    out.clear(), err.clear();
    const bool ran = kt::RunCapture(
        testing::HeadlessCommand(box, {"--size", size, "--audio", "null", "--script", steps,
                                       "--run-ms", "60000", "--log", box.Log()}),
        out, &err);
    const std::string log = FileText(box.Log());
    ASSERT_TRUE(ran) << out << err << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // The first picture of the panel against its golden.
    std::string compared;
    EXPECT_TRUE(kt::RunPythonCapture(
        {Drawer(), "compare", "--golden", golden, "--shot", shot, "--work", box.root.File("work")},
        compared, &err))
        << compared << err;

    // The saved preset: band 2 at the range's bottom (band 31 at its top).
    std::string gains;
    ASSERT_TRUE(kt::RunPythonCapture({"-c", kGains, presets}, gains));
    EXPECT_EQ(gains, "Thirty-one 31\n2 25 -12.0\n31 20000 12.0\n");

    // The panel names the bands it shows: the last four once scrolled, the
    // band switch at its end.
    const std::vector<testing::SDumpedObject> objects = testing::ReadObjectTree(tree);
    const std::string text = FileText(tree);
    for (const char* label : {"10 kHz", "12.5 kHz", "16 kHz", "20 kHz"})
        EXPECT_NE(text.find("text=\"" + std::string(label) + "\""), std::string::npos) << label;
    // The volume slider's thumb at the bottom of its track, its least value.
    const int vol = testing::FindObject(objects, "Sld[GLOBAL]", true);
    ASSERT_GE(vol, 0);
    const testing::SDumpedObject& volumeSlider = objects[static_cast<size_t>(vol)];
    EXPECT_EQ(volumeTrack[3], volumeSlider.hit[3]);
    EXPECT_EQ(volumeTrack[3] - (volumeThumb[3] - volumeThumb[1]), volumeSlider.hit[1]);
    const int sw = testing::FindObject(objects, "Sld[BAND-SWITCH]", true);
    ASSERT_GE(sw, 0);
    const testing::SDumpedObject& bandSwitch = objects[static_cast<size_t>(sw)];
    EXPECT_GT(bandSwitch.hit[0], knob[0]);
    if (::testing::Test::HasFailure()) {
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/eq_panel_" + size;
        fs::create_directories(keep);
        std::error_code ignored;
        for (const char* name : {"panel.png", "golden/golden.png", "work/diff.png", "tree.txt"})
            fs::copy_file(box.root.File(name), keep + "/" + fs::path(name).filename().string(),
                          fs::copy_options::overwrite_existing, ignored);
        ADD_FAILURE() << "pictures kept in " << keep;
    }
}

TEST(EqPanelRun, PortraitPanelMatchesItsGoldenAndDragsSetTheBands) {
    CheckOrientation("480x800", nullptr);
}

// On a landscape phone screen the artwork page is the one in view; the
// display page lies to its left.
TEST(EqPanelRun, LandscapePanelMatchesItsGoldenAndDragsSetTheBands) {
    KESTROV_SKIP_UNDER_SANITIZERS("the portrait run drags the same panel's sliders");
    CheckOrientation("800x480", "Left");
}

}  // namespace
}  // namespace ovix::mp::host::eq_panel_run
