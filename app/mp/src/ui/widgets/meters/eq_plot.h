// The rules of the main screen's equaliser plot that need no toolkit: the
// plot's size for a layout, the widths of its row of analyser bars, the
// channel the channel box steps to, and the texts and sizes of its gain and
// channel boxes.
//
// Threads: plain functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp::ui {

// The layout values the plot is sized from.
struct SEqPlotLayout {
    float scale = 1;          // s
    float verticalScale = 1;  // v
    float unit = 1;           // u, position units a layout unit
    float margin = 10;
    bool wide = false;
    bool squareOrFixed = false;
};

// The plot's width in layout units (m), its size in position units, and
// the two parameters its group gets.
struct SEqPlotSize {
    float widthUnits = 0;
    float width = 0, height = 0;
    float groupParams[2] = {0, 0};
};
SEqPlotSize ComputeEqPlotSize(const SEqPlotLayout& layout);

// The widths (units) of `bars` bars in a row of `totalUnits` units, each
// followed by a one-unit gap: normal bars floor((t - n) / n) wide, the wide
// ones a unit more, spread evenly so that the row fills the width. Empty for
// no bars or a row too narrow for a bar and its gap each.
std::vector<int32_t> EqPlotBarWidths(int32_t totalUnits, int32_t bars);
// The step of the wide bars' running mark for that row (0: no wide bars),
// and the widths the mark rule gives with a step: bar i is wide when the
// mark (starting at the step) is not above i, and each wide bar moves the
// mark on by the step.
float EqPlotWideBarStep(int32_t totalUnits, int32_t bars);
std::vector<int32_t> EqPlotBarWidthsWithStep(int32_t normalWidth, int32_t bars, float step);

// The channel after `selected` of a preset with `channels` channel sets,
// wrapping to 0 (the common bands, -1, step to 0 too).
int32_t NextEqChannel(int32_t selected, int32_t channels);

// The gain box's text for a band gain: two decimals.
std::string EqGainBoxText(float gainDb);
// The channel box's size for a channel name of that many characters.
void EqChannelBoxSize(size_t nameLength, float out[2]);

}  // namespace ovix::mp::ui
