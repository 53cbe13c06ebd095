// Settings addressed by name: the platform shell's read entry answers from
// the player's live values, set by the player's setters or applied from rows
// that sqlite3 wrote; unknown names and names in another letter case get no
// answer from the player, and the entry then asks the settings store.
#include "player/core/named_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "kestrov/testing.h"
#include "online/install.h"
#include "player/core/process_services.h"
#include "player/host/rows/settings_rows.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/player_hosts.h"
#include "player/state/loop_types.h"
#include "player/state/settings_block.h"
#include "services/global_services.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "settings_db_fixture.h"
#include "uikit/install.h"
#include "uikit/theme_store.h"
#include "util/time/time_text.h"

namespace ovix::mp {
namespace named_settings_test {

// Platform feature flags the answers depend on.
constexpr uint32_t kFeatureFullScreen = 4;
constexpr uint32_t kFeatureA2dp = 16;
constexpr uint32_t kFeatureAutoRotate = 28;

class NamedSettings : public settings_db_testing::SettingsDbTest {
protected:
    NamedSettings() : SettingsDbTest("named-settings") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDb());
        online::InstallGlobalServiceFactories();
        settings::InstallGlobalServiceFactories();
        uikit::InstallGlobalServiceFactories();
        util::MakeGlobalServices();
        SetPlayerDatabase(db_.get());
        areas_.Keep();
        InstallPlayerSettingRows();
        for (uint32_t f : {kFeatureFullScreen, kFeatureA2dp, kFeatureAutoRotate})
            features_.push_back(util::GetPlatformFeature(f));
        player_ = std::make_unique<CPlayer>();
    }
    void TearDown() override {
        player_.reset();
        const uint32_t flags[] = {kFeatureFullScreen, kFeatureA2dp, kFeatureAutoRotate};
        for (size_t i = 0; i < features_.size(); ++i)
            util::SetPlatformFeature(flags[i], features_[i]);
        areas_.Restore();
        SetPlayerDatabase(nullptr);
        settings_db_testing::EndGlobalServices();
        CloseDb();
    }

    void Cli(const std::string& sql) { SqliteOutput(sql + "\n"); }
    // What the player answers by name, or "(none)" when it gives no answer.
    std::string Named(const char* name) {
        std::string value;
        if (!player_->ReadNamedSetting(name, value)) return value.empty() ? "(none)" : "(false)";
        return value;
    }
    // What the platform's read entry answers, or "(none)".
    static std::string Entry(const char* name) {
        char buffer[256] = {};
        return APP_GetSetting(name, buffer, sizeof buffer) ? std::string(buffer) : "(none)";
    }

    std::unique_ptr<CPlayer> player_;
    settings_db_testing::KeptSettingAreas areas_;
    std::vector<uint8_t> features_;
};

TEST_F(NamedSettings, LoopModeNamesTheTypeOnlyWhileLooping) {
    const char* names[] = {"List",     "Track",      "Single",    "LoopAB",
                           "ListOnce", "Sequential", "SingleNext"};
    for (int32_t type = kLoopList; type <= kLoopSingleNext; ++type) {
        player_->SetPlaybackModeType(type);
        player_->SetPlaybackMode(true, false, false);
        EXPECT_EQ(Named("Loop"), "1") << type;
        EXPECT_EQ(Named("LoopMode"), names[type]) << type;
        EXPECT_EQ(Entry("LoopMode"), names[type]) << type;
        player_->SetPlaybackMode(false, false, false);
        EXPECT_EQ(Named("Loop"), "0") << type;
        EXPECT_EQ(Named("LoopMode"), "None") << type;
    }
    // A type outside the table (a row's -1) reads as none while looping.
    player_->MutableSettings().PbModeType = -1;
    player_->SetPlaybackMode(true, false, false);
    EXPECT_EQ(Named("LoopMode"), "None");

    for (bool on : {true, false}) {
        player_->SetShuffle(on, false, false);
        EXPECT_EQ(Named("Shuffle"), on ? "1" : "0");
    }
    EXPECT_EQ(Named("AlbumArt"), "0");
    EXPECT_EQ(Named("AudioSession"), "0");
}

// Rows written by sqlite3 and applied by the load give the names' answers.
TEST_F(NamedSettings, RowsAppliedByTheLoadAnswerByName) {
    Cli("INSERT OR REPLACE INTO settings (name, version, data) VALUES "
        "('SETTING__MISC', 2, 'AutoRotate:0;RotateDockLandscape:1;FullScreen:1;Service:1;"
        "Wallpaper:1;LockScreen:1;LockScreenAArt:0;MediaButton:1;MediaButtonLPress:0;"
        "JackAutoStop:1;DevAutoPlay:-6;A2DP:0;AVRCP:1;ScrobbleLastFM:1;AudioFocus:0;"
        "ProximityCtrl:1;Vibrator:1;ClockMode:1;VibratorDur:77;'), "
        "('SETTING__UI', 1, 'TrackNr:1;PbTimer:2;GroupSwitchModeButton:1;'), "
        "('SETTING__MLIBRARY', 1, 'NoMusicBackup:1;'), "
        "('SETTING__PLISTBHVR', 3, 'PbMode:1;PbModeType:6;Shuffle:1;');");
    // The rotation switch is read where the platform can rotate.
    util::SetPlatformFeature(kFeatureAutoRotate, 1);
    db_->LoadSettings();
    util::SetPlatformFeature(kFeatureFullScreen, 1);
    util::SetPlatformFeature(kFeatureA2dp, 1);
    struct SCase {
        const char* name;
        const char* answer;
    };
    const SCase cases[] = {
        {"Shuffle", "1"},
        {"Loop", "1"},
        {"LoopMode", "SingleNext"},
        {"AVRCP", "1"},
        {"AutoRotate", "0"},
        {"RotateDockLandscape", "1"},
        {"ForceDisplayMode", "3"},
        {"FullScreen", "1"},
        {"ServiceAlive", "1"},
        {"LockScreen", "1"},
        {"LockScreenAArt", "0"},
        {"MediaButton", "1"},
        {"MediaButtonLPress", "0"},
        {"TrackNr", "1"},
        {"JackAutoStop", "1"},
        // Any non-zero value, a negative one too.
        {"JackAutoPlay", "1"},
        {"A2DP", "0"},
        {"ScrobbleLastFM", "1"},
        {"AudioFocus", "0"},
        {"ProximityCtrl", "1"},
        {"Vibrator", "1"},
        {"PbTimer", "2"},
        {"ClockMode", "1"},
        {"NoMusicBackup", "1"},
        {"GroupSwitch", "1"},
        // No open output device: never the platform's hardware effects.
        {"EfxHW", "0"},
        {"RemoteVolume", "0"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Named(c.name), c.answer) << c.name;
        EXPECT_EQ(Entry(c.name), c.answer) << c.name;
    }

    // The platform features decide over the stored switches.
    util::SetPlatformFeature(kFeatureFullScreen, 0);
    util::SetPlatformFeature(kFeatureA2dp, 0);
    EXPECT_EQ(Named("FullScreen"), "0");
    EXPECT_EQ(Named("A2DP"), "1");
    // Both rotation switches on: the display follows the sensor.
    player_->MutableSettings().AutoRotate = true;
    EXPECT_EQ(Named("ForceDisplayMode"), "0");
    player_->MutableSettings().AutoRotate = false;
    player_->MutableSettings().RotateDockLandscape = false;
    EXPECT_EQ(Named("ForceDisplayMode"), "1");

    // Names the player does not answer: the entry asks the settings store,
    // which reads the stored row's key.
    EXPECT_EQ(Named("VibratorDur"), "(none)");
    EXPECT_EQ(Entry("VibratorDur"), "77");
}

TEST_F(NamedSettings, OtherCaseAndUnknownNamesGetNoAnswer) {
    player_->SetPlaybackMode(true, false, false);
    player_->SetShuffle(true, false, false);
    for (const char* name : {"loopmode", "LOOP", "shuffle", "fullscreen", "Autorotate", "deviceid",
                             "NoSuchName", "", "Loop "}) {
        EXPECT_EQ(Named(name), "(none)") << '"' << name << '"';
    }
    std::string none;
    EXPECT_FALSE(player_->ReadNamedSetting(nullptr, none));
    EXPECT_EQ(Entry("NoSuchName"), "(none)");
    // Empty answers count as none: no folders, no local source, no text.
    EXPECT_EQ(Named("ExtStorage"), "(none)");
    EXPECT_EQ(Named("Sources"), "(none)");
    EXPECT_EQ(Named("EditText"), "(none)");
}

TEST_F(NamedSettings, DeviceIdIsTheSameBeforeAndWithThePlayer) {
    std::string before;
    ASSERT_TRUE(ReadDeviceSetting("DeviceId", before));
    EXPECT_EQ(before, util::GetDeviceFingerprint());
    EXPECT_EQ(Named("DeviceId"), before);
    std::string none;
    EXPECT_FALSE(ReadDeviceSetting("deviceid", none));
    EXPECT_FALSE(ReadDeviceSetting(nullptr, none));
    EXPECT_TRUE(none.empty());
}

TEST_F(NamedSettings, TextsFoldersSourcesAndColours) {
    player_->SetKeyboardText(u"Gr\u00fc\u00dfe");
    EXPECT_EQ(Named("EditText"),
              "Gr\xc3\xbc\xc3\x9f"
              "e");

    player_->SetStorageRootsText("/b/music;/a/music;/b/music");
    player_->RebuildSourceRoots();
    EXPECT_EQ(Named("ExtStorage"), "/a/music;/b/music;");

    // Two local folders of source 12, one of 40, and a network source.
    Cli("INSERT INTO plist (guid, name) VALUES (12, 'a'), (40, 'b'), (41, 'net');"
        "INSERT INTO plist_directory_top_level (guid, plist, path) VALUES "
        "(1, 12, '/path/a'), (2, 12, '/path/b'), (3, 40, '/path/c'), "
        "(4, 41, 'smb://host/share');");
    const std::string sources = Named("Sources");
    // The order of the sources is the table's; each source's folders follow it.
    EXPECT_NE(sources.find("12|/path/a;"), std::string::npos) << sources;
    EXPECT_NE(sources.find("12|/path/b;"), std::string::npos) << sources;
    EXPECT_NE(sources.find("40|/path/c;"), std::string::npos) << sources;
    EXPECT_EQ(sources.find("41|"), std::string::npos) << sources;
    EXPECT_EQ(sources.size(), std::string("12|/path/a;12|/path/b;40|/path/c;").size()) << sources;

    CUITheme* theme = GetThemeStore();
    ASSERT_NE(theme, nullptr);
    const float white[4] = {1, 1, 1, 1};
    const float black[4] = {0, 0, 0, 1};
    std::copy(white, white + 4, theme->colourTable[kThemeWindowBg]);
    std::string window = Named("WindowBGColor");
    ASSERT_EQ(window.rfind("4294901502|", 0), 0u) << window;
    EXPECT_NEAR(std::strtof(window.c_str() + window.find('|') + 1, nullptr), 0.991f, 1e-3f);
    std::copy(black, black + 4, theme->colourTable[kThemeWindowBg]);
    window = Named("WindowBGColor");
    ASSERT_EQ(window.rfind("4278190080|", 0), 0u) << window;
    EXPECT_EQ(std::strtof(window.c_str() + window.find('|') + 1, nullptr), 0.0f);

    const float red[4] = {1, 0, 0, 0.5f};
    std::copy(red, red + 4, theme->widgetBg);
    EXPECT_EQ(Named("WidgetBGColor"), std::to_string(0x80FF0000u));
    EXPECT_EQ(Named("NotifcBGColor"), std::to_string(0xFE7F0000u));

    // The wallpaper shows through only where the window is not opaque.
    player_->MutableRowValues().Wallpaper = true;
    EXPECT_EQ(Named("Wallpaper"), "0");
    theme->colourTable[kThemeWindowBg][3] = 0.5f;
    EXPECT_EQ(Named("Wallpaper"), "1");
    player_->MutableRowValues().Wallpaper = false;
    EXPECT_EQ(Named("Wallpaper"), "0");
}

}  // namespace named_settings_test
}  // namespace ovix::mp
