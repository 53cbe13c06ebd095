// A network stream that stopped by itself, kept to be asked for again: the
// sound it played in (the handle, so a sound released since never compares
// equal), when it ended, and whether the next play asks for it again (its
// retry is posted). The playback part holds one (playback_part_data.h) and
// says which sound is current.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>
#include <utility>

namespace ovix::mp::playback {

class CStreamReconnect {
public:
    // The stream of `sound` ended by itself at `now` (the monotonic clock's
    // ms); an armed retry stays armed.
    void NoteEnded(uint32_t sound, uint64_t now) {
        sound_ = sound;
        endedAt_ = now;
    }
    // Its retry is posted: the reconnection runs from here until the stream
    // plays again (the part's record is cleared), its open gives no sound
    // or a stop ends it (End).
    void Arm() {
        armed_ = true;
        running_ = true;
    }
    bool Armed() const { return armed_; }
    // The reconnection runs: its retry waits, or the open it made does. An
    // armed retry stays armed when it ends, so a later play asks again.
    bool Running() const { return running_; }
    // Whether it ran.
    bool End() { return std::exchange(running_, false); }
    uint64_t EndedAt() const { return endedAt_; }
    // A play now reconnects: one is armed for the sound that is current.
    bool Due(uint32_t currentSound) const {
        return armed_ && sound_ != 0 && sound_ == currentSound;
    }
    // The ended stream's sound handed over, and all of it forgotten.
    uint32_t Take() {
        armed_ = false;
        endedAt_ = 0;
        return std::exchange(sound_, 0);
    }

private:
    uint32_t sound_ = 0;
    uint64_t endedAt_ = 0;
    bool armed_ = false;
    bool running_ = false;
};

}  // namespace ovix::mp::playback
