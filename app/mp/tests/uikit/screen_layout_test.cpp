// Main-screen paging, the upside-down screen, scaled text sizes, fitting item
// counts and the spectrum display's defaults.
#include "uikit/screen_layout.h"

#include <gtest/gtest.h>

#include "ovixgfx/group.h"
#include "ovixgfx/module.h"
#include "ovixgfx/renderer.h"
#include "uikit/screen_globals_scope.h"
#include "uikit/screen_grid.h"

namespace {

using namespace ovix::mp::util;

// The scope member is built before SetUp and destroyed after TearDown, so what a test changes in
// the metrics, grid or scene is put back only after the renderer has shut down.
class ScreenLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scope resets the grid and the scene but not the metrics, so the scale needs its own
        // starting value here.
        ovix::gfx::DisplayMetrics().scale = 1;
        const ovix::gfx::SInitParams params = {};
        ASSERT_EQ(0u, ovix::gfx::Initialize(&params, sizeof params));
    }
    void TearDown() override { EXPECT_EQ(0u, ovix::gfx::Shutdown()); }

private:
    ovix::mp::util::testing::CScreenGlobalsScope globals_;
};

TEST_F(ScreenLayoutTest, SnapToPage) {
    ScreenGrid().gridUnit = 480;
    // Offsets round to the nearest multiple of the page width, halves away from zero: 240 / 480 =
    // 0.5 gives 480, -240 gives -480, and 1200 / 480 = 2.5 gives 1440.
    struct Case {
        int32_t in, out;
    } cases[] = {{250, 480},   {230, 0}, {-700, -480}, {-730, -960}, {240, 480},
                 {-240, -480}, {0, 0},   {960, 960},   {-1, 0},      {1200, 1440}};
    for (const auto& c : cases) {
        int32_t v = c.in;
        SnapToPage(v);
        EXPECT_EQ(v, c.out) << c.in;
    }
}

TEST_F(ScreenLayoutTest, OffsetSetsThePageAndMovesTheLayer) {
    ScreenGrid().gridUnit = 480;
    auto* layer = new ovix::gfx::CRenderableGroup();
    layer->SetName("Lyr[MOV-X]");
    PlayerScene().scrollLayer = layer;
    // With pages 480 wide, -960 / 480 gives page -2; the second packed value only shifts the layer
    // vertically.
    SetMainScreenOffset(PackOffset(-960, 7));
    EXPECT_EQ(MainScreenPage().page, -2);
    EXPECT_EQ(MainScreenPage().offset[0], -960);
    EXPECT_EQ(MainScreenPage().offset[1], 7);
    EXPECT_FLOAT_EQ(layer->GetPosition()->x, -960);
    EXPECT_FLOAT_EQ(layer->GetPosition()->y, 7);
    // The scene's pointer is cleared before the release, so the next offset call does not reach a
    // released layer.
    PlayerScene().scrollLayer = nullptr;
    layer->Release();
    // Without a page width the index is 0; without a layer only the values.
    ScreenGrid().gridUnit = 0;
    SetMainScreenOffset(PackOffset(480, 0));
    EXPECT_EQ(MainScreenPage().page, 0);
    EXPECT_EQ(MainScreenPage().offset[0], 480);
}

TEST_F(ScreenLayoutTest, FlipTurnsTheCameraAndResetUndoesIt) {
    ScreenGrid().screenW = 480;
    ScreenGrid().screenH = 800;
    // Without a camera only the flag.
    FlipScreen();
    EXPECT_TRUE(IsScreenFlipped());
    ResetScreenFlip();
    EXPECT_FALSE(IsScreenFlipped());

    auto* camera = new ovix::gfx::CCamera();
    PlayerScene().camera = camera;
    PlayerScene().screenOrigin[0] = 10;
    PlayerScene().screenOrigin[1] = -20;
    FlipScreen();
    EXPECT_TRUE(IsScreenFlipped());
    EXPECT_FLOAT_EQ(camera->GetRotation()->z, -180);
    // The turned camera sits at the negated sum of screen size and origin: -(480 + 10) = -490
    // across and -(800 - 20) = -780 down.
    EXPECT_FLOAT_EQ(camera->GetPosition()->x, -490);
    EXPECT_FLOAT_EQ(camera->GetPosition()->y, -780);
    ResetScreenFlip();
    EXPECT_FALSE(IsScreenFlipped());
    EXPECT_FLOAT_EQ(camera->GetRotation()->z, 0);
    // The reset goes to 0 and not to the origin of 10, which the scene still holds.
    EXPECT_FLOAT_EQ(camera->GetPosition()->x, 0);
    PlayerScene().camera = nullptr;
    camera->Release();
}

TEST_F(ScreenLayoutTest, ScaledTextSize) {
    ovix::gfx::DisplayMetrics().scale = 2;
    // Without the first flag a zero height becomes 12 x 2 = 24 and the scale of 2 is handed on;
    // with it the width is multiplied instead, 100 x 2 = 200, and the scale returned is 1.
    STextSize s = ScaledTextSize(100, 0, false, false);
    EXPECT_FLOAT_EQ(s.width, 100);
    EXPECT_FLOAT_EQ(s.height, 24);
    EXPECT_FLOAT_EQ(s.scale, 2);
    EXPECT_FLOAT_EQ(s.one, 1);
    s = ScaledTextSize(100, 10, true, false);
    EXPECT_FLOAT_EQ(s.width, 200);
    EXPECT_FLOAT_EQ(s.height, 10);
    EXPECT_FLOAT_EQ(s.scale, 1);
    // The default player's text-size factor is 1.
    s = ScaledTextSize(5, 1e-7f, true, true);
    EXPECT_FLOAT_EQ(s.height, 12);
}

TEST_F(ScreenLayoutTest, FitItemCount) {
    // The count grows with the space, count x available x scale / design: 3 x 600 / 300 = 6. It
    // stops at the maximum, and too little space does not lower it, so 10 items in half the space
    // stay 10.
    struct Case {
        float scale;
        int32_t count, maximum, design, available, out;
    } cases[] = {
        {1, 10, 10, 300, 150, 10}, {1, 3, 10, 300, 600, 6}, {1, 12, 10, 300, 600, 10},
        {1, 4, 10, 480, 480, 4},   {2, 3, 10, 300, 300, 6}, {1, 3, 10, 300, 250, 3},
        {1.5f, 5, 8, 480, 320, 5}, {1, 0, 10, 300, 600, 0},
    };
    for (const auto& c : cases) {
        ovix::gfx::DisplayMetrics().scale = c.scale;
        EXPECT_EQ(FitItemCount(c.count, c.maximum, c.design, c.available), c.out)
            << c.count << " " << c.maximum << " " << c.design << " " << c.available;
    }
}

TEST_F(ScreenLayoutTest, SpectrumDefaultsAndListPlacement) {
    // A wrong value is planted first, so the check cannot pass on values that were there already.
    SpectrumLayout().values[2] = 99;
    ResetSpectrumLayout();
    const int32_t expected[5] = {0, 60, 60, 48, 56};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SpectrumLayout().values[i], expected[i]);
    ListViewPlacement().values[1] = 3.5f;
    EXPECT_FLOAT_EQ(GetListViewPlacement().values[1], 3.5f);
}

}  // namespace
