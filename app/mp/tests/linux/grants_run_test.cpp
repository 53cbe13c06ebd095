// Granted folders through the host: --grant reaches the start's folder list
// and is kept for later starts (against the fake core), and on the real
// program a library source on a granted folder's "uwps://" place is scanned
// through the granted-folder connection, while one on a neighbour whose name
// only begins like it is not (sqlite3 reads the rows).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "fake_core.h"
#include "host_fixture.h"
#include "kestrov/testing.h"
#include "linux/host_app.h"
#include "program_sandbox.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The start's granted-folder list (its ninth argument).
constexpr size_t kFolderListArgument = 8;

using GrantFlag = HostFixture;

TEST_F(GrantFlag, TwoGrantsReachTheFolderListAndAreKeptForTheNextStart) {
    const std::string a = fs::canonical(Dir().path()).string() + "/A";
    const std::string b = fs::canonical(Dir().path()).string() + "/B";
    fs::create_directories(a);
    fs::create_directories(b);
    ASSERT_EQ(Run({"--grant", a, "--grant", b + "/"}), kExitOk) << Log();
    const std::string documents = FakeCore().start_args.at(4);
    EXPECT_EQ(FakeCore().start_args.at(kFolderListArgument), documents + ";" + a + ";" + b + ";");
    // Carried by the list: the core is not told again.
    for (const std::string& call : FakeCore().calls) EXPECT_NE(call.rfind("FolderAccess", 0), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(Config() + "/kestrovpx/bookmark"),
                            fs::directory_iterator()),
              4);

    ResetFakeCore();
    ASSERT_EQ(Run(), kExitOk) << Log();
    EXPECT_EQ(FakeCore().start_args.at(kFolderListArgument), documents + ";" + a + ";" + b + ";");

    // Granting one again, or a folder inside one, stores nothing more.
    fs::create_directories(a + "/inner");
    ResetFakeCore();
    ASSERT_EQ(Run({"--grant", a, "--grant", a + "/inner"}), kExitOk) << Log();
    EXPECT_EQ(FakeCore().start_args.at(kFolderListArgument), documents + ";" + a + ";" + b + ";");
    EXPECT_NE(Log().find("Permission: Permitted access to: " + a + "/inner"), std::string::npos);
}

TEST_F(GrantFlag, AFolderThatIsNotThereIsNotGranted) {
    ASSERT_EQ(Run({"--grant", Dir().File("none")}), kExitOk);
    EXPECT_EQ(FakeCore().start_args.at(kFolderListArgument), FakeCore().start_args.at(4));
    EXPECT_NE(Log().find("Access could not be granted to"), std::string::npos) << Log();
}

TEST(GrantedFolderRun, ASourceOnTheGrantedPlaceIsScannedThroughTheConnection) {
    ProgramSandbox box("kestrovpx-grants");
    ASSERT_TRUE(box.root.ok());
    const std::string root = fs::canonical(box.root.path()).string();
    const std::string granted = root + "/Granted", neighbour = root + "/GrantedToo";
    for (const std::string& folder : {granted, neighbour}) {
        fs::create_directories(folder + "/Album");
        ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2",
                             folder + "/Album/one.flac", "synth", "1.5", "sine", "330"}));
        ASSERT_TRUE(kt::Run({"metaflac", "--set-tag=TITLE=One", "--set-tag=ARTIST=Player",
                             folder + "/Album/one.flac"}));
    }
    auto start = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
        for (const std::string& e : box.Environment()) command.push_back(e);
        for (const std::string& a : box.Arguments(4000)) command.push_back(a);
        for (const std::string& a : extra) command.push_back(a);
        ASSERT_TRUE(kt::Run(command)) << "see " << box.Log();
    };
    start({"--grant", granted, "--music", "uwps://" + granted, "uwps://" + neighbour});
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    ASSERT_EQ(Sqlite(db, "PRAGMA integrity_check;"), "ok");
    // The neighbour, whose name only begins like the granted folder's, is
    // outside every grant: no source, no track.
    EXPECT_EQ(Sqlite(db, "SELECT path FROM plist_directory_top_level ORDER BY path;"),
              "uwps://" + granted);
    EXPECT_EQ(Sqlite(db,
                     "SELECT f.path || '/' || d.filename || '|' || d.title FROM "
                     "plist_music_details d JOIN plist_directory f ON f.guid = d.loc;"),
              "uwps://" + granted + "/Album/one.flac|One");
}

}  // namespace
}  // namespace ovix::mp::host::testing
