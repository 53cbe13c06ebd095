// The double-pair sample loop of the fractional-delay interpolator once more,
// built for AVX-512 (F, DQ, VL). Kernels only: the portable unit calls them
// before the AVX2 unit's where the processor and the system have AVX-512;
// same results, bit for bit. The other sample types have no loop here and
// run the AVX2 unit's (or the portable one).
//
// Every output keeps the AVX2 unit's operations in their order: the weights
// of a tap from its quadratic, unfused, and the sum of each channel's even
// taps in tap order and of its odd taps in tap order, then the two added.
// What changes is how many values one instruction carries: the weights of
// eight taps are formed in one vector (the AVX2 unit forms four), the
// products of four taps of both channels in one vector, and the chains of
// additions of two outputs run in the two halves of one vector, each half a
// chain of the AVX2 unit's steps ((taps 0, 1) + (taps 2, 3) + ...). A sum of
// one output's 512-bit products would add its taps in another order; the
// products' halves are regrouped by output instead. Nothing is contracted
// (-ffp-contract=off): no fused step anywhere.
#include <cstdint>
#include <cstdlib>

#include "resample/frac_interpolator_avx2_runs.h"
#include "resample/frac_interpolator_kernels.h"

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__) && defined(__AVX2__)
#include <immintrin.h>
#define OVIX_R8B_INTERP_AVX512 1
// GCC 12 takes the undefined upper lanes its own 512-bit extract and permute
// intrinsics start from for uninitialised values.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace ovix::sfx::r8b {

#if defined(OVIX_R8B_INTERP_AVX512)

namespace {

// One output's weights spread over the two channels of each tap, as the AVX2
// unit's vectors of two taps laid end to end: wide[v] holds taps 4v to 4v + 3
// (each twice), tail the last two taps when the taps are not a multiple of
// four. The same 4 L doubles as one output's record in a share of weights.
template <int32_t L>
struct SSpreadWeights {
    static constexpr int32_t kSpread = L / 2;        // vectors of two taps
    static constexpr int32_t kWide = kSpread / 2;    // of four taps
    static constexpr bool kTail = kSpread % 2 != 0;  // two taps left
    __m512d wide[kWide];
    __m256d tail;
};

// The weights of taps 8g to 8g + 7 of one output of the double-pair banks,
// c0 + q (c1 + q c2) unfused, in the bank's order (kPairTapOrder in each
// group of four).
template <int32_t L>
[[gnu::always_inline]] inline __m512d PairWeights8(const double* row, __m512d q, int32_t g) {
    constexpr int32_t kPad = kPaddedTaps<L>;
    const __m512d c0 = _mm512_loadu_pd(row + 8 * g);
    const __m512d c1 = _mm512_loadu_pd(row + kPad + 8 * g);
    const __m512d c2 = _mm512_loadu_pd(row + 2 * kPad + 8 * g);
    return _mm512_add_pd(c0, _mm512_mul_pd(q, _mm512_add_pd(c1, _mm512_mul_pd(q, c2))));
}

// The spread weights of the tape's next output, which it holds.
template <int32_t L>
[[gnu::always_inline]] inline void ReplayPairWeights(SFracWeightTape& tape, SSpreadWeights<L>& w) {
    using S = SSpreadWeights<L>;
#pragma GCC unroll 4
    for (int32_t v = 0; v < S::kWide; ++v) w.wide[v] = _mm512_loadu_pd(tape.replay + 8 * v);
    if constexpr (S::kTail) w.tail = _mm256_load_pd(tape.replay + 8 * S::kWide);
    tape.replay += 4 * S::kSpread;
    --tape.replayLeft;
}

// The spread weights of one output: read from the tape where it holds them,
// else worked out from the row and q (and written to the tape where it
// takes them), as the AVX2 unit's PairWeights with the same record.
template <int32_t L, bool kTaped>
[[gnu::always_inline]] inline void SpreadPairWeights(const double* row, double q,
                                                     SFracWeightTape& tape, SSpreadWeights<L>& w) {
    using S = SSpreadWeights<L>;
    static_assert(4 * S::kSpread == SFracWeightShare::kDoubles<L>);
    if (kTaped && tape.replayLeft > 0) {
        ReplayPairWeights<L>(tape, w);
        return;
    }
    const __m512d qv = _mm512_set1_pd(q);
    // Taps 4v + (0, 1, 2, 3) of a group of eight lie at 0, 2, 1, 3 (v even)
    // or 4, 6, 5, 7 (v odd); each is doubled over the two channels.
    const __m512i lowFour = _mm512_setr_epi64(0, 0, 2, 2, 1, 1, 3, 3);
    const __m512i highFour = _mm512_setr_epi64(4, 4, 6, 6, 5, 5, 7, 7);
    constexpr int32_t kGroups = (L + 7) / 8;
    __m512d g8[kGroups];
#pragma GCC unroll 2
    for (int32_t g = 0; g < kGroups; ++g) g8[g] = PairWeights8<L>(row, qv, g);
#pragma GCC unroll 4
    for (int32_t v = 0; v < S::kWide; ++v)
        w.wide[v] = _mm512_permutexvar_pd((v & 1) != 0 ? highFour : lowFour, g8[v / 2]);
    if constexpr (S::kTail) {
        constexpr int32_t v = S::kWide;
        w.tail = _mm512_castpd512_pd256(
            _mm512_permutexvar_pd((v & 1) != 0 ? highFour : lowFour, g8[v / 2]));
    }
    if (kTaped && tape.recordLeft > 0) {
#pragma GCC unroll 4
        for (int32_t v = 0; v < S::kWide; ++v) _mm512_storeu_pd(tape.record + 8 * v, w.wide[v]);
        if constexpr (S::kTail) _mm256_store_pd(tape.record + 8 * S::kWide, w.tail);
        tape.record += 4 * S::kSpread;
        --tape.recordLeft;
    }
}

// The sums of kOutputs outputs of a double pair each in its own chain (a
// run's last, lone output): the products of four taps of both channels per
// vector, and the chain of additions over their halves (two taps each: even
// taps in the low half, odd in the high) in tap order, as the AVX2 unit's
// PairSums; the halves then added. x: each output's ring place at its tap 0;
// weights(k) gives output k's spread weights.
template <int32_t L, int32_t kOutputs, class Weights>
[[gnu::always_inline]] inline void PairSums(const Weights& weights, const double* const* x,
                                            __m128d* out) {
    using S = SSpreadWeights<L>;
    __m512d p[kOutputs][S::kWide];
    __m256d tail[kOutputs];
#pragma GCC unroll 4
    for (int32_t k = 0; k < kOutputs; ++k) {
        const S& w = weights(k);
#pragma GCC unroll 4
        for (int32_t v = 0; v < S::kWide; ++v)
            p[k][v] = _mm512_mul_pd(w.wide[v], _mm512_loadu_pd(x[k] + 8 * v));
        if constexpr (S::kTail)
            tail[k] = _mm256_mul_pd(w.tail, _mm256_loadu_pd(x[k] + 8 * S::kWide));
    }
    __m256d acc[kOutputs];
#pragma GCC unroll 4
    for (int32_t k = 0; k < kOutputs; ++k) acc[k] = _mm512_castpd512_pd256(p[k][0]);
#pragma GCC unroll 4
    for (int32_t v = 0; v < S::kWide; ++v) {
        if (v > 0) {
#pragma GCC unroll 4
            for (int32_t k = 0; k < kOutputs; ++k)
                acc[k] = _mm256_add_pd(acc[k], _mm512_castpd512_pd256(p[k][v]));
        }
#pragma GCC unroll 4
        for (int32_t k = 0; k < kOutputs; ++k)
            acc[k] = _mm256_add_pd(acc[k], _mm512_extractf64x4_pd(p[k][v], 1));
    }
    if constexpr (S::kTail) {
#pragma GCC unroll 4
        for (int32_t k = 0; k < kOutputs; ++k) acc[k] = _mm256_add_pd(acc[k], tail[k]);
    }
#pragma GCC unroll 4
    for (int32_t k = 0; k < kOutputs; ++k)
        out[k] = _mm_add_pd(_mm256_castpd256_pd128(acc[k]), _mm256_extractf128_pd(acc[k], 1));
}

// The sums of outputs two by two, side by side in one vector: output a's
// running pair of lanes (as PairSums) in the low half, b's in the high half,
// so that one 512-bit addition makes a step of both chains. The products'
// halves are regrouped by output pair: a's taps 4v, 4v + 1 beside b's, then
// a's taps 4v + 2, 4v + 3 beside b's. Against PairSums for every output the
// whole chain took 3 to 5 % less time (docs/performance-log.md, the double-pair
// interpolator in 512-bit vectors).
template <int32_t L, int32_t kOutputs, class Weights>
[[gnu::always_inline]] inline void PairSumsSideBySide(const Weights& weights,
                                                      const double* const* x, __m128d* out) {
    using S = SSpreadWeights<L>;
    static_assert(kOutputs % 2 == 0);
    constexpr int32_t kTwos = kOutputs / 2;
    __m512d acc[kTwos];
#pragma GCC unroll 4
    for (int32_t v = 0; v < S::kWide; ++v) {
#pragma GCC unroll 2
        for (int32_t h = 0; h < kTwos; ++h) {
            const S& wa = weights(2 * h);
            const S& wb = weights(2 * h + 1);
            const __m512d pa = _mm512_mul_pd(wa.wide[v], _mm512_loadu_pd(x[2 * h] + 8 * v));
            const __m512d pb = _mm512_mul_pd(wb.wide[v], _mm512_loadu_pd(x[2 * h + 1] + 8 * v));
            const __m512d first = _mm512_shuffle_f64x2(pa, pb, 0x44);
            const __m512d second = _mm512_shuffle_f64x2(pa, pb, 0xEE);
            acc[h] = v == 0 ? first : _mm512_add_pd(acc[h], first);
            acc[h] = _mm512_add_pd(acc[h], second);
        }
    }
    if constexpr (S::kTail) {
#pragma GCC unroll 2
        for (int32_t h = 0; h < kTwos; ++h) {
            const __m256d ta =
                _mm256_mul_pd(weights(2 * h).tail, _mm256_loadu_pd(x[2 * h] + 8 * S::kWide));
            const __m256d tb = _mm256_mul_pd(weights(2 * h + 1).tail,
                                             _mm256_loadu_pd(x[2 * h + 1] + 8 * S::kWide));
            acc[h] = _mm512_add_pd(acc[h], _mm512_insertf64x4(_mm512_castpd256_pd512(ta), tb, 1));
        }
    }
#pragma GCC unroll 2
    for (int32_t h = 0; h < kTwos; ++h) {
        // The even taps' lanes plus the odd ones', within each half.
        const __m512d odd = _mm512_permutex_pd(acc[h], _MM_SHUFFLE(1, 0, 3, 2));
        const __m512d sum = _mm512_add_pd(acc[h], odd);
        out[2 * h] = _mm512_castpd512_pd128(sum);
        out[2 * h + 1] = _mm512_extractf64x2_pd(sum, 2);
    }
}

// Double pairs: two outputs at a time, four where every weight lies on the
// tape (with nothing to work out, four outputs' chains fit the registers),
// as the AVX2 unit's double-pair sink. kTaped: the chain takes part in a
// share of weights.
template <int32_t L, bool kTaped>
struct SDoublePairSink : SEvaluateAsWorkedOut<SDoublePairSink<L, kTaped>, double> {
    using S = SSpreadWeights<L>;
    static constexpr int32_t kRowStride = 3 * kPaddedTaps<L>;
    static constexpr int32_t kSpan = L;
    static constexpr int32_t kLanes = 2;
    static constexpr bool kTakesTape = true;
    SDoublePairSink(const oxa::math::vfloat64_x2_t* r, oxa::math::vfloat64_x2_t* o)
        : SEvaluateAsWorkedOut<SDoublePairSink<L, kTaped>, double>(
              reinterpret_cast<const double*>(r), reinterpret_cast<double*>(o)) {}
    void Source(const oxa::math::vfloat64_x2_t* s, int32_t m) {
        this->src = reinterpret_cast<const double*>(s);
        this->mask = m;
    }

    [[gnu::always_inline]] static void Outputs(const double* rows, const SPositionsAhead<double>& s,
                                               int32_t made, const double* x, int32_t before,
                                               int32_t shift, int32_t wrap, double* o,
                                               SFracWeightTape& tape) {
        auto place = [&](int32_t i) {
            return x + 2 * (((i > 0 ? s.whole[i - 1] : before) + shift) & wrap);
        };
        int32_t i = 0;
        if (kTaped && tape.replayLeft >= made) {
            for (; i + 3 < made; i += 4) {
                S w[4];
#pragma GCC unroll 4
                for (int32_t k = 0; k < 4; ++k) ReplayPairWeights<L>(tape, w[k]);
                auto weights = [&w](int32_t k) -> const S& { return w[k]; };
                const double* from[4] = {place(i), place(i + 1), place(i + 2), place(i + 3)};
                __m128d sums[4];
                PairSumsSideBySide<L, 4>(weights, from, sums);
#pragma GCC unroll 4
                for (int32_t k = 0; k < 4; ++k) _mm_storeu_pd(o + 2 * (i + k), sums[k]);
            }
        }
        for (; i + 1 < made; i += 2) {
            S w[2];
            SpreadPairWeights<L, kTaped>(rows + kRowStride * s.row[i], s.q[i], tape, w[0]);
            SpreadPairWeights<L, kTaped>(rows + kRowStride * s.row[i + 1], s.q[i + 1], tape, w[1]);
            auto weights = [&w](int32_t k) -> const S& { return w[k]; };
            const double* from[2] = {place(i), place(i + 1)};
            __m128d sums[2];
            PairSumsSideBySide<L, 2>(weights, from, sums);
            _mm_storeu_pd(o + 2 * i, sums[0]);
            _mm_storeu_pd(o + 2 * i + 2, sums[1]);
        }
        if (i < made) {
            S w[1];
            SpreadPairWeights<L, kTaped>(rows + kRowStride * s.row[i], s.q[i], tape, w[0]);
            auto weights = [&w](int32_t) -> const S& { return w[0]; };
            const double* from[1] = {place(i)};
            __m128d sum[1];
            PairSums<L, 1>(weights, from, sum);
            _mm_storeu_pd(o + 2 * i, sum[0]);
        }
    }
};

}  // namespace

template <class T, int32_t L, int32_t P>
int32_t InterpolateAvx512(SFracInterpolatorRun& run, const lane_of_t<T>* rows, T* ring, const T* ip,
                          int32_t n, T* out, bool direct, SFracWeightTape* tape) {
    static_assert(kAvx512Loop<T>);
    if (tape != nullptr) {
        SDoublePairSink<L, true> sink(ring, out);
        sink.tape = *tape;
        const int32_t count = InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, direct);
        *tape = sink.tape;
        return count;
    }
    SDoublePairSink<L, false> sink(ring, out);
    return InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, direct);
}

#else

// No AVX-512 here (the portable unit never calls this: Avx512KernelsUsable).
template <class T, int32_t L, int32_t P>
int32_t InterpolateAvx512(SFracInterpolatorRun&, const lane_of_t<T>*, T*, const T*, int32_t, T*,
                          bool, SFracWeightTape*) {
    std::abort();
}

#endif

OVIX_R8B_INTERP_UNIT_SIZES(InterpolateAvx512, oxa::math::vfloat64_x2_t)

}  // namespace ovix::sfx::r8b
