// The output device table: naming equal engine names, the data text's
// "settings" object and unknown drivers, a quoted pretty name through the
// table (read back by the sqlite3 tool), the file driver, and the name order.
#include "settings/audio_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings_test_support.h"

namespace ovix::mp::settings {
namespace {

// The copy stops one byte short of the field, so a name that fills it gets its terminator from
// what MakeEmptyDeviceInfo left in the last byte.
sfx::SAudioDeviceInfo Device(const char* name, uint32_t driver, uint32_t caps = 2) {
    sfx::SAudioDeviceInfo d = sfx::MakeEmptyDeviceInfo();
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.driverKind = driver;
    d.capabilities = caps;
    return d;
}

// The device table outlives a fixture, so it is cleared before and after each test; otherwise
// entries cached from one database would answer for the next.
class AudioDevices : public ::testing::Test {
protected:
    void SetUp() override {
        ClearAudioDeviceTable();
        ASSERT_NE(db_.get(), nullptr);
    }
    void TearDown() override { ClearAudioDeviceTable(); }
    // The order matters: the path needs the directory and the connection needs the path.
    // Destruction runs in reverse, closing the database before its directory object goes.
    kestrov::testing::TempDir dir_{"devices"};
    std::string path_ = dir_.File("kestrovpx.db");
    testing::Connection db_{path_};
};

TEST_F(AudioDevices, EqualEngineNamesAreNumbered) {
    std::vector<sfx::SAudioDeviceInfo> devices = {Device("Speaker", 8), Device("Speaker", 8),
                                                  Device("Speaker", 8)};
    NameAudioDevices(db_.get(), devices);
    EXPECT_STREQ(devices[0].name, "Speaker");
    EXPECT_STREQ(devices[1].name, "Speaker 2");
    EXPECT_STREQ(devices[2].name, "Speaker 3");

    // Two devices share an engine name but differ in driver, and the first has a pretty name. The
    // second still becomes "Dock 2", so numbering counts equal engine names, not the names shown.
    SAudioDeviceEntry room;
    room.SetIdentity(Device("Dock", 8));
    room.prettyName = "Living room";
    ASSERT_TRUE(SaveAudioDevice(db_.get(), room));
    SAudioDeviceEntry plain;
    plain.SetIdentity(Device("Dock", 17));
    ASSERT_TRUE(SaveAudioDevice(db_.get(), plain));
    ClearAudioDeviceTable();  // read back from the rows
    devices = {Device("Dock", 8), Device("Dock", 17)};
    NameAudioDevices(db_.get(), devices);
    EXPECT_STREQ(devices[0].name, "Living room");
    EXPECT_STREQ(devices[1].name, "Dock 2");
}

TEST_F(AudioDevices, DataTextSettingsObjectAndDriver) {
    SAudioDeviceEntry entry;
    entry.SetIdentity(Device("USB DAC", 17));
    EXPECT_EQ(MakeAudioDeviceData(entry).find("settings"), std::string::npos);
    entry.frequency = 96000;
    // The latencies were never assigned here, so 220 and 20 are defaults that hold through the
    // round trip.
    SAudioDeviceEntry back;
    ASSERT_TRUE(ReadAudioDeviceData(MakeAudioDeviceData(entry), back));
    EXPECT_EQ(back.driver, 17u);
    EXPECT_EQ(back.frequency, 96000u);
    EXPECT_EQ(back.hwLatency, 220u);
    EXPECT_EQ(back.swLatency, 20u);

    // A value other than the 17 read above shows that an unknown driver name leaves the field
    // alone while the keys after it are still read.
    back.driver = 9;
    ASSERT_TRUE(ReadAudioDeviceData(R"({"driver":"DRV_TYPE__NOPE","input":true})", back));
    EXPECT_EQ(back.driver, 9u);
    EXPECT_EQ(back.input, 1);
    EXPECT_FALSE(ReadAudioDeviceData("{not json", back));
    EXPECT_TRUE(ReadAudioDeviceData(R"({"settings":{"frequency":{"value":-1}}})", back));
    EXPECT_EQ(back.frequency, 96000u);  // not an unsigned value: kept
}

TEST_F(AudioDevices, QuotedPrettyNameStoredAndReadBack) {
    SAudioDeviceEntry entry;
    entry.SetIdentity(Device("Bob's DAC'); DROP TABLE settings; --", 17));
    entry.prettyName = "Bob's \"best\" DAC";
    ASSERT_TRUE(SaveAudioDevice(db_.get(), entry));
    // The tool reads the file through its own connection. One row and a surviving settings table
    // show that the quote in the name was stored as text and did not end the statement.
    EXPECT_EQ(testing::Cli(path_,
                           "SELECT count(*) FROM audio_devices; SELECT name FROM "
                           "sqlite_master WHERE name = 'settings';"),
              "1\nsettings\n");
    ClearAudioDeviceTable();
    const SAudioDeviceEntry* back = LoadAudioDevice(db_.get(), entry.id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name, entry.name);
    EXPECT_EQ(back->prettyName, entry.prettyName);
    ForgetAudioDevice(db_.get(), entry.id);
    EXPECT_EQ(FindAudioDevice(db_.get(), entry.id), nullptr);
}

TEST_F(AudioDevices, FileOutputIsNotRemembered) {
    // The file driver and the empty name are each refused; the ordinary device below shows that
    // the same call does write a row.
    RememberAudioDevice(db_.get(), Device("Recorder", kDriverApiFile), nullptr);
    RememberAudioDevice(db_.get(), Device("", 8), nullptr);
    EXPECT_EQ(testing::Cli(path_, "SELECT count(*) FROM audio_devices;"), "0\n");
    RememberAudioDevice(db_.get(), Device("Speaker", 8), nullptr);
    EXPECT_EQ(testing::Cli(path_, "SELECT name FROM audio_devices;"), "Speaker\n");
}

TEST(AudioDeviceNames, NaturalOrder) {
    std::vector<std::string> names = {"10", "9", "1", "Track 1", "Track 02", "b", "A", "c d"};
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return CompareAudioDeviceNames(a.c_str(), b.c_str()) < 0;
    });
    // "9" precedes "10" by value, but "02" precedes "1", as digit-by-digit comparison gives after
    // a leading zero. "c d" before "Track" shows that case is ignored.
    EXPECT_EQ(names,
              (std::vector<std::string>{"1", "9", "10", "A", "b", "c d", "Track 02", "Track 1"}));
    EXPECT_LT(CompareAudioDeviceNames(nullptr, ""), 0);
    EXPECT_EQ(CompareAudioDeviceNames("c d", "cd"), 0);
    // As bytes A9 is above 89, so only case folding beyond ASCII makes the first three letters
    // equal and lets the shorter name come first.
    EXPECT_LT(CompareAudioDeviceNames("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89X"), 0);
}

}  // namespace
}  // namespace ovix::mp::settings
