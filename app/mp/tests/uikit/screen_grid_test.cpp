// Main-screen grid rows for compact, landscape and tall screens on plain and
// stretched displays, the screen's width in layout units on scaled screens,
// panel placement and the camera turned upright.
#include "uikit/screen_grid.h"

#include <gtest/gtest.h>

#include "ovixgfx/group.h"
#include "ovixgfx/module.h"
#include "ovixgfx/renderer.h"
#include "uikit/screen_globals_scope.h"

namespace {

using namespace ovix::mp::util;

class ScreenGridTest : public ::testing::Test {
protected:
    // A screen of the given shape in layout units.
    static void Screen(int32_t w, int32_t h, float unit_stretch_y) {
        SScreenGrid& g = ScreenGrid();
        g.shapeA = std::min(w, h);
        g.shapeB = std::max(w, h);
        g.screenW = w;
        g.screenH = h;
        ovix::gfx::DisplayMetrics().unitStretch[0] = 1;
        ovix::gfx::DisplayMetrics().unitStretch[1] = unit_stretch_y;
    }

private:
    ovix::mp::util::testing::CScreenGlobalsScope globals_;
};

// What a test leaves of the display metrics, the grid and the scene goes
// once its scope ends: the next test meets what stood before it.
TEST(ScreenGlobalsScope, TheMetricsGridAndSceneComeBackAsTheyStoodBefore) {
    ovix::gfx::DisplayMetrics().unitStretch[1] = 1.25f;
    ScreenGrid().gridUnit = 800;
    PlayerScene().screenFlipped = 1;
    {
        ovix::mp::util::testing::CScreenGlobalsScope kept;
        EXPECT_EQ(ScreenGrid().gridUnit, SScreenGrid{}.gridUnit);
        EXPECT_EQ(PlayerScene().screenFlipped, 0);
        ovix::gfx::DisplayMetrics().unitStretch[1] = 2.0f;
        ScreenGrid().gridUnit = 320;
        PlayerScene().screenFlipped = 0;
    }
    EXPECT_EQ(ovix::gfx::DisplayMetrics().unitStretch[1], 1.25f);
    EXPECT_EQ(ScreenGrid().gridUnit, 800);
    EXPECT_EQ(PlayerScene().screenFlipped, 1);
    ovix::gfx::DisplayMetrics().unitStretch[1] = 1;
    ScreenGrid() = SScreenGrid{};
    PlayerScene() = SPlayerScene{};
}

TEST_F(ScreenGridTest, ReferenceSizes) {
    struct Case {
        int32_t w, h;
        uint8_t force;
        int32_t mode;
        int32_t reference, unit, panel;
    } cases[] = {
        {480, 800, 0, 1, 800, 480, 720}, {600, 600, 0, 1, 480, 480, 480},
        {480, 800, 1, 1, 480, 480, 480}, {800, 480, 0, 3, 480, 800, 480},
        {600, 600, 0, 3, 480, 480, 480}, {800, 480, 1, 3, 480, 480, 480},
    };
    for (const auto& c : cases) {
        ScreenGrid() = SScreenGrid{};
        Screen(c.w, c.h, 1);
        ScreenGrid().forceCompact = c.force;
        SetReferenceSizes(c.mode);
        EXPECT_EQ(ScreenGrid().referenceWidth, c.reference) << c.w << "x" << c.h << " " << c.mode;
        EXPECT_EQ(ScreenGrid().gridUnit, c.unit);
        EXPECT_EQ(ScreenGrid().panelHeight, c.panel);
    }
    // Other modes leave the values.
    SScreenGrid& g = ScreenGrid();
    g.referenceWidth = 1, g.gridUnit = 2, g.panelHeight = 3;
    SetReferenceSizes(2);
    SetReferenceSizes(4);
    EXPECT_EQ(g.referenceWidth, 1);
    EXPECT_EQ(g.gridUnit, 2);
    EXPECT_EQ(g.panelHeight, 3);
}

struct GridCase {
    int32_t w, h;
    float stretch;
    int32_t base, cells;
    float remainder, end, shift;
};

// The host gives the layout width in pixels; a screen larger than the
// 480x800 the layout is made for is as wide as the layout's page (480 units
// upright, 800 on its side) however many pixels it has.
TEST_F(ScreenGridTest, TheScreensWidthInLayoutUnits) {
    const struct {
        int32_t w, h;
        bool landscape;
        int32_t units;
    } cases[] = {
        {480, 800, false, 480}, {1080, 1920, false, 480}, {720, 1280, false, 480},
        {800, 480, true, 800},  {1920, 1080, true, 800},
    };
    EXPECT_EQ(0, ScreenWidthUnits()) << "before a view size";
    for (const auto& c : cases) {
        ScreenGrid().screenW = c.w;
        ScreenGrid().screenH = c.h;
        ovix::gfx::UpdateDisplayMetrics(std::min(c.w, c.h), std::max(c.w, c.h), c.landscape);
        EXPECT_EQ(c.units, ScreenWidthUnits()) << c.w << "x" << c.h;
    }
}

TEST_F(ScreenGridTest, RowsOfTheCurrentScreen) {
    const GridCase cases[] = {
        // A 480 x 800 design screen: no margin.
        {600, 600, 1.0f, 5, 5, 0, 400, 0},
        {480, 800, 1.0f, 8, 8, 0, 640, 0},
        // Unit stretch 1.25: margin 16.
        {600, 600, 1.25f, 5, 7, 64, 480, -64},
        // t = (16 x 8 + 16) / 80 = 1.8: r = 3, q = 96.
        {480, 800, 1.25f, 8, 11, 96, 16 + 640 + 96, 16 - 96},
        // Landscape, reference width 480: o = 6, t = 6 x 16 / 80 = 1.2.
        {800, 480, 1.25f, 6, 8, 64, 480 + 64, -64},
        {800, 480, 1.0f, 6, 6, 0, 480, 0},
        // Squeezed displays: m = 80 - 100 = -20, d = 0, t = -2 gives no row
        // and a remainder of 160.
        {480, 800, 0.8f, 8, 8, 160, 640 + 160, -160},
    };
    for (const auto& c : cases) {
        ScreenGrid() = SScreenGrid{};
        Screen(c.w, c.h, c.stretch);
        ScreenGrid().referenceWidth = 480;
        ComputeScreenGrid();
        const SScreenGrid& g = ScreenGrid();
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " stretch " << c.stretch);
        EXPECT_EQ(g.baseCells[0], c.base);
        EXPECT_EQ(g.baseCells[1], c.base);
        EXPECT_EQ(g.cellCount, c.cells);
        EXPECT_FLOAT_EQ(g.remainder, c.remainder);
        EXPECT_FLOAT_EQ(g.extent[0], 0);
        EXPECT_FLOAT_EQ(g.extent[1], c.end);
        EXPECT_FLOAT_EQ(g.extent[2], c.shift);
        EXPECT_EQ(g.layoutWidth, 480);
        EXPECT_FLOAT_EQ(g.centre[0], 240);
        EXPECT_FLOAT_EQ(g.centre[1], 0);
    }
}

TEST_F(ScreenGridTest, RawValueJustBelowATenthAddsNoRow) {
    // Compact: t = 6m / 80 just below 0.1 for m = 1.3 (unit stretch 80 / 78.7).
    Screen(600, 600, 80.0f / 78.7f);
    ComputeScreenGrid();
    const float m = 80.0f - 80.0f / (80.0f / 78.7f);
    const float t = (m * 5 + m) * 0.0125f;
    ASSERT_LT(t, 0.1f);
    ASSERT_GT(t, 0.09f);
    EXPECT_EQ(ScreenGrid().cellCount, 5);
    EXPECT_FLOAT_EQ(ScreenGrid().remainder, t * 80);
}

TEST_F(ScreenGridTest, TallLayoutSetsTheCompactMarkerWithTheSetUpFlag) {
    Screen(480, 800, 1);
    ComputeScreenGrid();
    EXPECT_FLOAT_EQ(ScreenGrid().compactMarker, 0);
    ScreenGrid().compactMarkFlag = 1;
    ComputeScreenGrid();
    EXPECT_FLOAT_EQ(ScreenGrid().compactMarker, 5);
    ScreenGrid().cleared[0] = 7;
    ScreenGrid().cleared[1] = 9;
    ComputeScreenGrid();
    EXPECT_EQ(ScreenGrid().cleared[0], 0u);
    EXPECT_EQ(ScreenGrid().cleared[1], 0u);
}

TEST_F(ScreenGridTest, RowsForAModeKeepBaseCellsAndCentre) {
    Screen(480, 800, 1.25f);
    SScreenGrid& g = ScreenGrid();
    g.referenceWidth = 800;
    g.baseCells[0] = g.baseCells[1] = 42;
    g.centre[0] = 17;
    // Mode 4: o = 10 rows of the reference width, t = 10 x 16 / 80 = 2.
    ComputeScreenGridFor(4, 12.5f);
    EXPECT_EQ(g.cellCount, 13);
    EXPECT_FLOAT_EQ(g.remainder, 80);
    EXPECT_FLOAT_EQ(g.extent[0], 12.5f);
    EXPECT_FLOAT_EQ(g.extent[1], 800 + 80);
    EXPECT_FLOAT_EQ(g.extent[2], -80);
    // Other modes: the tall screen's 8 rows, t = 1.8.
    ComputeScreenGridFor(1, 3);
    EXPECT_EQ(g.cellCount, 11);
    EXPECT_FLOAT_EQ(g.extent[0], 3);
    EXPECT_FLOAT_EQ(g.extent[1], 640 + 16 + 96);
    EXPECT_FLOAT_EQ(g.extent[2], 16 - 96);
    // Compact: the shift is the negative remainder.
    g.forceCompact = 1;
    ComputeScreenGridFor(1, 0);
    EXPECT_EQ(g.cellCount, 7);
    EXPECT_FLOAT_EQ(g.extent[1], 400 + 16 + 64);
    EXPECT_FLOAT_EQ(g.extent[2], -64);
    // Landscape, not compact: N = 6, t = (16 x 6 + 16) / 80 = 1.4, shift d - q.
    g.forceCompact = 0;
    Screen(800, 480, 1.25f);
    ComputeScreenGridFor(2, 0);
    EXPECT_EQ(g.cellCount, 8);
    EXPECT_FLOAT_EQ(g.remainder, 48);
    EXPECT_FLOAT_EQ(g.extent[1], 480 + 16 + 48);
    EXPECT_FLOAT_EQ(g.extent[2], 16 - 48);
    EXPECT_EQ(g.baseCells[0], 42);
    EXPECT_FLOAT_EQ(g.centre[0], 17);
}

class ScreenObjectsTest : public ScreenGridTest {
protected:
    void SetUp() override {
        ScreenGridTest::SetUp();
        const ovix::gfx::SInitParams params = {};
        ASSERT_EQ(0u, ovix::gfx::Initialize(&params, sizeof params));
    }
    void TearDown() override {
        EXPECT_EQ(0u, ovix::gfx::Shutdown());
        ScreenGridTest::TearDown();
    }
};

TEST_F(ScreenObjectsTest, PanelsAreMovedToTheirSlots) {
    ovix::gfx::CRenderableGroup* panels[3] = {new ovix::gfx::CRenderableGroup(),
                                              new ovix::gfx::CRenderableGroup(), nullptr};
    for (int i = 0; i < 3; ++i) PlayerScene().panels[i] = panels[i];
    ScreenGrid().gridUnit = 480;
    SetPanelSlots(0, 1, 2);
    EXPECT_FLOAT_EQ(panels[0]->GetPosition()->x, 0);
    EXPECT_FLOAT_EQ(panels[1]->GetPosition()->x, 480);
    EXPECT_EQ(ScreenGrid().panelSlots[2], 2);
    ScreenGrid().gridUnit = 800;
    SetPanelSlots(2, -1, 0);
    EXPECT_FLOAT_EQ(panels[0]->GetPosition()->x, 1600);
    EXPECT_FLOAT_EQ(panels[1]->GetPosition()->x, -800);
    EXPECT_FLOAT_EQ(panels[1]->GetPosition()->y, 0);
    EXPECT_EQ(ScreenGrid().panelSlots[0], 2);
    panels[0]->Release();
    panels[1]->Release();
}

TEST_F(ScreenObjectsTest, ResetScreenFlip) {
    // Without a camera only the flag is cleared.
    PlayerScene().screenFlipped = 1;
    ResetScreenFlip();
    EXPECT_EQ(PlayerScene().screenFlipped, 0);

    auto* camera = new ovix::gfx::CCamera();
    const ovix::gfx::vec3 turned = {0, 0, -180};
    const ovix::gfx::vec3 moved = {-480, -800, 0};
    camera->SetRotation(&turned);
    camera->SetPosition(&moved);
    PlayerScene().camera = camera;
    PlayerScene().screenFlipped = 1;
    ResetScreenFlip();
    EXPECT_EQ(PlayerScene().screenFlipped, 0);
    EXPECT_FLOAT_EQ(camera->GetRotation()->z, 0);
    EXPECT_FLOAT_EQ(camera->GetPosition()->x, 0);
    EXPECT_FLOAT_EQ(camera->GetPosition()->y, 0);
    PlayerScene().camera = nullptr;
    camera->Release();
}

}  // namespace
