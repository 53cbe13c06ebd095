#include "ui/widgets/meters/eq_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ovix::mp::ui {

namespace {

// The plot's design widths and heights, layout units.
constexpr float kNarrowWidth = 465;
constexpr float kWideWidth = 320;
constexpr float kFixedHeight = 45;
constexpr float kTallHeight = 262;
constexpr float kWideHeight = 316;
// The extra height narrow layouts give the plot, from the screen's design
// height above it.
constexpr float kFixedDesignHeight = 428;
constexpr float kTallDesignHeight = 453;
constexpr float kExtraBase = 74;

int32_t CountWide(const std::vector<int32_t>& widths, int32_t normal) {
    return static_cast<int32_t>(std::count(widths.begin(), widths.end(), normal + 1));
}

}  // namespace

SEqPlotSize ComputeEqPlotSize(const SEqPlotLayout& l) {
    SEqPlotSize size;
    const float v = l.verticalScale > 0 ? l.verticalScale : 1.0f;
    if (!l.wide) {
        size.widthUnits = kNarrowWidth;
        size.width = kNarrowWidth * l.scale;
        size.height = l.squareOrFixed ? kFixedHeight : kTallHeight * v;
        const float h = l.squareOrFixed ? kFixedDesignHeight : kTallDesignHeight;
        size.height += h * v - h + kExtraBase - std::round(kExtraBase / v);
        size.groupParams[0] = 7.0f;
        size.groupParams[1] = h / v;
    } else {
        size.widthUnits = kWideWidth + l.margin;
        size.width = size.widthUnits * l.scale;
        size.height = kWideHeight;
        size.groupParams[0] = 10.0f;
        size.groupParams[1] = 124.0f;
    }
    return size;
}

std::vector<int32_t> EqPlotBarWidthsWithStep(int32_t normalWidth, int32_t bars, float step) {
    std::vector<int32_t> widths(static_cast<size_t>(std::max(bars, 0)), normalWidth);
    if (step <= 0) return widths;
    float mark = step;
    for (int32_t i = 0; i < bars; ++i) {
        if (mark > static_cast<float>(i)) continue;
        widths[static_cast<size_t>(i)] = normalWidth + 1;
        mark += step;
    }
    return widths;
}

float EqPlotWideBarStep(int32_t totalUnits, int32_t bars) {
    if (bars <= 0 || totalUnits < 2 * bars) return 0;
    const int32_t normal = (totalUnits - bars) / bars;
    const int32_t wide = totalUnits - bars - normal * bars;
    if (wide <= 0) return 0;
    // k wide bars evenly over n: the mark at n / (k + 1) steps puts the
    // k-th inside the row and the next past its end. Where rounding of the
    // float quotient loses or gains a bar, nearby quotients are tried, at
    // most n / 4 of them.
    const int32_t tries = std::max(bars / 4, 1);
    for (int32_t t = 0; t < tries; ++t) {
        for (const int32_t sign : {1, -1}) {
            const int32_t d = sign * t;
            if (t == 0 && sign < 0) continue;
            const float step = static_cast<float>(bars) / static_cast<float>(wide + 1) +
                               static_cast<float>(d) / static_cast<float>(4 * (wide + 1));
            if (step <= 0) continue;
            if (CountWide(EqPlotBarWidthsWithStep(normal, bars, step), normal) == wide) return step;
        }
    }
    return static_cast<float>(bars) / static_cast<float>(wide + 1);
}

std::vector<int32_t> EqPlotBarWidths(int32_t totalUnits, int32_t bars) {
    if (bars <= 0 || totalUnits < 2 * bars) return {};
    const int32_t normal = (totalUnits - bars) / bars;
    return EqPlotBarWidthsWithStep(normal, bars, EqPlotWideBarStep(totalUnits, bars));
}

int32_t NextEqChannel(int32_t selected, int32_t channels) {
    if (channels <= 0) return 0;
    // Unsigned, as the channel box counts: the common bands (-1) step to 0.
    const auto next = static_cast<uint32_t>(selected + 1);
    const auto n = static_cast<uint32_t>(channels);
    return static_cast<int32_t>(next - n * (next / n));
}

std::string EqGainBoxText(float gainDb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.02f", static_cast<double>(gainDb));
    return text;
}

void EqChannelBoxSize(size_t nameLength, float out[2]) {
    out[0] = 10.0f * static_cast<float>(nameLength) + 20.0f;
    out[1] = 30.0f;
}

}  // namespace ovix::mp::ui
