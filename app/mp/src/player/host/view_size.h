// The view-size task (type 4) as the GUI's view-size post builds it and its
// body applies it, and the orientation task (type 1) the body runs at once.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>

#include "player/ports/gui_build.h"

namespace oxautil {
class EventObject;
}

namespace ovix::mp {

class CPlayer;

// The arguments of task 4, after the body.
struct SViewSizeArgs {
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t layoutWidth = 0;   // absolute
    int32_t layoutHeight = 0;  // absolute
    int32_t titleBarHeight = 0;
    int32_t sidePanelWidth = 0;
    uint8_t wideLayout = 0;  // both layout values were negative
    uint8_t forceFirstLayout = 0;
};

// The argument of task 1: the orientation code (3 portrait, 4 landscape).
struct SOrientationArgs {
    int32_t code = 0;
};

// The host's sizes as task 4 carries them (zero offset, no forced first
// layout).
SViewSizeArgs ViewSizeArgsOf(const ui::SViewSize& size);
// A task 4 with its body and the arguments.
oxautil::EventObject* MakeViewSizeTask(const SViewSizeArgs& args);
// The body's work on the layout values, the layout scale, the grid, the
// camera and the viewport; may rebuild the GUI.
void ApplyViewSize(CPlayer& player, const SViewSizeArgs& args);
// Fills the one layout scale record (gfx::DisplayMetrics) for a layout of
// that size against the 480 x 800 reference; landscape swaps the x and y
// values. A non-uniform result counts in the module's layout generation.
void ComputeLayoutScale(int32_t width, int32_t height, bool landscape);

}  // namespace ovix::mp
