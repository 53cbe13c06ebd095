// The progress notice the main screen shows over the track's texts (loading,
// a failed open, no library) and whether it is up. The playback shows it and
// clears it with the track's texts; the lists' load end and a sound's set-up
// take it down, and only a notice that is down loses its text when the
// track's texts are cleared. The playback part holds one
// (playback_part_data.h).
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <utility>

#include "oxalib/fstring.h"

namespace ovix::mp::playback {

class CShownNotice {
public:
    using String = oxa::strings::fstring<unsigned short>;

    // `text` is shown from now on.
    void Show(String text) {
        text_ = std::move(text);
        shown_ = true;
    }
    // The notice is down; its text stays until the track's texts go.
    void TakeDown() { shown_ = false; }
    // The track's texts are cleared: a notice that is up keeps its text.
    // Whether it was down (and its text went).
    bool ForgetIfDown() {
        if (shown_) return false;
        text_ = String();
        return true;
    }
    // Down and without a text.
    void Clear() {
        shown_ = false;
        text_ = String();
    }

    bool Shown() const { return shown_; }
    const String& Text() const { return text_; }

private:
    String text_;
    bool shown_ = false;
};

}  // namespace ovix::mp::playback
