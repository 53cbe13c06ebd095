// The arguments of the input tasks as the entry points and the keyboard
// handling post them and their bodies read them (types 46 to 50), and the tap
// filter the touch-move body applies.
//
// Threads: any thread posts; the bodies run on the main thread.
#pragma once

#include <cstdint>

namespace ovix::mp {

// Types 46 and 47: phase (0 down, 1 up, 3 move), pointer id, position, and
// the player's frame clock when the touch arrived.
struct STouchArgs {
    int32_t phase;
    int32_t pointer;
    int32_t x;
    int32_t y;
    int64_t timeStamp;
};
// Type 49: phase (1 begin, 0 change, -1 end), delta, time stamp.
struct SScrollArgs {
    int32_t phase;
    int32_t delta;
    int64_t timeStamp;
};
// Type 48: +1 a row up, -1 a row down.
struct SListStepArgs {
    int32_t step;
};
// Type 50: 1 a page up, 0 a page down.
struct SListPageArgs {
    uint8_t pageUp;
};

// The touch tasks' phases.
inline constexpr int32_t kTouchTaskDown = 0;
inline constexpr int32_t kTouchTaskUp = 1;
inline constexpr int32_t kTouchTaskMove = 3;

// The scroll phases.
inline constexpr int32_t kScrollBegin = 1;
inline constexpr int32_t kScrollEnd = -1;

// A move this soon after its touch went down (ms) is dropped while it stays
// within kTapRadiusSquared (scaled pixels, squared) of the down: a tap that
// shakes a little stays a tap.
inline constexpr int64_t kTapFilterMs = 100;
inline constexpr int64_t kTapRadiusSquared = 100;
// Whether a move at (x, y) at `moveTime` is dropped by the filter, for a
// touch that went down at (downX, downY) at `downTime` (0: the filter is
// over for this touch); `scale` is the touch pointer's position scale, or
// null.
bool TapFilterDrops(int64_t downTime, int32_t downX, int32_t downY, int64_t moveTime, int32_t x,
                    int32_t y, const float* scale);

}  // namespace ovix::mp
