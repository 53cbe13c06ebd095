// The real program, headless, started on a copy of the 100k-track fixture
// library as its library: it starts, runs its frames for a while, stops
// cleanly and leaves the library whole (sqlite3's integrity check, every
// track still there). No sound card: ALSA's default device is the "null" one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "library_fixture.h"

namespace ovix::mp::host::library_start {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using ovix::mp::testing::kLargeLibrary;
using ovix::mp::testing::LargeFixtureLibrary;

constexpr int kRunMs = 3000;

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Sqlite(const std::string& db, const std::string& sql) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"sqlite3", "-batch", "-noheader", db, sql}, out)) << sql;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

TEST(KestrovpxLibraryStart, StartsOnTheLargeLibraryAndLeavesItWhole) {
    const std::string fixture = LargeFixtureLibrary();
    ASSERT_FALSE(fixture.empty());
    kt::TempDir root("kestrovpx-library");
    ASSERT_TRUE(root.ok());
    const std::string home = root.File("home");
    const std::string cwd = root.File("cwd");
    const std::string resources = root.File("resources");
    fs::create_directories(cwd);
    WriteText(home + "/.asoundrc", "pcm.!default { type null }\n");
    WriteText(resources + "/media/strings.xml",
              "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>\n");
    WriteText(resources + "/media/en.xml",
              "<resources><string name=\"LBL__OK\">OK</string></resources>\n");
    fs::create_directories(resources + "/lib");

    // The program's library folder, holding a copy of the fixture.
    const std::string library = root.File("data") + "/kestrovpx/Documents/KestrovPX";
    fs::create_directories(library);
    const std::string db = CDb::DatabasePath(library);
    fs::copy_file(CDb::DatabasePath(fixture), db);

    const std::vector<std::string> command = {"env",
                                              "-i",
                                              "--chdir=" + cwd,
                                              "HOME=" + home,
                                              "XDG_DATA_HOME=" + root.File("data"),
                                              "XDG_CACHE_HOME=" + root.File("cache"),
                                              "XDG_CONFIG_HOME=" + root.File("config"),
                                              "LANG=en_US.UTF-8",
                                              "PATH=/usr/bin:/bin",
                                              KESTROVPX_PROGRAM,
                                              "--no-gui",
                                              "--run-ms",
                                              std::to_string(kRunMs),
                                              "--resources",
                                              resources,
                                              "--log",
                                              root.File("host.log")};
    ASSERT_TRUE(kt::Run(command)) << "see " << root.File("host.log");

    EXPECT_FALSE(fs::exists(cwd + "/kestrovpx.db")) << "the library folder was not used";
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music_details;"),
              std::to_string(kLargeLibrary.folders * kLargeLibrary.tracksPerFolder));
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_directory;"),
              std::to_string(kLargeLibrary.folders + 1));
    EXPECT_TRUE(fs::exists(db + "-copy"));
}

}  // namespace
}  // namespace ovix::mp::host::library_start
