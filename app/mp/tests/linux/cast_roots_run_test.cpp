// The trusted Cast roots and the UPnP interface as the host hands them over:
// `--cast-roots FILE` becomes the "CastRootsFile" setting of "SETTING__MISC"
// (sqlite3 reads it back, escaped as the row stores outside text) and stays
// for later starts without the flag; a file that cannot be read stops the
// start with a line saying so; `--net-if NAME` reaches the core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace cast_roots_run {

namespace kt = kestrov::testing;

constexpr int kRunBudgetMs = 30000;

// One start that runs a few frames and stops; its exit code.
int StartOnce(const ProgramSandbox& box, const std::vector<std::string>& extra,
              const std::string& tag) {
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, "frames 3\n");
    std::vector<std::string> args = box.Arguments(kRunBudgetMs);
    args.push_back("--script");
    args.push_back(steps);
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(args, box.Environment(), box.cwd, box.root.File(tag + "-out.txt"),
                      box.root.File(tag + "-err.txt"));
}

std::string StoredRoots(const ProgramSandbox& box) {
    const std::string misc =
        Sqlite(LibraryDatabase(box), "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
    const std::string key = ";CastRootsFile:";
    const std::size_t at = misc.find(key);
    if (at == std::string::npos) return "(none)";
    const std::size_t from = at + key.size();
    return misc.substr(from, misc.find(';', from) - from);
}

TEST(CastRootsRun, TheRootsFileBecomesTheSettingAndStays) {
    ProgramSandbox box("cast-roots");
    ASSERT_TRUE(box.root.ok());
    // A name with the row's separators in it.
    const std::string roots = box.root.File("roots;a:b.pem");
    WriteText(roots, "-----BEGIN CERTIFICATE-----\n");

    // Given relative to the working folder: stored as an absolute path.
    ASSERT_EQ(StartOnce(box, {"--cast-roots", "../roots;a:b.pem", "--net-if", "lo"}, "first"), 0)
        << ReadWholeFile(box.Log());
    std::string escaped = roots;
    for (std::size_t at = 0; (at = escaped.find_first_of(";:", at)) != std::string::npos;) {
        escaped.replace(at, 1, escaped[at] == ';' ? "%3B" : "%3A");
    }
    EXPECT_EQ(StoredRoots(box), escaped);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(log.find("APP_SetNetInterface(\"lo\")"), std::string::npos) << log;

    // A later start without the flag keeps it.
    ASSERT_EQ(StartOnce(box, {}, "second"), 0) << ReadWholeFile(box.Log());
    EXPECT_EQ(StoredRoots(box), escaped);

    // A roots file that cannot be read stops the start, saying which.
    EXPECT_NE(StartOnce(box, {"--cast-roots", "missing.pem"}, "third"), 0);
    EXPECT_NE(ReadWholeFile(box.root.File("third-err.txt"))
                  .find("--cast-roots: cannot read \"missing.pem\""),
              std::string::npos)
        << ReadWholeFile(box.root.File("third-err.txt"));
    EXPECT_EQ(StoredRoots(box), escaped);
}

}  // namespace cast_roots_run
}  // namespace ovix::mp::host::testing
