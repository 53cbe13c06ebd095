// When the wake alarm rings next: the wake time is a time of day (seconds
// after local midnight) and rings today while that time is still ahead of
// the current hour and minute, else tomorrow at the same time of day.
//
// Threads: any; reads the process's time zone (localtime_r, mktime).
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>

namespace ovix::mp::wake {

// The hour and minute the alarm rings at.
struct SWakeClock {
    int32_t hour = 0;
    int32_t minute = 0;
};

// The local hour and minute of a calendar time (the platform's alarm is set
// by them); `fallback` when the local time cannot be read.
inline SWakeClock LocalClockOf(std::time_t at, SWakeClock fallback) {
    std::tm local{};
    if (::localtime_r(&at, &local) == nullptr) return fallback;
    return {local.tm_hour, local.tm_min};
}

// The weekday bit of a calendar time in local time: bit 0 Monday to bit 6
// Sunday; 0 when the local time cannot be read.
inline uint32_t LocalWeekdayBit(std::time_t at) {
    std::tm local{};
    if (::localtime_r(&at, &local) == nullptr) return 0;
    return 1u << ((local.tm_wday + 6) % 7);
}

inline SWakeClock WakeClockOf(int64_t wakeSeconds) {
    return {static_cast<int32_t>((wakeSeconds / 3600) % 24),
            static_cast<int32_t>((wakeSeconds / 60) % 60)};
}

// The next ringing after `now` as a calendar time; 0 when the local time
// cannot be read or no wake time is set (0 or below). The day is stepped on
// the calendar, not by 86400 seconds, so that a clock change overnight keeps
// the alarm at its time of day. A time of day past one day (a stored row
// may hold any number) counts on from today's midnight in plain seconds,
// saturating, so the alarm is as far off as the number says and never
// wraps into the past.
inline std::time_t NextWakeAlarmAt(std::time_t now, int64_t wakeSeconds) {
    if (wakeSeconds <= 0) return 0;
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return 0;
    if (wakeSeconds > 86400) {
        const int64_t midnight = static_cast<int64_t>(now) - (local.tm_hour * 3600LL) -
                                 (local.tm_min * 60LL) - local.tm_sec;
        int64_t at = 0;
        if (__builtin_add_overflow(midnight, wakeSeconds, &at))
            at = std::numeric_limits<int64_t>::max();
        return static_cast<std::time_t>(at);
    }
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
