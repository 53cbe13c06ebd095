// Source sample policies of the mix kernels: how one sample of a family is
// read and the power-of-two unit that turns it into a fraction of full
// scale. Every kernel template (unit step and resampling) takes one of these,
// so the families differ in nothing else.
//
// A policy: kBytes (bytes per sample), kUnit (exact scale, 1 for floats) and
// Load<T>(frame, channel), the sample of `channel` in the frame at `frame`
// converted to T (exact for the integer families in double; no alignment
// needed). Some rules (roundings, lanes) belong to single families; a policy
// opts in with the member named below, and the templates ask through the
// helpers at the end of this file:
//   kMonoFilterFusesState  with exactly one source channel every filter step
//                          forms its first state as fma(c1, y, fma(b1, x, s2)):
//                          b1 x + s2 rounded once, no separate addition of s2
//                          (packed 24-bit sources, unit step and resampled);
//   kPairedMixFromZero     the paired mix-down before the resampler starts
//                          both lanes at +0.0 in the modes with a gain or a
//                          filter, so a sum of -0.0 terms stages +0.0 (32-bit
//                          float sources, 64-bit build);
//   kPairedLanesFromFirstTwo  a source at least as wide as the bus, staged
//                          on the paired resampler without the matrix, puts
//                          source channels 0 and 1 into lanes 0 and 1 and
//                          skips the rest (whose filters still advance); the
//                          other families write channel s into lane s mod 2,
//                          so the last channel of each parity stays (32-bit
//                          integer sources in the 32-bit build);
//   kPairedGainMixAddsZero in the modes with a gain, every term of the paired
//                          mix-down from source channel 1 on is added to the
//                          pair as a whole, +0.0 in the other lane, so with
//                          two or more source channels neither lane stages
//                          -0.0; one source channel stages its product as it
//                          is, and the filter-only mode keeps plain sums
//                          (32-bit float sources, 32-bit build).
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/resampled_kernels.h"  // MixSampleInt16, MixSampleInt24
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// Signed 32-bit samples. The 64-bit build takes the whole sample, one unit
// being 2^-31 of full scale. The 32-bit build keeps its top 24 bits (s >> 8,
// rounding toward minus infinity), one unit then being 2^-23: a float holds
// those exactly, where converting all 32 bits would round to nearest. In
// the 32-bit build the paired lanes take channels 0 and 1 (see the top of
// this file).
struct MixSampleInt32 {
    static constexpr int kBytes = 4;
    static constexpr int kDroppedBits = ByBuild(0, 8);
    static constexpr double kUnit = ByBuild(0x1p-31, 0x1p-23);
    static constexpr bool kPairedLanesFromFirstTwo = !kWideBuild;
    template <class T>
    static T Load(const uint8_t* frame, int channel) {
        int32_t v;
        std::memcpy(&v, frame + kBytes * channel, sizeof v);
        return static_cast<T>(v >> kDroppedBits);
    }
};

// 32-bit IEEE floats, full scale 1.0; widened exactly.
struct MixSampleFloat {
    static constexpr int kBytes = 4;
    static constexpr double kUnit = 1.0;
    static constexpr bool kPairedMixFromZero = kWideBuild;
    static constexpr bool kPairedGainMixAddsZero = !kWideBuild;
    template <class T>
    static T Load(const uint8_t* frame, int channel) {
        float v;
        std::memcpy(&v, frame + kBytes * channel, sizeof v);
        return static_cast<T>(v);
    }
};

// 64-bit IEEE floats, full scale 1.0. Load converts once to the arithmetic
// type: in the 32-bit build that rounds to the nearest float (ties to even)
// before anything else, so gains and filters see that float.
struct MixSampleDouble {
    static constexpr int kBytes = 8;
    static constexpr double kUnit = 1.0;
    template <class T>
    static T Load(const uint8_t* frame, int channel) {
        double v;
        std::memcpy(&v, frame + kBytes * channel, sizeof v);
        return static_cast<T>(v);
    }
};

// Whether a one-channel source of this family fuses s2 into its first
// filter state (see the top of this file).
template <class Sample>
constexpr bool MonoFilterFusesState() {
    if constexpr (requires { Sample::kMonoFilterFusesState; }) {
        return Sample::kMonoFilterFusesState;
    } else {
        return false;
    }
}

// Whether the paired mix-down of the gain and filter modes starts its lanes
// at +0.0 (see the top of this file).
template <class Sample>
constexpr bool PairedMixFromZero() {
    if constexpr (requires { Sample::kPairedMixFromZero; }) {
        return Sample::kPairedMixFromZero;
    } else {
        return false;
    }
}

// Whether the paired lanes of a wide source without the matrix take source
// channels 0 and 1 only (see the top of this file).
template <class Sample>
constexpr bool PairedLanesFromFirstTwo() {
    if constexpr (requires { Sample::kPairedLanesFromFirstTwo; }) {
        return Sample::kPairedLanesFromFirstTwo;
    } else {
        return false;
    }
}

// Whether the paired mix-down of the gain modes adds +0.0 to the other lane
// with every later term (see the top of this file).
template <class Sample>
constexpr bool PairedGainMixAddsZero() {
    if constexpr (requires { Sample::kPairedGainMixAddsZero; }) {
        return Sample::kPairedGainMixAddsZero;
    } else {
        return false;
    }
}

}  // namespace ovix::OVIX_SFX_NS
