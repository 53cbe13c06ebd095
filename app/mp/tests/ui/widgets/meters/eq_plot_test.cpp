// The equaliser plot's rules: its size per layout, the bar row (normal and
// wide bars with their gaps fill the row, the wide ones spread evenly), the
// channel box's step through the channel sets, and the two boxes' text and
// size.
#include "ui/widgets/meters/eq_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace ovix::mp::ui {
namespace {

TEST(EqPlotSize, FollowsTheLayout) {
    const struct {
        const char* name;
        SEqPlotLayout layout;
        float widthUnits, width, height, first, second;
    } cases[] = {
        {"portrait phone", {1, 1, 1, 10, false, false}, 465, 465, 262, 7, 453},
        {"square", {1.25f, 1, 1, 10, false, true}, 465, 581.25f, 45, 7, 428},
        // 262 v + 453 v - 453 + 74 - round(74 / v) with v = 16 / 15: 279.47 +
        // 30.2 + 74 - 69.
        {"tall phone",
         {2.25f, 16.0f / 15, 1, 10, false, false},
         465,
         1046.25f,
         279.46667f + 30.2f + 5,
         7,
         424.6875f},
        {"wide", {1.5f, 1.2f, 1, 12, true, false}, 332, 498, 316, 10, 124},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SEqPlotSize s = ComputeEqPlotSize(c.layout);
        EXPECT_FLOAT_EQ(s.widthUnits, c.widthUnits);
        EXPECT_FLOAT_EQ(s.width, c.width);
        EXPECT_NEAR(s.height, c.height, 1e-3);
        EXPECT_FLOAT_EQ(s.groupParams[0], c.first);
        EXPECT_FLOAT_EQ(s.groupParams[1], c.second);
    }
}

TEST(EqPlotBars, NormalAndWideBarsFillTheRowEvenly) {
    const struct {
        int32_t total, bars, normal, wide;
    } cases[] = {
        {465, 64, 6, 17},  // floor(401 / 64) = 6; 401 - 384 = 17 bars of 7
        {465, 32, 13, 17},  {465, 100, 3, 65}, {330, 48, 5, 42},
        {465, 1, 464, 0},   {128, 64, 1, 0},  // every bar one unit and its gap
        {465, 31, 14, 0},                     // 434 = 31 x 14: no wide bars
        {1046, 256, 3, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bars << " bars in " << c.total);
        const std::vector<int32_t> widths = EqPlotBarWidths(c.total, c.bars);
        ASSERT_EQ(widths.size(), static_cast<size_t>(c.bars));
        // Each bar and its one-unit gap: the row's width.
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0) + c.bars, c.total);
        std::vector<int32_t> wideAt;
        for (int32_t i = 0; i < c.bars; ++i) {
            const int32_t w = widths[static_cast<size_t>(i)];
            EXPECT_TRUE(w == c.normal || w == c.normal + 1) << i << ": " << w;
            if (w == c.normal + 1) wideAt.push_back(i);
        }
        EXPECT_EQ(static_cast<int32_t>(wideAt.size()), c.wide);
        // Evenly: neighbouring wide bars (and the first from the row's
        // start) lie n / (k + 1) apart, give or take one.
        const double spacing = static_cast<double>(c.bars) / (c.wide + 1);
        int32_t previous = 0;
        for (int32_t at : wideAt) {
            EXPECT_LE(std::abs((at - previous) - spacing), 1.0 + 1e-9) << at;
            previous = at;
        }
        EXPECT_EQ(EqPlotWideBarStep(c.total, c.bars) == 0.0f, c.wide == 0);
    }
    // No bars, or a row without room for each bar and its gap.
    EXPECT_TRUE(EqPlotBarWidths(465, 0).empty());
    EXPECT_TRUE(EqPlotBarWidths(465, 233).empty());
}

TEST(EqPlotBars, TheMarkRuleWithAGivenStep) {
    // Step 2.5: marks at 2.5, 5, 7.5: bars 3, 5 and 8 are wide.
    const std::vector<int32_t> widths = EqPlotBarWidthsWithStep(4, 10, 2.5f);
    EXPECT_EQ(widths, (std::vector<int32_t>{4, 4, 4, 5, 4, 5, 4, 4, 5, 4}));
    EXPECT_EQ(EqPlotBarWidthsWithStep(4, 3, 0), (std::vector<int32_t>{4, 4, 4}));
}

TEST(EqPlotBoxes, TheChannelBoxStepsThroughTheSetsAndTheGainBoxShowsTwoDecimals) {
    const struct {
        int32_t selected, channels, next;
    } steps[] = {{0, 2, 1}, {1, 2, 0}, {-1, 2, 0}, {4, 6, 5}, {5, 6, 0}, {0, 1, 0}, {3, 0, 0}};
    for (const auto& s : steps)
        EXPECT_EQ(NextEqChannel(s.selected, s.channels), s.next)
            << s.selected << " of " << s.channels;
    const struct {
        float gain;
        const char* text;
    } gains[] = {
        {-3.456f, "-3.46"}, {0, "0.00"}, {12, "12.00"}, {2.5f, "2.50"}, {-0.125f, "-0.12"}};
    for (const auto& g : gains) EXPECT_EQ(EqGainBoxText(g.gain), g.text) << g.gain;
    float size[2];
    EqChannelBoxSize(5, size);  // "Right"
    EXPECT_FLOAT_EQ(size[0], 70);
    EXPECT_FLOAT_EQ(size[1], 30);
}

}  // namespace
}  // namespace ovix::mp::ui
