// The sample loop of the fractional-delay interpolator (frac_interpolator.h)
// as a template, for the translation units that compile it: the portable one
// and the ones built for AVX2 and AVX-512.
//
// The loop has internal linkage on purpose: each unit keeps its own copy,
// compiled with its own instruction set, and the linker can never hand one
// unit's copy to another.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "resample/frac_interpolator_records.h"
#include "resample/lane_vector.h"
#include "resample/sample_traits.h"

// The loops' namespace: the build's, or, in the unit compiled once for both
// builds (the double pairs' loop for AVX-512, which holds no sample of either
// build's own type), the one the builds share.
#ifdef OVIX_SFX_BITS
#define OVIX_R8B_LOOP_NS OVIX_SFX_NS
#else
#define OVIX_R8B_LOOP_NS sfx
#endif

namespace ovix::sfx::r8b {

// The loop built for AVX2 for doubles and double pairs, the same in both
// builds (compiled once for both, frac_interpolator_avx2.cpp); the 32-bit
// build's floats have a loop of their own (InterpolateFloatsAvx2). rows is
// the padded bank (kPaddedTaps). Returns the outputs written; same results as
// the portable loop, bit for bit. A kernel only: it tests nothing, and the
// portable unit calls it only where the processor has AVX2, since a unit
// built for other instructions may use them anywhere, the start of a
// function included.
// tape: the share of weights this call records into or reads from (null:
// none, and no cost); moved on past the outputs it recorded or read.
template <class T, int32_t L, int32_t P>
int32_t InterpolateAvx2(SFracInterpolatorRun& run, const lane_of_t<T>* rows, T* ring, const T* ip,
                        int32_t n, T* out, bool direct, SFracWeightTape* tape);

// The AVX2 loop of the double pairs with each output's two lanes stored
// apart, into left and right (which lie over neither ring nor ip); the same
// values as InterpolateAvx2's.
template <int32_t L, int32_t P>
int32_t InterpolateApartAvx2(SFracInterpolatorRun& run, const double* rows,
                             oxa::math::vfloat64_x2_t* ring, const oxa::math::vfloat64_x2_t* ip,
                             int32_t n, double* left, double* right, SFracWeightTape* tape);

// The loop built for AVX-512 (F, DQ, VL), for the sample types that have
// one (kAvx512Loop); called before the AVX2 one where the processor and the
// system have AVX-512. As InterpolateAvx2. The same code in both builds:
// compiled once, for both (frac_interpolator_avx512.cpp).
template <class T, int32_t L, int32_t P>
int32_t InterpolateAvx512(SFracInterpolatorRun& run, const lane_of_t<T>* rows, T* ring, const T* ip,
                          int32_t n, T* out, bool direct, SFracWeightTape* tape);
// The types with an AVX-512 loop: double pairs.
template <class T>
inline constexpr bool kAvx512Loop = std::is_same_v<T, oxa::math::vfloat64_x2_t>;

}  // namespace ovix::sfx::r8b

namespace ovix::OVIX_R8B_LOOP_NS::r8b {

#ifdef OVIX_SFX_BITS
using ::ovix::sfx::r8b::InterpolateApartAvx2;
using ::ovix::sfx::r8b::InterpolateAvx2;
using ::ovix::sfx::r8b::InterpolateAvx512;
using ::ovix::sfx::r8b::kAvx512Loop;
#endif

// The bank's rows as the AVX2 loops read them: c0, c1 and c2 each as a run of
// kPaddedTaps<L> lane values, the taps beyond L zero, so that every run is
// read in whole vectors.
template <int32_t L>
inline constexpr int32_t kPaddedTaps = L <= 8 ? 8 : 16;

// Where tap j of each group of four sits in the padded bank of double pairs.
inline constexpr int32_t kPairTapOrder[4] = {0, 2, 1, 3};

// The most samples one output's evaluation reads from the ring, counted from
// its tap 0: L taps, or the padded runs the AVX2 loops load in whole vectors.
inline constexpr int32_t kRingMirror = 16;
static_assert(kPaddedTaps<14> <= kRingMirror);

#ifdef OVIX_SFX_BITS
// The loop built for AVX2 and FMA for the 32-bit build's floats and float
// pairs, as InterpolateAvx2 (fused single precision: the portable unit calls
// it only where the processor has FMA too).
template <class T, int32_t L, int32_t P>
int32_t InterpolateFloatsAvx2(SFracInterpolatorRun& run, const float* rows, T* ring, const T* ip,
                              int32_t n, T* out, bool direct, SFracWeightTape* tape);

// The sample types with an AVX2 loop: doubles and double pairs in both
// builds, floats and float pairs in the 32-bit build (the 64-bit build's own
// float arithmetic, for PCM-to-DSD only, runs the portable loop).
template <class T>
inline constexpr bool kAvx2Loop = std::is_same_v<lane_of_t<T>, double> || !kWideBuild;
#endif

// The explicit instances of a vector unit's loop `Fn` (InterpolateAvx2,
// InterpolateFloatsAvx2, InterpolateAvx512) for a sample type at every
// level's taps and phases.
#define OVIX_R8B_INTERP_UNIT_INSTANCE(Fn, T, L, P)                                         \
    template int32_t Fn<T, L, P>(SFracInterpolatorRun&, const lane_of_t<T>*, T*, const T*, \
                                 int32_t, T*, bool, SFracWeightTape*);
#define OVIX_R8B_INTERP_UNIT_SIZES(Fn, T)       \
    OVIX_R8B_INTERP_UNIT_INSTANCE(Fn, T, 6, 11) \
    OVIX_R8B_INTERP_UNIT_INSTANCE(Fn, T, 8, 17) \
    OVIX_R8B_INTERP_UNIT_INSTANCE(Fn, T, 14, 67)

namespace {

// The smaller of two counts, a copy of this unit's own (std::min's copy, where
// not inlined, would be one shared with every other unit).
inline int32_t Fewer(int32_t a, int32_t b) { return a < b ? a : b; }

// Two doubles from any address (the ring's read position is arbitrary).
inline v2d_t LoadPair(const double* p) {
    v2d_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Sum over the taps of coef[j] * x[j]: the even taps and the odd taps each
// summed in tap order, then the two added. Every sample type uses this order,
// so a pair's lanes equal two one-lane runs.
template <class T, int32_t L>
inline void Dot(const lane_of_t<T>* coef, const T* x, T* out) {
    static_assert(L % 2 == 0, "taps come in pairs");
    if constexpr (std::is_same_v<T, double>) {
        // The products first, as one loop over whole vectors (as wide as the
        // unit's instruction set allows); then the even taps summed in lane 0
        // and the odd taps in lane 1.
        alignas(32) double p[L];
        for (int32_t j = 0; j < L; ++j) p[j] = coef[j] * x[j];
        v2d_t acc = LoadPair(p);
        for (int32_t j = 1; j < L / 2; ++j) acc = acc + LoadPair(p + 2 * j);
        *out = acc[0] + acc[1];
    } else if constexpr (std::is_arithmetic_v<T>) {
        T e = coef[0] * x[0];
        T o = coef[1] * x[1];
        for (int32_t j = 2; j < L; j += 2) {
            e = e + coef[j] * x[j];
            o = o + coef[j + 1] * x[j + 1];
        }
        *out = e + o;
    } else {
        using V = lane_vector_t<T>;
        const V* xv = AsLanes(x);
        V e = Splat<V>(coef[0]) * xv[0];
        V o = Splat<V>(coef[1]) * xv[1];
        for (int32_t j = 2; j < L; j += 2) {
            e = e + Splat<V>(coef[j]) * xv[j];
            o = o + Splat<V>(coef[j + 1]) * xv[j + 1];
        }
        *AsLanes(out) = e + o;
    }
}

// The 32-bit build's single-precision evaluation of one output: each weight
// c0 + (c1 + c2 x) x by two fused multiply-adds, and the sum over the taps as
// the product of tap 0 followed by fused multiply-adds in tap order. A pair
// runs the same steps lane by lane.
template <class T, int32_t L>
inline void FusedDot(const lane_of_t<T>* c0, const lane_of_t<T>* c1, const lane_of_t<T>* c2,
                     lane_of_t<T> x, const T* ring, T* out) {
    using lane_t = lane_of_t<T>;
    lane_t w[L];
    for (int32_t j = 0; j < L; ++j) w[j] = std::fma(std::fma(c2[j], x, c1[j]), x, c0[j]);
    if constexpr (std::is_arithmetic_v<T>) {
        T acc = w[0] * ring[0];
        for (int32_t j = 1; j < L; ++j) acc = std::fma(w[j], ring[j], acc);
        *out = acc;
    } else {
        for (int lane = 0; lane < SampleTraits<T>::kLanes; ++lane) {
            lane_t acc = w[0] * ring[0].v[lane];
            for (int32_t j = 1; j < L; ++j) acc = std::fma(w[j], ring[j].v[lane], acc);
            out->v[lane] = acc;
        }
    }
}

// Whether a sample type runs the fused single-precision evaluation: the
// float types of the 32-bit build. The 64-bit build keeps its
// own arithmetic for every type (its float banks serve PCM-to-DSD only).
#ifdef OVIX_SFX_BITS
template <class T>
inline constexpr bool kSinglePrecisionRun = !kWideBuild && std::is_same_v<lane_of_t<T>, float>;
#else
// (shared by both builds: double lanes only, which neither build runs so)
template <class T>
inline constexpr bool kSinglePrecisionRun = false;
#endif

// The bank row of a phase and the place within the row: the phase times P
// in exact integer arithmetic, its whole part the row (0 to P - 1), its
// fraction q (0 <= q < 1) truncated to 24 bits for floats and 52 bits for
// doubles (what the AVX2 loops form without a 64-bit integer conversion).
template <int32_t P, class LaneT>
[[gnu::always_inline]] inline void RowOfPhase(uint64_t phase, int32_t& row, LaneT& q) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(phase) * uint64_t{P};
    row = static_cast<int32_t>(static_cast<uint64_t>(scaled >> 64));
    const auto rest = static_cast<uint64_t>(scaled);
    if constexpr (std::is_same_v<LaneT, float>) {
        q = static_cast<float>(static_cast<int32_t>(rest >> 40)) * 0x1p-24f;
    } else {
        q = static_cast<double>(static_cast<int64_t>(rest >> 12)) * 0x1p-52;
    }
}

// Moves a phase on by one output step; returns the whole samples it passed.
[[gnu::always_inline]] inline int32_t AdvancePhase(uint64_t& phase,
                                                   const SFracInterpolatorStep& step) {
    const uint64_t next = phase + step.fraction;
    const int32_t whole = step.whole + (next < phase ? 1 : 0);
    phase = next;
    return whole;
}

// One output to be evaluated: its row of the bank, its position within the
// row's phase, and the ring position of its tap 0.
template <class LaneT>
struct SInterpolatorOutput {
    const LaneT* row;
    LaneT q;
    int32_t readIndex;
};

// The portable evaluation: each output as soon as its position is known, from
// the bank of L-tap rows (c0, c1, c2 runs).
template <class T, int32_t L>
struct SDirectEvaluation {
    using lane_t = lane_of_t<T>;
    static constexpr int32_t kRowStride = 3 * L;
    static constexpr int32_t kSpan = L;
    const T* src;
    T* out;
    void Source(const T* s, int32_t) { src = s; }
    void Add(const lane_t* c0, lane_t q, int32_t readIndex) {
        const lane_t* c1 = c0 + L;
        const lane_t* c2 = c1 + L;
        if constexpr (kSinglePrecisionRun<T>) {
            FusedDot<T, L>(c0, c1, c2, q, src + readIndex, out);
        } else {
            // The taps of this fraction, each from its quadratic.
            alignas(32) lane_t coef[L];
            for (int32_t j = 0; j < L; ++j) coef[j] = c0[j] + q * (c1[j] + q * c2[j]);
            Dot<T, L>(coef, src + readIndex, out);
        }
        ++out;
    }
    void Flush() {}
};

// Converts n inputs of ip through the ring of 2 x 256 samples; returns the
// number of outputs. rows is the bank of L-tap rows, Sink::kRowStride lane
// values apart, for P + 1 positions; the sink evaluates and writes the
// outputs, reading Sink::kSpan samples from each output's tap 0. It must have
// written every output it was given when Flush returns: the next input chunk
// may overwrite both the ring and, when the output lies in the caller's
// input, the input the chunk comes from.
//
// direct: the outputs cannot overwrite ip. The ring then takes only the
// first samples of ip and the last ones (those the next call's first outputs
// read); the outputs in between read ip where it lies, without a copy. The
// same outputs either way, bit for bit: only where their samples are read
// from changes.
template <class T, int32_t L, int32_t P, class Sink>
[[gnu::always_inline]] inline int32_t InterpolateRun(SFracInterpolatorRun& run,
                                                     const lane_of_t<T>* rows, T* ring, const T* ip,
                                                     int32_t n, Sink& sink, bool direct) {
    using lane_t = lane_of_t<T>;
    constexpr int32_t kHalf = L / 2;
    // The samples an output reads past its last tap, which ip must still hold.
    constexpr int32_t kOverread = Sink::kSpan - L;
    static_assert(kOverread >= 0 && Sink::kSpan <= kRingMirror);
    // Fewer samples left than this go through the ring: too few outputs to
    // repay the switch.
    constexpr int32_t kDirectLeast = 64;
    int32_t count = 0;
    // The state lives in locals while the loop runs: stores through the
    // output could otherwise alias it and force a reload after every output.
    int32_t available = run.available;
    int32_t writeIndex = run.writeIndex;
    int32_t readIndex = run.readIndex;
    uint64_t phase = run.phase;
    const SFracInterpolatorStep step = run.step;
    const T* const start = ip;
    // The outputs the samples cover, from the current source: the ring (mask
    // 255, readIndex a ring place) or ip (no wrap, readIndex a place in ip).
    auto emit = [&](int32_t mask) {
        while (available > kHalf) {
            if constexpr (requires { Sink::kRunOfPositions; }) {
                // The sink works out the positions of a run of outputs at
                // once, with the same steps as below.
                sink.template AddRun<P, kHalf>(rows, available, readIndex, phase, count, step);
            } else {
                int32_t row;
                lane_t q;
                RowOfPhase<P>(phase, row, q);
                sink.Add(rows + Sink::kRowStride * row, q, readIndex);
                ++count;
                const int32_t whole = AdvancePhase(phase, step);
                available -= whole;
                readIndex = (readIndex + whole) & mask;
            }
        }
        sink.Flush();
    };
    while (n > 0) {
        // The samples from the next output's tap 0 to the last one fed.
        const int32_t behind = available + kHalf - 1;
        const int32_t fed = static_cast<int32_t>(ip - start);
        if (direct && fed >= behind && n - kOverread >= kDirectLeast) {
            // All of them lie in ip: the outputs up to kOverread samples
            // before its end read it in place.
            const int32_t k = n - kOverread;
            readIndex = fed - behind;
            available += k;
            sink.Source(start, -1);
            emit(-1);
            // What the next outputs read goes to the ring's start (and its
            // copy past 256); when the next output's tap 0 lies beyond the
            // samples fed, the ring keeps only that distance.
            const int32_t keep = available + kHalf - 1;
            if (keep >= 0) {
                std::memcpy(static_cast<void*>(ring), start + readIndex, sizeof(T) * keep);
                std::memcpy(static_cast<void*>(ring + 256), start + readIndex, sizeof(T) * keep);
                readIndex = 0;
                writeIndex = keep;
            } else {
                readIndex = -keep;
                writeIndex = 0;
            }
            n -= k;
            ip += k;
            continue;
        }
        int32_t k = n;
        if (256 - writeIndex < k) k = 256 - writeIndex;
        if (256 - kHalf + 1 - available < k) k = 256 - kHalf + 1 - available;
        // Where ip can be read in place, the ring takes only enough of it for
        // the next output's taps to lie in ip.
        if (direct && n - kOverread - (L - 1) >= kDirectLeast && fed < L - 1)
            k = Fewer(k, L - 1 - fed);
        std::memcpy(static_cast<void*>(ring + writeIndex), ip, sizeof(T) * k);
        // A read starts below 256 and spans at most kRingMirror samples, so
        // only the ring's head needs its copy past 256.
        if (writeIndex < kRingMirror) {
            const int32_t head = Fewer(k, kRingMirror - writeIndex);
            std::memcpy(static_cast<void*>(ring + writeIndex + 256), ip, sizeof(T) * head);
        }
        available += k;
        sink.Source(ring, 255);
        emit(255);
        n -= k;
        writeIndex = (writeIndex + k) & 255;
        ip += k;
    }
    run.available = available;
    run.writeIndex = writeIndex;
    run.readIndex = readIndex;
    run.phase = phase;
    return count;
}

// The portable loop.
template <class T, int32_t L, int32_t P>
inline int32_t InterpolateDirect(SFracInterpolatorRun& run, const lane_of_t<T>* rows, T* ring,
                                 const T* ip, int32_t n, T* out, bool direct) {
    SDirectEvaluation<T, L> sink{ring, out};
    return InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, direct);
}

}  // namespace

}  // namespace ovix::OVIX_R8B_LOOP_NS::r8b
