// Output routes on the real program, driven by its --script: an equaliser
// preset bound to the wired output kind (the binding and the preset as
// sqlite3 and the test wrote them while the program was stopped) becomes
// current when command 21 reports the headphones: the WAV after the command
// has the preset's response (a +9 dB one-octave peak at 1 kHz), as sox's
// own peaking equaliser gives it on the source. Command 21 taking the
// headphones out pauses with `JackAutoStop` on (the log says so, the WAV
// goes silent), also after a restart that starts on the wired route. A
// preset bound to a library folder plays with a file of it opened alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace output_route_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr const char* kPlaybackProfile = "-9223372036854775807";
// The catalogue's "6-Band Parametric" preset: its 1 kHz band gets the peak.
constexpr const char* kWiredPreset = "35";
constexpr const char* kFlatPreset = "32";
// The same catalogue preset, made a folder preset for a folder's binding.
constexpr const char* kFolderPreset = "35";
constexpr double kPeakDb = 9.0;

// A number sox's "stat" prints after `key`, NAN when it printed none.
double SoxStat(const std::vector<std::string>& command, const std::string& key) {
    std::string line = "sox";
    for (const std::string& word : command) line += " '" + word + "'";
    std::string out;
    if (!kt::RunCapture({"sh", "-c", line + " stat 2>&1"}, out)) return NAN;
    const size_t at = out.find(key);
    return at == std::string::npos ? NAN : std::strtod(out.c_str() + at + key.size(), nullptr);
}

// The level (dB) of the 800-1250 Hz band over the 100-200 Hz band of what
// `input` (sox's input words, then its effects) gives.
double BandTilt(const std::vector<std::string>& input) {
    const auto rms = [&](const char* band) {
        // sox IN -n EFFECTS: the file is read, nothing written.
        std::vector<std::string> words = input;
        for (const char* w : {"sinc", band}) words.push_back(w);
        words.insert(words.begin() + 1, "-n");
        return SoxStat(words, "RMS     amplitude:");
    };
    return 20.0 * std::log10(rms("800-1250") / rms("100-200"));
}

// Lifts the 1 kHz band of the preset `id` in the preset file to +9 dB; with
// `bind` (a library category's number) it becomes a preset of that category,
// which a binding of the category may name.
bool LiftTheBandAt1k(const std::string& presets, const char* id, const char* bind = "") {
    return kt::RunPython({"-c", R"(
import re, sys
path, wanted, bind = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(path, encoding='utf-8').read()
head = '<preset id="%s" ' % wanted
start = text.index(head)
end = text.index('</preset>', start)
block = re.sub(r'gain="0" freq="1000" ', 'gain="9" freq="1000" ', text[start:end], count=1)
assert block != text[start:end]
if bind:
    block, n = re.subn(r' bind="0" ', ' bind="%s" ' % bind, block, count=1)
    assert n == 1
open(path, 'w', encoding='utf-8').write(text[:start] + block + text[end:])
)",
                          presets, id, bind});
}

// The equaliser on in the playback profile over the flat preset, without
// the peak gain and the dither.
void EqualiserOnWithoutPeakGainOrDither(const std::string& db) {
    Sqlite(db, std::string("UPDATE profiles SET data = json_set(data, '$.settings.dsp.eq', "
                           "json('{\"active\":true,\"preset\":") +
                   kFlatPreset +
                   "}'), '$.settings.dsp.agp.active', json('false'), "
                   "'$.settings.dsp.dither.active', json('false')) WHERE guid = " +
                   kPlaybackProfile + ";");
}

// Thirty seconds of one second of noise over and over in `music`, made
// anew: the few seconds a WAV holds then have the bands of the whole file.
// Thirty seconds of fresh noise gave a three-second stretch bands of their
// own, some 0.3 dB either way. Empty when sox fails.
std::string MakeRepeatedNoise(const std::string& music) {
    fs::create_directories(music);
    const std::string source = music + "/noise.flac";
    if (!kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "1",
                  "whitenoise", "vol", "0.2", "repeat", "29"}))
        return "";
    return source;
}

TEST(OutputRouteRun, TheWiredPresetFollowsCommand21AndPullingTheHeadphonesPauses) {
    ProgramSandbox box("output-route-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    const std::string source = MakeRepeatedNoise(music);
    ASSERT_FALSE(source.empty());
    const auto start = [&](const std::string& wav, const std::string& steps,
                           const std::vector<std::string>& extra) {
        return RunScriptIntoWav(box, music, wav, steps, extra);
    };

    // The first start makes the library, the preset file and the profiles.
    start(box.root.File("first.wav"), "frames 30\n", {});
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    ASSERT_TRUE(fs::exists(presets)) << ReadWholeFile(box.Log());

    // While it is stopped: the wired preset's 1 kHz band at +9 dB, the
    // flat preset bound to the speaker and the wired preset to the wired
    // kind, the equaliser on in the playback profile, without the peak
    // gain and the dither, and the pause at once.
    ASSERT_TRUE(LiftTheBandAt1k(presets, kWiredPreset));
    Sqlite(db, std::string("REPLACE INTO settings (name, version, data) VALUES ('SETTING__EQ', 3, "
                           "'Enabled:1;PresetIdUnb:") +
                   kFlatPreset + ";PresetBindSpeaker:" + kFlatPreset +
                   ";PresetBindJack:" + kWiredPreset + ";');");
    StopWithoutFade(db);
    ASSERT_NE(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'")
                  .find(";StopFadeOut:0;"),
              std::string::npos);
    EqualiserOnWithoutPeakGainOrDither(db);

    // Started on the wired route: the headphones out (a pause, the speaker's
    // flat preset), play again, the headphones in: from then on the WAV has
    // the wired preset's response. The start finds nothing playing and lets
    // the output rest, and the host's play wakes it: route changes in the
    // 5 s after a wake neither play nor pause, so the first is posted with a
    // delay past them (the core's own clock), and the play is sent once it
    // has paused.
    const std::string plugged = box.root.File("plugged.wav");
    const std::string log =
        start(plugged,
              "frames 60\ncmd 21 1 4 0 5500\nframes 420\ncmd 1 1 0 0 0\nframes 30\n"
              "cmd 21 1 5 0 0\nframes 240\n",
              {"--route-mask", "1"});
    EXPECT_NE(log.find("audio route: mask 4 (kind 0), output kind 4"), std::string::npos) << log;
    EXPECT_NE(log.find("audio route: pause"), std::string::npos) << log;
    EXPECT_NE(log.find("audio route: mask 5 (kind 0), output kind 1"), std::string::npos) << log;
    // The part before the preset took over (the mix renders ahead) is left out.
    const double played = BandTilt({plugged, "trim", "0.5"});
    const double expected = BandTilt({source, "equalizer", "1000", "1o", "9"});
    const double flat = BandTilt({source});
    EXPECT_NEAR(played, expected, 0.5) << "source " << flat << " dB";
    EXPECT_GT(played - flat, kPeakDb - 3.0) << "no clear peak at 1 kHz";
    // The stop wrote the bindings back.
    const std::string eq = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__EQ'");
    EXPECT_NE(eq.find(std::string(";PresetBindJack:") + kWiredPreset + ";"), std::string::npos)
        << eq;

    // After a restart on the wired route: the headphones out pause at once,
    // and the WAV after the command stays silent.
    const std::string pulled = box.root.File("pulled.wav");
    const std::string again =
        start(pulled, "frames 60\ncmd 21 1 4 0 5500\nframes 480\n", {"--route-mask", "1"});
    EXPECT_NE(again.find("audio route: pause"), std::string::npos) << again;
    EXPECT_GT(SoxStat({pulled, "-n"}, "Length (seconds):"), 0.8) << again;
    EXPECT_EQ(SoxStat({pulled, "-n", "trim", "0.6"}, "Maximum amplitude:"), 0.0) << again;
}

// The same response from a preset bound to a folder of the library: a file
// of that folder opened alone (a script's `open`, as a file manager's "open
// with" hands it over) plays with the folder's preset, as it does from the
// library.
TEST(OutputRouteRun, AFileOpenedAloneInABoundFolderPlaysWithTheFoldersPreset) {
    ProgramSandbox box("folder-preset-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    const std::string source = MakeRepeatedNoise(music);
    ASSERT_FALSE(source.empty());
    // The first start scans the folder into the library.
    RunScriptIntoWav(box, music, box.root.File("first.wav"), "frames 30\n");
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    ASSERT_TRUE(fs::exists(presets)) << ReadWholeFile(box.Log());
    // A folder preset (category 9) with the peak.
    ASSERT_TRUE(LiftTheBandAt1k(presets, kFolderPreset, "9"));
    // The folder bound to the lifted preset, the flat one free.
    Sqlite(db, std::string("REPLACE INTO plist_directory_eq (guid, preset_id) SELECT guid, ") +
                   kFolderPreset + " FROM plist_directory WHERE path = " + SqlText(music) + ";");
    ASSERT_EQ(Sqlite(db, "SELECT count(*) FROM plist_directory_eq;"), "1");
    Sqlite(db, std::string("REPLACE INTO settings (name, version, data) VALUES ('SETTING__EQ', 3, "
                           "'Enabled:1;PresetIdUnb:") +
                   kFlatPreset + ";');");
    StopWithoutFade(db);
    EqualiserOnWithoutPeakGainOrDither(db);

    const std::string opened = box.root.File("opened.wav");
    const std::string log =
        RunScriptIntoWav(box, music, opened, "frames 30\nopen \"" + source + "\"\nframes 240\n");
    const double played = BandTilt({opened, "trim", "0.5"});
    const double expected = BandTilt({source, "equalizer", "1000", "1o", "9"});
    const double flat = BandTilt({source});
    EXPECT_NEAR(played, expected, 0.5) << "source " << flat << " dB\n" << log;
    EXPECT_GT(played - flat, kPeakDb - 3.0) << "no clear peak at 1 kHz";
    EXPECT_EQ(Sqlite(db, "SELECT preset_id FROM plist_directory_eq;"), kFolderPreset);
}

}  // namespace output_route_run
}  // namespace ovix::mp::host::testing
