// What the playback keeps of the sleep and wake timers between frames: the
// sleep timer's minutes last shown, and when the play a wake alarm started
// stops. The playback part holds one (playback_part_data.h).
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>

namespace ovix::mp::playback {

class CTimerMarks {
public:
    // The sleep timer's minutes to show: true when they differ from the
    // ones shown last, which they then are; forgotten (-1) when the timer
    // ends or is switched off.
    bool TakeSleepMinutes(int32_t minutes);
    void ForgetSleepMinutes() { sleepMinutesShown_ = -1; }
    int32_t SleepMinutesShown() const { return sleepMinutesShown_; }
    // The play a wake alarm starts at `now` (the frame clock, ms) stops
    // `minutes` later, saturating at the clock's end; below one minute it
    // does not stop by itself.
    void ArmWakeStop(uint64_t now, int64_t minutes);
    // The play time has run out at `now`: true once, then forgotten.
    bool TakeWakeStopDue(uint64_t now);
    // When the wake play stops (the frame clock, ms); 0 none.
    uint64_t WakeStopAt() const { return wakeStopAt_; }

private:
    int32_t sleepMinutesShown_ = -1;
    uint64_t wakeStopAt_ = 0;
};

}  // namespace ovix::mp::playback
