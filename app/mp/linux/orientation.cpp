/*
 * Maps window sizes and forced display modes to orientation codes and back to sizes.
 * WindowSizeForMode joins the rules: it reads the window's orientation from its shape, lets
 * ForcedOrientation choose one and swaps the sides if the family differs.
 */
#include "linux/orientation.h"

namespace ovix::mp::host {
namespace {

// Supported-orientation masks: one bit per orientation code.
constexpr uint32_t kMaskPortrait = 1u << kPortrait;
constexpr uint32_t kMaskUpsideDown = 1u << kPortraitUpsideDown;
constexpr uint32_t kMaskLandscapeRight = 1u << kLandscapeRight;
constexpr uint32_t kMaskLandscapeLeft = 1u << kLandscapeLeft;

}  // namespace

bool IsPortrait(int32_t orientation) {
    return orientation == kPortrait || orientation == kPortraitUpsideDown;
}

bool IsOrientation(int32_t orientation) {
    return orientation >= kPortrait && orientation <= kLandscapeLeft;
}

bool FlipsWithinFamily(int32_t from, int32_t to) {
    return (from == kPortrait && to == kPortraitUpsideDown) ||
           (from == kPortraitUpsideDown && to == kPortrait) ||
           (from == kLandscapeRight && to == kLandscapeLeft) ||
           (from == kLandscapeLeft && to == kLandscapeRight);
}

// Modes 2 and 4 allow a whole family and keep the current orientation if it belongs there;
// otherwise they fall back to portrait and landscape left. Mode 4 gives the mask 8 | 16 = 24.
SForcedOrientation ForcedOrientation(int32_t mode, int32_t current) {
    switch (mode) {
        case 1:
            return {kMaskPortrait, kPortrait};
        case 2:
            return {kMaskPortrait | kMaskUpsideDown,
                    current == kPortraitUpsideDown ? kPortraitUpsideDown : kPortrait};
        case 3:
            return {kMaskLandscapeLeft, kLandscapeLeft};
        case 4:
            return {kMaskLandscapeRight | kMaskLandscapeLeft,
                    current == kLandscapeRight ? kLandscapeRight : kLandscapeLeft};
        default:
            return {kMaskPortrait | kMaskUpsideDown | kMaskLandscapeRight | kMaskLandscapeLeft,
                    IsOrientation(current) ? current : 0};
    }
}

int32_t OrientationOfSize(int32_t width, int32_t height) {
    return height > width ? kPortrait : kLandscapeRight;
}

SWindowSize WindowSizeForMode(int32_t mode, int32_t width, int32_t height) {
    const int32_t current = OrientationOfSize(width, height);
    const int32_t forced = ForcedOrientation(mode, current).orientation;
    // Mode 1 on 1280 by 720 compares landscape with portrait and gives 720 by 1280. Mode 0 forces
    // the current orientation, so the size stays.
    if (!IsOrientation(forced) || IsPortrait(forced) == IsPortrait(current)) return {width, height};
    // A square window is of the landscape family: forcing portrait on it
    // changes nothing, as no swap makes it taller.
    if (width == height) return {width, height};
    return {height, width};
}

SViewSize ViewSizeFor(int32_t orientation, int32_t min_side_px, int32_t max_side_px) {
    // Any other code, 0 included, gets the portrait size. The caller must pass the sides already
    // ordered, as they are not compared here.
    if (orientation == kLandscapeRight || orientation == kLandscapeLeft)
        return {max_side_px, min_side_px};
    return {min_side_px, max_side_px};
}

}  // namespace ovix::mp::host
