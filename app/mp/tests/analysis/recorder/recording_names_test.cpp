// Recordings' names and tag texts: the file name and the date text against
// date(1) for the same instant, the reserved characters of a prefix, the
// path join, and a second file of the same second getting a name of its own.
#include "analysis/recorder/recording_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "kestrov/testing.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

std::string DateOf(std::time_t when, const std::string& format) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(
        {"env", "TZ=UTC", "date", "-d", "@" + std::to_string(when), "+" + format}, out));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class RecordingNames : public ::testing::Test {
protected:
    kestrov::testing::TimeZoneScope zone_{"UTC"};
};

TEST_F(RecordingNames, NameAndTextsMatchDate) {
    // 3 February 2024 14:05:09, the last second of a year, and a leap day.
    for (std::time_t when :
         {std::time_t{1706969109}, std::time_t{1735689599}, std::time_t{1709164800}}) {
        SCOPED_TRACE(when);
        const SRecordingTime t = RecordingTimeAt(when);
        EXPECT_EQ(RecordingFileName("Record", t, "flac"),
                  DateOf(when, "Record_[%d-%m-%Y]_[%H_%M_%S].flac"));
        EXPECT_EQ(RecordingTitle("Record", t), DateOf(when, "Record %d.%m.%Y %H:%M:%S"));
        EXPECT_EQ(RecordingDescription(t),
                  DateOf(when, "%d.%m.%Y %H:%M:%S") + "\nKestrov Audio Recorder");
        EXPECT_EQ(t.year, std::stoi(DateOf(when, "%Y")));
    }
}

TEST_F(RecordingNames, ReservedCharactersOfThePrefixBecomeUnderscores) {
    const struct {
        const char* prefix;
        const char* name;
    } cases[] = {
        {"a:b/c?d*e", "a_b_c_d*e"},
        {"\"<>|\\", "_____"},
        {"../..", ".._.."},
        {"Mic 1", "Mic 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordingNamePrefix(c.prefix), c.name) << c.prefix;
    // A prefix of 10 KB is cut, at a character boundary, so the name fits NAME_MAX.
    std::string big;
    while (big.size() < 10240) big += "\xC3\xA9";  // é
    const std::string cut = RecordingNamePrefix(big);
    EXPECT_LE(cut.size(), kMaxPrefixBytes);
    EXPECT_EQ(cut.size() % 2, 0u);
    EXPECT_LE(RecordingFileName(big, RecordingTimeAt(0), "flac").size(), 255u);
}

TEST_F(RecordingNames, PathsJoinWithTheFoldersSeparator) {
    const struct {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {
        {"idoc://Recordings", "a.wav", "idoc://Recordings/a.wav"},
        {"/music/", "/a.wav", "/music/a.wav"},
        {"smb://host/share", "a.wav", "smb://host/share\\a.wav"},
        {"", "a.wav", "a.wav"},
        {"/music", "", "/music"},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinRecordingPath(c.folder, c.name), c.path) << c.folder;
}

TEST_F(RecordingNames, ASecondFileOfTheSameSecondGetsANumber) {
    kt::TempDir dir("recnames");
    const std::string name = "Record_[03-02-2024]_[14_05_09].wav";
    std::string made[3];
    for (std::string& m : made) ASSERT_TRUE(CreateRecordingFile(dir.path(), name, m));
    EXPECT_EQ(made[0], name);
    EXPECT_EQ(made[1], "Record_[03-02-2024]_[14_05_09]_2.wav");
    EXPECT_EQ(made[2], "Record_[03-02-2024]_[14_05_09]_3.wav");
    for (const std::string& m : made) EXPECT_TRUE(std::filesystem::exists(dir.File(m)));
    // A folder that cannot be written makes none.
    std::string none;
    EXPECT_FALSE(CreateRecordingFile(dir.File("missing"), name, none));
}

// A staged recording's name must be free in the staging folder and in the
// share it is copied to: a name either holds is passed over.
TEST_F(RecordingNames, AStagedNameIsFreeHereAndAtTheTarget) {
    kt::TempDir dir("recstage");
    const std::string name = "Record_[03-02-2024]_[14_05_09].flac";
    const std::set<std::string> atTarget = {name, "Record_[03-02-2024]_[14_05_09]_3.flac"};
    const auto taken = [&](const std::string& candidate) { return atTarget.count(candidate) != 0; };
    std::string made[3];
    for (std::string& m : made) ASSERT_TRUE(CreateRecordingFile(dir.path(), name, m, taken));
    EXPECT_EQ(made[0], "Record_[03-02-2024]_[14_05_09]_2.flac");
    EXPECT_EQ(made[1], "Record_[03-02-2024]_[14_05_09]_4.flac");
    EXPECT_EQ(made[2], "Record_[03-02-2024]_[14_05_09]_5.flac");
    EXPECT_FALSE(std::filesystem::exists(dir.File(name)));  // nothing made under a taken name
}

TEST_F(RecordingNames, TheTargetsKindDecidesHowARecordingIsWritten) {
    const struct {
        const char* folder;
        ERecordingTarget expected;
    } cases[] = {
        {"/home/kuser/Music", ERecordingTarget::kLocal},
        {"idoc://Recordings", ERecordingTarget::kLocal},
        {"smb://10.99.0.2/music", ERecordingTarget::kStaged},
        {"SMB://KSMB2/music/rec", ERecordingTarget::kStaged},
        {"sftp://10.99.0.2/home/kuser", ERecordingTarget::kStaged},
        {"ftp://10.99.0.2/pub", ERecordingTarget::kReadOnly},
        {"ftps://10.99.0.2/pub", ERecordingTarget::kReadOnly},
        {"http://10.99.0.2/dav", ERecordingTarget::kReadOnly},
        {"https://10.99.0.2/dav", ERecordingTarget::kReadOnly},
        {"upnp://uuid:1/0", ERecordingTarget::kReadOnly},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordingTargetOf(c.folder), c.expected) << c.folder;
}

TEST_F(RecordingNames, AlbumFromTheFoldersDisplayPath) {
    EXPECT_EQ(AlbumFromDisplayPath("/Documents/Recordings"), "Recordings");
    EXPECT_EQ(AlbumFromDisplayPath("/Documents"), "Documents");
    EXPECT_EQ(AlbumFromDisplayPath("/"), "/");
    EXPECT_FALSE(IsTagTextSet("-/-"));
    EXPECT_FALSE(IsTagTextSet(""));
    EXPECT_TRUE(IsTagTextSet("Live"));
}

}  // namespace
}  // namespace ovix::mp
