// The wake alarm's next ringing, against GNU date in the same time zones: the
// same day while the time of day is still ahead to the minute, else the next
// day at that time of day, across the nights the clocks change.
#include "player/playback/wake_alarm.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

#include "kestrov/testing.h"

namespace {

using namespace ovix::mp;
namespace kt = kestrov::testing;

// The calendar time of a local date and time in a zone, as date reads it.
std::time_t DateSays(const std::string& zone, const std::string& local) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"env", "TZ=" + zone, "date", "-d", local, "+%s"}, out)) << local;
    return static_cast<std::time_t>(std::stoll(out));
}

struct WakeCase {
    const char* zone;
    const char* now;  // local date and time the alarm is set at
    int64_t wakeSeconds;
    const char* rings;  // local date and time it rings at
};

TEST(WakeAlarm, RingsAtItsTimeOfDayTodayOrTomorrow) {
    const WakeCase cases[] = {
        {"UTC", "2026-06-10 06:00:00", 7 * 3600, "2026-06-10 07:00:00"},
        // The same minute has passed: tomorrow.
        {"UTC", "2026-06-10 07:00:30", 7 * 3600, "2026-06-11 07:00:00"},
        {"UTC", "2026-06-10 06:59:59", 7 * 3600, "2026-06-10 07:00:00"},
        {"UTC", "2026-06-10 23:50:00", 7 * 3600 + 30 * 60, "2026-06-11 07:30:00"},
        {"UTC", "2026-12-31 22:00:00", 6 * 3600 + 15 * 60, "2027-01-01 06:15:00"},
        // The clocks go forward (and back) overnight: the alarm stays at seven.
        {"Europe/Berlin", "2026-03-28 22:00:00", 7 * 3600, "2026-03-29 07:00:00"},
        {"Europe/Berlin", "2026-10-24 22:00:00", 7 * 3600, "2026-10-25 07:00:00"},
        {"America/New_York", "2026-03-07 21:00:00", 6 * 3600 + 45 * 60, "2026-03-08 06:45:00"},
        {"Asia/Kolkata", "2026-06-10 12:31:00", 12 * 3600 + 30 * 60, "2026-06-11 12:30:00"},
    };
    for (const WakeCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.now);
        const std::time_t now = DateSays(c.zone, c.now);
        const std::time_t rings = DateSays(c.zone, c.rings);
        const kt::TimeZoneScope zone(c.zone);
        EXPECT_EQ(wake::NextWakeAlarmAt(now, c.wakeSeconds), rings);
    }
}

}  // namespace
