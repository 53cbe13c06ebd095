// The records of a fractional-delay interpolator (frac_interpolator.h) that
// both engine builds share: its output step, its running state and the
// shares of its taps' weights. They hold no sample of either build's type,
// so they are declared once, in ovix::sfx::r8b, and the loop built once for
// both builds (the double pairs' for AVX-512, frac_interpolator_avx512.cpp)
// takes the same records as each build's own loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "oxalib/fast_math.h"

namespace ovix::sfx::r8b {

// One output step of an interpolator in input samples: whole samples and a
// fraction in units of 2^-64 (FractionalStep, frac_interpolator.h).
struct SFracInterpolatorStep {
    int32_t whole = 0;
    uint64_t fraction = 0;
};

// The running state of an interpolator: ring positions, and the next
// output's place between two input samples as a 64-bit fixed-point phase.
// The phase advances by whole steps of exact integer arithmetic and is
// carried whole from call to call, so output k lies at the start phase plus
// k steps wherever the input was split.
struct SFracInterpolatorRun {
    int32_t available = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    uint64_t phase = 0;
    SFracInterpolatorStep step;
    double inputRate = 0;
    double outputRate = 0;
};

// The taps' weights of a run of outputs, worked out once by one interpolator
// (the recorder) and read back by others of the same rates and taps (the
// readers) whose outputs lie at the same phases: a sound's channel pairs run
// one chain each, and those chains step through the same positions, so
// their weights are the same numbers. The owner moves `round` on before the
// interpolators run one after another over the same stretch of outputs; the
// recorder then starts afresh from its phase, and a reader takes the weights
// of its outputs k only where its own phase at that round's start is the
// recorder's and k lies below `count`. Off while `active` is false (the
// interpolators running on different threads) or `round` is 0. Only the
// pair loops record and read (the double pairs' built for AVX2 and for
// AVX-512, and the 32-bit build's float pairs' built for AVX2 with FMA);
// every other loop works its weights out itself, with the same bits.
struct SFracWeightShare {
    // The doubles of one output's weights, for L taps and the most of any
    // interpolator: each weight spread over the two channels of its tap, as
    // the double-pair loop built for AVX-512 records them (L / 2 vectors of
    // four doubles).
    template <int32_t L>
    static constexpr int32_t kDoubles = 2 * L;
    static constexpr int32_t kPerOutput = kDoubles<14>;
    // The double-pair loop built for AVX2 records each weight once, in the
    // padded bank's tap order (kPaddedTaps), and its readers spread them as
    // they load them: 128 bytes an output for 14 taps where the spread ones
    // take 224, which the readers' loop, bound by what it reads from beyond
    // the first-level cache, took as long to read as to work out.
    template <int32_t L>
    static constexpr int32_t kOnceDoubles = 4 * ((L + 3) / 4);
    // The float pairs' record in the same memory: a row per tap of
    // kFloatPairRow slots of one double's size, slot k holding output k's
    // weight of that tap twice (the two channels it multiplies), so that any
    // four outputs' weights of a tap are one load from the first one's slot
    // (the last slots of a row take the overhang of the outputs near its
    // end). The rows lie a constant apart, up to kFloatPairOutputs outputs.
    static constexpr int32_t kFloatPairOutputs = 1024;
    static constexpr int32_t kFloatPairRow = kFloatPairOutputs + 4;
    // The doubles of `weights` for a capacity, for chains of Pair samples.
    template <class Pair>
    static size_t DoublesFor(int32_t capacity) {
        if (capacity <= 0) return 0;
        if constexpr (std::is_same_v<Pair, oxa::math::vfloat_x2_t>) {
            return size_t{14} * kFloatPairRow;
        } else {
            return size_t{kPerOutput} * static_cast<size_t>(capacity);
        }
    }
    double* weights = nullptr;  // DoublesFor(capacity), 32-byte aligned
    int32_t capacity = 0;       // outputs
    bool active = false;
    uint32_t round = 0;
    // What the recorder wrote in recordedRound: its phase at the round's
    // start, its step and taps, and the outputs recorded.
    uint32_t recordedRound = 0;
    uint64_t startPhase = 0;
    SFracInterpolatorStep step;
    int32_t taps = 0;
    int32_t count = 0;
    // The recorder's loop (its own tag): a reader reads the record only
    // where its loop lays weights out alike.
    int32_t layout = 0;
};

// One call's view of a share: where the next output's weights go (and how
// many more fit), or where they are read from (and how many are there).
// Made empty as `SFracWeightTape tape{}`: a plain aggregate, so that the
// units built for wider instruction sets hold no constructor of it.
struct SFracWeightTape {
    double* record;
    int32_t recordLeft;
    const double* replay;
    int32_t replayLeft;
};

}  // namespace ovix::sfx::r8b

#ifdef OVIX_SFX_BITS
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::r8b {
using ::ovix::sfx::r8b::SFracInterpolatorRun;
using ::ovix::sfx::r8b::SFracInterpolatorStep;
using ::ovix::sfx::r8b::SFracWeightShare;
using ::ovix::sfx::r8b::SFracWeightTape;
}  // namespace ovix::OVIX_SFX_NS::r8b
#endif
