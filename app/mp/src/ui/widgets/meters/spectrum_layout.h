// The full-page spectrum's bar layout and its hold on the player's vertical
// spectrum scale.
//
// The bars share the plot area's pixel width: every bar is E pixels wide
// with one pixel between, and the pixels left over widen every G-th bar by
// one (G a fraction, found by a short search so that the widened bars fill
// the width). While the page is built the player's bars are scaled to its
// bar area; the hold keeps the scale the page found when it was first built,
// so that rebuilding the page (a toggle, a rotation) scales from that value
// again instead of compounding, and closing it gives that value back.
//
// Threads: the main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace ovix::mp::ui {

struct SSpectrumBarLayout {
    int32_t width = 0;     // E: a normal bar's width in pixels (the pitch is E + 1)
    int32_t leftover = 0;  // L: pixels the normal bars leave
    float spread = 0;      // G: every G-th bar is one pixel wider (0: none)
};

// The layout of `bands` bars over `available` pixels (C) at the horizontal
// layout scale `scale_x`.
SSpectrumBarLayout LayoutSpectrumBars(int32_t available, int32_t bands, float scale_x);
// Each bar's width in pixels, in order.
std::vector<int32_t> SpectrumBarWidths(const SSpectrumBarLayout& layout, int32_t bands);

class CSpectrumScaleHold {
public:
    // The scale for a page whose bar area is `bar_area_height` units high,
    // from the scale the first build found (`current` then).
    int32_t Build(int32_t current, int32_t bar_area_height);
    // The scale to give back: the one the first build found, or `current`
    // when the page was never built. The next build starts afresh.
    int32_t Detach(int32_t current);
    bool Held() const { return held_; }

private:
    bool held_ = false;
    int32_t base_ = 0;
};

}  // namespace ovix::mp::ui
