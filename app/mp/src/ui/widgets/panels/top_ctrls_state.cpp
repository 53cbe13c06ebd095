/*
 * Moves the strip by flags that requests set and ticks consume. Open, Close and RequestClose only
 * change flags and speed; Step, called once per tick with the window's y, does the moving and
 * reports when an end is reached. StepHandle grows or shrinks the handle from the same hidden and
 * mayHide state. The free functions hold no state, and STopSwipe remembers only the current
 * gesture.
 */
#include "ui/widgets/panels/top_ctrls_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ovix::mp::ui {

// Named, not anonymous: the unity build joins the area's files.
namespace top_ctrls_state {

constexpr float kOpenSpeed = 0.5f;
constexpr float kCloseSpeed = 3.0f;
// How far below the top edge a strip that is asked to close while it slides
// in still goes, and where the hidden strip rests.
constexpr float kTurnDepth = 7.0f;
constexpr float kHiddenDepth = 2.0f;
constexpr float kHandleStep = 0.015f;
constexpr uint64_t kGestureGapMs = 1999;
constexpr int32_t kSwipeDistanceSquared = 16;

}  // namespace top_ctrls_state

using namespace top_ctrls_state;

void STopStrip::Open(uint64_t time) {
    stamp = time;
    speed = kOpenSpeed;
    opening = true;
    closeRequested = false;
    closing = false;
}

// Leaves `opening` set, so a strip still sliding in first goes down to kTurnDepth below the top
// before Step turns it round. A speed already above kCloseSpeed is kept.
void STopStrip::Close() {
    closing = true;
    speed = std::max(speed, kCloseSpeed);
}

// Unlike Close, this stops a running slide down at the next tick, since Step opens only while no
// request is pending.
void STopStrip::RequestClose() {
    closeRequested = true;
    speed = std::max(speed, kCloseSpeed);
}

bool STopStrip::CancelCloseRequest(uint64_t time) {
    if (!closeRequested) return false;
    Open(time);
    return true;
}

// Open also drops a pending close for good, so a true `shouldBeOpen` overrides RequestClose.
bool STopStrip::ApplyStayOpen(bool shouldBeOpen, uint64_t time) {
    if (shouldBeOpen) {
        Open(time);
        return true;
    }
    if (!mayHide) return false;
    Close();
    return true;
}

STopStrip::EStep STopStrip::Step(float& y, uint32_t dt, float layoutHeight, float panelHeight,
                                 uint64_t time) {
    const float d = static_cast<float>(dt);
    const float grow = 1 + d * 0.0033333336f;
    // Negative, so adding speed * step lowers the strip and subtracting raises it. A 10 ms tick at
    // speed 0.5 moves it 0.4375 units down.
    const float step = -0.0875f * d;
    if (opening && !closeRequested) {
        const float target = closing ? layoutHeight - kTurnDepth : layoutHeight - panelHeight;
        if (y >= target) {
            float next = y + speed * step;
            EStep result = EStep::kMoving;
            if (next <= target) {
                opening = false;
                stamp = time;
                hidden = false;
                next = target;
                result = EStep::kOpened;
            }
            y = next;
            speed *= grow;
            // Growth only multiplies, so a speed of zero would stay zero and the slide would never
            // reach its target.
            if (std::fabs(speed) <= 1e-6f) speed = 0.1f;
            return result;
        }
        // The strip already stands lower than the target: the slide down
        // cannot go on. The opening ends there; a close asked for meanwhile
        // takes over in this same tick, else the strip is open where it is.
        opening = false;
        stamp = time;
        hidden = false;
        if (!closing) return EStep::kOpened;
    }
    if (closing || closeRequested) {
        const float target = closing ? layoutHeight - kHiddenDepth : layoutHeight;
        float next = y - speed * step;
        EStep result = EStep::kMoving;
        if (next > target) {
            closing = false;
            speed = kOpenSpeed;
            if (closeRequested) {
                result = EStep::kClosedForGood;
            } else {
                hidden = true;
                result = EStep::kHidden;
            }
            next = target;
        }
        y = next;
        // The slide up keeps its speed on short ticks: at 10 ms the factor is 0.93, raised to 1.
        // It accelerates only when a tick lasts longer than about 33 ms.
        speed *= std::max(0.9f * grow, 1.0f);
        return result;
    }
    return EStep::kIdle;
}

bool STopStrip::HandleMoving(bool shouldBeOpen) const {
    if (hidden || (mayHide && !shouldBeOpen)) return handleScale < 1.0f;
    return handleScale > 0.0f;
}

// The step ignores the tick length: a full fold takes about 67 ticks. The condition must match the
// one in HandleMoving, which decides whether further ticks are needed.
bool STopStrip::StepHandle(bool shouldBeOpen) {
    if (hidden || (mayHide && !shouldBeOpen)) {
        handleScale = std::min(1.0f, handleScale + kHandleStep);
        return true;
    }
    handleScale -= kHandleStep;
    if (handleScale < 0) {
        handleScale = 0;
        return false;
    }
    return true;
}

bool TopStripShouldBeOpen(int32_t page, bool overlaps, bool spectrumOpen) {
    return page == 0 || (page == 1 && !overlaps && !spectrumOpen);
}

// With 6 items n is 9 and m is 7. At width 600 and scale 1, 7 * 600 / 480 = 8.75 gives 8 columns;
// at 320 the 4 that result are raised to 7.
int32_t TopCtrlColumns(int32_t available, int32_t layoutWidth, float hScale) {
    const int32_t n = 3 + std::max(available, 0);
    const int32_t m = std::min(7, n);
    const auto fit = static_cast<int32_t>(
        std::trunc(static_cast<float>(m) * static_cast<float>(layoutWidth) * hScale / 480.0f));
    return std::min(std::max(fit, m), n);
}

std::string TopCtrlMinutesText(bool timerOn, int32_t minutesLeft) {
    if (!timerOn || minutesLeft < 0) return "-";
    return std::to_string(minutesLeft);
}

std::string TopCtrlAlarmText(bool alarmSet, int32_t secondsOfDay, bool hours24) {
    if (!alarmSet) return "-";
    const int32_t hour = secondsOfDay / 3600;
    // 47100 seconds give hour 13 and minute 785 - 780 = 5, shown as "13:05" or "01:05 PM".
    const int32_t minute = secondsOfDay / 60 - 60 * hour;
    char text[32];
    if (hours24) {
        std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    } else if (hour == 0 || hour == 24) {
        std::snprintf(text, sizeof text, "%02d:%02d AM", 12, minute);
    } else if (hour < 12) {
        std::snprintf(text, sizeof text, "%02d:%02d AM", hour, minute);
    } else if (hour == 12) {
        std::snprintf(text, sizeof text, "%02d:%02d PM", 12, minute);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d PM", hour - 12, minute);
    }
    return text;
}

int32_t TopCtrlCategoryIndex(uint32_t kind) {
    // Kinds 15 to 28 in order; 24 (streams) is never shown but keeps its
    // index.
    static constexpr int32_t kIndex[] = {0, 1, 2, 3, 4, 8, 8, 9, 10, 7, 5, 6, 12, 11};
    // The bounds must follow the table's 14 entries; kinds 20 and 21 share index 8.
    if (kind < 15 || kind > 28) return -1;
    return kIndex[kind - 15];
}

int32_t STopSwipe::Add(uint64_t time, int32_t sx, int32_t sy) {
    // The gap counts from the latest sample, so a slow drag may last longer. A time earlier than
    // lastTime wraps to a huge unsigned difference and also starts a new gesture.
    if (count == 0 || time - lastTime > kGestureGapMs) count = 0;
    lastTime = time;
    const int32_t slot = std::min(count, 1);
    x[slot] = sx;
    y[slot] = sy;
    if (count < 2) ++count;
    if (count < 2) return 0;
    int32_t code = 0;
    if (y[1] > y[0])
        code = 9;
    else if (y[1] < y[0])
        code = 6;
    const int32_t dx = x[0] - x[1], dy = y[0] - y[1];
    // Compares squares to avoid a root. From (0, 0) to (3, 3) gives 18, so the code is 9 + 16 =
    // 25; the added 16 leaves both direction bits untouched.
    if (dx * dx + dy * dy >= kSwipeDistanceSquared) code += 16;
    return code;
}

}  // namespace ovix::mp::ui
