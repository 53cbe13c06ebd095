// The timing rules of the lyrics view, apart from the toolkit: which line is
// current at a playback position, how far the list scrolls when the current
// line moves, the rows' times under the user's offset, the offset slider's
// scale, the time label's text, and what happens to a stored offset when the
// view goes.
//
// Threads: plain logic, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp::ui::lyrics {

// The offset slider: 0 to 30000 ms over 10000 steps.
inline constexpr int64_t kOffsetMaxMs = 30000;
inline constexpr int32_t kOffsetSteps = 10000;
int64_t OffsetFromStep(int32_t step);
int32_t StepFromOffset(int64_t offset);

// A row's time: the line's time less the offset.
inline int64_t RowTime(int64_t line_time, int64_t offset) { return line_time - offset; }

// The current line at playback position `at` (ms) with `current` the line
// current so far and `times` the rows' times in order. The next line becomes
// current once playback is within a tenth of the gap before it; going back,
// a line stays current until playback is back in the first tenth of the gap
// after the previous line. 0 without rows or at position 0.
int32_t FindCurrentLine(const std::vector<int64_t>& times, int32_t current, int64_t at);

// How the list follows a new current line.
struct SScroll {
    enum class EKind { kNone, kRoll, kJump };
    EKind kind = EKind::kNone;
    int32_t rows = 0;  // kRoll: rows forward (negative: back); kJump: the new top
};
// From line `from` to line `to` with `top` the first visible row.
SScroll FollowLine(int32_t from, int32_t to, int32_t top);

// "HH:MM:SS.mmm" of a time in ms.
std::string TimeText(int64_t ms);

// What becomes of the user's offset when the view goes: kept (written for
// the lyrics id) when 0 or more, forgotten (its row deleted) when negative,
// nothing when it was not changed.
enum class EOffsetFate { kUnchanged, kStore, kForget };
EOffsetFate OffsetFate(bool changed, int64_t offset);

}  // namespace ovix::mp::ui::lyrics
