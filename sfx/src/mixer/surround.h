// The surround stage of a master bus: a recursive crosstalk canceller on the
// first two output channels. Each output channel receives an attenuated,
// phase-inverted, slightly delayed copy of the band-limited part of the other
// output channel; outside the band each channel passes unchanged.
//
// The state belongs to the master bus; the output conversion advances it on
// the rendering thread under the master mix's lock, the set-up replaces it
// under the same lock.
#pragma once

#include <cstdint>

#include "sfx/build.h"
#include "sfx/mix.h"

namespace ovix::OVIX_SFX_NS {

inline constexpr int32_t kSurroundRingSize = 646;

// The processing runs in the bus sample type (the design values stay double).
using surround_t = bus_sample_t;

// One biquad section in transposed direct form II.
struct SSurroundSection {
    double a0, a1, a2;              // raw denominator of the design
    double b0, b1, b2;              // raw numerator
    surround_t c0, c1, c2, c3, c4;  // normalised, feedback negated
    surround_t s1, s2;

    surround_t Step(surround_t x) {
        const surround_t y = c0 * x + s1;
        s1 = c1 * x + c3 * y + s2;
        s2 = c2 * x + c4 * y;
        return y;
    }
};

// A delay line with a fractional read position.
struct SSurroundLine {
    surround_t ring[kSurroundRingSize];
    int32_t readIndex;
    int32_t writeIndex;
    surround_t fraction;

    // Writes one sample and reads the interpolated delayed one.
    surround_t Push(surround_t value) {
        ring[writeIndex] = value;
        writeIndex = writeIndex + 1 == kSurroundRingSize ? 0 : writeIndex + 1;
        const surround_t t0 = ring[readIndex];
        readIndex = readIndex + 1 == kSurroundRingSize ? 0 : readIndex + 1;
        const surround_t t1 = ring[readIndex];
        return t0 + fraction * (t1 - t0);
    }
};

struct SSurroundState {
    surround_t gL, gR;  // gains of the two cross paths (equal)
    surround_t cL, cR;  // cross registers: last output of each line
    SSurroundSection bandPassL, bandPassR, bandStopL, bandStopR;
    SSurroundLine left;   // fed from the left output
    SSurroundLine right;  // fed from the right output
};

// Computes the sections, the gains and the read positions for the sample rate;
// keeps the filter states, the cross registers, the rings and the write indices.
void ComputeSurround(SSurroundState* state, const SSurroundParams& params, uint32_t rate);

// One frame of the recursion: replaces l and r by the stage's outputs.
inline void SurroundStep(SSurroundState& s, surround_t& l, surround_t& r) {
    const surround_t bL = s.bandPassL.Step(l);
    const surround_t bR = s.bandPassR.Step(r);
    const surround_t nL = s.bandStopL.Step(l);
    const surround_t nR = s.bandStopR.Step(r);
    const surround_t crossL = s.cR + bL;
    const surround_t crossR = s.cL + bR;
    const surround_t nextL = s.left.Push(s.gL * crossL);
    const surround_t nextR = s.right.Push(s.gR * crossR);
    l = crossL + nL;
    r = crossR + nR;
    s.cL = nextL;
    s.cR = nextR;
}

}  // namespace ovix::OVIX_SFX_NS
