// Values the play-list operations of the player share.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "player/loop_types.h"

namespace ovix::mp::lists {

// Command 1: play or resume.
inline constexpr int32_t kPlayCommand = 1;
// The browser category that names none.
inline constexpr int32_t kNoCategory = 14;

// The fields of a load redirect after the source name in task 114's block.
struct SLoadAgainArgs {
    const char* sourceKey;
    int64_t resumeProgress;
    int64_t resumePosition;
    uint8_t playWhenLoaded;
    uint8_t standalone;
};

// Where a list entry resumes at `progress` (0 to 1 of the entry): as the
// player's resume pair {progress in ten-thousandths, position in ms}. A piece
// of a file (a start offset, 0 included: a cue sheet's first track, and a
// length to measure the progress by) resumes at its start plus the progress
// of its length; a whole file keeps the progress for the opened track.
inline std::pair<int64_t, int64_t> ResumePointOf(int64_t start, int64_t duration, float progress) {
    if (start >= 0 && duration > 0)
        return {0, start + static_cast<int64_t>(
                               std::llround(progress * static_cast<double>(duration)))};
    return {static_cast<int64_t>(std::llround(progress * 10000.0f)), 0};
}

}  // namespace ovix::mp::lists
