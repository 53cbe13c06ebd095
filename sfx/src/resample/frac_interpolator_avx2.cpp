// The sample loop of the fractional-delay interpolator once more, built for
// AVX2, for the doubles and double pairs of both engine builds' resamplers:
// the same code in each, compiled once for both (the 32-bit build's floats
// have a unit of their own, frac_interpolator_avx2_floats.cpp). Kernels
// only: the portable unit calls them where the processor has AVX2; same
// results, bit for bit.
//
// Every output keeps the portable loop's operations in their order: its
// position by the phase's integer steps, its row and place in the row, the
// taps' weights from their quadratics, and the sum over the taps in the order
// of the sample type's evaluation (two chains of alternate taps). Only where
// the lanes come from changes: the positions of a run of outputs are worked
// out ahead of their sums and the weights of four taps are formed side by
// side. Nothing is contracted (-ffp-contract=off): the loops use no fused
// step. (The unit takes -mfma with its sibling's flags; with contraction off
// the compiler fuses nothing.)
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "resample/frac_interpolator_avx2_runs.h"
#include "resample/frac_interpolator_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define OVIX_R8B_INTERP_AVX2 1
#endif

namespace ovix::sfx::r8b {

#if defined(OVIX_R8B_INTERP_AVX2)

namespace {

// One-lane doubles, two outputs at a time. Per output the portable loop sums
// (p0, p1) + (p2, p3) + ... in a pair of lanes and adds the two lanes at the
// end; here the pair of lanes of one output sits in the low half and that of
// the next output in the high half of one vector.
template <int32_t L>
struct SDoubleSink : SEvaluateAsWorkedOut<SDoubleSink<L>, double> {
    static constexpr int32_t kRowStride = 3 * kPaddedTaps<L>;
    static constexpr int32_t kVectors = (L + 3) / 4;
    static constexpr int32_t kSpan = 4 * kVectors;
    static constexpr int32_t kLanes = 1;
    SDoubleSink(const double* r, double* o) : SEvaluateAsWorkedOut<SDoubleSink<L>, double>(r, o) {}
    void Source(const double* s, int32_t m) { this->src = s, this->mask = m; }

    [[gnu::always_inline]] static void Products(const double* row, double q, const double* x,
                                                __m256d* p) {
        const __m256d qv = _mm256_set1_pd(q);
#pragma GCC unroll 4
        for (int32_t t = 0; t < kVectors; ++t)
            p[t] = _mm256_mul_pd(DoubleWeights<L>(row, qv, t), _mm256_loadu_pd(x + 4 * t));
    }
    // (even + odd) of outputs a and b, in elements 0 and 2.
    [[gnu::always_inline]] static __m256d Sums(const __m256d* pa, const __m256d* pb) {
        __m256d acc = _mm256_permute2f128_pd(pa[0], pb[0], 0x20);
#pragma GCC unroll 8
        for (int32_t m = 1; m < L / 2; ++m) {
            const int32_t t = m / 2;
            const __m256d s = (m & 1) != 0 ? _mm256_permute2f128_pd(pa[t], pb[t], 0x31)
                                           : _mm256_permute2f128_pd(pa[t], pb[t], 0x20);
            acc = _mm256_add_pd(acc, s);
        }
        return _mm256_hadd_pd(acc, acc);
    }
    [[gnu::always_inline]] static void Outputs(const double* rows, const SPositionsAhead<double>& s,
                                               int32_t made, const double* x, int32_t before,
                                               int32_t shift, int32_t wrap, double* o) {
        int32_t i = 0;
        for (; i + 1 < made; i += 2) {
            const int32_t fromA = ((i > 0 ? s.whole[i - 1] : before) + shift) & wrap;
            const int32_t fromB = (s.whole[i] + shift) & wrap;
            __m256d pa[kVectors], pb[kVectors];
            Products(rows + kRowStride * s.row[i], s.q[i], x + fromA, pa);
            Products(rows + kRowStride * s.row[i + 1], s.q[i + 1], x + fromB, pb);
            const __m256d sums = Sums(pa, pb);
            o[i] = _mm256_cvtsd_f64(sums);
            o[i + 1] = _mm_cvtsd_f64(_mm256_extractf128_pd(sums, 1));
        }
        if (i < made) {
            const int32_t from = ((i > 0 ? s.whole[i - 1] : before) + shift) & wrap;
            __m256d pa[kVectors];
            Products(rows + kRowStride * s.row[i], s.q[i], x + from, pa);
            o[i] = _mm256_cvtsd_f64(Sums(pa, pa));
        }
    }
};

// Double pairs (two channels): per output the weights of four taps side by
// side (in kPairTapOrder: taps 0 and 1 in the low elements of the two halves,
// 2 and 3 in the high ones), each spread over the two channels of its tap by
// an in-half duplication: vector m holds taps 2m and 2m + 1, each twice. The
// even taps are summed in the low half and the odd ones in the high half, as
// the portable loop's two chains. x is the ring at the output's tap 0.
// Outputs are evaluated together, step for step: each output's sum is one
// chain of additions, each waiting on the one before, and the other output's
// steps fill those waits. weight(k, m): output k's spread vector m.
template <int32_t L, int32_t kOutputs, class Weight>
[[gnu::always_inline]] inline void PairSums(const Weight& weight, const double* const* x,
                                            __m128d* out) {
    __m256d acc[kOutputs];
#pragma GCC unroll 4
    for (int32_t k = 0; k < kOutputs; ++k)
        acc[k] = _mm256_mul_pd(weight(k, 0), _mm256_loadu_pd(x[k]));
#pragma GCC unroll 8
    for (int32_t m = 1; m < L / 2; ++m) {
#pragma GCC unroll 4
        for (int32_t k = 0; k < kOutputs; ++k)
            acc[k] =
                _mm256_add_pd(acc[k], _mm256_mul_pd(weight(k, m), _mm256_loadu_pd(x[k] + 4 * m)));
    }
#pragma GCC unroll 4
    for (int32_t k = 0; k < kOutputs; ++k)
        out[k] = _mm_add_pd(_mm256_castpd256_pd128(acc[k]), _mm256_extractf128_pd(acc[k], 1));
}

// Weight m of the L / 2 spread vectors PairSums takes (taps 2m and 2m + 1,
// each over both channels) from the four weights in the bank's tap order
// at w (0 2 1 3 within a group of four): (w0, w0, w1, w1), then (w2, w2,
// w3, w3).
[[gnu::always_inline]] inline __m256d SpreadWeight(const double* w, int32_t m) {
    const __m256d four = _mm256_load_pd(w + 4 * (m / 2));
    return (m & 1) != 0 ? _mm256_permute_pd(four, 0xF) : _mm256_movedup_pd(four);
}

// The spread weights of one output of the double-pair banks (L / 2 vectors,
// as PairSums takes them): read from the tape where it holds them (another
// chain on the same positions worked them out), else worked out from the
// row and q, and written to the tape where it takes them. The tape holds
// each weight once (SFracWeightShare::kOnceDoubles), spread as it is read.
template <int32_t L, bool kTaped>
[[gnu::always_inline]] inline void PairWeights(const double* row, double q, SFracWeightTape& tape,
                                               __m256d* spread) {
    constexpr int32_t kSpread = L / 2;
    constexpr int32_t kFours = (L + 3) / 4;
    static_assert(4 * kFours == SFracWeightShare::kOnceDoubles<L>);
    if (kTaped && tape.replayLeft > 0) {
#pragma GCC unroll 8
        for (int32_t m = 0; m < kSpread; ++m) spread[m] = SpreadWeight(tape.replay, m);
        tape.replay += 4 * kFours;
        --tape.replayLeft;
        return;
    }
    const __m256d qv = _mm256_set1_pd(q);
    __m256d w[kFours];
#pragma GCC unroll 4
    for (int32_t t = 0; t < kFours; ++t) w[t] = DoubleWeights<L>(row, qv, t);
#pragma GCC unroll 8
    for (int32_t m = 0; m < kSpread; ++m) {
        spread[m] =
            (m & 1) != 0 ? _mm256_unpackhi_pd(w[m / 2], w[m / 2]) : _mm256_movedup_pd(w[m / 2]);
    }
    if (kTaped && tape.recordLeft > 0) {
#pragma GCC unroll 4
        for (int32_t t = 0; t < kFours; ++t) _mm256_store_pd(tape.record + 4 * t, w[t]);
        tape.record += 4 * kFours;
        --tape.recordLeft;
    }
}

// Output i of a pair sink: both lanes at o + 2i, or each into its channel.
[[gnu::always_inline]] inline void StorePair(double* o, int32_t i, __m128d v) {
    _mm_storeu_pd(o + 2 * i, v);
}
[[gnu::always_inline]] inline void StorePair(const SLanesApart& o, int32_t i, __m128d v) {
    _mm_storel_pd(o.left + i, v);
    _mm_storeh_pd(o.right + i, v);
}

// Double pairs, two outputs at a time. kTaped: the chain takes part in a
// share of weights (a stereo chain does not, and pays nothing for it); a
// run whose weights all lie on the tape reads them there as it multiplies.
// Out: the outputs woven (double*) or apart (SLanesApart).
template <int32_t L, bool kTaped, class Out = double*>
struct SDoublePairSink : SEvaluateAsWorkedOut<SDoublePairSink<L, kTaped, Out>, double, Out> {
    using Base = SEvaluateAsWorkedOut<SDoublePairSink<L, kTaped, Out>, double, Out>;
    static constexpr int32_t kRowStride = 3 * kPaddedTaps<L>;
    static constexpr int32_t kSpan = L;
    static constexpr int32_t kLanes = 2;
    static constexpr int32_t kSpread = L / 2;
    static constexpr int32_t kOnce = SFracWeightShare::kOnceDoubles<L>;
    static constexpr bool kTakesTape = true;
    SDoublePairSink(const oxa::math::vfloat64_x2_t* r, oxa::math::vfloat64_x2_t* o)
        : Base(reinterpret_cast<const double*>(r), reinterpret_cast<double*>(o)) {}
    SDoublePairSink(const oxa::math::vfloat64_x2_t* r, SLanesApart o)
        : Base(reinterpret_cast<const double*>(r), o) {}
    void Source(const oxa::math::vfloat64_x2_t* s, int32_t m) {
        this->src = reinterpret_cast<const double*>(s);
        this->mask = m;
    }

    [[gnu::always_inline]] static void Outputs(const double* rows, const SPositionsAhead<double>& s,
                                               int32_t made, const double* x, int32_t before,
                                               int32_t shift, int32_t wrap, Out o,
                                               SFracWeightTape& tape) {
        auto place = [&](int32_t i) {
            return x + 2 * (((i > 0 ? s.whole[i - 1] : before) + shift) & wrap);
        };
        int32_t i = 0;
        if (kTaped && tape.replayLeft >= made) {
            // With nothing to work out, four outputs' chains fit the
            // registers side by side.
            const double* r = tape.replay;
            for (; i + 3 < made; i += 4) {
                const double* at[4] = {r + kOnce * i, r + kOnce * (i + 1), r + kOnce * (i + 2),
                                       r + kOnce * (i + 3)};
                auto weight = [&at](int32_t k, int32_t m) { return SpreadWeight(at[k], m); };
                const double* from[4] = {place(i), place(i + 1), place(i + 2), place(i + 3)};
                __m128d sums[4];
                PairSums<L, 4>(weight, from, sums);
#pragma GCC unroll 4
                for (int32_t k = 0; k < 4; ++k) StorePair(o, i + k, sums[k]);
            }
            for (; i + 1 < made; i += 2) {
                const double* at[2] = {r + kOnce * i, r + kOnce * (i + 1)};
                auto weight = [&at](int32_t k, int32_t m) { return SpreadWeight(at[k], m); };
                const double* from[2] = {place(i), place(i + 1)};
                __m128d sums[2];
                PairSums<L, 2>(weight, from, sums);
                StorePair(o, i, sums[0]);
                StorePair(o, i + 1, sums[1]);
            }
            if (i < made) {
                const double* at = r + kOnce * i;
                auto weight = [at](int32_t, int32_t m) { return SpreadWeight(at, m); };
                const double* from[1] = {place(i)};
                __m128d sum[1];
                PairSums<L, 1>(weight, from, sum);
                StorePair(o, i, sum[0]);
            }
            tape.replay += kOnce * made;
            tape.replayLeft -= made;
            return;
        }
        for (; i + 1 < made; i += 2) {
            __m256d w[2][kSpread];
            PairWeights<L, kTaped>(rows + kRowStride * s.row[i], s.q[i], tape, w[0]);
            PairWeights<L, kTaped>(rows + kRowStride * s.row[i + 1], s.q[i + 1], tape, w[1]);
            auto weight = [&w](int32_t k, int32_t m) { return w[k][m]; };
            const double* from[2] = {place(i), place(i + 1)};
            __m128d sums[2];
            PairSums<L, 2>(weight, from, sums);
            StorePair(o, i, sums[0]);
            StorePair(o, i + 1, sums[1]);
        }
        if (i < made) {
            __m256d w[kSpread];
            PairWeights<L, kTaped>(rows + kRowStride * s.row[i], s.q[i], tape, w);
            auto weight = [&w](int32_t, int32_t m) { return w[m]; };
            const double* from[1] = {place(i)};
            __m128d sum[1];
            PairSums<L, 1>(weight, from, sum);
            StorePair(o, i, sum[0]);
        }
    }
};

}  // namespace

template <class T, int32_t L, int32_t P>
int32_t InterpolateAvx2(SFracInterpolatorRun& run, const lane_of_t<T>* rows, T* ring, const T* ip,
                        int32_t n, T* out, bool direct, SFracWeightTape* tape) {
    static_assert(std::is_same_v<lane_of_t<T>, double>, "doubles and double pairs only");
    if constexpr (std::is_same_v<T, double>) {
        SDoubleSink<L> sink(ring, out);
        return InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, direct);
    } else {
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
}

template <int32_t L, int32_t P>
int32_t InterpolateApartAvx2(SFracInterpolatorRun& run, const double* rows,
                             oxa::math::vfloat64_x2_t* ring, const oxa::math::vfloat64_x2_t* ip,
                             int32_t n, double* left, double* right, SFracWeightTape* tape) {
    using T = oxa::math::vfloat64_x2_t;
    // Apart, the outputs never lie over the input.
    constexpr bool kDirect = true;
    if (tape != nullptr) {
        SDoublePairSink<L, true, SLanesApart> sink(ring, SLanesApart{left, right});
        sink.tape = *tape;
        const int32_t count = InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, kDirect);
        *tape = sink.tape;
        return count;
    }
    SDoublePairSink<L, false, SLanesApart> sink(ring, SLanesApart{left, right});
    return InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, kDirect);
}

#else

// No AVX2 here (the portable unit never calls these: Avx2KernelsUsable).
template <class T, int32_t L, int32_t P>
int32_t InterpolateAvx2(SFracInterpolatorRun&, const lane_of_t<T>*, T*, const T*, int32_t, T*, bool,
                        SFracWeightTape*) {
    std::abort();
}

template <int32_t L, int32_t P>
int32_t InterpolateApartAvx2(SFracInterpolatorRun&, const double*, oxa::math::vfloat64_x2_t*,
                             const oxa::math::vfloat64_x2_t*, int32_t, double*, double*,
                             SFracWeightTape*) {
    std::abort();
}

#endif

#define OVIX_R8B_INTERP_APART_AVX2(L, P)                                 \
    template int32_t InterpolateApartAvx2<L, P>(                         \
        SFracInterpolatorRun&, const double*, oxa::math::vfloat64_x2_t*, \
        const oxa::math::vfloat64_x2_t*, int32_t, double*, double*, SFracWeightTape*);
OVIX_R8B_INTERP_APART_AVX2(6, 11)
OVIX_R8B_INTERP_APART_AVX2(8, 17)
OVIX_R8B_INTERP_APART_AVX2(14, 67)
#undef OVIX_R8B_INTERP_APART_AVX2

OVIX_R8B_INTERP_UNIT_SIZES(InterpolateAvx2, double)
OVIX_R8B_INTERP_UNIT_SIZES(InterpolateAvx2, oxa::math::vfloat64_x2_t)

}  // namespace ovix::sfx::r8b
