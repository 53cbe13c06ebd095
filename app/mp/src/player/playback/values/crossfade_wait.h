// A user's crossfade into a network entry, waiting for that open's answer
// while the current sound plays on. The playback part holds one
// (playback_part_data.h); the track change begins and ends the wait.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>
#include <utility>

#include "player/ports/playback_ports.h"

namespace ovix::mp {
struct PLEntry;
}

namespace ovix::mp::playback {

// What asked for it (kNone: nothing waits), the list it was asked in and
// the entry it goes to (one reference while it waits).
struct SCrossfadeWait {
    ECrossfadeAsk ask = ECrossfadeAsk::kNone;
    uint64_t listId = 0;
    PLEntry* entry = nullptr;
};

class CCrossfadeWait {
public:
    const SCrossfadeWait& Wait() const { return wait_; }
    bool Waits() const { return wait_.ask != ECrossfadeAsk::kNone; }
    // The wait begins, holding the entry's reference it is given; handed
    // over (with the reference) and cleared.
    void Begin(const SCrossfadeWait& wait) { wait_ = wait; }
    SCrossfadeWait Take() { return std::exchange(wait_, {}); }

private:
    SCrossfadeWait wait_;
};

}  // namespace ovix::mp::playback
