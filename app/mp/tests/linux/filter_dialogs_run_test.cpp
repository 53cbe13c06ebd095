// The filter set-up dialog in the real program, headless, in one start over
// the DSP checks' noise track played into a WAV: the dialog step opens it on
// band 1 of the only preset (a flat peaking band at 1 kHz, the equaliser on),
// a typed gain of 6 and, on the Q button, a typed Q of 1.41; the dialog made
// again at 800x480 and back keeps the band; Done, then play: the transfer of
// the noise into the WAV equals sox's `equalizer 1000 1.41q 6` within 0.1 dB
// from 20 Hz to 20 kHz, and the preset file the program saved holds the
// band. The pictures at both sizes are checked by region against the dump:
// every control on the screen, the plot above the slider and the buttons,
// and the grip on the plot's own +6 dB line between its 664 and 1338 Hz
// marks; and the pictures themselves (dialog_regions.py): every text on
// them and under no other control's image, the curve in the plot.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dsp_tracks.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace filter_dialogs_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr const char* kWindowId = "DSPFILTER-SETUP";
constexpr const char* kPlaybackProfile = "-9223372036854775807";
// At 480x800: the value box right of the slider, the Q button (the third of
// the parameter buttons) and Done (the last of the bar).
constexpr int kValueX = 431, kValueY = 600;
constexpr int kQX = 424, kQY = 682;
constexpr int kDoneX = 373, kBarY = 773;

constexpr char kOneBandPreset[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<eqp version=\"5\">\n"
    "\t<preset id=\"1\" name=\"One band\" bind=\"0\" lock=\"0\" preamp=\"0.000000\">\n"
    "\t\t<band type=\"PEAKEQ\" gain=\"0\" freq=\"1000\" Q=\"0.70710677\" />\n"
    "\t</preset>\n</eqp>\n";

// The first band of the saved preset file: "type gain freq Q".
constexpr char kFirstBand[] = R"(
import sys, xml.etree.ElementTree as ET
band = ET.parse(sys.argv[1]).getroot().find('preset').find('band')
print(band.get('type'), float(band.get('gain')), float(band.get('freq')), float(band.get('Q')))
)";

const SDumpedObject* Labelled(const std::vector<SDumpedObject>& tree, int window,
                              const std::string& text) {
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.shown && o.has_text && o.text == text) return &o;
    }
    return nullptr;
}

// The dialog's regions in a dump of `width` x `height`: every shown object
// of the dialog's window inside the screen, the plot above the slider, the
// grip on the plot's +6 dB line between its 664 and 1338 Hz marks.
void CheckRegions(const std::string& dump, int width, int height) {
    SCOPED_TRACE(dump);
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    const int window = FindObject(tree, kWindowId, true);
    ASSERT_GE(window, 0) << ReadWholeFile(dump);
    const int grid = FindObject(tree, "Lyr[GRID-SPEC]", true);
    const int slider = FindObject(tree, "Sld[PARAM]", true);
    const int grip = FindObject(tree, "But[GRIP]", true);
    ASSERT_GE(grid, 0);
    ASSERT_GE(slider, 0);
    ASSERT_GE(grip, 0);
    for (int i : {grid, slider, grip}) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        EXPECT_GE(o.box[0], 0) << o.AnyName();
        EXPECT_GE(o.box[1], 0) << o.AnyName();
        EXPECT_LE(o.box[2], width) << o.AnyName();
        EXPECT_LE(o.box[3], height) << o.AnyName();
    }
    EXPECT_LE(tree[static_cast<size_t>(grid)].box[3], tree[static_cast<size_t>(slider)].box[1])
        << "the plot lies above the slider";
    const SDumpedObject* plus6 = Labelled(tree, grid, "+6");
    const SDumpedObject* low = Labelled(tree, grid, "664");
    const SDumpedObject* high = Labelled(tree, grid, "1338");
    ASSERT_NE(nullptr, plus6);
    ASSERT_NE(nullptr, low);
    ASSERT_NE(nullptr, high);
    const SDumpedObject& g = tree[static_cast<size_t>(grip)];
    const int gy = (g.box[1] + g.box[3]) / 2, gx = (g.box[0] + g.box[2]) / 2;
    EXPECT_NEAR(gy, (plus6->box[1] + plus6->box[3]) / 2, 3) << "the grip at +6 dB";
    EXPECT_GT(gx, (low->box[0] + low->box[2]) / 2);
    EXPECT_LT(gx, (high->box[0] + high->box[2]) / 2);
}

TEST(FilterDialogsRun, ATypedQOnAPeakingBandIsSoxsEqualizerInTheWav) {
    // The dialogs' code runs in process under the sanitizers (their tests
    // over a real player and the engine); this start adds the host's steps.
    KESTROV_SKIP_UNDER_SANITIZERS("driven in process under the sanitizers");
    const std::string noise = DspTrack(kDspNoise);
    ASSERT_FALSE(noise.empty()) << "the DSP tracks could not be made";
    ProgramSandbox box("filter-dialogs-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    fs::copy_file(noise, music + "/noise.flac");
    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    WriteText(presets, kOneBandPreset);
    ASSERT_EQ(RunFirstStart(box, {"--music", music}), 0) << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    // The equaliser on with the preset, in the playback profile too; no
    // automatic gain, no dither and no fade at the stop.
    Sqlite(db,
           "REPLACE INTO settings (name, version, data) VALUES ('SETTING__EQ', 3, "
           "'Enabled:1;PresetIdUnb:1;');");
    StopWithoutFade(db);
    Sqlite(db, std::string("UPDATE profiles SET data = json_set(data, '$.settings.dsp.eq', "
                           "json('{\"active\":true,\"preset\":1}'), "
                           "'$.settings.dsp.agp.active', json('false'), "
                           "'$.settings.dsp.dither.active', json('false')) WHERE guid = ") +
                   kPlaybackProfile + ";");

    const std::string open480 = box.root.File("open480.txt"),
                      typed800 = box.root.File("typed800.txt");
    const std::string typed480 = box.root.File("typed480.txt"), done = box.root.File("done.txt");
    const std::string wav = box.root.File("out.wav");
    std::string steps = "frames 30\ndialog DSPFILTER-SETUP\nframes 10\n";
    steps +=
        "shot " + ScriptWord(box.root.File("open480.png")) + "\ndump " + ScriptWord(open480) + "\n";
    steps += ScriptTypeInto(kValueX, kValueY, "6", 12);
    steps += "tap " + std::to_string(kQX) + " " + std::to_string(kQY) + "\nframes 10\n";
    steps += ScriptTypeInto(kValueX, kValueY, "1.41", 12);
    steps += "dump " + ScriptWord(typed480) + "\nshot " +
             ScriptWord(box.root.File("typed480.png")) + "\n";
    steps += "size 800x480\nframes 10\nshot " + ScriptWord(box.root.File("typed800.png")) +
             "\ndump " + ScriptWord(typed800) + "\nsize 480x800\nframes 10\n";
    steps += "tap " + std::to_string(kDoneX) + " " + std::to_string(kBarY) + "\nframes 10\n";
    // The track plays from the start, over the edits; at its end the play
    // command (1) plays it once more, with the band in force.
    steps += "dump " + ScriptWord(done) + "\nawait \"now playing position 10000 ms, 0 ms left\"\n";
    // The first press takes the ended track back to its start, the second plays it.
    steps += "cmd 1 1 0 0 0\nframes 10\ncmd 1 1 0 0 0\n";
    // Its middle first: the play command repeats the ended track's last
    // position line before the track starts again.
    steps += "await \"now playing position 5\"\n";
    // The file output writes in real time, behind the decoder: time for the rest.
    steps += "await \"now playing position 10000 ms, 0 ms left\"\nframes 1 3000\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    fs::remove(box.Log());
    ASSERT_TRUE(kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off", "--script", script,
              "--run-ms", "60000", "--log", box.Log(), "--music", music})))
        << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_EQ(CountOf(log, "dialog DSPFILTER-SETUP: no dialog"), 0u) << log;

    // The dialog as it opened: the gain selected, the title with the kind.
    const std::vector<SDumpedObject> opened = ReadObjectTree(open480);
    const int window = FindObject(opened, kWindowId, true);
    ASSERT_GE(window, 0) << log;
    EXPECT_NE(nullptr, Labelled(opened, FindObject(opened, "Lyr[WND-ENTRY]", true), "0.000"));
    EXPECT_NE(nullptr, Labelled(opened, window, "FILTER: PEAKING"));
    // Typed: Q shows 1.410; the band survives the dialog made again at 800x480.
    CheckRegions(typed480, 480, 800);
    CheckRegions(typed800, 800, 480);
    // The pictures by region against their dumps (dialog_regions.py): every
    // text on the screen and under no other control's image, the plot and
    // the slider inside the picture, the band's curve in the plot.
    for (const char* shot : {"typed480", "typed800"}) {
        const std::string base = box.root.File(shot);
        EXPECT_EQ("", DialogRegionFailures(base + ".txt", base + ".png", kWindowId,
                                           {"--inside", "plot", "--inside", "Sld[PARAM]", "--curve",
                                            "786bff", "--no-overlap"}))
            << shot;
    }
    for (const std::string& dump : {typed480, typed800}) {
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        EXPECT_NE(nullptr, Labelled(tree, FindObject(tree, kWindowId, true), "1.410")) << dump;
    }
    EXPECT_LT(FindObject(ReadObjectTree(done), kWindowId, true), 0) << "Done closes it";

    // The WAV against sox's equaliser of the same track.
    const std::string reference = box.root.File("sox.wav");
    ASSERT_TRUE(SoxReference(noise, {"equalizer", "1000", "1.41q", "6"}, reference));
    std::string error;
    // Its second play, after Done: the first began before the WAV did.
    auto measured = DspMeasure(
        {"transfer", noise, wav, reference, "--after", "5", "--lo", "20", "--hi", "20000"}, &error);
    ASSERT_FALSE(measured.empty()) << error << log;
    EXPECT_LT(measured["LL.deviation"], 0.1)
        << "left; the source at " << measured["offset"] << " s";
    EXPECT_LT(measured["RR.deviation"], 0.1) << "right";

    // The preset file the program saved holds the band.
    std::string band;
    ASSERT_TRUE(kt::RunPythonCapture({"-c", kFirstBand, presets}, band));
    std::istringstream in(band);
    std::string type;
    double gain = 0, freq = 0, q = 0;
    in >> type >> gain >> freq >> q;
    EXPECT_EQ("PEAKEQ", type) << band;
    EXPECT_NEAR(6.0, gain, 1e-4) << band;
    EXPECT_NEAR(1000.0, freq, 1e-3) << band;
    EXPECT_NEAR(1.41, q, 1e-4) << band;
}

}  // namespace filter_dialogs_run
}  // namespace ovix::mp::host::testing
