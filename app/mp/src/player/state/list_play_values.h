// Values the play-list operations of the player share.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "player/state/loop_types.h"

namespace ovix::mp::lists {

// Command 1: play or resume.
inline constexpr int32_t kPlayCommand = 1;
// The browser category that names none.
inline constexpr int32_t kNoCategory = 14;
// The list kind of the system's network renderer.
inline constexpr uint32_t kRendererListKind = 23;

// The fields of a load redirect after the source name in task 114's block.
struct SLoadAgainArgs {
    const char* sourceKey;
    int64_t resumeProgress;
    int64_t resumePosition;
    uint8_t playWhenLoaded;
    uint8_t standalone;
};

// The resume pair {progress in ten-thousandths, position in ms} of an entry
// started at `progress` (ten-thousandths of the entry). A track inside a file (a
// start offset, 0 included: a cue sheet's first track, and a length to
// measure the progress by) turns the progress into a position inside the
// file; a whole file leaves the progress to the sound. No progress: the
// entry's own start applies.
inline std::pair<int64_t, int64_t> ResumePairFor(int64_t start, int64_t duration,
                                                 int64_t progress) {
    if (start >= 0 && duration > 0 && progress > 0)
        return {0,
                start + static_cast<int64_t>(std::llround(static_cast<double>(progress) * 0.0001 *
                                                          static_cast<double>(duration)))};
    return {progress, 0};
}

}  // namespace ovix::mp::lists
