// The real program keeps its options across a restart: the first start
// (as the README starts it, `--no-gui --loop off`) leaves the loop mode it
// chose and its general options in the library database's settings rows,
// which sqlite3 reads; options changed in those rows while the program is
// stopped are what the next start applies, and its stop writes them back.
#include <gtest/gtest.h>

#include <filesystem>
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

    // Changed while the program is stopped; the next stop writes the row
    // again from what the start applied.
    Sqlite(db,
           "UPDATE settings SET data = replace(replace(data, ';VibratorDur:50;', "
           "';VibratorDur:120;'), ';StopFadeOut:500;', ';StopFadeOut:250;') WHERE name = "
           "'SETTING__MISC'");
    Start(box, {});
    const std::string again =
        Sqlite(db, "SELECT version, data FROM settings WHERE name = 'SETTING__MISC'");
    EXPECT_NE(again.find(";VibratorDur:120;"), std::string::npos) << again;
    EXPECT_NE(again.find(";StopFadeOut:250;"), std::string::npos) << again;
    EXPECT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'"),
              "PbMode:0;PbModeType:0;Shuffle:0;PlistOnceRewind:1;SequentialRewind:0;");
}

}  // namespace
}  // namespace ovix::mp::host::testing
