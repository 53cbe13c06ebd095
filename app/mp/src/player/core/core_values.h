// The core part's values its callers above use: one of the player's interval
// timers and how many there are (the core part holds the table,
// core/core_part_data.h, and state/frame_timers.h names each timer by its
// use), and the answers of the idle poll it keeps.
#pragma once

#include <cstdint>

namespace ovix::mp::core {

// One interval timer (ms): period 0 means disarmed.
struct SIntervalTimer {
    int32_t period = 0;
    int32_t elapsed = 0;
};

inline constexpr int kTimerCount = 12;

// The playback-state poll's answers the part keeps: nothing plays (0 while
// something does), and none taken yet.
inline constexpr uint8_t kPollIdle = 1;
inline constexpr uint8_t kIdlePollUnknown = 255;

}  // namespace ovix::mp::core
