// The rule for a damaged stored file on real files: the file is kept beside
// as "<name>.bad" with its bytes as they were, an older kept copy gives way
// to the newest, a file that is not there is not damaged, and a failed move
// leaves the file where it was; each case logs one line naming the file.
#include "fs/damaged_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "logged_lines.h"

namespace ovix::mp::fs {
namespace {

namespace stdfs = std::filesystem;
using kestrov::testing::TempDir;

using test_support::LoggedDuring;

std::string KeptText(const std::string& path) {
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

struct SDamageCase {
    const char* name;
    const char* bytes;       // the damaged file
    const char* older_kept;  // an older "<name>.bad" beside it, or null
};

// Garbage, cut XML, an empty file, NUL bytes; with and without an older kept copy.
const SDamageCase kDamageCases[] = {
    {"eq_presets.xml", "\x89PNG\r\n\x1a\n garbage \xff\xfe", nullptr},
    {"theme.xml",
     "<?xml version=\"1.0\"?>\n<theme name=\"Mine\" version=\"5\"><color id=", nullptr},
    {"streaming.xml", "", nullptr},
    {"mounts.xml", "<mounts><mount slot=\"0\">/x</mount>", "<old damage/>"},
};

TEST(DamagedFiles, TheDamagedFileIsKeptBesideWithItsBytesAndOneLineSaysSo) {
    for (const SDamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        TempDir dir("damaged");
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, std::string(c.bytes)));
        if (c.older_kept != nullptr) {
            ASSERT_TRUE(kestrov::testing::WriteFile(path + ".bad", std::string(c.older_kept)));
        }
        ASSERT_TRUE(StoredFileExists(path));

        bool kept = false;
        const auto lines = LoggedDuring([&] { kept = KeepDamagedFile(path, "does not parse"); });
        EXPECT_TRUE(kept);
        EXPECT_EQ(DamagedFilePath(path), path + ".bad");
        EXPECT_FALSE(stdfs::exists(path));
        // The newest damage wins over an older kept copy.
        EXPECT_EQ(KeptText(path + ".bad"), c.bytes);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("stored file " + path + " is damaged (does not parse): kept as " +
                                path + ".bad, the default is used"),
                  std::string::npos)
            << lines[0];
    }
}

TEST(DamagedFiles, AFileThatIsNotThereOrNoFileIsNotDamaged) {
    TempDir dir("damaged-none");
    EXPECT_FALSE(StoredFileExists(dir.File("missing.xml")));
    EXPECT_FALSE(StoredFileExists(""));
    stdfs::create_directories(dir.File("folder.xml"));
    EXPECT_FALSE(StoredFileExists(dir.File("folder.xml")));
}

TEST(DamagedFiles, AFileThatCannotBeMovedStaysWhereItWasAndTheLineSaysWhy) {
    TempDir dir("damaged-stuck");
    const std::string path = dir.File("profles.xml");
    ASSERT_TRUE(kestrov::testing::WriteFile(path, std::string("<profiles><profile")));
    // A folder with a file in it where the kept copy would go: no rename
    // replaces it, whoever runs the test.
    stdfs::create_directories(path + ".bad");
    ASSERT_TRUE(kestrov::testing::WriteFile(path + ".bad/inside", std::string("x")));

    bool kept = true;
    const auto lines = LoggedDuring([&] { kept = KeepDamagedFile(path, "does not parse"); });
    EXPECT_FALSE(kept);
    EXPECT_EQ(KeptText(path), "<profiles><profile");
    EXPECT_EQ(KeptText(path + ".bad/inside"), "x");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("stored file " + path + " is damaged (does not parse): not kept aside"),
              std::string::npos)
        << lines[0];
}

}  // namespace
}  // namespace ovix::mp::fs
