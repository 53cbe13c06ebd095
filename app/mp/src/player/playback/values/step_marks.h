// Marks of the playback's own steps: while the current sound is stopped;
// and the screen wake lock last asked of the platform. The playback's stop
// sets the first; the library's announcements hold back while a stop runs.
// The playback part holds one (playback_part_data.h).
//
// Threads: the main thread under the global player lock.
#pragma once

namespace ovix::mp::playback {

class CStepMarks {
public:
    // A mark set for a scope: cleared when the scope ends, on every path out
    // of it (an inner step of the same kind ends it too).
    class CHeld {
    public:
        CHeld(bool& mark, bool value) : mark_(mark) { mark_ = value; }
        ~CHeld() { mark_ = false; }
        CHeld(const CHeld&) = delete;
        CHeld& operator=(const CHeld&) = delete;

    private:
        bool& mark_;
    };

    [[nodiscard]] CHeld HoldStop() { return CHeld(stopping_, true); }
    // A stop's completion ends its mark early.
    void EndStop() { stopping_ = false; }
    bool Stopping() const { return stopping_; }

    // The wake lock `wanted` is noted: true when it differs from the one last
    // asked, so the platform is asked once a change.
    bool NoteWakeLock(bool wanted) {
        if (wanted == wakeLockSent_) return false;
        wakeLockSent_ = wanted;
        return true;
    }
    bool WakeLockSent() const { return wakeLockSent_; }

private:
    bool stopping_ = false;
    bool wakeLockSent_ = false;
};

}  // namespace ovix::mp::playback
