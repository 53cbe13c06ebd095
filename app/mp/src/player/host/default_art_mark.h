// Whether the main screen's album art shows the program's default picture.
// The screens note it as they install the default or another picture, the
// playback as it puts the default back while no interface is up (through its
// port); the platform's lock screen is told of the default only when it newly
// shows. The screens' part's art state holds one (screens_part_values.h).
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <utility>

namespace ovix::mp::screens {

class CDefaultArtMark {
public:
    // The default shows; true when it did not before.
    bool NoteShown() { return !std::exchange(shown_, true); }
    void NoteOtherArt() { shown_ = false; }
    bool Shown() const { return shown_; }

private:
    bool shown_ = false;
};

}  // namespace ovix::mp::screens
