// What the playback keeps of the sleep and wake timers between frames: the
// sleep timer's minutes last shown, when the play a wake alarm started
// stops, and the record of what the alarm changed with its options, put back
// at its end. The playback part holds one (playback_part_data.h).
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace ovix::mp::playback {

// The end of a wake-alarm playback restores what the alarm changed; the
// alarm's options ("UseType", "Type", "VolumeCtrl") ride along.
struct SWakeRestore {
    bool active = false;
    bool UseType = false;
    int32_t Type = 0;
    bool VolumeCtrl = false;
    std::vector<char> listReference;
    float preampGain = 1.0f;
    float volumeGain = 1.0f;
    bool volumeInPercent = false;
    uint32_t stageMask = 0;
    double position = -1.0;
    bool muted = false;
};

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

    // The wake alarm's restore record: active while the alarm's play runs
    // (the options are the settings row's). Its end takes it once: the
    // active record is handed over and the record starts afresh; while none
    // is active nothing is.
    SWakeRestore& WakeRestore() { return wakeRestore_; }
    const SWakeRestore& WakeRestore() const { return wakeRestore_; }
    bool TakeWakeRestore(SWakeRestore& out) {
        if (!wakeRestore_.active) return false;
        out = std::exchange(wakeRestore_, SWakeRestore{});
        return true;
    }

private:
    int32_t sleepMinutesShown_ = -1;
    uint64_t wakeStopAt_ = 0;
    SWakeRestore wakeRestore_;
};

}  // namespace ovix::mp::playback
