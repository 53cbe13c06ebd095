/*
 * Turns playback positions, row times and slider steps into the line, scroll and text values a
 * lyrics list needs. The line found for a position can serve as the scroll rule's target, with the
 * earlier line as its start. Nothing is kept between calls, so the caller passes in the current
 * line and top row.
 */
#include "ui/widgets/panels/lyrics_timing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ovix::mp::ui::lyrics {

int64_t OffsetFromStep(int32_t step) {
    return std::llround(static_cast<double>(step) * static_cast<double>(kOffsetMaxMs) /
                        kOffsetSteps);
}

// One step is 3 ms, so a round trip can move an offset slightly: 1000 ms gives step 333, which
// reads back as 999 ms.
int32_t StepFromOffset(int64_t offset) {
    const int64_t clamped = offset < 0 ? 0 : (offset > kOffsetMaxMs ? kOffsetMaxMs : offset);
    return static_cast<int32_t>(
        std::llround(static_cast<double>(clamped) * kOffsetSteps / kOffsetMaxMs));
}

namespace {

// A tenth of a gap, in 32-bit float and cut to an integer.
int64_t Tenth(int64_t gap) {
    return static_cast<int32_t>(std::trunc(static_cast<float>(gap) * 0.1f));
}

}  // namespace

int32_t FindCurrentLine(const std::vector<int64_t>& times, int32_t current, int64_t at) {
    const auto n = static_cast<int32_t>(times.size());
    if (n == 0 || at == 0) return 0;
    if (current < 0) current = 0;
    if (current >= n) return current;
    if (times[static_cast<size_t>(current)] < at) {
        for (int32_t i = current; i + 1 < n; ++i) {
            const int64_t t = times[static_cast<size_t>(i)];
            const int64_t next = times[static_cast<size_t>(i) + 1];
            if (at < next - Tenth(next - t)) return i;
        }
        return n - 1;
    }
    const int64_t bound = times[static_cast<size_t>(current + 1 < n ? current + 1 : n - 1)];
    if (current > 0 && at < bound) {
        for (int32_t u = current; u > 0; --u) {
            const int64_t t = times[static_cast<size_t>(u)];
            const int64_t previous = times[static_cast<size_t>(u) - 1];
            if (at > previous + Tenth(t - previous)) return u;
        }
        return 0;
    }
    return current;
}

SScroll FollowLine(int32_t from, int32_t to, int32_t top) {
    const int32_t d = from - to;
    SScroll s;
    if (std::abs(d) < 2) {
        if (to < from) {
            s = {SScroll::EKind::kRoll, -d};
        } else if (to > top + 2) {
            // The highlight moves without scrolling through the top three rows. From 5 to 6 with
            // top 3 the list rolls 1 row; with top 1 it rolls 5.
            s = {SScroll::EKind::kRoll, to > top + 4 ? to - from + 4 : to - from};
        }
    } else if (std::abs(d) == 2) {
        s = {SScroll::EKind::kRoll, 2};
    } else {
        s = {SScroll::EKind::kJump, to};
    }
    return s;
}

// Each unit has the larger ones subtracted: 3723004 ms gives 1, 2, 3 and 4, shown as
// "01:02:03.004".
std::string TimeText(int64_t ms) {
    const int64_t h = ms / 3600000;
    const int64_t m = ms / 60000 - 60 * h;
    const int64_t s = ms / 1000 - 60 * m - 3600 * h;
    const int64_t rest = ms - 1000 * (s + 60 * m + 3600 * h);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(h),
                  static_cast<int>(m), static_cast<int>(s), static_cast<int>(rest));
    return text;
}

EOffsetFate OffsetFate(bool changed, int64_t offset) {
    if (!changed) return EOffsetFate::kUnchanged;
    return offset >= 0 ? EOffsetFate::kStore : EOffsetFate::kForget;
}

}  // namespace ovix::mp::ui::lyrics
