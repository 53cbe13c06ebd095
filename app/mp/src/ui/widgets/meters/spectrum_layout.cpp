/*
 * Splits a plot's pixel width into whole-pixel spectrum bars and holds the vertical scale found by
 * the first build. LayoutSpectrumBars settles the common width and how often a bar is widened, and
 * SpectrumBarWidths turns that into one width per bar.
 */
#include "ui/widgets/meters/spectrum_layout.h"

#include <cmath>

namespace ovix::mp::ui {

SSpectrumBarLayout LayoutSpectrumBars(int32_t available, int32_t bands, float scale_x) {
    SSpectrumBarLayout out;
    if (bands <= 0) return out;
    const float c = static_cast<float>(available), n = static_cast<float>(bands);
    out.width = static_cast<int32_t>(std::trunc((c - n) / n));
    const float pitch = static_cast<float>(out.width + 1);
    out.leftover = static_cast<int32_t>(std::trunc(c - pitch * n));
    if (bands < 4 || out.leftover == 0) return out;
    const float limit = -2.0f / (scale_x != 0 ? scale_x : 1.0f);
    const int32_t tries = bands / 4;
    // With 300 pixels and 64 bars the width is 3 and 44 pixels are left; k falls from 64 to 61,
    // where the bars overshoot by 2.16 pixels, past the limit of 2 at scale 1.
    for (int32_t t = 0, k = bands; t < tries; ++t, --k) {
        out.spread = static_cast<float>(k) / static_cast<float>(out.leftover);
        if (out.spread != 0 && !(c - (pitch * n + n / out.spread) > limit)) break;
    }
    return out;
}

std::vector<int32_t> SpectrumBarWidths(const SSpectrumBarLayout& layout, int32_t bands) {
    std::vector<int32_t> widths;
    if (bands <= 0) return widths;
    widths.reserve(static_cast<size_t>(bands));
    float next = layout.spread;
    for (int32_t i = 0; i < bands; ++i) {
        const bool wide = std::fabs(next) > 1e-6f && next <= static_cast<float>(i);
        if (wide) next += layout.spread;
        widths.push_back(layout.width + (wide ? 1 : 0));
    }
    return widths;
}

int32_t CSpectrumScaleHold::Build(int32_t current, int32_t bar_area_height) {
    if (!held_) {
        base_ = current;
        held_ = true;
    }
    // A bar area 80 units high gives the base unchanged, one of 160 doubles it.
    return static_cast<int32_t>(static_cast<float>(base_) *
                                (static_cast<float>(bar_area_height) * 0.0125f));
}

int32_t CSpectrumScaleHold::Detach(int32_t current) {
    if (!held_) return current;
    held_ = false;
    return base_;
}

}  // namespace ovix::mp::ui
