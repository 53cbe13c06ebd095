// The running power window of the level detectors (the compressor's and the automatic gain
// control's): a ring of the last L squares and their sum, moved on by one square per frame.
// Inline, as it runs once per frame in the effects' render loops.
#pragma once

#include <cmath>
#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::effect {

// Takes the oldest square out of the sum, stores `square` in the ring at `index` (which moves
// on) and answers the new sum. The slot read is the one written next, so the sum holds at most
// L - 1 squares besides the new one; rounding can leave it a hair below 0, which is cut off.
// `length` 0: no ring, every square stays in the sum.
template <class T>
inline T StepPowerWindow(T* ring, int32_t length, int32_t& index, T sum, T square) {
    T oldest = T(0);
    if (length != 0) {
        oldest = ring[(index + 1) % length];
        const int32_t w = index < length ? index : 0;
        ring[w] = square;
        index = w + 1;
    }
    return std::fmax(sum + (square - oldest), T(0));
}

}  // namespace ovix::OVIX_SFX_NS::effect
