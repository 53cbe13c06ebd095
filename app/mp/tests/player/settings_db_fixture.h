// What the settings rows' tests share: a library database in the test's
// scratch folder, with a host that names the folder and an English-only
// string folder (the database's open loads a language or fails), sqlite3 as
// the reader of what was stored, and the global state a test changes put
// back after it; for the rows' own tests, a player on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "kestrov/testing.h"
#include "online/install.h"
#include "player/host/rows/settings_rows.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "services/global_services.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "ui/screens/main/main_screen.h"

namespace ovix::mp::settings_db_testing {

class SettingsDbHost : public db::IDbHost {
public:
    std::string library;
    std::string GetLibraryFolder() override { return library; }
    std::string ResetLibraryFolder() override { return library; }
    std::string GetDeviceIdentity() override { return "test-device"; }
    ILocalizationHost* GetLocalizationHost() override { return &strings; }
    struct Strings : ILocalizationHost {
        std::string media;
        SFolders GetFolders() override { return {media, {}, "en_US"}; }
    } strings;
};

// The areas of the settings store as a test found them, put back after it
// installed its own writers and parsers; and the main screen's settings,
// which applying a stored row writes (the wallpaper, the DSP buttons).
class KeptSettingAreas {
public:
    void Keep() {
        for (uint32_t bit = 0; bit < settings::kSettingAreaCount; ++bit) Keep(bit);
    }
    void Keep(uint32_t bit) {
        if (!screen_) screen_ = ui::MainScreenSettings();
        kept_.emplace_back(bit, settings::GetSettingArea(bit));
    }
    void Restore() {
        for (const auto& [bit, area] : kept_) settings::InstallSettingArea(bit, area);
        kept_.clear();
        if (screen_) ui::MainScreenSettings() = *screen_;
        screen_.reset();
    }

private:
    std::vector<std::pair<uint32_t, settings::SSettingArea>> kept_;
    std::optional<ui::SMainScreenSettings> screen_;
};

// The global services deleted and their factories taken away, as a test
// that made them leaves the process.
inline void EndGlobalServices() {
    util::DeleteGlobalServices();
    for (uint32_t s = 0; s < util::kGlobalServiceCount; ++s)
        util::SetGlobalServiceFactory(static_cast<util::EGlobalService>(s), nullptr);
}

// A test on a library database of its own in its scratch folder.
class SettingsDbTest : public ::testing::Test {
protected:
    explicit SettingsDbTest(const std::string& prefix = "test") : dir_(prefix) {}

    // The library and string folders (and the test's `more` folders), the
    // host installed and the database open. Call it under
    // ASSERT_NO_FATAL_FAILURE.
    void OpenDb(const std::vector<std::string>& more = {}) {
        host_.library = dir_.File("lib");
        host_.strings.media = dir_.File("media");
        std::vector<std::string> mkdir = {"mkdir", "-p", host_.library, host_.strings.media};
        mkdir.insert(mkdir.end(), more.begin(), more.end());
        ASSERT_TRUE(kestrov::testing::Run(mkdir));
        kestrov::testing::WriteFile(
            host_.strings.media + "/strings.xml",
            "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>");
        kestrov::testing::WriteFile(host_.strings.media + "/en.xml",
                                    "<resources><string name=\"LBL__OK\">OK</string></resources>");
        db::SetHost(&host_);
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
    }
    void CloseDb() {
        if (db_ != nullptr) db_->Close();
        db_.reset();
        db::SetHost(nullptr);
    }

    std::string DbPath() const { return CDb::DatabasePath(host_.library); }

    // sqlite3 run on the database with `script`: what it printed, as printed.
    std::string SqliteOutput(const std::string& script) {
        const std::string input = dir_.File("q.sql"), output = dir_.File("q.out");
        kestrov::testing::WriteFile(input, script);
        EXPECT_TRUE(
            kestrov::testing::Run({"sqlite3", "-batch", "-noheader", DbPath()}, output, input))
            << script;
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(output);
        return std::string(bytes.begin(), bytes.end());
    }

    kestrov::testing::TempDir dir_;
    SettingsDbHost host_;
    std::unique_ptr<CDb> db_;
};

// A test of the player's settings rows: its own library database, the
// global services made, every settings area kept, the player's rows
// installed and a player on them; all of it put back after the test.
class SettingsPlayerTest : public SettingsDbTest {
protected:
    using SettingsDbTest::SettingsDbTest;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDb());
        online::InstallGlobalServiceFactories();
        settings::InstallGlobalServiceFactories();
        util::MakeGlobalServices();
        SetPlayerDatabase(db_.get());
        areas_.Keep();
        InstallPlayerSettingRows();
        player_ = std::make_unique<CPlayer>();
    }
    void TearDown() override {
        player_.reset();
        areas_.Restore();
        SetPlayerDatabase(nullptr);
        EndGlobalServices();
        CloseDb();
    }

    // "version|data" of a row as sqlite3 shows it, without the line end.
    std::string Row(const std::string& name) {
        std::string out =
            SqliteOutput("SELECT version, data FROM settings WHERE name = '" + name + "';\n");
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    KeptSettingAreas areas_;
    std::unique_ptr<CPlayer> player_;
};

}  // namespace ovix::mp::settings_db_testing
