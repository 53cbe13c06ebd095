// The positions of a run of outputs and the sinks' shared run loop of the
// fractional-delay interpolator (frac_interpolator_kernels.h), in AVX2
// vectors, for the units built for AVX2 and for AVX-512: each compiles its
// own copy with its own instruction set (internal linkage, as the portable
// loop's header).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "resample/frac_interpolator_kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace ovix::OVIX_R8B_LOOP_NS::r8b {

namespace {

// The weights of taps 4t to 4t + 3 of one output of the double banks:
// c0 + q (c1 + q c2), unfused.
template <int32_t L>
[[gnu::always_inline]] inline __m256d DoubleWeights(const double* row, __m256d q, int32_t t) {
    constexpr int32_t kPad = kPaddedTaps<L>;
    const __m256d c0 = _mm256_loadu_pd(row + 4 * t);
    const __m256d c1 = _mm256_loadu_pd(row + kPad + 4 * t);
    const __m256d c2 = _mm256_loadu_pd(row + 2 * kPad + 4 * t);
    return _mm256_add_pd(c0, _mm256_mul_pd(q, _mm256_add_pd(c1, _mm256_mul_pd(q, c2))));
}

// The positions of up to kAhead outputs from the phase of the next one, by
// the portable loop's integer steps: row[i] and q[i] the bank row and the
// place within it of output i, whole[i] the whole samples passed from the
// first output's place to the one after output i. The run ends after kAhead
// outputs or where the input no longer covers the next output (whole[i] at
// or beyond `limit`); returns its length, and moves the phase past it. A long
// run of outputs per call spreads the fixed steps (the state moved past the
// run, the loop's exit) thinly.
template <class LaneT>
struct SPositionsAhead {
    static constexpr int32_t kAhead = 32;
    alignas(32) int32_t whole[kAhead];
    alignas(32) int32_t row[kAhead];
    alignas(32) LaneT q[kAhead];

    // The steps of a group of four outputs: output i of a group lies at the
    // group's phase plus i steps, and after it at plus i + 1 steps. Their
    // fractions are the phase plus (i x fraction mod 2^64), their whole
    // samples i x whole, the carries of i x fraction and one more where the
    // sum wraps. Worked out once per run of calls to WorkOut.
    struct SGroupSteps {
        __m256i before, after, afterWhole;
        uint64_t fourFraction;
        int32_t fourWhole;
        explicit SGroupSteps(const SFracInterpolatorStep& step) {
            using u128 = unsigned __int128;
            alignas(32) uint64_t offsets[8];
            alignas(32) int64_t wholes[4];
            for (int32_t i = 0; i < 4; ++i) {
                const u128 b = u128{step.fraction} * static_cast<uint64_t>(i);
                const u128 a = u128{step.fraction} * static_cast<uint64_t>(i + 1);
                offsets[i] = static_cast<uint64_t>(b);
                offsets[4 + i] = static_cast<uint64_t>(a);
                wholes[i] = int64_t{step.whole} * (i + 1) + static_cast<int64_t>(a >> 64);
            }
            const u128 four = u128{step.fraction} * 4u;
            fourFraction = static_cast<uint64_t>(four);
            fourWhole = 4 * step.whole + static_cast<int32_t>(four >> 64);
            before = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
            after = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets + 4));
            afterWhole = _mm256_load_si256(reinterpret_cast<const __m256i*>(wholes));
        }
    };

    // kRows: the rows and places too (false: the whole samples passed only).
    template <int32_t P, bool kRows = true>
    [[gnu::always_inline]] int32_t WorkOut(uint64_t& phase, const SFracInterpolatorStep& step,
                                           const SGroupSteps& steps, int32_t limit) {
        const __m256i before = steps.before;
        const __m256i after = steps.after;
        const __m256i afterWhole = steps.afterWhole;
        const uint64_t fourFraction = steps.fourFraction;
        const int32_t fourWhole = steps.fourWhole;
        const __m256i sign = _mm256_set1_epi64x(INT64_MIN);
        const __m256i scale = _mm256_set1_epi64x(P);
        const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
        const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
        const __m128i limits = _mm_set1_epi32(limit);
        uint64_t at = phase;
        int32_t passed = 0;
        uint32_t below = 0;
#pragma GCC unroll 2
        for (int32_t g = 0; g < kAhead; g += 4) {
            const __m256i base = _mm256_set1_epi64x(static_cast<int64_t>(at));
            [[maybe_unused]] const __m256i pb = _mm256_add_epi64(base, before);
            const __m256i pa = _mm256_add_epi64(base, after);
            // All ones where the phase after output i wrapped past 2^64.
            const __m256i wrapped =
                _mm256_cmpgt_epi64(_mm256_xor_si256(base, sign), _mm256_xor_si256(pa, sign));
            const __m256i w =
                _mm256_sub_epi64(_mm256_add_epi64(afterWhole, _mm256_set1_epi64x(passed)), wrapped);
            const __m128i w32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(w, evens));
            _mm_store_si128(reinterpret_cast<__m128i*>(whole + g), w32);
            below |= static_cast<uint32_t>(
                         _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(limits, w32))))
                     << g;
            if constexpr (kRows) {
                // The phase times P as 32 x 32-bit products: P is below 2^7, so
                // the high product plus the carry of the low one stays in 64 bits.
                const __m256i lo = _mm256_mul_epu32(pb, scale);
                const __m256i mid = _mm256_add_epi64(
                    _mm256_mul_epu32(_mm256_srli_epi64(pb, 32), scale), _mm256_srli_epi64(lo, 32));
                _mm_store_si128(reinterpret_cast<__m128i*>(row + g),
                                _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                                    _mm256_srli_epi64(mid, 32), evens)));
                const __m256i rest =
                    _mm256_or_si256(_mm256_slli_epi64(mid, 32), _mm256_and_si256(lo, low32));
                if constexpr (std::is_same_v<LaneT, double>) {
                    // 1 + (rest >> 12) x 2^-52 by its bits, less 1: exact.
                    const __m256d one = _mm256_set1_pd(1.0);
                    const __m256i bits =
                        _mm256_or_si256(_mm256_srli_epi64(rest, 12), _mm256_castpd_si256(one));
                    _mm256_store_pd(q + g, _mm256_sub_pd(_mm256_castsi256_pd(bits), one));
                } else {
                    const __m128i top = _mm256_castsi256_si128(
                        _mm256_permutevar8x32_epi32(_mm256_srli_epi64(rest, 40), evens));
                    _mm_store_ps(q + g, _mm_mul_ps(_mm_cvtepi32_ps(top), _mm_set1_ps(0x1p-24f)));
                }
            }
            const uint64_t next = at + fourFraction;
            passed += fourWhole + (next < at ? 1 : 0);
            at = next;
        }
        // The outputs the input covers: output 0, then output i while the
        // whole samples passed after output i - 1 stay below the limit (they
        // never decrease, so these lead). The phase moves past them only.
        const int32_t made = 1 + Fewer(kAhead - 1, __builtin_popcount(below));
        phase += step.fraction * static_cast<uint64_t>(made);
        return made;
    }
};

// Where a pair sink's outputs go: woven into pairs (a pointer to the first
// lane of the next output), or taken apart into the two channels' buffers
// as they are stored, which spares the pass that would take them apart
// afterwards.
struct SLanesApart {
    double* left;
    double* right;
};

template <int32_t kLanes, class LaneT>
[[gnu::always_inline]] inline LaneT* MovedOn(LaneT* o, int32_t made) {
    return o + kLanes * made;
}
template <int32_t kLanes>
[[gnu::always_inline]] inline SLanesApart MovedOn(SLanesApart o, int32_t made) {
    return {o.left + made, o.right + made};
}

// The sinks: each run of outputs is evaluated as soon as its positions are
// known, straight from the positions worked out, with nothing queued across
// runs: the next run's positions do not wait on this run's sums, so the
// processor overlaps the two. Derived::Outputs(rows, s, made, x, before,
// shift, wrap, o) writes the `made` outputs of s to o, Derived::kLanes lane
// values each; output i reads its samples from x at ((i > 0 ? s.whole[i - 1]
// : before) + shift) & wrap, before being the position the run starts from.
template <class Derived, class LaneT, class Out = LaneT*>
struct SEvaluateAsWorkedOut {
    const LaneT* src;
    // The wrap of the read positions: 255 within the ring, none (all ones)
    // within the caller's input.
    int32_t mask = 255;
    Out out;
    // The share of weights the sinks that take one record into or read
    // from (Derived::kTakesTape).
    SFracWeightTape tape{};
    SEvaluateAsWorkedOut(const LaneT* r, Out o) : src(r), out(o) {}

    static constexpr bool kRunOfPositions = true;
    template <int32_t P, int32_t kHalf>
    [[gnu::always_inline]] void AddRun(const LaneT* rows, int32_t& available, int32_t& readIndex,
                                       uint64_t& phase, int32_t& count,
                                       const SFracInterpolatorStep& step) {
        constexpr int32_t kAhead = SPositionsAhead<LaneT>::kAhead;
        // Everything in locals: the stores of the outputs may alias any
        // memory, and would otherwise force a reload of the state after each.
        const LaneT* const x = src;
        const int32_t wrap = mask;
        Out o = out;
        int32_t left = available, at = readIndex;
        uint64_t position = phase;
        int32_t counted = 0;
        SFracWeightTape t = tape;
        const typename SPositionsAhead<LaneT>::SGroupSteps steps(step);
        while (true) {
            SPositionsAhead<LaneT> s;
            int32_t made;
            if constexpr (requires { Derived::kPositionsOnReplay; }) {
                // The tape holds the weights of the longest run: the rows
                // and places are not needed.
                made = Derived::kPositionsOnReplay && t.replay != nullptr && t.replayLeft >= kAhead
                           ? s.template WorkOut<P, false>(position, step, steps, left - kHalf)
                           : s.template WorkOut<P>(position, step, steps, left - kHalf);
            } else {
                made = s.template WorkOut<P>(position, step, steps, left - kHalf);
            }
            if constexpr (requires { Derived::kTakesTape; }) {
                Derived::Outputs(rows, s, made, x, 0, at, wrap, o, t);
            } else {
                Derived::Outputs(rows, s, made, x, 0, at, wrap, o);
            }
            o = MovedOn<Derived::kLanes>(o, made);
            const int32_t ahead = s.whole[made - 1];
            left -= ahead;
            at = (at + ahead) & wrap;
            counted += made;
            if (made < kAhead || left <= kHalf) break;
        }
        count += counted;
        tape = t;
        out = o;
        available = left;
        readIndex = at;
        phase = position;
    }
    void Flush() {}
};

}  // namespace

}  // namespace ovix::OVIX_R8B_LOOP_NS::r8b

#endif
