// The A-B repeat's states and its two rules, over the playback modes that
// hold its points (SPlaybackModes::abPending, abPointA, abLength).
#pragma once

#include <cstdint>

#include "player/ports/playback_ports.h"

namespace ovix::mp::playback {

// abPending: 0 none, point A set, or the range A to B in force.
inline constexpr int32_t kAbPointA = 1;
inline constexpr int32_t kAbRange = 2;

// A seek to `target` (sample frames of the file) leaves the repeat: out of
// its range while one is in force, at or before point A while only A is set.
inline bool SeekLeavesAbRepeat(const SPlaybackModes& modes, int64_t target) {
    if (modes.abPending == kAbRange)
        return target < modes.abPointA || target > modes.abPointA + modes.abLength;
    return modes.abPending == kAbPointA && target <= modes.abPointA;
}

// The repeat ends, its points forgotten; true when a range was in force (the
// sound then takes the entry's own range again).
inline bool EndAbRepeat(SPlaybackModes& modes) {
    const bool ranged = modes.abPending == kAbRange;
    modes.abPending = 0;
    modes.abPointA = 0;
    modes.abLength = 0;
    return ranged;
}

}  // namespace ovix::mp::playback
