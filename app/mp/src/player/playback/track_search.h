// The next-entry search's direction and a skip waiting for the frame: the
// search runs backwards only around a backwards crossfade, and the start
// of an entry ends both. The playback part holds one
// (playback_part_data.h); the track change and the per-frame update use it.
//
// Threads: the main thread under the global player lock.
#pragma once

namespace ovix::mp::playback {

class CTrackSearch {
public:
    bool Backwards() const { return backwards_; }
    void SetBackwards(bool on) { backwards_ = on; }
    bool SkipPending() const { return skipPending_; }
    void SetSkipPending(bool on) { skipPending_ = on; }
    // An entry starts: it is where the search and the skip were going.
    void EndAtEntryStart() { backwards_ = skipPending_ = false; }

private:
    bool backwards_ = false;
    bool skipPending_ = false;
};

}  // namespace ovix::mp::playback
