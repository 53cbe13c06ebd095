// Where play goes next: the next-entry search's direction and a skip
// waiting for the frame (the search runs backwards only around a backwards
// crossfade, and the start of an entry ends both), and the entry a list was
// started at when it gave no sound, which play goes on past. The playback
// part holds one (playback_part_data.h); the track change, the transport
// and the per-frame update use it.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>

namespace ovix::mp::playback {

class CTrackSearch {
public:
    bool Backwards() const { return backwards_; }
    void SetBackwards(bool on) { backwards_ = on; }
    bool SkipPending() const { return skipPending_; }
    void SetSkipPending(bool on) { skipPending_ = on; }
    // An entry starts: it is where the search and the skip were going.
    void EndAtEntryStart() { backwards_ = skipPending_ = false; }

    // A list's start at `entryId` gave no sound (or, `unplayable` false, it
    // did): its play goes on past that entry to the next one, until an
    // entry's start gives a sound.
    void NoteListStart(bool unplayable, uint64_t entryId) {
        startUnplayable_ = unplayable;
        if (unplayable) unplayableEntryId_ = entryId;
    }
    void NoteSoundStarted() { startUnplayable_ = false; }
    bool PlaysOnPast(uint64_t entryId) const {
        return startUnplayable_ && entryId == unplayableEntryId_;
    }

private:
    bool backwards_ = false;
    bool skipPending_ = false;
    bool startUnplayable_ = false;
    uint64_t unplayableEntryId_ = 0;
};

}  // namespace ovix::mp::playback
