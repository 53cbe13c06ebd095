// The DSP filter plot on the headless toolkit with a response entry in the
// engine's place: nothing to draw clears the dirty flag; one record draws
// straight into the plot box; several draw in their own colour pairs (the
// theme's without one); the vertical span of the ranges the dialogs pass;
// the combined response list sums; the lock toggle stores the setting and
// tells the listener; a copy draws the same records without owning them.
#include "ui/widgets/meters/plot_views.h"

#include <gtest/gtest.h>

#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/line_group.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

struct PlotHost : public testing::FakeHost {
    int32_t GetOutputRate() override { return 48000; }
    int32_t GetFreqScaleType() override { return 1; }
    bool GetLockDspPlot() override { return locked; }
    void SetLockDspPlot(bool on) override { locked = on; }
    void SetDirtyFlag(uint32_t bit) override { dirty.push_back(bit); }
    bool locked = false;
    std::vector<uint32_t> dirty;
};

struct Listener : public IPlotEventListener {
    void OnPlotLockChanged(bool locked) override { heard.push_back(locked); }
    std::vector<bool> heard;
};

// Stands in for the engine: the gain of a kind-0 set-up at every
// frequency, an amount of dB for kind 1; kind-0 set-ups of kind 99 are
// refused.
uint32_t FlatResponse(void* results, const void* request, uint32_t, const void*, uint32_t add) {
    const auto* r = static_cast<const sfx::SFilterResponseRequest*>(request);
    float value = 0;
    if (r->mode == 1) {
        value = static_cast<const float*>(r->params)[1];
    } else {
        const auto* setup = static_cast<const sfx::SFilterParams*>(r->params);
        if (setup->kind == 99) return 1;
        value = setup->gain;
    }
    auto* out = static_cast<sfx::SFloatArray*>(results);
    for (uint32_t i = 0; i < out->count; ++i)
        out->values[i] = (add != 0 ? out->values[i] : 0) + value;
    return 0;
}

class PlotViewsTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SetWidgetHost(&plotHost);
        SetFilterResponseEntry(&FlatResponse);
        parent = Parent(460, 160);
    }
    void TearDown() override {
        SetFilterResponseEntry(nullptr);
        SetWidgetHost(nullptr);
        WidgetTest::TearDown();
    }
    static std::vector<gfx::IRenderableGroup*> Groups(gfx::IRenderableGroup* g) {
        std::vector<gfx::IRenderableGroup*> out;
        for (uint32_t more = g->First(); more != 0; more = g->Next())
            if (auto* c = dynamic_cast<gfx::IRenderableGroup*>(g->Current())) out.push_back(c);
        return out;
    }
    static std::vector<gfx::ILineGroup*> Lines(gfx::IRenderableGroup* g) {
        std::vector<gfx::ILineGroup*> out;
        for (uint32_t more = g->First(); more != 0; more = g->Next())
            if (auto* c = dynamic_cast<gfx::ILineGroup*>(g->Current())) out.push_back(c);
        return out;
    }
    PlotHost plotHost;
    gfx::IRenderableGroup* parent = nullptr;
};

TEST_F(PlotViewsTest, SpansOfTheDialogsRanges) {
    struct Case {
        int32_t low, high;
        float span;
    } cases[] = {{-18, 0, 9}, {-4, 4, 8}, {-12, 12, 24}, {-4, 0, 2}};
    for (const Case& c : cases) {
        CPlotFilter plot;
        const int32_t range[2] = {c.low, c.high};
        ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, range));
        EXPECT_FLOAT_EQ(c.span, plot.CurveRecord().span) << c.low << " " << c.high;
        EXPECT_EQ(460, plot.GetPlotSize()[0]);
        EXPECT_EQ(static_cast<float>(plot.CurveRecord().height) * -c.low / (c.high - c.low),
                  plot.CurveRecord().baseline);
        EXPECT_EQ(428u, plot.Scale().frequencies.size()) << "one point per column";
        EXPECT_EQ(nullptr, plot.LockButton()) << "no listener, no toggle";
    }
}

TEST_F(PlotViewsTest, RecordsAndResponses) {
    CPlotFilter plot;
    const int32_t range[2] = {-12, 12};
    ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, range));
    ASSERT_TRUE(plot.IsDirty());
    plot.Update();
    EXPECT_FALSE(plot.IsDirty()) << "nothing to draw";
    EXPECT_EQ(nullptr, plot.CurrentCurve().group);

    // One record: its curve goes straight into the plot box.
    sfx::SFilterParams peak{};
    peak.gain = 6;
    plot.SetFilter(0, peak, 1);
    plot.Update();
    ASSERT_NE(nullptr, plot.CurrentCurve().group);
    EXPECT_EQ(plot.PlotBox(), plot.CurrentCurve().group->parent);
    ASSERT_NE(nullptr, plot.CurrentCurve().outline);
    EXPECT_FLOAT_EQ(6, plot.Scale().values[10]);

    // Two records, the second without colours of its own.
    SPlotColours red;
    red.line[0] = red.fill[0] = 1, red.line[3] = red.fill[3] = 1;
    plot.SetCurveColours(0, red);
    const float pair[2] = {700, -3};
    plot.SetFilterPair(1, pair, 1);
    plot.Update();
    ASSERT_EQ(2u, plot.RecordCount());
    gfx::IRenderableGroup* group = plot.CurrentCurve().group;
    ASSERT_NE(nullptr, group);
    const std::vector<gfx::IRenderableGroup*> curves = Groups(group);
    ASSERT_EQ(2u, curves.size());
    float colours[2] = {-1, -1};
    for (size_t i = 0; i < 2; ++i) {
        const std::vector<gfx::ILineGroup*> lines = Lines(curves[i]);
        ASSERT_EQ(2u, lines.size());
        colours[i] = lines[1]->GetMaterial()->colour[0];
    }
    EXPECT_TRUE((colours[0] == 1) != (colours[1] == 1)) << "one red, one in the theme's colour";

    // SetFilter shortens the list again.
    plot.SetFilter(0, peak, 1);
    EXPECT_EQ(1u, plot.RecordCount());

    // The dialog's response list, combined: the responses add up.
    sfx::SFilterParams a{}, b{}, refused{};
    a.gain = 2, b.gain = 3, refused.kind = 99;
    plot.Reset(1, true);
    plot.responses = {&a, &b};
    plot.Update();
    ASSERT_NE(nullptr, plot.CurrentCurve().group);
    EXPECT_EQ(1u, Groups(plot.CurrentCurve().group).size());
    EXPECT_FLOAT_EQ(5, plot.Scale().values[10]);
    // Separate curves; a refused response draws none.
    plot.Reset(1, false);
    plot.responses = {&a, &refused, &b};
    plot.Update();
    EXPECT_EQ(2u, Groups(plot.CurrentCurve().group).size());
}

TEST_F(PlotViewsTest, LockToggleAndCopy) {
    Listener listener;
    CPlotFilter plot;
    plot.SetEventListener(&listener);
    const int32_t range[2] = {-18, 0};
    ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, range));
    ASSERT_NE(nullptr, plot.LockButton());
    EXPECT_EQ(1, plot.LockButton()->GetValue()) << "unlocked";
    IPlot::OnLockButton(0, plot.LockButton());
    EXPECT_TRUE(plotHost.locked);
    EXPECT_EQ(std::vector<bool>{true}, listener.heard);
    EXPECT_EQ(std::vector<uint32_t>{22}, plotHost.dirty);
    EXPECT_EQ(1, plotHost.haptics);

    sfx::SFilterParams peak{};
    peak.gain = -6;
    plot.SetFilter(0, peak, 1);
    {
        std::unique_ptr<IPlot> copy = plot.Clone();
        auto* full = dynamic_cast<CPlotFilter*>(copy.get());
        ASSERT_NE(nullptr, full);
        ASSERT_TRUE(full->Create(nullptr, Parent(800, 480), nullptr, range));
        plot.CopyTo(full);
        EXPECT_FALSE(full->IsDirty());
        ASSERT_NE(nullptr, full->CurrentCurve().group);
        EXPECT_FLOAT_EQ(-6, full->Scale().values[0]);
    }  // the copy goes without deleting the records it borrowed
    plot.Update();
    EXPECT_FLOAT_EQ(-6, plot.Scale().values[0]);
}

}  // namespace
}  // namespace ovix::mp::ui
