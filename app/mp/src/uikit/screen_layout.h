// Layout helpers the player's screens share: the horizontal paging of the
// main screen, the upside-down screen, text sizes scaled for the display, how
// many items fit a width, the list views' placement and the spectrum
// display's shared values.
//
// Threads: the main thread, except the spectrum values, which the analyser
// thread reads.
#pragma once

#include <cstdint>

namespace ovix::gfx {
class IGUIItem;
}

namespace ovix::mp::util {

// The main screen's offset (-480, 0 at start-up) and its page index (-1, the
// display page, at start-up).
struct SMainScreenPage {
    int32_t offset[2] = {-480, 0};
    int32_t page = -1;
};
const SMainScreenPage& MainScreenPage();

// Replaces the offset by the nearest multiple of the page width (the grid
// unit), half away from zero, the sign kept.
void SnapToPage(int32_t& offset);
// Stores the offset, sets the page index (offset x / page width, 0 without a
// page width) and moves the scrolling layer there when it exists. The pair is
// packed as x in the low, y in the high 32 bits.
void SetMainScreenOffset(uint64_t packed_xy);
inline uint64_t PackOffset(int32_t x, int32_t y) {
    return static_cast<uint32_t>(x) | (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
}
// Records the home of the main screen again for the current grid unit: the
// offset becomes the current page index times the grid unit (y 0), so a
// change of page width (a turn to landscape) leaves no stale home behind.
void SetMainScreenHomeAtCurrentPage();
// Turns the player's camera upside down over the screen and sets the
// screen-flipped flag.
void FlipScreen();
bool IsScreenFlipped();

// The three placement values the list view places itself with.
struct SListViewPlacement {
    float values[3] = {0, 0, 0};
};
SListViewPlacement& ListViewPlacement();
const SListViewPlacement& GetListViewPlacement();

// (width, height, applied scale, 1): a height of 0 becomes 12 (times the
// player's text-size factor with `text_factor`); the width (with
// `scale_width`) or else the height is multiplied by the display scale.
struct STextSize {
    float width, height, scale, one;
};
STextSize ScaledTextSize(float width, float height, bool scale_width, bool text_factor);
// How many of `count` items (at most `maximum`) to show in `available_width`
// when they were designed for `design_width` at display scale 1.
int32_t FitItemCount(int32_t count, int32_t maximum, int32_t design_width, int32_t available_width);

// Whether an item's callback was called for a long press: true when the item
// exists and is a button whose press lasted its hold time (IsLongPress; a
// button without a hold time always answers so), or when its state bits are
// exactly 3 (GUISTATE_OFF | GUISTATE_ON). Items without state bits (labels,
// hooks) answer false but for a button's long press. Ask it inside the item's
// value callback: a button forgets the press duration after the click.
bool IsClickEvent(ovix::gfx::IGUIItem* item);

// The spectrum analyser's and waveform display's shared values.
struct SSpectrumLayout {
    int32_t values[5] = {0, 60, 60, 48, 56};
};
SSpectrumLayout& SpectrumLayout();
// Back to 0, 60, 60, 48, 56.
void ResetSpectrumLayout();

}  // namespace ovix::mp::util
