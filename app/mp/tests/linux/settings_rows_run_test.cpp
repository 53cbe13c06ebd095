// The real program keeps its options across a restart: the first start
// (as the README starts it, `--no-gui --loop off`) leaves the loop mode it
// chose and its general options in the library database's settings rows,
// which sqlite3 reads; options changed in those rows while the program is
// stopped are what the next start applies, and its stop writes them back.
// `--loop off` holds whatever mode the last run kept, and `--audio` holds
// for its run only: the stored output options stay. A stored armed wake
// alarm is armed again at the start, and the FTP server's source is kept.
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

void Start(ProgramSandbox& box, const std::vector<std::string>& extra) {
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(2500)) command.push_back(a);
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

}  // namespace
}  // namespace ovix::mp::host::testing
