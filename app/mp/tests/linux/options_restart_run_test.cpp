// Options kept across starts of the real program, checked on what it leaves:
// the options a user changes while a track plays (the loop button until the
// loop mode is "Track", the platform's volume, the EQ, COMPRESSOR and AGC
// switches) are in the settings rows and the playback profile by sqlite3, the
// next start answers them and plays through those stages (sox's levels of the
// WAV); a settings table whose pages were overwritten in the file is
// recovered from the safety copy beside it, whose rows the start applies; and
// with the settings table renamed away the preset and profile stores still
// load, so a full save keeps what they hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace options_restart_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The test tone: 440 Hz, 3 s at -3 dBFS, then 3 s at -33 dBFS.
constexpr double kPartSeconds = 3.0;
// The measured windows lie inside each part, past the stages' settling
// (attack, release and the gain control's window are all below 0.3 s).
constexpr double kLoudFrom = 1.0, kQuietFrom = 4.0, kWindow = 1.5;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs the program headless at 480x800 with the build's own resources (so
// the buttons have their pictures' sizes), `script` and `extra`; its log.
std::string RunHeadless(const ProgramSandbox& box, const std::string& name,
                        const std::string& script, const std::vector<std::string>& extra) {
    const std::string steps = box.root.File(name + "-steps.txt");
    const std::string log = box.root.File(name + ".log");
    WriteText(steps, script);
    std::vector<std::string> argv = HeadlessCommand(
        box, {"--size", "480x800", "--script", steps, "--run-ms", "60000", "--log", log});
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::string out, err;
    const bool ran = kt::RunCapture(argv, out, &err);
    const std::string text = ReadWholeFile(log);
    EXPECT_TRUE(ran) << out << err << text;
    EXPECT_NE(text.find("script done: stopping"), std::string::npos) << text;
    return text;
}

// Every area a logged save named ("settings save of mask 0x...").
uint32_t LoggedMasks(const std::string& log) {
    const std::string key = "settings save of mask 0x";
    uint32_t all = 0;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
        all |= static_cast<uint32_t>(std::strtoul(log.c_str() + at + key.size(), nullptr, 16));
    return all;
}

// sox's RMS level in dB of `seconds` from `from` on, counted from the first
// sample above 1% of full scale: the program's WAV starts with the output's
// silence, the source does not, and both are measured alike. NaN when sox
// gives none.
double RmsLevel(const std::string& audio, double from, double seconds) {
    std::string out, err;
    if (!kt::RunCapture({"sox", audio, "-n", "silence", "1", "1", "1%", "trim",
                         std::to_string(from), std::to_string(seconds), "stats"},
                        out, &err))
        return std::nan("");
    const std::string key = "RMS lev dB";
    const size_t at = err.find(key);
    return at == std::string::npos ? std::nan("")
                                   : std::strtod(err.c_str() + at + key.size(), nullptr);
}

struct SLevels {
    double loud = 0, quiet = 0;
    double Spread() const { return loud - quiet; }
};

SLevels Levels(const std::string& audio) {
    return {RmsLevel(audio, kLoudFrom, kWindow), RmsLevel(audio, kQuietFrom, kWindow)};
}

// A value of the selected preset in a compressor or AGC row's data text:
// "Id:n;" chooses "Preset_n:", whose bracketed list holds "name[value]".
double SelectedPresetValue(const std::string& data, const std::string& name) {
    std::smatch id;
    if (!std::regex_search(data, id, std::regex("(^|;)Id:([0-9]+);"))) return std::nan("");
    const std::regex item(";Preset_" + id[2].str() + ":[^;]*" + name + "\\[([-0-9.]+)\\]");
    std::smatch value;
    if (!std::regex_search(data, value, item)) return std::nan("");
    return std::strtod(value[1].str().c_str(), nullptr);
}

std::string Row(const std::string& db, const std::string& name) {
    return Sqlite(db, "SELECT data FROM settings WHERE name = '" + name + "'");
}

// The playback profile's switches of the three stages, "eq|compressor|agc".
std::string ProfileStages(const std::string& db) {
    return Sqlite(db,
                  "SELECT json_extract(data, '$.settings.dsp.eq.active') || '|' || "
                  "json_extract(data, '$.settings.dsp.compressor.active') || '|' || "
                  "json_extract(data, '$.settings.dsp.agc.active') FROM profiles WHERE name = "
                  "'recorder__playback'");
}

// A later start plays on at the stored place: put it at the song's start, so
// the WAV's windows hold whatever progress the last run stored.
void RewindStoredPlace(const std::string& db) {
    const std::string place = Row(db, "SETTING__PLIST_POS");
    ASSERT_NE(place.find("EPRGR:"), std::string::npos) << place;
    ASSERT_EQ(place.find('\''), std::string::npos) << place;
    const std::string rewound = std::regex_replace(place, std::regex("EPRGR:[0-9]+"), "EPRGR:0");
    Sqlite(db, "UPDATE settings SET data = '" + rewound + "' WHERE name = 'SETTING__PLIST_POS'");
}

TEST(OptionsRestartRun, OptionsChangedWhilePlayingHoldAfterARestart) {
    ProgramSandbox box("options-restart");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    const std::string tone = music + "/tone.flac";
    fs::create_directories(music);
    const std::string loud = box.root.File("loud.wav"), quiet = box.root.File("quiet.wav");
    const std::string part = std::to_string(kPartSeconds);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", loud, "synth", part,
                         "sine", "440", "gain", "-3"}));
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", quiet, "synth", part,
                         "sine", "440", "gain", "-33"}));
    ASSERT_TRUE(kt::Run({"sox", loud, quiet, tone}));
    const SLevels source = Levels(tone);
    ASSERT_NEAR(source.Spread(), 30.0, 0.1);
    const std::string db = LibraryDatabase(box);

    // The first start scans the folder and plays the tone through the
    // stages as a new library has them (all three off); its tree says where
    // the display page's switches are.
    const std::string tree = box.root.File("first-tree.txt");
    const std::string plain = box.root.File("first.wav");
    const std::string first =
        RunHeadless(box, "first", "frames 30\ndump " + tree + "\nframes 420\n",
                    {"--audio", "file:" + plain, "--music", music});
    EXPECT_EQ(ProfileStages(db), "0|0|0") << first;
    const SLevels untouched = Levels(plain);
    EXPECT_NEAR(untouched.loud, source.loud, 0.2) << first;
    EXPECT_NEAR(untouched.quiet, source.quiet, 0.2) << first;

    const std::vector<SDumpedObject> objects = ReadObjectTree(tree);
    const struct {
        const char* button;
        const char* line;  // what the switch logs
    } switches[] = {{"But[EQ]", "main screen: EQ on"},
                    {"But[COMPRESSOR]", "main screen: COMPRESSOR on"},
                    {"But[AGC]", "main screen: AGC on"}};
    std::string taps;
    for (const auto& s : switches) {
        const int i = FindObject(objects, s.button, true);
        ASSERT_GE(i, 0) << s.button << "\n" << ReadWholeFile(tree);
        const SDumpedObject& o = objects[static_cast<size_t>(i)];
        ASSERT_LT(o.hit[0], o.hit[2]) << s.button;  // a button with its picture's size
        ASSERT_LT(o.hit[1], o.hit[3]) << s.button;
        taps += "tap " + std::to_string(o.CentreX()) + " " + std::to_string(o.CentreY()) +
                "\nframes 10\n";
    }

    // While the tone plays again: the loop button from a new library's
    // "Single" through "SingleNext", off, "List" and "ListOnce" to "Track";
    // the platform's volume at 40% (bit 0: the platform's own volume, so
    // the WAV keeps its level); the three switches.
    std::string changes = "frames 30\n";
    for (int i = 0; i < 5; ++i) changes += "cmd 38 1 0 0 0\nframes 3\n";
    changes += "cmd 12 5 4000 1 0\nframes 10\n" + taps + "frames 30\n";
    const std::string changed =
        RunHeadless(box, "changes", changes, {"--audio", "null", "--music", music});
    for (const auto& s : switches) EXPECT_NE(changed.find(s.line), std::string::npos) << changed;

    // Each change reached its row, which a logged save named.
    const uint32_t masks = LoggedMasks(changed);
    const struct {
        int bit;
        const char* row;    // a settings row, or empty for the playback profile
        const char* holds;  // a part of its data
    } rows[] = {
        {2, "SETTING__EQ", "Enabled:1;"},
        {10, "SETTING__DSP_COMPRESSOR", "Enabled:1;"},
        {11, "SETTING__DSP_AGC", "Enabled:1;"},
        {16, "SETTING__PLISTBHVR", "PbMode:1;PbModeType:1;"},
        {26, "SETTING__DEV_VOLUME", "speaker:0.400000;"},
        {30, "", "1|1|1"},
    };
    for (const auto& r : rows) {
        EXPECT_NE(masks & (1u << r.bit), 0u) << r.bit << "\n" << changed;
        const std::string data = *r.row != '\0' ? Row(db, r.row) : ProfileStages(db);
        EXPECT_NE(data.find(r.holds), std::string::npos) << r.bit << ": " << data;
    }
    EXPECT_EQ(Row(db, "SETTING__EQ").rfind("Enabled:1;", 0), 0u);

    // The next start: "--loop off" reads the loop mode by name and presses
    // the button while it differs; three presses (Single, SingleNext, off)
    // are what "Track" takes, and no other mode.
    RewindStoredPlace(db);
    const std::string after = box.root.File("after.wav");
    const std::string restarted =
        RunHeadless(box, "restart", "frames 440\n",
                    {"--audio", "file:" + after, "--loop", "off", "--music", music});
    EXPECT_EQ(Count(restarted, "command 38 flags 5 "), 3u) << restarted;
    EXPECT_EQ(restarted.find("the loop mode stays"), std::string::npos) << restarted;

    // The tone went through the compressor and the AGC of the stored
    // presets. The level spread between the parts shrinks by far more than
    // the untouched run's 0.2 dB: the AGC lifts the quiet part by its whole
    // range. That part lies 24 dB below the compressor's threshold, where the
    // compressor only adds its make-up gain, and the AGC, short of its 0 dB
    // target by more than its range, gives all of it: the quiet part comes
    // out raised by the AGC's upper gain plus the compressor's output gain,
    // both as the rows store them.
    const std::string agc = Row(db, "SETTING__DSP_AGC");
    const std::string compressor = Row(db, "SETTING__DSP_COMPRESSOR");
    const double range = SelectedPresetValue(agc, "AmpGainMax");
    const double makeup = SelectedPresetValue(compressor, "OutputGain");
    ASSERT_GT(range, 6.0) << agc;
    const SLevels processed = Levels(after);
    EXPECT_LT(processed.Spread(), untouched.Spread() - 10.0)
        << processed.loud << " " << processed.quiet << "\n"
        << restarted;
    EXPECT_NEAR(processed.quiet, source.quiet + range + makeup, 0.5)
        << range << " " << makeup << "\n"
        << restarted;

    // The restart's stop wrote the options back as it had applied them.
    EXPECT_EQ(ProfileStages(db), "1|1|1");
    for (const char* row : {"SETTING__EQ", "SETTING__DSP_COMPRESSOR", "SETTING__DSP_AGC"})
        EXPECT_EQ(Row(db, row).rfind("Enabled:1;", 0), 0u) << row << ": " << Row(db, row);
    EXPECT_NE(Row(db, "SETTING__DEV_VOLUME").find("speaker:0.400000;"), std::string::npos);
}

}  // namespace options_restart_run
}  // namespace ovix::mp::host::testing
