// The main screen's recorded home against where its moving layer really
// stands, through the whole GUI build on a headless OpenGL ES context: at
// the first build and after a turn to landscape, where the page unit width
// grows from 480 to 800 and the build puts the layer a page further out.
// A stale home would snap a later swipe back to the wrong place.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "headless_gui_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/group.h"
#include "ovixgfx/module.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/tasks/task_types.h"
#include "ui/screens/main/main_screen.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {
namespace {

class MainScreenHome : public testing::HeadlessGuiTest {
protected:
    MainScreenHome() : HeadlessGuiTest("main_screen_home") {}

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
    ASSERT_EQ(CPlayer::kLayoutLandscape, player->ScreensPart().LayoutKind());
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

// A host that keeps only some pictures draws the others unseen, into one
// pixel it alone clears; a frame to be seen that then draws nothing (idle, or
// the interface suspended) must not show what the unseen one left there.
TEST_F(MainScreenHome, AFrameSeenAfterAnUnseenOneShowsTheWholeScene) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    auto drawn = [] {
        glFinish();
        return gfx::testing::ReadPixels(480, 800).rgba;
    };
    ASSERT_TRUE(ui::DrawFrame(false));
    ASSERT_TRUE(ui::DrawFrame(false));
    const std::vector<uint8_t> whole = drawn();
    ASSERT_TRUE(ui::DrawFrame(true));
    const std::vector<uint8_t> unseen = drawn();
    ASSERT_EQ(whole.size(), unseen.size());
    size_t changed = 0;
    for (size_t i = 0; i < whole.size(); i += 4)
        changed += std::equal(&whole[i], &whole[i] + 4, &unseen[i]) ? 0 : 1;
    EXPECT_LE(changed, 1u) << "an unseen frame touches one pixel";
    ui::RedrawIfLastUnseen();
    EXPECT_EQ(whole, drawn());
}

}  // namespace
}  // namespace ovix::mp
