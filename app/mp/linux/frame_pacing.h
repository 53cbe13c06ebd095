// The frame loop's pacing: the rate the core's wanted frame interval asks
// for, the boost that wakes an idle loop, and the forced redraw that covers
// the time between a boost and the next paced frame. The window host's poll
// timeout comes from here; nothing here draws or reads a clock.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>

namespace ovix::mp::host {

// The rate a paced frame asks for, in frames per second: -1 when the core
// drew nothing (the loop sleeps until input, a timer or a boost); 60 when the
// frame used up its wanted interval; else 1000 / the part of the interval it
// left unused (integer division).
int32_t WantedFrameRate(bool drew, int64_t started_ms, int32_t interval_ms, int64_t now_ms);

class CFramePacer {
public:
    // The rate in force: -1 idle; 100 after a boost.
    static constexpr int32_t kIdle = -1;
    static constexpr int32_t kBoostRate = 100;
    // The refresh rate of the display the frames are shown on: the fastest
    // the paced frames come, whatever rate is wanted.
    static constexpr int32_t kDisplayRate = 60;

    int32_t Rate() const { return rate_; }

    // A frame starts; a paced (not forced) frame shows that the loop has
    // delivered a frame of its own since the last boost.
    void FrameStarting(bool forced);
    // After the frame: the wanted rate becomes the rate in force.
    void FrameDone(int32_t wanted_rate) { rate_ = wanted_rate; }

    // The frame-rate boost, only while the surface is shown: from idle (rate
    // at most 1) the rate becomes 100 and a forced redraw is due; between 2
    // and 99 the rate becomes 100; at 100 or more nothing changes.
    void Boost(bool surface_shown);

    // A forced redraw is due: a boost came and no paced frame followed yet.
    bool ForcedRedrawDue(bool surface_shown) const {
        return surface_shown && sched_id_ != update_id_ && !forced_drawn_;
    }
    // The forced redraw ran; the next one waits for the next boost.
    void ForcedRedrawDone() { forced_drawn_ = true; }

    // Milliseconds until the next paced frame, for poll: -1 (wait without
    // end) while idle, else what is left of 1000 / rate (at most the
    // display's rate) after the last frame, never below 0.
    int TimeoutMs(int64_t last_frame_ms, int64_t now_ms) const;

    int32_t SchedId() const { return sched_id_; }
    int32_t UpdateId() const { return update_id_; }

private:
    int32_t rate_ = kIdle;
    int32_t sched_id_ = 1;   // counts boosts from idle
    int32_t update_id_ = 0;  // the boost count the last paced frame saw
    bool forced_drawn_ = false;
};

}  // namespace ovix::mp::host
