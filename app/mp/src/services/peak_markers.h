// The peak markers over the analyser bars and the idle sweep: while music
// plays each bar's marker jumps to a new peak at once, holds it for one
// second and then falls by 0.0625 segments per millisecond (times the
// layout's bar factor) down to 0; while the player is idle one segment per
// second is lit, walking from the top of the bars to the bottom and then
// starting at the top again.
//
// Threads: the main thread (the player's frame and its one-second timer).
#pragma once

#include <cstdint>

namespace ovix::mp {

struct SPeakMarkers {
    static constexpr int32_t kBars = 256;
    static constexpr uint64_t kHoldMs = 1000;

    // Cleared together whenever the marker graph is attached.
    float levels[kBars] = {};    // the marker of each bar, in bar segments
    uint64_t times[kBars] = {};  // monotonic ms of each bar's last new peak
    uint64_t lastStep = 0;       // monotonic ms of the previous peak step
    int32_t idlePhase = 0;

    void Clear();
    // One peak step at `now` over `count` bars (at most 256) whose current
    // levels in segments are `bar_levels`; `bar_factor` scales the fall.
    // Afterwards levels[i] is each marker; MarkerSegment(i) the segment it
    // lights.
    void Step(const float* bar_levels, int32_t count, uint64_t now, float bar_factor);
    int32_t MarkerSegment(int32_t bar) const;
    // One idle step over bars of `segments` segments: the segment to light,
    // or -1 for none; the phase moves on.
    int32_t IdleStep(int32_t segments);
};

}  // namespace ovix::mp
