// The play as the rest of the player reads it: whether the current sound
// plays, the current and the preloaded sound (handles of the engine client's
// sound table) and their play-list entries. The playback part owns these and
// alone changes them (playback/playback_part_data.h); every other part, the
// screens and the host only read them through this view, which the player's
// parts reach through IsPlaying(), CurrentSound(), ... of the player.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>

namespace ovix::mp {
struct PLEntry;
}

namespace ovix::mp::playback {

class IPlayState {
public:
    virtual bool IsPlaying() const = 0;
    // 0 while no sound is current, or none is preloaded.
    virtual uint32_t CurrentSound() const = 0;
    virtual uint32_t PreloadedSound() const = 0;
    // The entries of those sounds (the part holds one reference on each),
    // null when none.
    virtual PLEntry* CurrentEntry() const = 0;
    virtual PLEntry* PreloadedEntry() const = 0;

protected:
    ~IPlayState() = default;
};

}  // namespace ovix::mp::playback
