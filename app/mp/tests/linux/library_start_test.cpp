// The real program, headless, started on a copy of the 100k-track fixture
// library as its library: it starts, runs its frames for a while, stops
// cleanly and leaves the library whole (sqlite3's integrity check, every
// track still there). No sound card: ALSA's default device is the "null" one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "program_sandbox.h"
#include "start_checks.h"

namespace ovix::mp::host::library_start {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using ovix::mp::host::testing::ProgramSandbox;
using ovix::mp::host::testing::Sqlite;
using ovix::mp::host::testing::StartHeadless;
using ovix::mp::testing::kLargeLibrary;
using ovix::mp::testing::LargeFixtureLibrary;

constexpr int kRunMs = 3000;

TEST(KestrovpxLibraryStart, StartsOnTheLargeLibraryAndLeavesItWhole) {
    const std::string fixture = LargeFixtureLibrary();
    ASSERT_FALSE(fixture.empty());
    ProgramSandbox box("kestrovpx-library");
    ASSERT_TRUE(box.root.ok());

    // The program's library folder, holding a copy of the fixture.
    const std::string library = box.LibraryFolder();
    fs::create_directories(library);
    const std::string db = CDb::DatabasePath(library);
    fs::copy_file(CDb::DatabasePath(fixture), db);

    ASSERT_NO_FATAL_FAILURE(StartHeadless(box, kRunMs));

    EXPECT_FALSE(fs::exists(box.cwd + "/kestrovpx.db")) << "the library folder was not used";
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music_details;"),
              std::to_string(kLargeLibrary.folders * kLargeLibrary.tracksPerFolder));
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_directory;"),
              std::to_string(kLargeLibrary.folders + 1));
    EXPECT_TRUE(fs::exists(db + "-copy"));
}

}  // namespace
}  // namespace ovix::mp::host::library_start
