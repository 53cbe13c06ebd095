// The arithmetic of the top control strip, kept apart from its GUI objects so
// that each rule can be checked alone: the slide down from above the screen
// and back up (with the close for good), the fold-out handle's growth, the
// number of button columns, the value texts under the timer items, the swipe
// tracker, and the library category an item opens.
//
// Coordinates: y is the strip window's y in the top hook layer, growing
// upwards; the strip rests open at (layout height - panel height) and hidden
// at (layout height - 2), two units of it still on the screen.
//
// Threads: the main thread, as its widget; the free functions any thread.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::ui {

struct STopStrip {
    // What one tick of the slide did.
    enum class EStep : uint8_t {
        kIdle,           // nothing slides
        kMoving,         // the strip moved and moves on
        kOpened,         // the slide down reached its target
        kHidden,         // the slide up reached the top: the strip is hidden
        kClosedForGood,  // a close for good reached the top: the dialog closes
    };

    float speed = 0.5f;
    uint64_t stamp = 0;  // the last opening or touch (ms); nothing reads it back
    bool opening = true;
    bool closeRequested = false;
    bool closing = false;
    bool mayHide = false;
    bool hidden = false;
    // The fold-out handle's vertical scale (0 collapsed, 1 full).
    float handleScale = 1.0f;

    // Starts sliding down at `time`.
    void Open(uint64_t time);
    // Starts sliding up to the hidden place, at least at the start speed.
    void Close();
    // Starts sliding up off the screen; the dialog closes at the top.
    void RequestClose();
    // Takes back a close for good (re-opening at `time`); false when none
    // was asked for.
    bool CancelCloseRequest(uint64_t time);
    // The strip opens when it should be open; otherwise, when it may hide,
    // it starts closing. True when a slide started (the caller then asks for
    // the fast frame interval).
    bool ApplyStayOpen(bool shouldBeOpen, uint64_t time);
    // One tick of `dt` ms at `time`: `y` is the window's y before and after.
    EStep Step(float& y, uint32_t dt, float layoutHeight, float panelHeight, uint64_t time);
    // One tick of the handle; true when the handle shows afterwards.
    bool StepHandle(bool shouldBeOpen);
    // Whether the handle's next tick would change it: it grows towards full
    // or shrinks away, and needs ticks of its own after the slide ended.
    bool HandleMoving(bool shouldBeOpen) const;
    // Hidden or on its way up.
    bool IsRetracted() const { return hidden || closing; }
};

// Whether the strip should be open: on the first page, or on the second
// while it does not cover the equaliser and no spectrum widget is open.
bool TopStripShouldBeOpen(int32_t page, bool overlaps, bool spectrumOpen);

// The number of button columns for `available` shown items on a layout
// `layoutWidth` units wide at horizontal scale `hScale`: the three fixed
// buttons and the items, at least as many as fit the design width of 480
// for up to seven, and never more than there are buttons.
int32_t TopCtrlColumns(int32_t available, int32_t layoutWidth, float hScale);

// The sleep timer's value text: the minutes left, "-" when the timer is off
// or the value negative.
std::string TopCtrlMinutesText(bool timerOn, int32_t minutesLeft);
// The wake alarm's value text from its seconds of the day: "%02d:%02d" with
// the 24-hour setting, else the 12-hour form with AM or PM; "-" without an
// alarm.
std::string TopCtrlAlarmText(bool alarmSet, int32_t secondsOfDay, bool hours24);

// The browser category a shortcut item opens; -1 for the other kinds.
int32_t TopCtrlCategoryIndex(uint32_t kind);

// The touches on the strip's window: the first two samples of a gesture
// (a sample more than 1999 ms after the last starts a new one; later ones
// replace the second) give a direction code: 9 when y rose, 6 when it fell,
// 0 when it stayed, plus 16 for a move of at least 4 units. Touch y grows
// upwards.
struct STopSwipe {
    uint64_t lastTime = 0;
    int32_t count = 0;
    int32_t x[2] = {0, 0};
    int32_t y[2] = {0, 0};

    // Takes a sample; answers the direction code (0 until two samples).
    int32_t Add(uint64_t time, int32_t sx, int32_t sy);
};
// Direction code bits: 1 in the code of a rising y (an upward swipe), 2 in
// that of a falling one (a downward swipe).
inline constexpr int32_t kSwipeUpBit = 1;
inline constexpr int32_t kSwipeDownBit = 2;

}  // namespace ovix::mp::ui
