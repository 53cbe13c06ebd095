// The real program over a damaged library database. The damaged file is
// kept aside under its own name: with a good safety copy the library comes
// back from it, with both damaged a new empty one is started (sqlite3 opens
// it), and each time the log and the player's notice say so once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "start_checks.h"

namespace ovix::mp::host::damaged_library {
namespace {

namespace fs = std::filesystem;
using testing::CountOf;
using testing::FileText;
using testing::HeadlessCommand;
using testing::kScriptRunBudgetMs;
using testing::ProgramSandbox;
using testing::ReadWholeFile;
using testing::RunFirstStart;
using testing::RunSideBySide;
using testing::Sqlite;
using testing::SSideRun;
using testing::WriteText;

constexpr char kNewLibraryLine[] =
    "the library could not be read; a new one was started, the old files are kept as ";
constexpr char kRestoredLine[] =
    "the library could not be read; it was restored from its safety copy, the damaged file is "
    "kept as ";

// Garbage of a database's size that no SQLite reader takes for one.
std::string DatabaseGarbage(char seed) {
    std::string bytes;
    for (int i = 0; i < 9000; ++i) bytes.push_back(static_cast<char>((i * 131 + seed) & 0xFF));
    return bytes;
}

// The files of the library folder whose name starts with `prefix` and ends
// in ".bak".
std::vector<std::string> KeptFiles(const ProgramSandbox& box, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(box.LibraryFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.ends_with(".bak")) out.push_back(name);
    }
    return out;
}

struct SLibraryRun {
    std::unique_ptr<ProgramSandbox> box;
    std::string database;
    std::string output;
    bool exited_ok = false;
};

// A first start that makes the library and its safety copy, a marker table
// written into the copy by sqlite3, then the damage; the next start headless
// with a script that waits for the notice.
class DamagedLibraryRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<SSideRun> runs;
        for (int both = 0; both < 2; ++both) {
            SLibraryRun& run = Run(both != 0);
            run.box = std::make_unique<ProgramSandbox>(both ? "damaged-both" : "damaged-db");
            const ProgramSandbox& box = *run.box;
            if (!box.root.ok() || RunFirstStart(box, {"--audio", "null"}) != 0) return;
            run.database = box.LibraryFolder() + "/kestrovpx.db";
            if (!fs::exists(run.database + "-copy")) return;
            Sqlite(run.database + "-copy",
                   "CREATE TABLE marker (x); INSERT INTO marker VALUES ('copy');");
            WriteText(run.database, DatabaseGarbage(1));
            if (both) WriteText(run.database + "-copy", DatabaseGarbage(2));
            const std::string steps = box.root.File("steps.txt");
            // The damage is told in the explanation dialog and the notice;
            // a new library first asks for its language, whose answer lets
            // the damage be told (the sources prompt waits for it).
            const std::string language =
                both ? std::string("await \"") + testing::kLanguageChoiceShown + "\"\nkey Escape\n"
                     : std::string();
            WriteText(steps, language + "await \"explanation BAD_DB shown\"\n" +
                                 "await \"notice NOTIFY__LIBRARY_" + (both ? "NEW" : "RESTORED") +
                                 "\"\ndump " + box.root.File("explain.txt") + "\n");
            fs::remove(box.Log());
            run.output = box.root.File("output.txt");
            runs.push_back({HeadlessCommand(box, {"--size", "480x800", "--script", steps,
                                                  "--run-ms", std::to_string(kScriptRunBudgetMs),
                                                  "--log", box.Log(), "--audio", "null"}),
                            run.output});
        }
        const std::vector<bool> exited_ok = RunSideBySide(runs);
        for (int both = 0; both < 2 && static_cast<size_t>(both) < exited_ok.size(); ++both)
            Run(both != 0).exited_ok = exited_ok[both];
    }
    static void TearDownTestSuite() {
        for (SLibraryRun& run : runs_) run = SLibraryRun();
    }
    static SLibraryRun& Run(bool both) { return runs_[both ? 1 : 0]; }

    static SLibraryRun runs_[2];
};

SLibraryRun DamagedLibraryRun::runs_[2];

TEST_F(DamagedLibraryRun, BothFilesDamagedStartANewLibraryAndKeepBoth) {
    const SLibraryRun& run = Run(true);
    ASSERT_TRUE(run.box && run.box->root.ok());
    ASSERT_FALSE(run.database.empty()) << "the first start made no library and copy";
    const std::string log = ReadWholeFile(run.box->Log());
    ASSERT_TRUE(run.exited_ok) << ReadWholeFile(run.output) << log;

    // Both damaged files, under their own names, with their bytes.
    const std::vector<std::string> db = KeptFiles(*run.box, "kestrovpx.db.");
    const std::vector<std::string> copy = KeptFiles(*run.box, "kestrovpx.db-copy.");
    ASSERT_EQ(db.size(), 1u) << log;
    ASSERT_EQ(copy.size(), 1u) << log;
    const std::string folder = run.box->LibraryFolder() + "/";
    EXPECT_EQ(FileText(folder + db[0]), DatabaseGarbage(1));
    EXPECT_EQ(FileText(folder + copy[0]), DatabaseGarbage(2));

    // One line in the log, naming both; one notice, naming them too.
    EXPECT_EQ(CountOf(log, "the library could not be read"), 1u) << log;
    EXPECT_EQ(CountOf(log, kNewLibraryLine + folder + db[0] + ", " + folder + copy[0]), 1u) << log;
    EXPECT_EQ(CountOf(log,
                      "notice NOTIFY__LIBRARY_NEW: THE LIBRARY COULD NOT BE READ; A NEW "
                      "ONE WAS STARTED, THE OLD FILES ARE KEPT AS " +
                          db[0] + ", " + copy[0]),
              1u)
        << log;

    // The new library opens, whole and empty of what the copy held.
    EXPECT_EQ(Sqlite(run.database, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Sqlite(run.database, "SELECT count(*) FROM sqlite_master WHERE name = 'marker'"),
              "0");
    EXPECT_NE(Sqlite(run.database, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "0");
    EXPECT_EQ(Sqlite(run.database + "-copy", "PRAGMA integrity_check"), "ok");
}

TEST_F(DamagedLibraryRun, ADamagedDatabaseComesBackFromItsSafetyCopy) {
    const SLibraryRun& run = Run(false);
    ASSERT_TRUE(run.box && run.box->root.ok());
    ASSERT_FALSE(run.database.empty()) << "the first start made no library and copy";
    const std::string log = ReadWholeFile(run.box->Log());
    ASSERT_TRUE(run.exited_ok) << ReadWholeFile(run.output) << log;

    const std::vector<std::string> db = KeptFiles(*run.box, "kestrovpx.db.");
    ASSERT_EQ(db.size(), 1u) << log;
    EXPECT_TRUE(KeptFiles(*run.box, "kestrovpx.db-copy.").empty());
    const std::string folder = run.box->LibraryFolder() + "/";
    EXPECT_EQ(FileText(folder + db[0]), DatabaseGarbage(1));

    EXPECT_EQ(CountOf(log, "the library could not be read"), 1u) << log;
    EXPECT_EQ(CountOf(log, kRestoredLine + folder + db[0]), 1u) << log;
    EXPECT_EQ(CountOf(log,
                      "notice NOTIFY__LIBRARY_RESTORED: THE LIBRARY COULD NOT BE READ; IT "
                      "WAS RESTORED FROM ITS SAFETY COPY, THE DAMAGED FILE IS KEPT AS " +
                          db[0]),
              1u)
        << log;

    // The library is the copy's: its marker is there.
    EXPECT_EQ(Sqlite(run.database, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Sqlite(run.database, "SELECT x FROM marker"), "copy");
}

}  // namespace
}  // namespace ovix::mp::host::damaged_library
