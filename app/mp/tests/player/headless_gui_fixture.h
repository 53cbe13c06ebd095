// A fixture for tests that build the player's whole GUI on a headless OpenGL
// ES context of 480x800: the graphics module up, a fresh screen grid (the
// one before it restored afterwards, and the main screen put back on the
// display page, where it starts), the platform's feature flags all off as in
// a process no start has run in (the ones before put back afterwards: a
// start earlier in the process leaves its defaults, and the device volume
// among them would hide the player's volume slider), and a player whose
// caches lie in a folder of the test's own and whose resources are the
// build's media. Tests skip where no such context can be made.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "gl_test_context.h"
#include "kestrov/testing.h"
#include "ovixgfx/module.h"
#include "player/core/process_services.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/tasks/task_types.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"

namespace ovix::mp::testing {

class HeadlessGuiTest : public ::testing::Test {
protected:
    explicit HeadlessGuiTest(const char* folder) : dir{folder} {}

    void SetUp() override {
        for (uint32_t i = 0; i < util::kPlatformFeatureCount; ++i) {
            savedFeatures_[i] = util::GetPlatformFeature(i);
            util::SetPlatformFeature(i, 0);
        }
        std::string why;
        if (!gfx::testing::MakeCurrentContext(480, 800, &why))
            GTEST_SKIP() << "no headless OpenGL ES context: " << why;
        if (!gfx::IsInitialized()) {
            const gfx::SInitParams params = {};
            ASSERT_EQ(0u, gfx::Initialize(&params, sizeof params));
        }
        savedGrid_ = util::ScreenGrid();
        util::ScreenGrid() = {};
        ASSERT_TRUE(dir.ok());
        player = std::make_unique<CPlayer>();
        player->StartValues().cachesFolder = dir.path();
        player->StartValues().resourcesFolder = std::string(KESTROV_MEDIA_DIR) + "/..";
        ui::ForgetViewSize();
    }
    void TearDown() override {
        ui::ReleaseGui(false);
        player.reset();
        ui::ForgetViewSize();
        util::ScreenGrid() = savedGrid_;
        // The main screen back at its start-up place (the display page): a
        // test that moved between pages leaves the next one no other page.
        util::SetMainScreenOffset(util::PackOffset(-480, 0));
        RestoreGlobals();
        if (gfx::IsInitialized()) gfx::Shutdown();
        for (uint32_t i = 0; i < util::kPlatformFeatureCount; ++i)
            util::SetPlatformFeature(i, savedFeatures_[i]);
    }
    // What else a test changed of the screen's globals, put back once the
    // GUI is released and before the graphics module goes down.
    virtual void RestoreGlobals() {}

    // Resources of the test's own in `folder`: its media hold the build's
    // string tables, and pictures the test adds beside them (the build's
    // resources hold no art). Answers the media folder.
    std::string UseOwnResources(const std::string& folder) {
        namespace fs = std::filesystem;
        const std::string media = folder + "/media";
        fs::create_directories(media);
        for (const auto& e : fs::directory_iterator(KESTROV_MEDIA_DIR)) {
            const std::string link = media + "/" + e.path().filename().string();
            if (e.path().extension() == ".xml" && !fs::exists(link))
                fs::create_symlink(e.path(), link);
        }
        player->StartValues().resourcesFolder = folder;
        return media;
    }

    kestrov::testing::TempDir dir;
    std::unique_ptr<CPlayer> player;

private:
    util::SScreenGrid savedGrid_{};
    std::array<uint8_t, util::kPlatformFeatureCount> savedFeatures_{};
};

}  // namespace ovix::mp::testing
