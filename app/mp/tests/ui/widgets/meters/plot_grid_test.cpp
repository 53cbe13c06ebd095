// The plot grid on the headless toolkit: its geometry, axis label values and
// texts, grid lines and the y range rounding; the grip's value mapping and
// drag; the column frequencies against numpy (geomspace for the
// logarithmic axis); curves from values and from a response entry put in
// the engine's place.
#include "ui/widgets/meters/plot_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ovixgfx/line_group.h"
#include "sfx/voice.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

// Checks the plot grid from its plain arithmetic up to drawn curves. The axis tests call the label
// and grip functions directly; the fixture tests build real grids and curves and read lines and
// labels back from the groups' children. For curves, a frequency scale is first updated with a
// mode, size and sample rate, a response query then fills its values, and the drawing turns those
// values into fill and outline lines. This host supplies the lowest frequency the scale starts
// from, so a test sets it before the update.
struct LowestHost : public testing::FakeHost {
    float GetLowestPlotFrequency() override { return lowest; }
    float lowest = 20;
};

class PlotGridTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SetWidgetHost(&lowHost);
    }
    void TearDown() override {
        SetFilterResponseEntry(nullptr);
        WidgetTest::TearDown();
    }
    // Collects the direct children that are a T, in child order, without descending into them. It
    // moves the group's own First/Next cursor, so don't nest it in another walk of the same group.
    template <class T>
    static std::vector<T*> Children(gfx::IRenderableGroup* group) {
        std::vector<T*> out;
        for (uint32_t more = group->First(); more != 0; more = group->Next())
            if (auto* t = dynamic_cast<T*>(group->Current())) out.push_back(t);
        return out;
    }
    LowestHost lowHost;
};

// On a logarithmic axis label i is F * (max / F)^(i / divisions), so 5 of 10 from 20 to 20000
// gives 632. On a linear one it is i * step, 3 * 2400 = 7200, with the first label replaced by F.
// A negative maximum counts up from itself: -60 + 12 * 5 = 0.
TEST(PlotAxis, LabelValuesAndTexts) {
    struct Case {
        SPlotXAxis axis;
        int32_t i, divisions, step;
        float magnitude;
        const char* text;
    } cases[] = {
        {{true, 20, 20000, 300}, 5, 10, 2000, 20000, "632"},   // 20 * sqrt(1000)
        {{true, 20, 20000, 300}, 10, 10, 2000, 20000, "20k"},  // the end reads the maximum
        {{true, 20, 20000, 300}, 0, 10, 2000, 20000, "20"},
        {{false, 0.2f, -60, 300}, 0, 12, 5, 60, "-60"},  // negative maximum: up to 0
        {{false, 0.2f, -60, 300}, 12, 12, 5, 60, "0"},
        {{false, 20, 24000, 300}, 0, 10, 2400, 24000, "20"},  // the first label shows F
        {{false, 20, 24000, 300}, 3, 10, 2400, 24000, "7200"},
        {{false, 20, 24000, 300}, 10, 10, 2400, 24000, "24k"},
    };
    for (const Case& c : cases) {
        char text[16];
        FormatPlotLabel(PlotLabelValue(c.axis, c.i, c.divisions, c.step, c.magnitude), text);
        EXPECT_STREQ(c.text, text) << c.i << " of " << c.divisions;
    }
    // Whole thousands above 10000 are shortened with a k. 10000 itself stays in full, and so does
    // 12500, which would lose its last digits.
    struct Text {
        int32_t value;
        const char* text;
    } texts[] = {{10000, "10000"}, {12500, "12500"}, {11000, "11k"}, {96000, "96k"}, {-5, "-5"}};
    for (const Text& t : texts) {
        char text[16];
        FormatPlotLabel(t.value, text);
        EXPECT_STREQ(t.text, text);
    }
    // The y texts are rounded to whole numbers and carry a sign; zero has none and is padded with
    // two spaces to the width of "+16".
    struct YText {
        float value;
        const char* text;
    } ytexts[] = {{0, "  0"}, {16, "+16"}, {-16, "-16"}, {-10.6667f, "-11"}, {5.3333f, "+5"}};
    for (const YText& t : ytexts) {
        char text[16];
        FormatPlotYLabel(t.value, text);
        EXPECT_STREQ(t.text, text);
    }
    // 20000 / 300 = 66.67 is the frequency step of one pixel column. The third argument replaces
    // it when it is smaller and above zero: 20 does, 100 and 0 do not.
    EXPECT_FLOAT_EQ(20, PlotLowestFrequency(20000, 300, 20));
    EXPECT_FLOAT_EQ(20000.0f / 300, PlotLowestFrequency(20000, 300, 100)) << "only when smaller";
    EXPECT_FLOAT_EQ(20000.0f / 300, PlotLowestFrequency(20000, 300, 0));
}

TEST(PlotAxis, LogarithmicGripMapsBothWays) {
    const SPlotXAxis axis = {true, 20, 20000, 300};
    // The tolerance grows with the value because equal steps in x are equal ratios on this axis:
    // 0.002 at 20, but about 2 at 19999.
    for (float v : {20.0f, 100.0f, 632.456f, 1000.0f, 5000.0f, 19999.0f}) {
        const float x = PlotValueToX(axis, v);
        EXPECT_NEAR(v, PlotXToValue(axis, x, 300), v * 1e-4) << v;
    }
    // 20 * sqrt(1000) is the geometric middle of 20 and 20000, so it lands at half of the 300-unit
    // width.
    EXPECT_FLOAT_EQ(150, PlotValueToX(axis, 20 * std::sqrt(1000.0f)));
    EXPECT_FLOAT_EQ(300, PlotValueToX(axis, 30000)) << "past the maximum: the right edge";
    EXPECT_FLOAT_EQ(20000, PlotXToValue(axis, 300, 300));
    // A zero lowest frequency stays finite.
    const SPlotXAxis zero = {true, 0, 20000, 300};
    EXPECT_TRUE(std::isfinite(PlotValueToX(zero, 1000)));
    EXPECT_TRUE(std::isfinite(PlotXToValue(zero, 100, 300)));
}

TEST_F(PlotGridTest, GeometryLinesAndLabels) {
    SPlotGridParams p;
    p.parent = Parent(480, 480);
    p.width = 332, p.height = 245;
    p.yMinimum = -15, p.yMaximum = 15, p.yDivisions = 5;
    p.xMaximum = 20000;
    p.logarithmic = true;
    // The parameters are also the result: CreatePlotGrid fills in origin, plotSize and grip. Here
    // the labels and margins take 32 units of the width and 45 of the height, leaving 300 by 200.
    gfx::IRenderableGroup* grid = CreatePlotGrid(p);
    ASSERT_NE(nullptr, grid);
    EXPECT_FLOAT_EQ(23, p.origin[0]);
    EXPECT_FLOAT_EQ(26, p.origin[1]);
    EXPECT_FLOAT_EQ(300, p.plotSize[0]);
    EXPECT_FLOAT_EQ(200, p.plotSize[1]);
    EXPECT_EQ(nullptr, p.grip) << "no listener, no grip";

    std::vector<gfx::IRenderableGroup*> boxes = Children<gfx::IRenderableGroup>(grid);
    ASSERT_FALSE(boxes.empty());
    // Relies on the plot area being the grid's first child group; a group added ahead of it would
    // be measured instead.
    gfx::IRenderableGroup* area = boxes.front();
    EXPECT_FLOAT_EQ(22, area->position.x);
    EXPECT_FLOAT_EQ(25, area->position.y);

    // 11 x labels and 7 y labels (the range becomes -16 .. 16 in 6 steps),
    // as the user reads them.
    std::vector<std::u16string> texts;
    for (gfx::IGUITextLabel* label : Children<gfx::IGUITextLabel>(grid)) {
        texts.push_back(TextOf(label));
        EXPECT_EQ("FreeSans9", FontOf(label));
    }
    // Both lists are sorted because the order in which the labels are created is not part of the
    // check.
    std::sort(texts.begin(), texts.end());
    // The x texts are 20 * 1000^(i / 10), rounded: i = 1 gives 39.9 and reads 40, i = 9 gives
    // 10023.7 and reads 10024. The y texts step by 32 / 6 = 5.33 from -16.
    std::vector<std::u16string> want = {u"20",   u"40",   u"80",   u"159",   u"317", u"632",
                                        u"1262", u"2518", u"5024", u"10024", u"20k", u"-16",
                                        u"-11",  u"-5",   u"  0",  u"+5",    u"+11", u"+16"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, texts);
    // The y labels stand on whole pixel rows: a minus sign's one-pixel
    // stroke between two would fade.
    for (gfx::IGUITextLabel* label : Children<gfx::IGUITextLabel>(grid)) {
        if (label->position.x != 1) continue;  // the x labels stand elsewhere
        const float row = label->position.y * ScaleY();
        EXPECT_FLOAT_EQ(std::round(row), row) << label->position.y;
    }
    std::vector<gfx::ILineGroup*> lines = Children<gfx::ILineGroup>(grid);
    ASSERT_EQ(2u, lines.size());
    gfx::ILineGroup *vertical = nullptr, *horizontal = nullptr;
    // The two groups are told apart by their line count, 11 for the vertical lines. If neither has
    // 11, vertical stays null and the next check stops the test before it is used.
    for (gfx::ILineGroup* l : lines) (l->GetLineCount() == 11 ? vertical : horizontal) = l;
    ASSERT_NE(nullptr, vertical);
    ASSERT_NE(nullptr, horizontal);
    EXPECT_EQ(8u, horizontal->GetLineCount()) << "7 lines, the middle one twice";
    gfx::SVertex3D a = {}, b = {};
    vertical->GetLine(10, &a, &b);
    // The last vertical line stands at the area's left edge plus its width, 22 + 300.
    EXPECT_FLOAT_EQ(322, a.x);
    EXPECT_FLOAT_EQ(18, a.y);
    EXPECT_FLOAT_EQ(245, b.y);
    horizontal->GetLine(0, &a, &b);
    EXPECT_FLOAT_EQ(25, a.y);
    EXPECT_FLOAT_EQ(20, a.x);
    EXPECT_FLOAT_EQ(332, b.x);
    // The middle line is stored twice, so the top line has index 7, not 6; it lies at 25 + 200.
    horizontal->GetLine(7, &a, &b);
    EXPECT_FLOAT_EQ(225, a.y) << "the top line";
}

TEST_F(PlotGridTest, GripFollowsDragsAndReports) {
    // Reaches the listener through the untyped user pointer, so it must outlive the grip's drags
    // and be cast back to this same type.
    struct Heard {
        int calls = 0;
        float x = 0, y = 0;
    } heard;
    SPlotGridParams p;
    p.parent = Parent(480, 480);
    p.width = 332, p.height = 245;
    p.yMinimum = -12, p.yMaximum = 12;
    p.xMaximum = 20000;
    p.logarithmic = true;
    p.gripListener = [](float x, float y, void* user) {
        auto* h = static_cast<Heard*>(user);
        ++h->calls, h->x = x, h->y = y;
    };
    p.gripUser = &heard;
    // Starts the grip in the middle both ways: 632.456 Hz maps to x = 150 of 300, and 0 dB to y =
    // 100 of 200. The positions checked below are the grip's corner, hence half its size less.
    p.gripValue[0] = 20 * std::sqrt(1000.0f), p.gripValue[1] = 0;
    ASSERT_NE(nullptr, CreatePlotGrid(p));
    auto* grip = dynamic_cast<CPlotGridGripContext*>(p.grip);
    ASSERT_NE(nullptr, grip);
    ASSERT_NE(nullptr, grip->grip);
    const float gw = WidthInUnits(grip->grip), gh = HeightInUnits(grip->grip);
    EXPECT_NEAR(150 - gw / 2, grip->grip->position.x, 1e-3);
    EXPECT_NEAR(100 - gh / 2, grip->grip->position.y, 1e-3) << "0 dB in the middle";
    EXPECT_EQ(0, heard.calls) << "placing is not a move";

    // A drag is a distance from where the grip stands: x goes to 225, three quarters of the axis,
    // so 20 * 1000^0.75 = 3557 Hz. y goes to 150 of 200, so -12 + 0.75 * 24 = 6 dB.
    grip->Drag(75, 50);
    EXPECT_EQ(1, heard.calls);
    EXPECT_NEAR(20 * std::pow(1000.0f, 0.75f), heard.x, 1);
    EXPECT_NEAR(6, heard.y, 1e-3);
    // Far past the corner: clamped to the plot area's edge.
    grip->Drag(10000, -10000);
    // A clamped drag still reports once, with the values at the edge it was held to.
    EXPECT_EQ(2, heard.calls);
    EXPECT_FLOAT_EQ(20000, heard.x);
    EXPECT_NEAR(-12, heard.y, 1e-3);
    gfx::SVertex3D a = {}, b = {};
    ASSERT_EQ(1u, grip->crossHair->GetLine(1, &a, &b));
    EXPECT_FLOAT_EQ(300, a.x) << "the cross-hair follows";
}

TEST_F(PlotGridTest, ColumnFrequenciesMatchNumpy) {
    struct Case {
        int32_t rate;
        float width;
        int32_t mode;
        float lowest;
    } cases[] = {
        {48000, 300, 1, 20}, {44100, 200, 0, 0}, {96000, 320, 1, 500}, {48000, 300, 0, 20}};
    std::string input;
    for (const Case& c : cases) {
        // One line per case: rate, width, whole columns, mode and lowest frequency. The script's
        // answers are read back below in the same order, one line per case.
        input += std::to_string(c.rate) + " " + std::to_string(c.width) + " " +
                 std::to_string(static_cast<int>(c.width)) + " " + std::to_string(c.mode) + " " +
                 std::to_string(c.lowest) + "\n";
    }
    kestrov::testing::Bytes in(input.begin(), input.end()), out;
    ASSERT_TRUE(kestrov::testing::RunPythonReference(
        "app/mp/tests/ui/widgets/spectrum_reference.py", "columns", in, {}, out));
    std::istringstream lines(std::string(out.begin(), out.end()));
    for (const Case& c : cases) {
        // Set before Update, which takes the lowest frequency from the host.
        lowHost.lowest = c.lowest;
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::vector<double> want;
        std::istringstream words(line);
        for (double v; words >> v;) want.push_back(v);
        SLogFrequencyScale scale;
        const float size[2] = {c.width, 100};
        scale.Update(c.mode, size, c.rate);
        // The sizes are asserted before the loop, which indexes both arrays by the reference's
        // length.
        ASSERT_EQ(want.size(), scale.frequencies.size()) << c.rate;
        ASSERT_EQ(want.size(), scale.values.size());
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(want[k], scale.frequencies[k], want[k] * 1e-4) << c.rate << " column " << k;

        // The same arguments again leave both arrays as they are.
        scale.values[3] = 42;
        // An unchanged data pointer shows that the frequencies were not reallocated, and the
        // planted 42 that the values were not cleared. Callers can thus repeat Update without
        // losing a computed response.
        const float* data = scale.frequencies.data();
        scale.Update(c.mode, size, c.rate);
        EXPECT_EQ(data, scale.frequencies.data());
        EXPECT_EQ(42, scale.values[3]);
    }
    SLogFrequencyScale none;
    const float size[2] = {300, 100}, flat[2] = {0, 100};
    none.Update(1, size, 1);
    EXPECT_TRUE(none.frequencies.empty()) << "no rate";
    none.Update(1, flat, 48000);
    EXPECT_TRUE(none.frequencies.empty()) << "no width";
}

TEST_F(PlotGridTest, CurvesFromValues) {
    std::vector<float> values(40, 0.0f);
    SCurveParams c;
    c.parent = Parent(100, 100);
    // A span of 10 over a height of 100 makes 10 pixels per unit, measured up from the baseline at
    // 50.
    c.count = 40, c.height = 100, c.span = 10, c.baseline = 50;
    c.value = &GetCurveValue;
    // GetCurveValue receives this as an untyped pointer, so it has to be a vector of floats with
    // at least count entries that lives as long as the drawing.
    c.user = &values;
    c.plainGroup = true;
    SCurve flat = DrawCurve(c);
    ASSERT_NE(nullptr, flat.group);
    EXPECT_EQ(40u, flat.fill->GetLineCount());
    // At the middle line a flat curve keeps a one-pixel outline on it.
    EXPECT_EQ(40u, flat.outline->GetLineCount()) << "at the baseline: a one-pixel outline";
    gfx::SVertex3D a = {}, b = {};
    flat.outline->GetLine(7, &a, &b);
    EXPECT_FLOAT_EQ(7, a.x);
    EXPECT_FLOAT_EQ(49, a.y);
    EXPECT_FLOAT_EQ(50, b.y);
    flat.fill->GetLine(7, &a, &b);
    EXPECT_FLOAT_EQ(7, a.x);
    EXPECT_FLOAT_EQ(49, b.y) << "fill up to the outline";
    // On the plot's floor (a baseline of 0) a value of 0 draws no outline.
    c.baseline = 0;
    SCurve floor = DrawCurve(c);
    ASSERT_NE(nullptr, floor.group);
    EXPECT_EQ(0u, floor.outline->GetLineCount()) << "on the floor: no outline";
    // The same parameters are used again below, where the expected heights count from the middle
    // line.
    c.baseline = 50;

    // A step from 0 to +2 (20 pixels) at point 20: the outline climbs there.
    for (size_t i = 20; i < values.size(); ++i) values[i] = 2;
    // A value of 2 puts the top at 50 + 2 * 10 = 70.
    SCurve step = DrawCurve(c);
    ASSERT_NE(nullptr, step.group);
    step.fill->GetLine(30, &a, &b);
    EXPECT_FLOAT_EQ(68, b.y) << "top 70 less the 2-pixel line";
    // Searches for the climbing line, from the old level at 50 to the underside of the new outline
    // at 68, so that the test does not depend on its index.
    bool climb = false;
    for (uint32_t i = 0; i < step.outline->GetLineCount(); ++i) {
        step.outline->GetLine(i, &a, &b);
        climb |= a.x == 20 && a.y == 50 && b.y == 68;
    }
    EXPECT_TRUE(climb);

    // Drawn into an existing curve: the same triple, lines in its group.
    c.existing = &step;
    SCurve again = DrawCurve(c);
    EXPECT_EQ(step.group, again.group);
    EXPECT_EQ(step.fill, again.fill);
}

TEST_F(PlotGridTest, ResponseCurvesThroughTheEngineEntry) {
    static int calls;
    static std::vector<uint32_t> adds;
    calls = 0;
    adds.clear();
    // Stands in for the engine: 1 dB per kHz, refusing requests marked 7.
    SetFilterResponseEntry([](void* results, const void* request, uint32_t, const void* freqs,
                              uint32_t add) -> uint32_t {
        ++calls;
        adds.push_back(add);
        const auto* r = static_cast<const sfx::SFilterResponseRequest*>(request);
        // A non-zero return is a refusal, and it comes before the results are touched.
        if (r != nullptr && r->mode == 7) return 1;
        auto* out = static_cast<sfx::SFloatArray*>(results);
        const auto* in = static_cast<const sfx::SFloatArray*>(freqs);
        // With add set the response is summed onto what the results hold; otherwise it replaces
        // them.
        for (uint32_t i = 0; i < out->count; ++i)
            out->values[i] = (add != 0 ? out->values[i] : 0) + in->values[i] / 1000;
        return 0;
    });
    SLogFrequencyScale scale;
    const float size[2] = {100, 60};
    scale.Update(0, size, 48000);
    ASSERT_EQ(100u, scale.frequencies.size());
    const sfx::SFilterResponseRequest good = {0, nullptr, 1}, bad = {7, nullptr, 1};

    SCurveParams c;
    c.parent = Parent(200, 200);
    c.count = 100, c.height = 60, c.span = 60, c.baseline = 30;
    c.value = &GetCurveValue;
    // The curve reads the very vector that the response query writes, so this must belong to the
    // scale passed to DrawResponseCurve.
    c.user = &scale.values;
    c.plainGroup = true;
    SCurve drawn = DrawResponseCurve(scale, c, &good);
    ASSERT_NE(nullptr, drawn.group);
    EXPECT_NEAR(scale.frequencies[50] / 1000, scale.values[50], 1e-5);
    EXPECT_EQ(nullptr, DrawResponseCurve(scale, c, &bad).group) << "a refused query draws nothing";

    // Combined: the first overwrites, the second adds.
    adds.clear();
    const std::vector<SPlotResponse> both = {{&good, 1}, {&good, 1}};
    gfx::IRenderableGroup* group = DrawResponseCurves(scale, c.origin, both, {}, true, 60);
    ASSERT_NE(nullptr, group);
    // The first query has to overwrite, because the values still hold the single curve drawn
    // above; adding to them would give three times the response instead of two.
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), adds);
    EXPECT_NEAR(2 * scale.frequencies[50] / 1000, scale.values[50], 1e-5);
    EXPECT_EQ(1u, Children<gfx::IRenderableGroup>(group).size()) << "one curve";
    // No parent was passed in for this group, so the test releases it itself.
    group->Release();

    // Separate: disabled and refused responses draw nothing; the others
    // share the first curve's group.
    calls = 0;
    // In order: disabled, so not asked; asked and refused; asked and drawn; and a fourth with no
    // colour pair left, so not asked. That makes two calls and one curve.
    const std::vector<SPlotResponse> three = {{&good, 0}, {&bad, 1}, {&good, 1}, {&good, 1}};
    const std::vector<SPlotColours> colours(3);
    group = DrawResponseCurves(scale, c.origin, three, colours, false, 60);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(2, calls) << "past the colour pairs nothing is asked";
    EXPECT_EQ(1u, Children<gfx::IRenderableGroup>(group).size());
    group->Release();
}

}  // namespace
}  // namespace ovix::mp::ui
