// When the player last suspended and came back, and the sound that was
// current when it suspended: the core's idle suspension notes them, its
// resume takes them (a long suspension has the network checked again), the
// output's restart starts afresh unless the same sound goes on, a seek
// forgets the sound, and a route change just after the return neither plays
// nor pauses. The core part holds one (core_part_data.h).
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>

namespace ovix::mp::core {

class CSuspensionMarks {
public:
    // The player suspends at `at` (ms) with `sound` current (0 none).
    void NoteSuspended(uint32_t sound, uint64_t at) {
        sound_ = sound;
        suspendedAt_ = at;
    }
    // The sound current at the suspension; 0 once a seek moved it.
    uint32_t Sound() const { return sound_; }
    void ForgetSound() { sound_ = 0; }
    // When it suspended; 0 when it did not since it last came back.
    uint64_t SuspendedAt() const { return suspendedAt_; }

    // The player comes back at `now`: how long it was suspended (ms), -1
    // when no suspension's time was noted; the time is forgotten and the
    // return noted.
    int64_t NoteResumed(uint64_t now) {
        const int64_t away = suspendedAt_ > 0 ? static_cast<int64_t>(now - suspendedAt_) : -1;
        suspendedAt_ = 0;
        resumedAt_ = now;
        return away;
    }
    // It came back less than `quietMs` before `now` (never: false).
    bool ResumedWithin(uint64_t now, uint64_t quietMs) const {
        return resumedAt_ != 0 && now - resumedAt_ < quietMs;
    }

private:
    uint32_t sound_ = 0;
    uint64_t suspendedAt_ = 0;
    uint64_t resumedAt_ = 0;
};

}  // namespace ovix::mp::core
