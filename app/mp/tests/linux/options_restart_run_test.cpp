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
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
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
// A run that plays the tone goes on until its last sample has gone out, so
// that the WAV holds both parts whole, however fast the frames run.
constexpr char kToneEnd[] = "await \"now playing position 6000 ms, 0 ms left\"\n";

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
    std::vector<std::string> id;
    if (!kt::Pattern("(^|;)Id:([0-9]+);").Finds(data, id)) return std::nan("");
    const kt::Pattern item(";Preset_" + id[2] + ":[^;]*" + name + "\\[([-0-9.]+)\\]");
    std::vector<std::string> value;
    if (!item.Finds(data, value)) return std::nan("");
    return std::strtod(value[1].c_str(), nullptr);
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
    const std::string rewound = kt::Pattern("EPRGR:[0-9]+").ReplaceAll(place, "EPRGR:0");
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
        RunHeadless(box, "first", "frames 30\ndump " + ScriptWord(tree) + "\n" + kToneEnd,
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
    const std::string restarted = RunHeadless(
        box, "restart", kToneEnd, {"--audio", "file:" + after, "--loop", "off", "--music", music});
    EXPECT_EQ(CountOf(restarted, "command 38 flags 5 "), 3u) << restarted;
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

// The loop modes as the settings row stores them, with the presses of the
// loop button "--loop off" needs from each.
constexpr char kTrackRow[] =
    "PbMode:1;PbModeType:1;Shuffle:0;PlistOnceRewind:1;SequentialRewind:0;";
constexpr char kListOnceRow[] =
    "PbMode:1;PbModeType:4;Shuffle:0;PlistOnceRewind:1;SequentialRewind:0;";
constexpr size_t kPressesFromTrack = 3, kPressesFromListOnce = 4;

// Starts the program without a window, as the README does, for a short run.
std::string RunPlain(const ProgramSandbox& box, const std::string& music,
                     const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) argv.push_back(e);
    for (const std::string& a : box.Arguments(2500)) argv.push_back(a);
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("--music");
    argv.push_back(music);
    fs::remove(box.Log());
    EXPECT_TRUE(kt::Run(argv)) << ReadWholeFile(box.Log());
    return ReadWholeFile(box.Log());
}

// sqlite3's quick check of a file; a damaged one makes sqlite3 fail or
// answer other than "ok".
bool PassesQuickCheck(const std::string& db) {
    std::string out, err;
    return kt::RunCapture({"sqlite3", "-batch", db, "PRAGMA quick_check"}, out, &err) &&
           out == "ok\n";
}

std::vector<std::string> MovedAside(const ProgramSandbox& box) {
    std::vector<std::string> found;
    const kt::Pattern backup("kestrovpx\\.db\\.[0-9]+(\\.[0-9]+)?\\.bak");
    for (const fs::directory_entry& e : fs::directory_iterator(box.LibraryFolder()))
        if (backup.Matches(e.path().filename().string())) found.push_back(e.path().string());
    return found;
}

TEST(OptionsRestartRun, SettingsPagesOverwrittenAreRecoveredFromTheCopyBeside) {
    ProgramSandbox box("options-damaged-pages");
    ASSERT_TRUE(box.root.ok());
    const std::string music = CLibraryRoads::Get().UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    const std::string db = LibraryDatabase(box);
    // The safety copy holds its own options: the loop mode "Track" and a
    // longer vibration. The file is kept without a write-ahead log, so that
    // every page lies in it.
    Sqlite(db, std::string("PRAGMA journal_mode=DELETE; UPDATE settings SET data = '") + kTrackRow +
                   "' WHERE name = 'SETTING__PLISTBHVR'; INSERT OR IGNORE INTO settings VALUES "
                   "('SETTING__PLISTBHVR', 3, '" +
                   kTrackRow +
                   "'); UPDATE settings SET data = replace(data, ';VibratorDur:50;', "
                   "';VibratorDur:120;') WHERE name = 'SETTING__MISC';");
    ASSERT_NE(Row(db, "SETTING__MISC").find(";VibratorDur:120;"), std::string::npos);
    fs::copy_file(db, db + "-copy", fs::copy_options::overwrite_existing);
    // The file itself then had other options, before the settings table's
    // pages (its rows and its index) were overwritten.
    Sqlite(db, std::string("UPDATE settings SET data = '") + kListOnceRow +
                   "' WHERE name = 'SETTING__PLISTBHVR'; UPDATE settings SET data = "
                   "replace(data, ';VibratorDur:120;', ';VibratorDur:77;') WHERE name = "
                   "'SETTING__MISC';");
    const long page = std::strtol(Sqlite(db, "PRAGMA page_size").c_str(), nullptr, 10);
    const std::string pages = Sqlite(db,
                                     "SELECT group_concat(pageno, ' ') FROM dbstat WHERE name IN "
                                     "('settings', 'sqlite_autoindex_settings_1')");
    ASSERT_GT(page, 0);
    ASSERT_FALSE(pages.empty());
    {
        std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
        std::istringstream numbers(pages);
        const std::string garbage(static_cast<size_t>(page), '\xA5');
        for (long n = 0; numbers >> n;) {
            file.seekp((n - 1) * page);
            file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        }
        ASSERT_TRUE(file.good());
    }
    ASSERT_FALSE(PassesQuickCheck(db));

    const std::string log = RunPlain(box, music, {"--loop", "off", "--audio", "null"});
    // The damaged file was kept aside, the copy took its place and its rows
    // applied: the loop mode the start found was the copy's "Track".
    const std::vector<std::string> aside = MovedAside(box);
    ASSERT_EQ(aside.size(), 1u) << log;
    EXPECT_FALSE(PassesQuickCheck(aside[0]));
    EXPECT_TRUE(PassesQuickCheck(db));
    EXPECT_EQ(CountOf(log, "command 38 flags 5 "), kPressesFromTrack) << log;
    EXPECT_NE(CountOf(log, "command 38 flags 5 "), kPressesFromListOnce);
    EXPECT_NE(Row(db, "SETTING__MISC").find(";VibratorDur:120;"), std::string::npos)
        << Row(db, "SETTING__MISC");
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music_details"),
              std::to_string(kPlayerLibraryFiles));
}

std::string Sha256(const std::string& path) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"sha256sum", path}, out)) << path;
    return out.substr(0, out.find(' '));
}

// The "preset" start tags of a preset file (ids, names and attributes), in
// their order.
std::vector<std::string> PresetHeads(const std::string& file) {
    return kt::Pattern("<preset [^>]*>").FindAll(file);
}

// The whole "preset" element of that name, bands included; empty without one.
std::string PresetElement(const std::string& file, const std::string& name) {
    const size_t at = file.find("name=\"" + name + "\"");
    if (at == std::string::npos) return {};
    const size_t start = file.rfind("<preset ", at);
    const size_t end = file.find("</preset>", at);
    return start == std::string::npos || end == std::string::npos ? std::string()
                                                                  : file.substr(start, end - start);
}

TEST(OptionsRestartRun, WithoutTheSettingsTableThePresetAndProfileStoresStillLoad) {
    ProgramSandbox box("options-no-settings-table");
    ASSERT_TRUE(box.root.ok());
    const std::string music = CLibraryRoads::Get().UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    const std::string db = LibraryDatabase(box);
    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    const std::string profiles = box.LibraryFolder() + "/profles.xml";
    // The user's own: a catalogue preset renamed and with a band raised, a
    // user profile, and the playback profile with the compressor on at its
    // third preset.
    std::string text = ReadWholeFile(presets);
    const std::string original = "name=\"4-Band Parametric (Default)\"";
    const size_t at = text.find(original);
    ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
    text.replace(at, original.size(), "name=\"Mine\"");
    const size_t band = text.find("gain=\"0\"", at);
    ASSERT_NE(band, std::string::npos);
    text.replace(band, 8, "gain=\"3\"");
    WriteText(presets, text);
    const std::string profile_data = Sqlite(
        db,
        "SELECT json_set(data, '$.settings.dsp.compressor', json('{\"active\":true,\"preset\":2}'))"
        " FROM profiles WHERE name = 'recorder__playback'");
    ASSERT_FALSE(profile_data.empty());
    WriteText(profiles,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles version=\"1\">\n"
              "\t<profile id=\"1001\" name=\"Night\">" +
                  profile_data + "</profile>\n</profiles>\n");
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.compressor', "
           "json('{\"active\":true,\"preset\":2}')) WHERE name = 'recorder__playback';"
           "ALTER TABLE settings RENAME TO settings_gone;");
    const std::string presets_before = Sha256(presets), profiles_before = Sha256(profiles);

    // A backup saves every area first: the preset file and the playback
    // profile among them.
    const std::string backups = box.root.File("backups");
    const std::string log =
        RunHeadless(box, "no-table", "frames 30\nbackup " + ScriptWord(backups) + "\nframes 30\n",
                    {"--audio", "null", "--music", music});
    EXPECT_EQ(LoggedMasks(log) & 0x40000008u, 0x40000008u) << log;
    // Every preset kept, in its order, and the user's own as it was; the
    // file as a whole is what it was (a load then a save of it).
    const std::string after = ReadWholeFile(presets);
    EXPECT_EQ(Sha256(presets), presets_before);
    EXPECT_EQ(PresetHeads(after), PresetHeads(text)) << after.substr(0, 600);
    EXPECT_EQ(PresetHeads(text).size(), 53u);
    EXPECT_EQ(PresetElement(after, "Mine"), PresetElement(text, "Mine")) << after.substr(0, 600);
    EXPECT_NE(PresetElement(after, "Mine").find("gain=\"3\""), std::string::npos);
    EXPECT_EQ(Sha256(profiles), profiles_before) << ReadWholeFile(profiles);
    EXPECT_EQ(Sqlite(db,
                     "SELECT json_extract(data, '$.settings.dsp.compressor.active') || '|' || "
                     "json_extract(data, '$.settings.dsp.compressor.preset') FROM profiles "
                     "WHERE name = 'recorder__playback'"),
              "1|2")
        << log;
}

}  // namespace options_restart_run
}  // namespace ovix::mp::host::testing
