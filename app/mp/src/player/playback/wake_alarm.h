// When the wake alarm rings next: the wake time is a time of day (seconds
// after local midnight) and rings today while that time is still ahead of
// the current hour and minute, else tomorrow at the same time of day.
//
// Threads: any; reads the process's time zone (localtime_r, mktime).
#pragma once

#include <cstdint>
#include <ctime>

namespace ovix::mp::wake {

// The hour and minute the alarm rings at.
struct SWakeClock {
    int32_t hour = 0;
    int32_t minute = 0;
};

inline SWakeClock WakeClockOf(int64_t wakeSeconds) {
    return {static_cast<int32_t>((wakeSeconds / 3600) % 24),
            static_cast<int32_t>((wakeSeconds / 60) % 60)};
}

// The next ringing after `now` as a calendar time; 0 when the local time
// cannot be read. The day is stepped on the calendar, not by 86400 seconds,
// so that a clock change overnight keeps the alarm at its time of day.
inline std::time_t NextWakeAlarmAt(std::time_t now, int64_t wakeSeconds) {
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return 0;
    const SWakeClock clock = WakeClockOf(wakeSeconds);
    const bool today =
        clock.hour > local.tm_hour || (clock.hour == local.tm_hour && clock.minute > local.tm_min);
    std::tm at{};
    at.tm_year = local.tm_year;
    at.tm_mon = local.tm_mon;
    at.tm_mday = local.tm_mday + (today ? 0 : 1);
    at.tm_hour = clock.hour;
    at.tm_min = clock.minute;
    at.tm_sec = static_cast<int>(wakeSeconds % 60);
    at.tm_isdst = -1;  // whichever the zone has on that day
    const std::time_t next = std::mktime(&at);
    return next == static_cast<std::time_t>(-1) ? 0 : next;
}

}  // namespace ovix::mp::wake
