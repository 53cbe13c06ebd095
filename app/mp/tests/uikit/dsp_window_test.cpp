// The DSP window and the plot marks: the objects made, their names, boxes,
// order and colours from the theme store, the touch area's callback, the
// heights and ends of the mark lines, and the window drawn headless.
#include "uikit/dsp_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "ovixgfx/event_hook.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/primitives.h"
#include "scene_fixture.h"
#include "services/global_services.h"
#include "uikit/image_items.h"
#include "uikit/install.h"
#include "uikit/theme_store.h"

namespace {

using ovix::mp::GetThemeStore;

using namespace ovix::mp::util;
using ovix::gfx::IRenderable;
using ovix::gfx::IRenderableGroup;

// The window takes a plain function as its callback, so the count lives at file level where the
// function can reach it; SetUp sets it back to 0 for each test.
int g_touches = 0;
ovix::gfx::SEventAnswer OnTouch(void*, ovix::gfx::IObject*) {
    ++g_touches;
    // The 1 is what parent_->OnEvent hands back as its code on a hit; a miss gives 0.
    return {1, 0};
}

// Gives each test a GUI manager, which the device needs before a window with a callback can be
// made, and an empty parent group. Windows made with that parent are left in it and go when
// TearDown releases it.
class DspWindowTest : public ovix::gfx::testing::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        // The metrics are global and MarkHeightsAndTickEnds changes the scale, so each test starts
        // again from 1.
        ovix::gfx::DisplayMetrics().scale = 1;
        gui_ = new ovix::gfx::CGUIManager();
        device->SetGUIManager(gui_);
        SetPlayerDevice(device);
        parent_ = new ovix::gfx::CRenderableGroup();
        g_touches = 0;
    }
    void TearDown() override {
        // The parent and the windows in it go first, while the GUI manager is still there; the
        // device then lets go of the manager before the test drops its own reference. The base
        // TearDown comes last because the device is used up to that point.
        parent_->Release();
        SetPlayerDevice(nullptr);
        device->SetGUIManager(nullptr);
        gui_->Release();
        GfxSceneTest::TearDown();
    }
    // Collects the children in list order. The pointers are borrowed, with no reference added, so
    // they hold only as long as the group keeps its children.
    static std::vector<IRenderable*> Children(IRenderableGroup* g) {
        std::vector<IRenderable*> out;
        // An empty group has no current child to read, so it must be caught before the loop, which
        // reads first and steps afterwards.
        if (g->First() == 0) return out;
        do {
            out.push_back(g->Current());
        } while (g->Next() != 0);
        return out;
    }
    // The lines of a group as (x start, x end, y) with y equal at both ends.
    struct Line {
        float x0, x1, y;
    };
    static std::vector<Line> Lines(ovix::gfx::ILineGroup* g) {
        std::vector<Line> out;
        for (uint32_t i = 0; i < g->GetLineCount(); ++i) {
            ovix::gfx::SVertex3D a{}, b{};
            // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used
            // in a function that returns a vector.
            EXPECT_EQ(1u, g->GetLine(i, &a, &b));
            EXPECT_EQ(a.y, b.y) << i;
            out.push_back({a.x, b.x, a.y});
        }
        return out;
    }

    ovix::gfx::CGUIManager* gui_ = nullptr;
    ovix::gfx::CRenderableGroup* parent_ = nullptr;
};

TEST_F(DspWindowTest, LayerPanelHookAndMarksInOrder) {
    const float size[2] = {200, 120}, at[2] = {15, 40};
    IRenderableGroup* layer = CreateDspWindow(parent_, size, at, &OnTouch, true);
    ASSERT_NE(nullptr, layer);
    // Found by a lower-case spelling of the name checked next, so the lookup ignores case.
    EXPECT_EQ(layer, parent_->FindByName("lyr[dsp-window]"));
    EXPECT_STREQ("Lyr[DSP-WINDOW]", layer->GetName());
    EXPECT_FLOAT_EQ(layer->GetPosition()->x, 15);
    EXPECT_FLOAT_EQ(layer->GetPosition()->y, 40);
    // The boxes start at 0, 0 although the window sits at 15, 40: they are in the layer's own
    // coordinates, and the position alone carries the offset.
    const float box[4] = {0, 0, 200, 120};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(layer->boundingBox[i], box[i]) << i;
        EXPECT_FLOAT_EQ(layer->eventBox[i], box[i]) << i;
    }

    const std::vector<IRenderable*> c = Children(layer);
    ASSERT_EQ(3u, c.size());
    // Underneath: the panel rectangle of the window's size.
    ASSERT_NE(nullptr, dynamic_cast<ovix::gfx::IRectangle*>(c[0]));
    EXPECT_FLOAT_EQ(c[0]->boundingBox[2], 200);
    EXPECT_FLOAT_EQ(c[0]->boundingBox[3], 120);
    // Then the touch area with the callback.
    auto* hook = dynamic_cast<ovix::gfx::IGUIEventHook*>(c[1]);
    ASSERT_NE(nullptr, hook);
    EXPECT_STREQ("IEHook[DSP-WINDOW]", hook->GetName());
    EXPECT_EQ(hook->eventCallback, &OnTouch);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(hook->eventBox[i], box[i]) << i;
    // Then the marks.
    auto* marks = dynamic_cast<ovix::gfx::ILineGroup*>(c[2]);
    ASSERT_NE(nullptr, marks);
    EXPECT_EQ(3u, marks->GetLineCount());

    // A touch inside the window reaches the callback through the layer.
    ovix::gfx::SGUIEvent e = {};
    // Events come in the parent's coordinates. Taking off the layer's position turns 115, 100 into
    // 100, 60, the middle of the 200 x 120 window.
    e.x = 15 + 100;
    e.y = 40 + 60;
    EXPECT_EQ(1u, parent_->OnEvent(&e).code);
    EXPECT_EQ(1, g_touches);
    // 216 - 15 = 201, just past the width of 200, so the answer is 0 and the count stays at 1.
    e.x = 15 + 201;
    EXPECT_EQ(0u, parent_->OnEvent(&e).code);
    EXPECT_EQ(1, g_touches);
}

TEST_F(DspWindowTest, WithoutCallbackOrMarksOnlyThePanel) {
    const float size[2] = {80, 50}, at[2] = {0, 0};
    struct Case {
        bool callback, marks;
        // The panel is there in each case; the callback and the marks add one child each. Both
        // together are covered by the test above.
        size_t children;
    } cases[] = {{false, false, 1}, {false, true, 2}, {true, false, 2}};
    for (const Case& k : cases) {
        IRenderableGroup* layer =
            CreateDspWindow(nullptr, size, at, k.callback ? &OnTouch : nullptr, k.marks);
        ASSERT_NE(nullptr, layer);
        const std::vector<IRenderable*> c = Children(layer);
        EXPECT_EQ(k.children, c.size()) << k.callback << k.marks;
        bool has_hook = false, has_marks = false;
        for (IRenderable* r : c) {
            has_hook |= dynamic_cast<ovix::gfx::IGUIEventHook*>(r) != nullptr;
            has_marks |= dynamic_cast<ovix::gfx::ILineGroup*>(r) != nullptr;
        }
        EXPECT_EQ(k.callback, has_hook);
        EXPECT_EQ(k.marks, has_marks);
        // Without a parent the caller holds the only reference.
        EXPECT_EQ(0u, layer->Release());
    }
}

TEST_F(DspWindowTest, HookThatCannotBeMadeGivesNullAndLeavesTheParentAlone) {
    device->SetGUIManager(nullptr);
    const float size[2] = {80, 50}, at[2] = {0, 0};
    EXPECT_EQ(nullptr, CreateDspWindow(parent_, size, at, &OnTouch, true));
    // Nothing half built may stay behind in the parent when the hook fails.
    EXPECT_EQ(0u, parent_->GetCount());
    // Without a callback no GUI manager is needed.
    EXPECT_NE(nullptr, CreateDspWindow(parent_, size, at, nullptr, true));
    // This one window stays in the parent; the two refusals for a null size or position must leave
    // the count at 1.
    EXPECT_EQ(1u, parent_->GetCount());
    EXPECT_EQ(nullptr, CreateDspWindow(parent_, nullptr, at, nullptr, true));
    EXPECT_EQ(nullptr, CreateDspWindow(parent_, size, nullptr, nullptr, true));
    EXPECT_EQ(1u, parent_->GetCount());
}

TEST_F(DspWindowTest, ColoursComeFromTheThemeStore) {
    const float size[2] = {80, 50}, at[2] = {0, 0};
    // Before the services exist: the built-in look.
    {
        IRenderableGroup* layer = CreateDspWindow(nullptr, size, at, nullptr, true);
        ASSERT_NE(nullptr, layer);
        const std::vector<IRenderable*> c = Children(layer);
        ASSERT_EQ(2u, c.size());
        const ovix::mp::CUITheme defaults;
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(c[0]->GetMaterial()->colour[i], defaults.panelColour[i]) << i;
            EXPECT_FLOAT_EQ(c[1]->GetMaterial()->colour[i], defaults.GridColour()[i]) << i;
        }
        layer->Release();
    }
    ovix::mp::uikit::InstallGlobalServiceFactories();
    MakeGlobalServices();
    ovix::mp::CUITheme* theme = GetThemeStore();
    ASSERT_NE(nullptr, theme);
    // The channels differ within each colour, so a swapped or repeated channel shows up.
    const float panel[4] = {0.25f, 0.5f, 0.75f, 1}, grid[4] = {1, 0, 0.5f, 0.6f};
    for (int i = 0; i < 4; ++i) theme->panelColour[i] = panel[i], theme->GridColour()[i] = grid[i];
    // Made without marks, so that AddPlotMarks below is the only one to add them: the children are
    // then the panel, the grid lines and the ticks.
    IRenderableGroup* layer = CreateDspWindow(nullptr, size, at, nullptr, false);
    ASSERT_NE(nullptr, layer);
    ovix::gfx::ILineGroup* marks = AddPlotMarks(layer, size, true);
    ASSERT_NE(nullptr, marks);
    const std::vector<IRenderable*> c = Children(layer);
    ASSERT_EQ(3u, c.size());
    // The group returned is the one with the grid lines, not the ticks that follow it.
    EXPECT_EQ(marks, c[1]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(c[0]->GetMaterial()->colour[i], panel[i]) << i;
        EXPECT_FLOAT_EQ(c[1]->GetMaterial()->colour[i], grid[i]) << i;
        EXPECT_FLOAT_EQ(c[2]->GetMaterial()->colour[i], grid[i]) << i;
    }
    // Blended lines of width 1, tinted by the material colour.
    EXPECT_EQ(c[1]->GetMaterial()->flags, 0xD0u);
    EXPECT_FLOAT_EQ(c[1]->GetMaterial()->pointSize, 1);
    layer->Release();
    // Services and factories are global, so the test takes down what it set up; the tests that
    // follow must not inherit its colours.
    DeleteGlobalServices();
    SetGlobalServiceFactory(kServiceThemes, nullptr);
}

TEST_F(DspWindowTest, MarkHeightsAndTickEnds) {
    struct Case {
        float w, h, scale;
        bool ticks;
        float lines[3];  // 0, trunc(h / 2), trunc(h)
        // Sixths of the height, rounded, except that the last tick keeps the exact height. For
        // 120.8 the fourth step is 80.53, so 81, while the end stays 120.8. For 101 the middle
        // tick is round(50.5) = 51, though the middle grid line is trunc(50.5) = 50.
        float ticks_y[7];
        // For example 99.6 + 5 = 104.6 gives 105, and 1.5 * (100 + 5) = 157.5 gives 158.
        float tick_end;  // round(scale * (w + 5))
    } cases[] = {
        {200, 101, 1, true, {0, 50, 101}, {0, 17, 34, 51, 67, 84, 101}, 205},
        {99.6f, 100, 1, true, {0, 50, 100}, {0, 17, 33, 50, 67, 83, 100}, 105},
        {100, 120.8f, 1.5f, true, {0, 60, 120}, {0, 20, 40, 60, 81, 101, 120.8f}, 158},
        {64, 7, 2, false, {0, 3, 7}, {}, 0},
    };
    for (const Case& k : cases) {
        // Set before the marks are made, since the tick ends are worked out from it at that point.
        ovix::gfx::DisplayMetrics().scale = k.scale;
        auto* layer = new ovix::gfx::CRenderableGroup();
        const float size[2] = {k.w, k.h};
        ovix::gfx::ILineGroup* first = AddPlotMarks(layer, size, k.ticks);
        ASSERT_NE(nullptr, first);
        const std::vector<IRenderable*> c = Children(layer);
        ASSERT_EQ(k.ticks ? 2u : 1u, c.size());
        EXPECT_EQ(first, c[0]);
        const std::vector<Line> lines = Lines(first);
        ASSERT_EQ(3u, lines.size());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(0.0f, lines[i].x0);
            // The grid lines end at the plain width, neither rounded nor scaled: 99.6 stays 99.6,
            // and 100 stays 100 at scale 1.5.
            EXPECT_FLOAT_EQ(k.w, lines[i].x1);
            EXPECT_FLOAT_EQ(k.lines[i], lines[i].y) << k.w << " line " << i;
        }
        for (IRenderable* r : c) EXPECT_EQ(1, r->IsVisible());
        if (k.ticks) {
            const std::vector<Line> ticks = Lines(dynamic_cast<ovix::gfx::ILineGroup*>(c[1]));
            ASSERT_EQ(7u, ticks.size());
            for (int i = 0; i < 7; ++i) {
                EXPECT_EQ(0.0f, ticks[i].x0);
                EXPECT_FLOAT_EQ(k.tick_end, ticks[i].x1) << k.w;
                EXPECT_FLOAT_EQ(k.ticks_y[i], ticks[i].y) << k.w << " tick " << i;
            }
        }
        layer->Release();
    }
    // The lines array only serves as a valid size pointer here, which leaves the null group as the
    // reason for the null result.
    EXPECT_EQ(nullptr, AddPlotMarks(nullptr, cases[0].lines, true));
    auto* layer = new ovix::gfx::CRenderableGroup();
    EXPECT_EQ(nullptr, AddPlotMarks(layer, nullptr, true));
    EXPECT_EQ(0u, layer->GetCount());
    layer->Release();
}

// Drawn: the panel fills the window and the three grid lines cross it.
TEST_F(DspWindowTest, WindowIsDrawnInThePanelAndGridColours) {
    ovix::mp::uikit::InstallGlobalServiceFactories();
    MakeGlobalServices();
    ovix::mp::CUITheme* theme = GetThemeStore();
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) theme->panelColour[i] = red[i], theme->GridColour()[i] = green[i];
    const float size[2] = {64, 40}, at[2] = {20, 30};
    ASSERT_NE(nullptr, CreateDspWindow(parent_, size, at, nullptr, true));
    // A group without a box counts as outside the view and is culled.
    parent_->SetBoxes(0, 0, 256, 256);
    // An extra reference held from before Add until after Remove; the Release below balances it
    // and leaves the fixture's own for TearDown.
    parent_->AddRef();
    renderer->Add(parent_, 0);
    const ovix::gfx::testing::Pixels px = Draw();
    renderer->Remove(parent_);
    parent_->Release();
    DeleteGlobalServices();
    SetGlobalServiceFactory(kServiceThemes, nullptr);
    const uint8_t r[3] = {255, 0, 0}, g[3] = {0, 255, 0};
    // Columns 20 to 83 are the window's 64, taken over the full height so that the direction of
    // the rows does not matter.
    const int reds = ovix::gfx::testing::CountNear(px, 20, 0, 84, 256, r, 8);
    // Counted over the whole surface, so a line that ran past the window's sides would break the
    // exact count below.
    const int greens = ovix::gfx::testing::CountNear(px, 0, 0, 256, 256, g, 8);
    // Three lines of 64 pixels (the outer ones on the box's edge rows or just
    // outside it); the rest of the box is panel.
    EXPECT_EQ(greens, 3 * 64) << ovix::gfx::testing::SaveFrame(px);
    // A lower bound of 2560 - 192 = 2368, reached when all three lines lie on the panel; an outer
    // line that falls outside the box leaves its 64 pixels red.
    EXPECT_GE(reds, 64 * 40 - 3 * 64);
    // Columns 19 and 84, right beside the window, are left out of both checks, which allows the
    // panel's edges one pixel of slack.
    EXPECT_EQ(0, ovix::gfx::testing::CountNear(px, 0, 0, 19, 256, r, 8));
    EXPECT_EQ(0, ovix::gfx::testing::CountNear(px, 85, 0, 256, 256, r, 8));
}

}  // namespace
