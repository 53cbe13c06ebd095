// Orientation on a desktop window: the window's shape chooses the family
// (portrait when taller than wide), a forced display mode chooses what the
// window may be, and a change reaches the core as a new view size. Pure
// rules; the window host applies them.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>

namespace ovix::mp::host {

// Orientation codes: 1 portrait, 2 portrait upside down, 3 and 4 the two
// landscapes.
inline constexpr int32_t kPortrait = 1;
inline constexpr int32_t kPortraitUpsideDown = 2;
inline constexpr int32_t kLandscapeRight = 3;
inline constexpr int32_t kLandscapeLeft = 4;

bool IsPortrait(int32_t orientation);
bool IsOrientation(int32_t orientation);
// True when the change only flips within a family (1 and 2, 3 and 4).
bool FlipsWithinFamily(int32_t from, int32_t to);

// What a forced display mode allows and which orientation it forces.
struct SForcedOrientation {
    uint32_t mask;        // supported interface orientations
    int32_t orientation;  // forced on the device; 0 for none
};
// Modes 1 to 4; any other (0 = free) allows all four and keeps the current
// orientation (0 when that is not 1 to 4).
SForcedOrientation ForcedOrientation(int32_t mode, int32_t current);

// The orientation a drawable of this size shows: 1 when taller than wide,
// else 3 (a window has no device orientation to tell the two apart).
int32_t OrientationOfSize(int32_t width, int32_t height);

// The window size a forced mode asks for: the sides swapped when the forced
// orientation is of the other family than the window, else unchanged.
struct SWindowSize {
    int32_t width;
    int32_t height;
};
SWindowSize WindowSizeForMode(int32_t mode, int32_t width, int32_t height);

// The view size the core gets for an orientation: the larger side across for
// the landscapes, else the smaller one.
struct SViewSize {
    int32_t width_px;
    int32_t height_px;
};
SViewSize ViewSizeFor(int32_t orientation, int32_t min_side_px, int32_t max_side_px);

}  // namespace ovix::mp::host
