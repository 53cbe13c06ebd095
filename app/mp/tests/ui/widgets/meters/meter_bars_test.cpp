// The line builders and the bar builders on the headless toolkit: the
// meter bar's line count and colour bands under the default meter globals,
// the gradient bar's, a bar of length 0, and that the lines are drawn as
// the widget's level asks (none at first).
#include "ui/widgets/meters/meter_bars.h"

#include <gtest/gtest.h>

#include "ovixgfx/line_group.h"
#include "ovixgfx/material.h"
#include "ovixgfx/primitives.h"
#include "services/global_services.h"
#include "ui/widgets/widget_fixture.h"
#include "uikit/install.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

class MeterBarsTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        uikit::InstallGlobalServiceFactories();
        util::MakeGlobalServices();
        CUITheme* theme = GetThemeStore();
        ASSERT_NE(nullptr, theme);
        const float bottom[4] = {1, 0, 0, 0.2f}, main[4] = {0, 1, 0, 0.7f}, top[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            theme->spectrumBottom[i] = bottom[i];
            theme->spectrumMain[i] = main[i];
            theme->spectrumTop[i] = top[i];
        }
        util::ResetSpectrumLayout();
    }
    void TearDown() override {
        util::DeleteGlobalServices();
        util::SetGlobalServiceFactory(util::kServiceThemes, nullptr);
        WidgetTest::TearDown();
    }
    static gfx::SVertex3D Start(gfx::ILineGroup* lines, uint32_t i) {
        gfx::SVertex3D s = {}, e = {};
        EXPECT_EQ(1u, lines->GetLine(i, &s, &e)) << i;
        EXPECT_EQ(s.y, e.y) << "horizontal " << i;
        EXPECT_EQ(s.r, e.r);
        EXPECT_EQ(s.b, e.b);
        return s;
    }
};

TEST_F(MeterBarsTest, MeterBarBands) {
    const float at[2] = {22, 25};
    gfx::ILineGroup* bar = CreateMeterBar(at, 6, 100);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(50u, bar->GetLineCount());
    EXPECT_EQ(0u, bar->GetDrawCount()) << "nothing lit until the level asks";
    struct Case {
        uint32_t line;
        float r, g, b;
    } cases[] = {
        {0, 1, 0, 0},                // pure bottom colour
        {1, 2.0f / 3, 1.0f / 3, 0},  // bottom band of 3 lines, a third of the way
        {3, 0, 1, 0},                // first main line
        {39, 0, 1, 0},               // last main line
        {40, 0, 1, 0},               // the top band starts at the main colour
        {45, 0, 0.5f, 0.5f},         // half way through the 10 top lines
        {49, 0, 0.1f, 0.9f},
    };
    for (const Case& c : cases) {
        const gfx::SVertex3D s = Start(bar, c.line);
        EXPECT_NEAR(c.r, s.r, 1e-5) << c.line;
        EXPECT_NEAR(c.g, s.g, 1e-5) << c.line;
        EXPECT_NEAR(c.b, s.b, 1e-5) << c.line;
        EXPECT_FLOAT_EQ(0.7f, s.a) << "the main colour's alpha " << c.line;
        EXPECT_FLOAT_EQ(2.0f * c.line, s.y);
        gfx::SVertex3D e = {};
        bar->GetLine(c.line, nullptr, &e);
        EXPECT_FLOAT_EQ(0, s.x);
        EXPECT_FLOAT_EQ(6, e.x) << "as long as the bar is wide";
    }
    // Refilled for another length: the lines are replaced, not added.
    FillMeterBar(bar, 4, 40);
    EXPECT_EQ(20u, bar->GetLineCount());
    bar->Release();
}

TEST_F(MeterBarsTest, GradientBars) {
    struct Case {
        float length;
        uint32_t lines;
        uint32_t first_main, first_top;
    } cases[] = {{0, 0, 0, 0}, {200, 100, 6, 80}, {20, 10, 1, 8}};
    for (const Case& c : cases) {
        const float at[2] = {0, 0};
        gfx::ILineGroup* bar = CreateGradientBar(at, 3, c.length);
        ASSERT_NE(nullptr, bar) << c.length;
        ASSERT_EQ(c.lines, bar->GetLineCount()) << c.length;
        EXPECT_EQ(0u, bar->GetDrawCount());
        if (c.lines > 0) {
            EXPECT_NEAR(1, Start(bar, c.first_main).g, 1e-6) << c.length;
            if (c.first_main > 0) {
                EXPECT_LT(Start(bar, c.first_main - 1).g, 1) << c.length;
            }
            EXPECT_NEAR(1, Start(bar, c.first_top).g, 1e-6) << c.length;
            EXPECT_GT(Start(bar, c.first_top + 1).b, 0) << c.length;
        }
        bar->Release();
    }
}

TEST_F(MeterBarsTest, LineGroupsAndMarkers) {
    const float at[2] = {5, 7};
    gfx::ILineGroup* lines = CreateLineGroup(at, 0, false, 2);
    ASSERT_NE(nullptr, lines);
    EXPECT_FLOAT_EQ(5, lines->position.x);
    EXPECT_FLOAT_EQ(7, lines->position.y);
    const gfx::SMaterial* m = lines->GetMaterial();
    ASSERT_NE(nullptr, m);
    EXPECT_FLOAT_EQ(2, m->pointSize);
    EXPECT_EQ(0u, m->flags & gfx::MATERIAL_COLOUR) << "no colour of its own";
    lines->Release();

    const float size[2] = {5, 5}, colour[4] = {1, 1, 1, 0.9f};
    gfx::ICircle* circle = CreateCircleMarker(size, at, colour, true, 15);
    ASSERT_NE(nullptr, circle);
    EXPECT_FLOAT_EQ(0.9f, circle->GetMaterial()->colour[3]);
    circle->Release();
    EXPECT_EQ(nullptr, CreateCircleMarker(size, at, colour, true, 1000)) << "refused ring";
}

}  // namespace
}  // namespace ovix::mp::ui
