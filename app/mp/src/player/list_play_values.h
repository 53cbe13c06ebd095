// Values the play-list operations of the player share.
#pragma once

#include <cstdint>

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

}  // namespace ovix::mp::lists
