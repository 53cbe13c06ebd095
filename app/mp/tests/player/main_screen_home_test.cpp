// The main screen's recorded home against where its moving layer really
// stands, through the whole GUI build on a headless OpenGL ES context: at
// the first build and after a turn to landscape, where the page unit width
// grows from 480 to 800 and the build puts the layer a page further out.
// A stale home would snap a later swipe back to the wrong place.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gl_test_context.h"
#include "kestrov/testing.h"
#include "ovixgfx/module.h"
#include "player/gui_build.h"
#include "player/main_screen.h"
#include "player/player.h"
#include "player/task_types.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {
namespace {

class MainScreenHome : public ::testing::Test {
protected:
    void SetUp() override {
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
        player->startValues.cachesFolder = dir.path();
        player->startValues.resourcesFolder = std::string(KESTROV_MEDIA_DIR) + "/..";
        ui::ForgetViewSize();
    }
    void TearDown() override {
        ui::ReleaseGui(false);
        player.reset();
        ui::ForgetViewSize();
        util::ScreenGrid() = savedGrid_;
        util::SetMainScreenOffset(util::PackOffset(-480, 0));
        if (gfx::IsInitialized()) gfx::Shutdown();
    }

    // The home as recorded, and the layer's own place.
    static void ExpectHomeWhereTheLayerIs(int32_t unit) {
        const util::SMainScreenPage& page = util::MainScreenPage();
        ASSERT_NE(nullptr, ui::MainScreen().moveLayer);
        EXPECT_EQ(unit, util::ScreenGrid().gridUnit);
        EXPECT_EQ(-1, page.page) << "the second page is the one in view";
        EXPECT_EQ(-unit, page.offset[0]);
        EXPECT_EQ(0, page.offset[1]);
        EXPECT_FLOAT_EQ(static_cast<float>(page.offset[0]),
                        ui::MainScreen().moveLayer->GetPosition()->x);
    }

    kestrov::testing::TempDir dir{"main_screen_home"};
    std::unique_ptr<CPlayer> player;

private:
    util::SScreenGrid savedGrid_{};
};

TEST_F(MainScreenHome, TheRecordedHomeFollowsTheLayerThroughATurn) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    {
        SCOPED_TRACE("portrait");
        ExpectHomeWhereTheLayerIs(480);
    }
    ui::PostViewSize({480, 800, 800, 480, 0, 0});
    player->RunQueuedTasksNow(kTaskViewSize);
    ASSERT_TRUE(ui::IsGuiBuilt());
    ASSERT_EQ(CPlayer::kLayoutLandscape, player->layoutKind);
    {
        SCOPED_TRACE("landscape");
        ExpectHomeWhereTheLayerIs(800);
    }
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    player->RunQueuedTasksNow(kTaskViewSize);
    ASSERT_TRUE(ui::IsGuiBuilt());
    {
        SCOPED_TRACE("portrait again");
        ExpectHomeWhereTheLayerIs(480);
    }
}

}  // namespace
}  // namespace ovix::mp
