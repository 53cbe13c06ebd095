// The screen the dialog tests lay out for: its sides and the fixed-layout flag
// as the layout pass would store them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "uikit/screen_grid.h"

namespace ovix::mp {

inline void SetTestScreen(int32_t width, int32_t height, bool fixed = false) {
    util::SScreenGrid& g = util::ScreenGrid();
    g.shapeA = std::min(width, height);
    g.shapeB = std::max(width, height);
    g.screenW = width;
    g.screenH = height;
    g.forceCompact = fixed ? 1 : 0;
}

}  // namespace ovix::mp
