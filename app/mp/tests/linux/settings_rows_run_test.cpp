// The real program keeps its options across a restart: the first start
// (as the README starts it, `--no-gui --loop off`) leaves the loop mode it
// chose and its general options in the library database's settings rows,
// which sqlite3 reads; options changed in those rows while the program is
// stopped are what the next start applies, and its stop writes them back.
// `--loop off` holds whatever mode the last run kept, and `--audio` holds
// for its run only: the stored output options stay. A stored armed wake
// alarm is armed again at the start, and the FTP server's source is kept.
// The DSP stages' and the recorder's rows, written by sqlite3 with values
// out of range, are read by their rules: a backup, which writes every row
// from what the player holds, shows what the start made of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

void Start(ProgramSandbox& box, const std::vector<std::string>& extra, int run_ms = 2500) {
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(run_ms)) command.push_back(a);
    for (const std::string& a : extra) command.push_back(a);
    command.push_back("--music");
    command.push_back(music);
    EXPECT_TRUE(kt::Run(command)) << "see " << box.Log();
}

// The keys of a stored row's data text ("key:value;...") that name the
// output, with their values.
std::map<std::string, std::string> OutputKeys(const std::string& data) {
    static const char* const kOutputKeys[] = {"OutDeviceType", "OutDeviceName",  "SfxFrequency",
                                              "OutFrequency",  "SfxSpeakerCfg",  "OutSpeakerCfg",
                                              "OutFormat",     "SfxCustomFormat"};
    std::map<std::string, std::string> keys;
    std::stringstream items(data);
    std::string item;
    while (std::getline(items, item, ';')) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = item.substr(0, colon);
        for (const char* wanted : kOutputKeys)
            if (key == wanted) keys[key] = item.substr(colon + 1);
    }
    return keys;
}

// How many times the host's log shows the loop button's command.
int LoopButtonPresses(const std::string& log) {
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("command 38 ") != std::string::npos) ++count;
    return count;
}

// Whether a line of the host's log holds the text.
bool LogShows(const std::string& log, const std::string& text) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(SettingsRowsRun, OptionsSurviveARestart) {
    ProgramSandbox box("settings-rows-run");
    ASSERT_TRUE(box.root.ok());
    Start(box, {"--loop", "off"});
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    ASSERT_TRUE(fs::exists(db)) << "see " << box.Log();
    // Looping off: the loop button went Single, SingleNext, List with looping off.
    EXPECT_EQ(Sqlite(db, "SELECT version, data FROM settings WHERE name = 'SETTING__PLISTBHVR'"),
              "3|PbMode:0;PbModeType:0;Shuffle:0;PlistOnceRewind:1;SequentialRewind:0;");
    const std::string misc =
        Sqlite(db, "SELECT version, data FROM settings WHERE name = 'SETTING__MISC'");
    EXPECT_EQ(misc.rfind("2|OS:", 0), 0u) << misc;
    EXPECT_NE(misc.find(";VibratorDur:50;"), std::string::npos) << misc;
    EXPECT_NE(misc.find(";Locale:en_US;"), std::string::npos) << misc;
    EXPECT_NE(misc.find(";FTPSrvSource:0;"), std::string::npos) << misc;

    const std::map<std::string, std::string> output = OutputKeys(misc);
    EXPECT_FALSE(output.empty()) << misc;
    // From a new library's mode (Single) to looping off: two presses.
    EXPECT_EQ(LoopButtonPresses(box.Log()), 2) << "see " << box.Log();

    // Changed while the program is stopped; the next stop writes the row
    // again from what the start applied. The loop mode kept is "Track",
    // three presses of the loop button away from looping off.
    Sqlite(db,
           "UPDATE settings SET data = replace(replace(replace(data, ';VibratorDur:50;', "
           "';VibratorDur:120;'), ';StopFadeOut:500;', ';StopFadeOut:250;'), "
           "';FTPSrvSource:0;', ';FTPSrvSource:7;') WHERE name = 'SETTING__MISC'");
    Sqlite(db,
           "UPDATE settings SET data = 'PbMode:1;PbModeType:1;Shuffle:0;PlistOnceRewind:1;"
           "SequentialRewind:0;' WHERE name = 'SETTING__PLISTBHVR'");
    // An armed wake alarm at half past seven: the start arms it again, and
    // the host is asked for the system alarm at that time.
    Sqlite(db,
           "INSERT OR REPLACE INTO settings (name, version, data) VALUES ('SETTING__WAKE', 2, "
           "'Active:1;Time:27000;Weekdays:127;Duration:-1;')");
    const std::string wav = box.root.File("second.wav");
    std::filesystem::remove(box.Log());
    Start(box, {"--loop", "off", "--audio", "file:" + wav, "--rate", "48000"});
    EXPECT_TRUE(fs::exists(wav));
    const std::string again =
        Sqlite(db, "SELECT version, data FROM settings WHERE name = 'SETTING__MISC'");
    EXPECT_NE(again.find(";VibratorDur:120;"), std::string::npos) << again;
    EXPECT_NE(again.find(";StopFadeOut:250;"), std::string::npos) << again;
    EXPECT_NE(again.find(";FTPSrvSource:7;"), std::string::npos) << again;
    // The file output and its rate were this run's only.
    EXPECT_EQ(OutputKeys(again), output) << again;
    EXPECT_EQ(again.find("wav"), std::string::npos) << again;
    EXPECT_EQ(again.find("48000"), std::string::npos) << again;
    // Looping off as asked, from the kept mode: Track, Single, SingleNext, off.
    EXPECT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'"),
              "PbMode:0;PbModeType:0;Shuffle:0;PlistOnceRewind:1;SequentialRewind:0;");
    EXPECT_EQ(LoopButtonPresses(box.Log()), 3) << "see " << box.Log();
    EXPECT_TRUE(LogShows(box.Log(), "callback 20 wake alarm at 07:30")) << "see " << box.Log();
}

// The data text of a stored row.
std::string RowData(const std::string& db, const char* row) {
    return Sqlite(db, std::string("SELECT data FROM settings WHERE name = '") + row + "'");
}

TEST(SettingsRowsRun, DspAndRecorderRowsAreReadByTheirRules) {
    ProgramSandbox box("settings-rows-dsp-run");
    ASSERT_TRUE(box.root.ok());
    Start(box, {"--loop", "off"});
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    ASSERT_TRUE(fs::exists(db)) << "see " << box.Log();
    Sqlite(db,
           "INSERT OR REPLACE INTO settings VALUES "
           // Gain ends out of order, Q bounds out of order, a slider step past
           // the layout dialog's 0 to 1: the ranges the program had, the free
           // step.
           "('SETTING__EQ', 3, 'Enabled:0;GainRangeMin:40;GainRangeMax:-40;QRangeMin:7;"
           "QRangeMax:3;SliderStep:2;'),"
           "('SETTING__DSP_COMMON', 1, 'EffectChainOrder:EFFECT__AGC|EFFECT__EQUALISER;'),"
           "('SETTING__DSP_FRC', 1, 'DeviceBinding:speaker|5,hdmi|7,bogus|9;'),"
           "('SETTING__DSP_CF', 1, 'Id:7;Frequency_0:650.5;Level_0:-4.5;'),"
           "('SETTING__DSP_RACE', 1, 'Id:9;ModeId_2:3;ChLAttenuation_2:-6.25;ChLDelay_2:12.5;"
           "ChLLFreq_2:200;ChLHFreq_2:8000;ChRAttenuation_2:-1;ChRDelay_2:1;'),"
           "('SETTING__DSP_COMPRESSOR', 1, 'Id:5;preset_1:Ratio[3.5]Threshold[-20]"
           "FilterArgs[1|FILTER__LOWPASS_OCCLUSION|1000|0|0.5|0];Preset_3:Ratio[9];'),"
           "('SETTING__DSP_REVERB', 1, 'Enabled:1;Id:4;MixLevel:0.25;'),"
           "('SETTING__RECORDER', 1, 'Format:FMT<flac>;OutFreq:48000;OutChMask:3;"
           "NamePrefix:Rec''ord \xc3\xa9t\xc3\xa9;TagArtist:\xc3\x84rtist \"q\";'),"
           "('SETTING__RECORDER_FORMATS', 1, '{\"wav\":{\"bits\":20},\"flac\":{\"bits\":16},"
           "\"vorbis\":{\"bitrate\":{\"mode\":2}}}');");
    const std::string script = box.root.File("backup.txt");
    const std::string archives = box.root.File("archives");
    fs::create_directories(archives);
    WriteText(script, "frames 10\nbackup " + ScriptWord(archives) + "\nframes 10\n");
    std::filesystem::remove(box.Log());
    Start(box, {"--loop", "off", "--script", script}, 60000);
    ASSERT_TRUE(LogShows(box.Log(), "script done")) << "see " << box.Log();

    const std::string eq = RowData(db, "SETTING__EQ");
    EXPECT_NE(eq.find(";GainRangeMin:-12;GainRangeMax:12;QRangeMin:0.009999;QRangeMax:5.000000;"),
              std::string::npos)
        << eq;
    EXPECT_NE(eq.find(";SliderStep:0.000000;"), std::string::npos) << eq;
    // AGC before the equaliser, the compressor put back where the default
    // order has it.
    EXPECT_EQ(RowData(db, "SETTING__DSP_COMMON"),
              "EffectChainOrder:EFFECT__AGC|EFFECT__COMPRESSOR|EFFECT__EQUALISER;");
    // An unknown output name binds the speaker; "hdmi" is the digital output.
    EXPECT_NE(RowData(db, "SETTING__DSP_FRC")
                  .find("DeviceBinding:speaker|9,lineout|0,a2dp|0,digital|7,usb|0,upnp|0;"),
              std::string::npos)
        << RowData(db, "SETTING__DSP_FRC");
    const std::string cf = RowData(db, "SETTING__DSP_CF");
    EXPECT_NE(cf.find(";Id:0;Frequency_0:650.5000;Level_0:-4.500000;"), std::string::npos) << cf;
    // One set of values serves both channels of a surround preset.
    const std::string race = RowData(db, "SETTING__DSP_RACE");
    EXPECT_NE(race.find(";Id:0;"), std::string::npos) << race;
    EXPECT_NE(race.find(";ModeId_2:3;ChLAttenuation_2:-6.250000;ChLDelay_2:12.50000;"
                        "ChLLFreq_2:200;ChLHFreq_2:8000;ChRAttenuation_2:-6.250000;"
                        "ChRDelay_2:12.50000;ChRLFreq_2:200;ChRHFreq_2:8000;"),
              std::string::npos)
        << race;
    // A preset key in any letter case; presets past the third are skipped.
    const std::string compressor = RowData(db, "SETTING__DSP_COMPRESSOR");
    EXPECT_NE(compressor.find(";Preset_1:Ratio[3.500000]Threshold[-20.00000]"), std::string::npos)
        << compressor;
    EXPECT_NE(
        compressor.find("FilterArgs[1|FILTER__LOWPASS_OCCLUSION|1000.000|0|0.500000|0.000000]"),
        std::string::npos)
        << compressor;
    EXPECT_EQ(compressor.find("Preset_3"), std::string::npos) << compressor;
    EXPECT_EQ(RowData(db, "SETTING__DSP_REVERB"), "Enabled:1;Id:4;MixLevel:0.250000;");
    const std::string recorder = RowData(db, "SETTING__RECORDER");
    EXPECT_EQ(recorder.rfind("Format:FMT<flac>;", 0), 0u) << recorder;
    EXPECT_NE(recorder.find(";OutFreq:48000;"), std::string::npos) << recorder;
    EXPECT_NE(recorder.find(";NamePrefix:Rec'ord \xc3\xa9t\xc3\xa9;"), std::string::npos)
        << recorder;
    EXPECT_NE(recorder.find(";TagArtist:\xc3\x84rtist \"q\";"), std::string::npos) << recorder;
    // 20 bits are no WAV choice; FLAC's 16 bits make its samples integers;
    // a bitrate with its mode alone has no bounds.
    const std::string formats = RowData(db, "SETTING__RECORDER_FORMATS");
    EXPECT_NE(formats.find("\"flac\":{\"bits\":16,\"compression\":"), std::string::npos) << formats;
    EXPECT_NE(formats.find(",\"sample_type\":0},"), std::string::npos) << formats;
    EXPECT_NE(formats.find("\"vorbis\":{\"bitrate\":{\"max\":0,\"min\":0,\"mode\":2,"
                           "\"nominal\":0}"),
              std::string::npos)
        << formats;
    EXPECT_EQ(formats.find("\"bits\":20"), std::string::npos) << formats;
}

}  // namespace
}  // namespace ovix::mp::host::testing
