// The view-size body: the layout scale record for the reference screen, a
// stretched portrait and its landscape; the stored layout values of a phone,
// a landscape report, a square view and the large square; the camera's depth
// and the viewport of a layout narrower than the screen; a view size while
// the GUI is down running at once; and the GUI rebuilt only when the
// orientation flips after the first layout.
#include "player/host/view_size.h"

#include <gtest/gtest.h>

#include <memory>

#include "gl_test_context.h"
#include "ovixgfx/device.h"
#include "ovixgfx/module.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/ports/platform_callbacks.h"
#include "player/tasks/task_types.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

int g_viewSizeBoosts = 0;
void CountViewSizeBoost() { ++g_viewSizeBoosts; }

class ViewSize : public ::testing::Test {
protected:
    void SetUp() override {
        savedGrid_ = util::ScreenGrid();
        savedMetrics_ = gfx::DisplayMetrics();
        util::ScreenGrid() = {};
        ui::ForgetViewSize();
        g_viewSizeBoosts = 0;
        SetPlatformCallback(kCallbackBoostFrameRate, &CountViewSizeBoost);
        ArmBoostHook();
        player = std::make_unique<CPlayer>();
    }
    void TearDown() override {
        player.reset();
        ui::ForgetViewSize();
        ClearBoostHook();
        SetPlatformCallback(kCallbackBoostFrameRate, nullptr);
        util::ScreenGrid() = savedGrid_;
        gfx::DisplayMetrics() = savedMetrics_;
        // A rebuild's release starts the graphics module again.
        if (gfx::IsInitialized()) gfx::Shutdown();
    }

    std::unique_ptr<CPlayer> player;

private:
    util::SScreenGrid savedGrid_{};
    gfx::SDisplayMetrics savedMetrics_{};
};

TEST_F(ViewSize, TheLayoutScaleOfTheReferenceAndAStretchedScreen) {
    const struct {
        int32_t w, h;
        bool landscape;
        bool uniform;
        float scale[2], mean, axis[2];
        int32_t reference[2];
        float fit[2], excess[2], largest, s;
    } cases[] = {
        {480, 800, false, true, {1, 1}, 1, {1, 1}, {480, 800}, {1, 1}, {1, 1}, 1, 1},
        {960,
         1280,
         false,
         false,
         {2.0f, 1.6f},
         1.8f,
         {2.0f, 1.6f},
         {768, 1280},
         {0.8f, 1.0f},
         {1.25f, 1.0f},
         1.25f,
         1.6f},
        // Landscape swaps the x and y values; the mean, axis scales and
        // reference size stay.
        {960,
         1280,
         true,
         false,
         {1.6f, 2.0f},
         1.8f,
         {2.0f, 1.6f},
         {768, 1280},
         {1.0f, 0.8f},
         {1.0f, 1.25f},
         1.25f,
         1.6f},
        {600,
         1000,
         false,
         true,
         {1.25f, 1.25f},
         1.25f,
         {1.25f, 1.25f},
         {600, 1000},
         {1, 1},
         {1, 1},
         1,
         1.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.w << "x" << c.h << (c.landscape ? " landscape" : ""));
        const uint32_t generation = gfx::Module().layoutGeneration;
        ComputeLayoutScale(c.w, c.h, c.landscape);
        const gfx::SDisplayMetrics& m = gfx::DisplayMetrics();
        EXPECT_EQ(c.uniform, m.uniform != 0);
        EXPECT_EQ(c.w, m.width);
        EXPECT_EQ(c.h, m.height);
        EXPECT_FLOAT_EQ(c.scale[0], m.pixelScale[0]);
        EXPECT_FLOAT_EQ(c.scale[1], m.pixelScale[1]);
        EXPECT_FLOAT_EQ(c.mean, m.pixelScale[2]);
        EXPECT_FLOAT_EQ(c.axis[0], m.pixelScale2[0]);
        EXPECT_FLOAT_EQ(c.axis[1], m.pixelScale2[1]);
        EXPECT_EQ(c.reference[0], m.designWidth);
        EXPECT_EQ(c.reference[1], m.designHeight);
        EXPECT_FLOAT_EQ(c.fit[0], m.designFill[0]);
        EXPECT_FLOAT_EQ(c.fit[1], m.designFill[1]);
        EXPECT_FLOAT_EQ(c.excess[0], m.unitStretch[0]);
        EXPECT_FLOAT_EQ(c.excess[1], m.unitStretch[1]);
        EXPECT_FLOAT_EQ(c.largest, m.maxStretch);
        EXPECT_FLOAT_EQ(c.s, m.scale);
        EXPECT_EQ(generation + (c.uniform ? 0 : 1), gfx::Module().layoutGeneration)
            << "a non-uniform layout is counted";
    }
}

TEST_F(ViewSize, TheStoredLayoutValuesOfEachShape) {
    const struct {
        const char* name;
        ui::SViewSize size;
        int32_t shape[2], layout[2];
        int32_t scaled[2];
        bool uniform;
        int32_t orientation;
    } cases[] = {
        {"phone", {480, 800, 480, 800, 0, 0}, {480, 800}, {480, 800}, {480, 800}, true, 3},
        {"landscape phone",
         {480, 800, 800, 480, 0, 0},
         {480, 800},
         {800, 480},
         {480, 800},
         true,
         4},
        {"square: scaled as 600 x 1000",
         {600, 600, 600, 600, 0, 0},
         {600, 600},
         {600, 600},
         {600, 1000},
         true,
         3},
        {"the large square: 1439 x 1440",
         {1440, 1440, 1440, 1440, 0, 0},
         {1439, 1440},
         {1439, 1440},
         {1440, 1440},
         false,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        util::ScreenGrid() = {};
        ApplyViewSize(*player, ViewSizeArgsOf(c.size));
        const util::SScreenGrid& g = util::ScreenGrid();
        EXPECT_EQ(c.shape[0], g.shapeA);
        EXPECT_EQ(c.shape[1], g.shapeB);
        EXPECT_EQ(c.layout[0], g.screenW);
        EXPECT_EQ(c.layout[1], g.screenH);
        EXPECT_EQ(c.scaled[0], gfx::DisplayMetrics().width);
        EXPECT_EQ(c.scaled[1], gfx::DisplayMetrics().height);
        EXPECT_EQ(c.uniform, gfx::DisplayMetrics().uniform != 0);
        EXPECT_EQ(c.orientation, player->Orientation());
        EXPECT_FLOAT_EQ(gfx::DisplayMetrics().pixelScale[0], g.globalScale[0]);
    }
}

TEST_F(ViewSize, ALayoutNarrowerThanTheScreenIsCentredInTheViewport) {
    const gfx::SInitParams params = {};
    ASSERT_EQ(0u, gfx::Initialize(&params, sizeof params));
    gfx::CDevice* device = new gfx::CDevice();
    gfx::CCamera* camera = new gfx::CCamera();
    util::SetPlayerDevice(device);
    util::PlayerScene().camera = camera;
    // A 480 x 720 layout on a 480 x 800 screen: 400 units of it fill the
    // width, centred 40 in; the depth is half the layout's height each way.
    ApplyViewSize(*player, ViewSizeArgsOf({480, 800, 480, 720, 0, 0}));
    const int32_t* viewport = device->GetViewport();
    EXPECT_EQ(40, viewport[0]);
    EXPECT_EQ(0, viewport[1]);
    EXPECT_EQ(440, viewport[2]);
    EXPECT_EQ(720, viewport[3]);
    EXPECT_FLOAT_EQ(-360.0f, camera->GetNear());
    EXPECT_FLOAT_EQ(360.0f, camera->GetFar());
    EXPECT_EQ(400, gfx::DisplayMetrics().width);
    EXPECT_EQ(720, gfx::DisplayMetrics().height);
    // A title bar and side panels widen and heighten the viewport.
    ApplyViewSize(*player, ViewSizeArgsOf({480, 800, 480, 800, 24, 10}));
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(480 + 20, viewport[2]);
    EXPECT_EQ(800 + 24, viewport[3]);
    util::PlayerScene().camera = nullptr;
    util::SetPlayerDevice(nullptr);
    camera->Release();
    device->Destroy();
    gfx::Shutdown();
}

TEST_F(ViewSize, WhileTheGuiIsDownTheBodyRunsAtOnce) {
    ui::PostViewSize({480, 800, 800, 480, 0, 0});
    EXPECT_EQ(800, util::ScreenGrid().screenW) << "stored before the call returned";
    EXPECT_EQ(4, player->Orientation());
    EXPECT_EQ(1, g_viewSizeBoosts);
}

TEST_F(ViewSize, OnlyAFlipAfterTheFirstLayoutRebuildsTheGui) {
    // No drawing context: one an earlier test of the process left current
    // would let the rebuild below succeed.
    gfx::testing::DestroyContext();
    // With the GUI up the size waits for the frame; a rebuild releases the
    // GUI and builds it again, which fails here (no surface): the GUI is
    // down after a rebuild. Each step starts from an interface that is up.
    const struct {
        const char* name;
        ui::SViewSize size;
        bool guiUp;
        bool rebuilt;
    } steps[] = {
        {"first layout, landscape", {480, 800, 800, 480, 0, 0}, true, false},
        {"flip to portrait", {480, 800, 480, 800, 0, 0}, true, true},
        {"portrait again", {480, 800, 480, 800, 0, 0}, true, false},
        {"flip to landscape", {480, 800, 800, 480, 0, 0}, true, true},
        {"flip back while the GUI is down: the next build takes the size",
         {480, 800, 480, 800, 0, 0},
         false,
         false},
        {"landscape", {480, 800, 800, 480, 0, 0}, true, true},
        {"a square never flips", {600, 600, 600, 600, 0, 0}, true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        ui::SetGuiBuilt(s.guiUp);
        player->SetInterfaceSuspended(false);
        const int32_t before = util::ScreenGrid().screenW;
        ui::PostViewSize(s.size);
        if (s.guiUp) {
            EXPECT_EQ(before, util::ScreenGrid().screenW) << "waits for the frame";
            player->RunQueuedTasksNow(kTaskViewSize);
        }
        EXPECT_EQ(s.size.layoutWidth, util::ScreenGrid().screenW) << "applied";
        if (s.guiUp) {
            EXPECT_EQ(s.rebuilt, !ui::IsGuiBuilt());
        }
    }
    ui::SetGuiBuilt(false);
}

}  // namespace
}  // namespace ovix::mp
