// The parametric equaliser's set-up on the real program, headless, its sound
// into a WAV, over a one-band preset (a 1 kHz peak of Q 1.41 at 0 dB) the
// test writes: filler tones, during which the script works the dialogs, and
// noise stretches (channels independent) after them, each measured against
// sox's rendering of the same noise (scipy's transfer estimate). Two
// sandboxes side by side:
// - Cancel: the band's slider dragged up, Cancel: the noise after it is flat
//   within 0.05 dB and the preset file is byte for byte as written (sha256);
// - Done: the band dragged to about +6 dB and Done: the noise equals sox's
//   `equalizer 1000 1.41q G`, G the gain the saved preset holds, within 0.1
//   dB from 20 Hz to 20 kHz; the preamp typed as -6 (after texts that give
//   no finite number, which leave it alone, then -0 and nothing, both 0) and
//   Done: the noise in the same track lies 6.02 +- 0.02 dB lower; the layout
//   child opened by the settings button, 10 bands and 2 channel sets typed
//   and Done: the dump shows the band rows and the L and R buttons, the
//   preset file both sets of ten; the second set's band dragged back to 0 dB
//   and Done: the last noise's left channel keeps the peak, its right one is
//   flat, 6.02 +- 0.05 dB below its source (the preamp set two tracks
//   before holds in every new track). No sample is non-finite.
// At the end the enlarged plot and the layout child are opened over the
// dialog and the surface turned to 800x480 under them: the program goes on
// and writes its pictures, checked by region against their dumps (the
// dialog's plot holds the curve, no caption lies under an icon; the
// enlarged plot is twice its source's height and draws its curve).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dsp_tracks.h"
#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace eq_dialogs_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr char kOneBandPreset[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<eqp version=\"5\">\n"
    "\t<preset id=\"1\" name=\"One band\" bind=\"0\" lock=\"0\" preamp=\"0.000000\">\n"
    "\t\t<band type=\"PEAKEQ\" gain=\"0\" freq=\"1000\" Q=\"1.41\" />\n"
    "\t</preset>\n</eqp>\n";
constexpr char kPlaybackProfile[] = "-9223372036854775807";

// Where the dialog's parts lie at 480x800 (the dump's boxes): the first
// band's slider knob and the preamp's value box; the bar's Cancel, Settings
// (joined with Undo) and Done; the layout's bands and channels value boxes;
// with two channel sets the R button and the first band's knob below them.
constexpr int kBandKnob[2] = {190, 518};
constexpr int kBandKnobAtSix = 272;
constexpr int kPreampValue[2] = {426, 598};
constexpr int kBarY = 773, kCancelX = 90, kSettingsX = 271, kDoneX = 373;
constexpr int kBandsValue[2] = {426, 278};
constexpr int kChannelsValue[2] = {426, 358};
constexpr int kRightButton[2] = {296, 442};
constexpr int kSetBandKnob[2] = {272, 608};

std::string EqXPath(const std::string& file, const std::string& path) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"xmllint", "--xpath", path, file}, out)) << path;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string Sha256(const std::string& path) {
    std::string out;
    if (!kt::RunCapture({"sha256sum", path}, out)) return "";
    return out.substr(0, out.find(' '));
}

// The steps of the script, one a line.
class EqScript {
public:
    void Line(const std::string& line) { s_ << line << "\n"; }
    void Tap(int x, int y) { s_ << "tap " << x << " " << y << "\nframes 10\n"; }
    // A finger dragging a knob along its row, a frame a step.
    void Drag(int from, int to, int y) {
        s_ << "down " << from << " " << y << "\nframes 1\n";
        const int step = to > from ? 10 : -10;
        for (int x = from + step; step > 0 ? x < to : x > to; x += step)
            s_ << "move " << x << " " << y << "\nframes 1\n";
        s_ << "move " << to << " " << y << "\nframes 1\nup " << to << " " << y << "\nframes 10\n";
    }
    // A value box's entry: its text cleared, `typed` typed, Return, and
    // frames for the dialog to show again before the next step (a tap while
    // it is still hidden would reach the main screen). No tree is waited
    // for: a preamp change animates the main screen's level display.
    void Type(const int at[2], const std::string& typed) {
        s_ << "tap " << at[0] << " " << at[1] << "\nframes 20\n";
        for (int i = 0; i < 8; ++i) s_ << "key BackSpace\n";
        if (!typed.empty()) s_ << "text \"" << typed << "\"\n";
        s_ << "key Return\nframes 20\n";
    }
    std::string Text() const { return s_.str(); }

private:
    std::ostringstream s_;
};

// A sandbox whose library plays `tracks` (names in the music folder, files
// copied from `made`) with the one-band preset current and the equaliser on;
// nothing else in the playback profile that changes the sound.
bool PrepareSandbox(ProgramSandbox& box, const std::string& made,
                    const std::vector<std::string>& tracks) {
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    for (const std::string& t : tracks) fs::copy_file(made + "/" + t, music + "/" + t);
    if (MakeLibraryFirst(box) != 0) return false;
    const std::string library = box.LibraryFolder();
    WriteText(library + "/eq_presets.xml", kOneBandPreset);
    const std::string db = library + "/kestrovpx.db";
    Sqlite(db,
           "REPLACE INTO settings (name, version, data) VALUES ('SETTING__EQ', 3, "
           "'Enabled:1;PresetIdUnb:1;');");
    // The lists' opening hint off: the pictures and the dumps then agree.
    Sqlite(db,
           "UPDATE settings SET data = replace(data, ';UIListDemo:1;', ';UIListDemo:0;') "
           "WHERE name = 'SETTING__MISC';");
    Sqlite(db, std::string("UPDATE profiles SET data = json_set(data, '$.settings.dsp.eq', "
                           "json('{\"active\":true,\"preset\":1}'), '$.settings.dsp.agp.active', "
                           "json('false'), '$.settings.dsp.dither.active', json('false')) "
                           "WHERE guid = ") +
                   kPlaybackProfile + ";");
    return Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__EQ'").find("Enabled:1;") !=
           std::string::npos;
}

SSideRun HeadlessRun(const ProgramSandbox& box, const std::string& script, const std::string& wav) {
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    return {HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off",
                                  "--script", steps, "--run-ms", "90000", "--log", box.Log(),
                                  "--music", box.root.File("music")}),
            box.root.File("run-output.txt")};
}

// A transfer of the noise `source` in `wav` against `reference` ("-" flat),
// as a command of DspMeasureEach.
std::vector<std::string> Transfer(const std::string& source, const std::string& wav,
                                  const std::string& reference) {
    return {"transfer", source, wav, reference};
}

TEST(EqDialogsRun, CancelIsFlatDoneMatchesSoxAndTheLayoutSplitsTheChannels) {
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process dialog tests cover it");
    kt::TempDir made("eq-dialogs-tracks");
    ASSERT_TRUE(made.ok());
    // Noise, channels independent: three stretches of one seeded run, each
    // found by cross-correlation in the WAV; 300 Hz fillers between them.
    const std::string longNoise = made.File("long.wav");
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", longNoise,
                         "synth", "12", "whitenoise", "vol", "0.1"}));
    const std::vector<std::string> noises = {"02 na.flac", "nb.wav", "05 nc.flac"};
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(
            kt::Run({"sox", longNoise, made.File(noises[i]), "trim", std::to_string(4 * i), "4"}));
    const auto tone = [&](const std::string& name, const char* seconds) {
        return kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", made.File(name),
                        "synth", seconds, "sine", "300", "vol", "0.1"});
    };
    // The noise the preamp is first measured on follows its filler in one
    // track; the last noise, two tracks later, shows new tracks keep it.
    const std::vector<std::string> tracks = {"01 fa.flac", noises[0], "03 fb.flac", "04 fc.flac",
                                             noises[2]};
    ASSERT_TRUE(tone(tracks[0], "6") && tone("fb-tone.wav", "8") && tone(tracks[3], "10"));
    ASSERT_TRUE(
        kt::Run({"sox", made.File("fb-tone.wav"), made.File(noises[1]), made.File(tracks[2])}));

    ProgramSandbox cancel("eq-dialogs-cancel");
    ProgramSandbox done("eq-dialogs-done");
    ASSERT_TRUE(cancel.root.ok() && done.root.ok());
    ASSERT_TRUE(PrepareSandbox(cancel, made.path(), {tracks[0], tracks[1]}));
    ASSERT_TRUE(PrepareSandbox(done, made.path(), tracks));
    const std::string presetsBefore = Sha256(cancel.LibraryFolder() + "/eq_presets.xml");
    ASSERT_FALSE(presetsBefore.empty());

    EqScript c;
    c.Line("await \"now playing: state 1\"");
    c.Line("dialog EQ-SETUP");
    c.Line("frames 10");
    c.Drag(kBandKnob[0], kBandKnobAtSix, kBandKnob[1]);
    c.Line("dump " + ScriptWord(cancel.root.File("dragged.txt")));
    c.Tap(kCancelX, kBarY);
    c.Line("await \"track change: \\\"na\\\"\"");
    c.Line("frames 1 4600");

    EqScript d;
    d.Line("await \"now playing: state 1\"");
    d.Line("dialog EQ-SETUP");
    d.Line("frames 10");
    d.Drag(kBandKnob[0], kBandKnobAtSix, kBandKnob[1]);
    d.Tap(kDoneX, kBarY);
    // The preamp: texts that give no finite number (the number keyboard
    // has no letters: "nan" and "inf" are the in-process tests'), -0 and
    // nothing, then -6.
    d.Line("await \"track change: \\\"fb\\\"\"");
    d.Line("dialog EQ-SETUP");
    d.Line("frames 10");
    const std::string nines(45, '9');  // 1e45: past a float's range
    for (const std::string& bad : {nines, "-" + nines, std::string("-0"), std::string()})
        d.Type(kPreampValue, bad);
    d.Line("dump " + ScriptWord(done.root.File("refused.txt")));
    d.Type(kPreampValue, "-6");
    d.Tap(kDoneX, kBarY);
    // The layout: ten bands, two channel sets; the second set's band back
    // at 0 dB.
    d.Line("await \"track change: \\\"fc\\\"\"");
    d.Line("dialog EQ-SETUP");
    d.Line("frames 10");
    d.Tap(kSettingsX, kBarY);
    d.Line("dump " + ScriptWord(done.root.File("layout.txt")));
    d.Type(kBandsValue, "10");
    d.Type(kChannelsValue, "2");
    d.Tap(kDoneX, kBarY);
    d.Line("dump " + ScriptWord(done.root.File("sets.txt")));
    d.Tap(kRightButton[0], kRightButton[1]);
    d.Drag(kSetBandKnob[0], kBandKnob[0], kSetBandKnob[1]);
    d.Tap(kDoneX, kBarY);
    d.Line("await \"track change: \\\"nc\\\"\"");
    d.Line("frames 1 4600");
    // Children over the dialog, then the surface turned under them.
    // Each picture after the list has come to rest, its dump beside it.
    const auto picture = [&](const char* name) {
        d.Line("frames 30");
        d.Line("dump " + ScriptWord(done.root.File((std::string(name) + ".txt").c_str())));
        d.Line("shot " + ScriptWord(done.root.File((std::string(name) + ".png").c_str())));
    };
    d.Line("dialog EQ-SETUP");
    picture("eq-tall");
    d.Line("dialog EFX-PLOT");
    picture("plot-tall");
    d.Line("size 800x480");
    picture("plot-wide");
    d.Line("key Escape");
    picture("eq-wide");
    d.Line("size 480x800");
    d.Line("frames 10");
    d.Tap(kSettingsX, kBarY);
    d.Line("size 800x480");
    d.Line("frames 10");
    d.Line("dump " + ScriptWord(done.root.File("layout-wide.txt")));

    const std::string cancelWav = cancel.root.File("out.wav");
    const std::string doneWav = done.root.File("out.wav");
    const std::vector<bool> ran = RunSideBySide(
        {HeadlessRun(cancel, c.Text(), cancelWav), HeadlessRun(done, d.Text(), doneWav)});
    const std::string cancelLog = ReadWholeFile(cancel.Log());
    const std::string doneLog = ReadWholeFile(done.Log());
    ASSERT_TRUE(ran[0]) << cancelLog;
    ASSERT_TRUE(ran[1]) << doneLog;
    ASSERT_NE(doneLog.find("script done: stopping"), std::string::npos) << doneLog;

    // The band's gain as the Done run saved it: the references of the
    // WAVs' noises are sox's peak of it. Every measure of the two WAVs
    // below is made in one run of the measuring script.
    const std::string presets = done.LibraryFolder() + "/eq_presets.xml";
    const std::string gain =
        EqXPath(presets, "string(/eqp/preset[@id='1']/channel[@id='0']/band[1]/@gain)");
    ASSERT_FALSE(gain.empty()) << ReadWholeFile(presets);
    const std::string peak = made.File("peak.wav");
    ASSERT_TRUE(SoxReference(made.File(noises[0]), {"equalizer", "1000", "1.41q", gain}, peak));
    const std::string peakB = made.File("peak-b.wav");
    ASSERT_TRUE(SoxReference(made.File(noises[1]),
                             {"equalizer", "1000", "1.41q", gain, "gain", "-6.0206"}, peakB));
    const std::string peakC = made.File("peak-c.wav");
    ASSERT_TRUE(SoxReference(made.File(noises[2]), {"equalizer", "1000", "1.41q", gain}, peakC));
    std::string error;
    std::vector<std::map<std::string, double>> measured =
        DspMeasureEach({Transfer(made.File(noises[0]), cancelWav, "-"),
                        Transfer(made.File(noises[0]), doneWav, peak),
                        Transfer(made.File(noises[1]), doneWav, peakB),
                        Transfer(made.File(noises[2]), doneWav, "-"),
                        Transfer(made.File(noises[2]), doneWav, peakC),
                        {"finite", doneWav}},
                       &error);

    // Cancel: the band moved (the dump shows a gain), then nothing of it.
    EXPECT_TRUE(kt::FindsPattern(ReadWholeFile(cancel.root.File("dragged.txt")),
                                 "Gain: [56]\\.[0-9]{2} dB"));
    std::map<std::string, double> m = measured[0];
    ASSERT_FALSE(m.empty()) << error;
    EXPECT_LT(m["LL.deviation"], 0.05);
    EXPECT_LT(m["RR.deviation"], 0.05);
    EXPECT_EQ(Sha256(cancel.LibraryFolder() + "/eq_presets.xml"), presetsBefore);

    // Done: the band's gain, sox's peak of it.
    EXPECT_NEAR(std::stod(gain), 6.0, 0.3) << "the drag ends near +6 dB";
    m = measured[1];
    ASSERT_FALSE(m.empty()) << error;
    EXPECT_LT(m["LL.deviation"], 0.1);
    EXPECT_LT(m["RR.deviation"], 0.1);
    const double before = m["LL.gain"];

    // The preamp: the refused texts left 0.00; -6 dB lowers the noise after
    // it by 6.02 dB against the first.
    EXPECT_NE(ReadWholeFile(done.root.File("refused.txt")).find("text=\"0.00\""),
              std::string::npos);
    EXPECT_EQ(EqXPath(presets, "string(/eqp/preset[@id='1']/@preamp)"), "-6.000000");
    m = measured[2];
    ASSERT_FALSE(m.empty()) << error;
    EXPECT_NEAR(m["LL.gain"] - before, -6.02, 0.02);
    EXPECT_NEAR(m["RR.gain"] - before, -6.02, 0.02);
    EXPECT_LT(m["LL.deviation"], 0.1);
    EXPECT_LT(m["RR.deviation"], 0.1);

    // The layout: the band rows the list shows and the two sets' buttons;
    // ten bands in both sets saved.
    const std::string sets = ReadWholeFile(done.root.File("sets.txt"));
    EXPECT_NE(sets.find("#1 ("), std::string::npos);
    EXPECT_NE(sets.find("#2 ("), std::string::npos);
    EXPECT_NE(sets.find("name=\"Pin[ID-0]\""), std::string::npos);
    EXPECT_NE(sets.find("name=\"Pin[ID-1]\""), std::string::npos);
    EXPECT_EQ(EqXPath(presets, "string(/eqp/preset[@id='1']/@channels)"), "2");
    EXPECT_EQ(EqXPath(presets, "count(/eqp/preset[@id='1']/channel[@id='0']/band)"), "10");
    EXPECT_EQ(EqXPath(presets, "count(/eqp/preset[@id='1']/channel[@id='1']/band)"), "10");
    // The second set's band at 0 dB: the left channel keeps the peak, the
    // right one is flat, both at one level: against a flat reference the
    // right channel strays by its level alone, against the peak the left
    // one too. That level is the preamp set two tracks before: every new
    // sound plays with it.
    const std::map<std::string, double> flat = measured[3];
    ASSERT_FALSE(flat.empty()) << error;
    m = measured[4];
    ASSERT_FALSE(m.empty()) << error;
    const double level = flat.at("RR.gain");
    EXPECT_NEAR(level, -6.02, 0.05) << "the preamp reaches the tracks after the one it was set in";
    EXPECT_NEAR(flat.at("RR.deviation"), std::fabs(level), 0.1) << "the right channel is flat";
    EXPECT_NEAR(m["LL.deviation"], std::fabs(level), 0.1) << "the left one has the peak";
    EXPECT_GT(m["RR.deviation"], 3.0) << "the right channel lost the peak";

    m = measured[5];
    ASSERT_FALSE(m.empty()) << error;
    EXPECT_EQ(m["nonfinite"], 0);
    // The pictures by region: the dialog's plot draws the preset's curve,
    // no caption lies under an icon; the enlarged plot, which lived through
    // the turn of the surface, draws the same curve twice as high.
    const auto at = [&](const char* name, const char* ext) {
        return done.root.File((std::string(name) + ext).c_str());
    };
    const std::vector<std::string> common = {"--inside", "plot", "--curve", "786bff",
                                             "--no-overlap"};
    for (const char* shot : {"eq-tall", "eq-wide"})
        EXPECT_EQ("", DialogRegionFailures(at(shot, ".txt"), at(shot, ".png"), "EQ-SETUP", common))
            << shot;
    for (const auto& [shot, source] :
         {std::pair{"plot-tall", "eq-tall"}, {"plot-wide", "eq-wide"}}) {
        std::vector<std::string> checks = common;
        checks.insert(checks.end(), {"--like", at(source, ".txt"), at(source, ".png"), "EQ-SETUP"});
        EXPECT_EQ("", DialogRegionFailures(at(shot, ".txt"), at(shot, ".png"), "EFX-PLOT", checks))
            << shot;
    }
    EXPECT_NE(ReadWholeFile(done.root.File("layout-wide.txt")).find("EQUI-SETUP"),
              std::string::npos);
}

}  // namespace eq_dialogs_run
}  // namespace ovix::mp::host::testing
