// The full-page spectrum's bar layout and its hold on the player's vertical
// scale: rebuilding the page scales from the first value again, closing it
// gives that value back.
#include "ui/widgets/meters/spectrum_layout.h"

#include <gtest/gtest.h>

#include <numeric>

namespace ovix::mp::ui {
namespace {

TEST(SpectrumBarLayout, WidthsFillThePlotArea) {
    struct Case {
        int32_t available, bands;
        int32_t width, leftover;
        bool spread;
    } cases[] = {
        {1000, 128, 6, 104, true},  // 896 pixels in normal bars, 104 to spread
        {1000, 256, 2, 232, true}, {896, 128, 6, 0, false},  // nothing left over
        {100, 3, 32, 1, false},                              // fewer than 4 bands: none widened
        {448, 128, 2, 64, true},
    };
    for (const Case& c : cases) {
        const SSpectrumBarLayout l = LayoutSpectrumBars(c.available, c.bands, 1);
        EXPECT_EQ(c.width, l.width) << c.available << "/" << c.bands;
        EXPECT_EQ(c.leftover, l.leftover) << c.available << "/" << c.bands;
        EXPECT_EQ(c.spread, l.spread != 0) << c.available << "/" << c.bands;
        const std::vector<int32_t> w = SpectrumBarWidths(l, c.bands);
        ASSERT_EQ(static_cast<size_t>(c.bands), w.size());
        // Bars and one-pixel gaps: the leftover is used up to the search's
        // margin of two pixels, never short of it by a whole bar.
        const int32_t used = std::accumulate(w.begin(), w.end(), 0) + c.bands;
        if (c.spread) {
            EXPECT_LE(std::abs(used - c.available), 3) << c.available << "/" << c.bands;
        } else {
            EXPECT_EQ(c.available - c.leftover, used);
        }
        for (int32_t x : w) EXPECT_TRUE(x == c.width || x == c.width + 1);
    }
    EXPECT_TRUE(SpectrumBarWidths(LayoutSpectrumBars(1000, 0, 1), 0).empty());
}

TEST(SpectrumScaleHold, RebuildsScaleFromTheFirstValue) {
    CSpectrumScaleHold hold;
    EXPECT_EQ(7, hold.Detach(7)) << "never built: unchanged";
    const int32_t first = 100, bar_area = 755;  // 800-unit page less 45
    const int32_t scaled = hold.Build(first, bar_area);
    EXPECT_EQ(static_cast<int32_t>(100 * (755 * 0.0125f)), scaled);
    // The player now holds the scaled value; a rebuild must not scale it again.
    EXPECT_EQ(scaled, hold.Build(scaled, bar_area));
    EXPECT_EQ(static_cast<int32_t>(100 * (435 * 0.0125f)), hold.Build(scaled, 435))
        << "a rotation scales the first value to the new bar area";
    EXPECT_EQ(first, hold.Detach(scaled));
    EXPECT_FALSE(hold.Held());
    // Opened again later: starts from the value found then.
    EXPECT_EQ(static_cast<int32_t>(50 * (755 * 0.0125f)), hold.Build(50, bar_area));
    EXPECT_EQ(50, hold.Detach(1234));
}

}  // namespace
}  // namespace ovix::mp::ui
