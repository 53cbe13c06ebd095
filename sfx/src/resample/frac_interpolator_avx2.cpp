// The sample loop of the fractional-delay interpolator once more, built for
// AVX2 (and FMA), for every sample type of the engine builds' resamplers.
// Kernels only: the portable unit calls them where the processor has AVX2
// (and FMA for the float types); same results, bit for bit.
//
// Every output keeps the portable loop's operations in their order: its
// position by the phase's integer steps, its row and place in the row, the
// taps' weights from their quadratics, and the sum over the taps in the order
// of the sample type's evaluation (two chains of alternate taps for doubles,
// one fused chain in tap order for the 32-bit build's floats). Only where the
// lanes come from changes: the positions of a run of outputs are worked out
// ahead of their sums, the weights of four or eight taps are formed side by
// side, and for the fused
// chains the taps of a batch of outputs are transposed so that one vector
// carries one tap of several outputs. Nothing is contracted
// (-ffp-contract=off): the double loops use no fused step, the float ones
// only the explicit ones.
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

namespace ovix::OVIX_SFX_NS::r8b {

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

// The weights of taps 8t to 8t + 7 of one output of the float banks:
// fma(fma(c2, q, c1), q, c0).
template <int32_t L>
[[gnu::always_inline]] inline __m256 FloatWeights(const float* row, __m256 q, int32_t t) {
    constexpr int32_t kPad = kPaddedTaps<L>;
    const __m256 c0 = _mm256_loadu_ps(row + 8 * t);
    const __m256 c1 = _mm256_loadu_ps(row + kPad + 8 * t);
    const __m256 c2 = _mm256_loadu_ps(row + 2 * kPad + 8 * t);
    return _mm256_fmadd_ps(_mm256_fmadd_ps(c2, q, c1), q, c0);
}

// v[j] lane k = v[k] lane j, for eight vectors of eight floats.
[[gnu::always_inline]] inline void Transpose8(__m256* v) {
    const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
    const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
    const __m256 t4 = _mm256_unpacklo_ps(v[4], v[5]), t5 = _mm256_unpackhi_ps(v[4], v[5]);
    const __m256 t6 = _mm256_unpacklo_ps(v[6], v[7]), t7 = _mm256_unpackhi_ps(v[6], v[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    v[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    v[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    v[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    v[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    v[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    v[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    v[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    v[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// The outputs of s for the sinks that evaluate kBatch outputs together,
// through Sink::Evaluate(batch, n, x, o); the places of a last, partial batch
// repeat its last output, and only the `made` outputs are written.
template <class Sink, int32_t kBatch>
[[gnu::always_inline]] inline void OutputsInBatches(const float* rows,
                                                    const SPositionsAhead<float>& s, int32_t made,
                                                    const float* x, int32_t before, int32_t shift,
                                                    int32_t wrap, float* o) {
    for (int32_t i = 0; i < made; i += kBatch) {
        SInterpolatorOutput<float> batch[kBatch];
#pragma GCC unroll 8
        for (int32_t k = 0; k < kBatch; ++k) {
            const int32_t at = Fewer(i + k, made - 1);
            batch[k] = {rows + Sink::kRowStride * s.row[at], s.q[at],
                        ((at > 0 ? s.whole[at - 1] : before) + shift) & wrap};
        }
        Sink::Evaluate(batch, Fewer(kBatch, made - i), x, o + Sink::kLanes * i);
    }
}

// One-lane floats of the 32-bit build, eight outputs at a time: the weights
// and the samples of the eight outputs transposed so that one vector holds
// one tap of all eight, then the fused chain w0 x0, + w1 x1, ... in tap
// order, lane by lane.
template <int32_t L>
struct SFloatSink : SEvaluateAsWorkedOut<SFloatSink<L>, float> {
    static constexpr int32_t kRowStride = 3 * kPaddedTaps<L>;
    static constexpr int32_t kGroups = (L + 7) / 8;
    static constexpr int32_t kSpan = 8 * kGroups;
    static constexpr int32_t kLanes = 1;
    SFloatSink(const float* r, float* o) : SEvaluateAsWorkedOut<SFloatSink<L>, float>(r, o) {}
    void Source(const float* s, int32_t m) { this->src = s, this->mask = m; }

    [[gnu::always_inline]] static void Outputs(const float* rows, const SPositionsAhead<float>& s,
                                               int32_t made, const float* x, int32_t before,
                                               int32_t shift, int32_t wrap, float* o) {
        OutputsInBatches<SFloatSink, 8>(rows, s, made, x, before, shift, wrap, o);
    }
    [[gnu::always_inline]] static void Evaluate(const SInterpolatorOutput<float>* batch, int32_t n,
                                                const float* src, float* out) {
        __m256 w[8 * kGroups], x[8 * kGroups];
#pragma GCC unroll 2
        for (int32_t g = 0; g < kGroups; ++g) {
#pragma GCC unroll 8
            for (int32_t k = 0; k < 8; ++k) {
                const auto& e = batch[k];
                w[8 * g + k] = FloatWeights<L>(e.row, _mm256_set1_ps(e.q), g);
                x[8 * g + k] = _mm256_loadu_ps(src + e.readIndex + 8 * g);
            }
            Transpose8(w + 8 * g);
            Transpose8(x + 8 * g);
        }
        __m256 acc = _mm256_mul_ps(w[0], x[0]);
#pragma GCC unroll 16
        for (int32_t j = 1; j < L; ++j) acc = _mm256_fmadd_ps(w[j], x[j], acc);
        if (n == 8) {
            _mm256_storeu_ps(out, acc);
        } else {
            alignas(32) float tmp[8];
            _mm256_store_ps(tmp, acc);
            std::memcpy(out, tmp, sizeof(float) * static_cast<size_t>(n));
        }
    }
};

// Float pairs of the 32-bit build, eight outputs at a time in two vectors of
// four: as the floats, with the two channels of an output in neighbouring
// lanes, each tap's weight spread over both. The fused chain of one vector is
// as long as the taps are many, and each step waits on the one before: the
// two vectors' chains run side by side, tap group by tap group, so that one
// chain's steps fill the other's waits and the next group's loads and
// transposes run beneath both.
//
// kTaped: the chain takes part in a share of weights (a stereo chain does
// not, and pays nothing for it). A vector of four outputs whose weights all
// lie on the tape reads each tap's spread weights there in one load, with
// nothing to work out or spread; the recorder writes the spread weights of
// each vector it works out, as they are multiplied.
template <int32_t L, bool kTaped>
struct SFloatPairSink : SEvaluateAsWorkedOut<SFloatPairSink<L, kTaped>, float> {
    static constexpr int32_t kRowStride = 3 * kPaddedTaps<L>;
    static constexpr int32_t kGroups = (L + 3) / 4;  // of four taps
    static constexpr int32_t kSpan = 4 * kGroups;
    static constexpr int32_t kLanes = 2;
    static constexpr int32_t kChains = 2;  // vectors of four outputs evaluated together
    static constexpr int32_t kBatch = 4 * kChains;
    static constexpr bool kTakesTape = true;
    // A run whose weights all lie on the tape needs its outputs' read
    // positions only (SEvaluateAsWorkedOut::AddRun).
    static constexpr bool kPositionsOnReplay = kTaped;
    SFloatPairSink(const oxa::math::vfloat_x2_t* r, oxa::math::vfloat_x2_t* o)
        : SEvaluateAsWorkedOut<SFloatPairSink<L, kTaped>, float>(reinterpret_cast<const float*>(r),
                                                                 reinterpret_cast<float*>(o)) {}
    void Source(const oxa::math::vfloat_x2_t* s, int32_t m) {
        this->src = reinterpret_cast<const float*>(s);
        this->mask = m;
    }

    [[gnu::always_inline]] static void Outputs(const float* rows, const SPositionsAhead<float>& s,
                                               int32_t made, const float* x, int32_t before,
                                               int32_t shift, int32_t wrap, float* o,
                                               SFracWeightTape& tape) {
        if constexpr (!kTaped) {
            (void)tape;
            OutputsInBatches<SFloatPairSink, kBatch>(rows, s, made, x, before, shift, wrap, o);
        } else {
            // Output i of this run sits in slot i of each row from here on. A
            // run reads the tape when it holds all of its outputs, and is
            // recorded when all of them fit (the record then holds every
            // output from the round's first; once a run is left out, none
            // after it goes in); otherwise it works its weights out alone.
            constexpr int32_t kRowFloats = 2 * SFracWeightShare::kFloatPairRow;
            if (tape.replay != nullptr && tape.replayLeft >= made) {
                const auto* replay = reinterpret_cast<const float*>(tape.replay);
                InBatches<kChains, false>(
                    rows, s, made, before, shift, wrap, [&](auto* batch, int32_t i, int32_t n) {
                        Evaluate<kChains>(
                            batch, n, x, o + kLanes * i, [](int32_t, int32_t, __m256*) {},
                            [&](int32_t c, int32_t j, const __m256*) {
                                // A vector past the run's outputs reads the
                                // first one's slots (within the row).
                                const int32_t first = 4 * c < n ? i + 4 * c : i;
                                return _mm256_loadu_ps(replay + 2 * first + kRowFloats * j);
                            });
                    });
                tape.replay += made;
                tape.replayLeft -= made;
            } else if (tape.record != nullptr && tape.recordLeft >= made) {
                auto* record = reinterpret_cast<float*>(tape.record);
                InBatches<kChains, true>(
                    rows, s, made, before, shift, wrap, [&](auto* batch, int32_t i, int32_t n) {
                        Evaluate<kChains>(
                            batch, n, x, o + kLanes * i,
                            [&](int32_t c, int32_t r, __m256* w) {
                                SpreadWeights(batch + 4 * c, r, w);
                                // Only a vector with outputs of the run: a last
                                // one's slots may overhang the row by three.
                                if (4 * c < n) {
                                    float* at = record + 2 * (i + 4 * c);
#pragma GCC unroll 8
                                    for (int32_t t = 0; t < 8; ++t) {
                                        if (8 * r + t < L)
                                            _mm256_storeu_ps(at + kRowFloats * (8 * r + t), w[t]);
                                    }
                                }
                            },
                            [](int32_t, int32_t j, const __m256* w) { return w[j % 8]; });
                    });
                tape.record += made;
                tape.recordLeft -= made;
            } else {
                // The outputs past this run lie past the record's end too.
                tape.recordLeft = 0;
                tape.replayLeft = 0;
                OutputsInBatches<SFloatPairSink, kBatch>(rows, s, made, x, before, shift, wrap, o);
            }
        }
    }
    // evaluate(batch, i, n) for each batch of kC vectors of the run's
    // outputs from output i, n of them (a last, partial batch repeats its
    // last output).
    // kRows: the batches take the outputs' rows and places in the row (false:
    // their read positions only, for weights read from the tape).
    template <int32_t kC, bool kRows, class Evaluate>
    [[gnu::always_inline]] static void InBatches(const float* rows, const SPositionsAhead<float>& s,
                                                 int32_t made, int32_t before, int32_t shift,
                                                 int32_t wrap, const Evaluate& evaluate) {
        constexpr int32_t kBatch = 4 * kC;
        for (int32_t i = 0; i < made; i += kBatch) {
            SInterpolatorOutput<float> batch[kBatch];
#pragma GCC unroll 16
            for (int32_t k = 0; k < kBatch; ++k) {
                const int32_t at = Fewer(i + k, made - 1);
                const int32_t from = ((at > 0 ? s.whole[at - 1] : before) + shift) & wrap;
                if constexpr (kRows) {
                    batch[k] = {rows + kRowStride * s.row[at], s.q[at], from};
                } else {
                    batch[k] = {nullptr, 0.0f, from};
                }
            }
            evaluate(batch, i, Fewer(kBatch, made - i));
        }
    }
    // spread(c, r, w) readies the weights of taps 8r to 8r + 7 of chain c's
    // four outputs (SpreadWeights) and weight(c, j, w) gives tap j's from them
    // (or from where it lies).
    // kC: the vectors of four outputs evaluated together.
    template <int32_t kC, class Spread, class Weight>
    [[gnu::always_inline]] static void Evaluate(const SInterpolatorOutput<float>* batch, int32_t n,
                                                const float* src, float* o, const Spread& spread,
                                                const Weight& weight) {
        constexpr int32_t kRuns = (kGroups + 1) / 2;  // of eight taps
        __m256 acc[kC];
#pragma GCC unroll 2
        for (int32_t r = 0; r < kRuns; ++r) {
            // Taps 8r to 8r + 7 of each chain's four outputs, each weight
            // spread over the two channels of its output.
            __m256 w[kC][8];
#pragma GCC unroll 4
            for (int32_t c = 0; c < kC; ++c) spread(c, r, w[c]);
#pragma GCC unroll 2
            for (int32_t h = 0; h < 2; ++h) {
                const int32_t g = 2 * r + h;
                if (g >= kGroups) break;
#pragma GCC unroll 4
                for (int32_t c = 0; c < kC; ++c) {
                    // Tap 4g + t of the chain's four outputs in x[t]: two
                    // taps of outputs a and c in one vector's halves, of b
                    // and d in another (the high halves loaded in place),
                    // then each tap's four by one in-half interleave.
                    const float* at[4];
#pragma GCC unroll 4
                    for (int32_t k = 0; k < 4; ++k)
                        at[k] = src + 2 * batch[4 * c + k].readIndex + 8 * g;
                    __m256 x[4];
#pragma GCC unroll 2
                    for (int32_t p = 0; p < 2; ++p) {
                        const __m256d ac = _mm256_castps_pd(_mm256_insertf128_ps(
                            _mm256_castps128_ps256(_mm_loadu_ps(at[0] + 4 * p)),
                            _mm_loadu_ps(at[2] + 4 * p), 1));
                        const __m256d bd = _mm256_castps_pd(_mm256_insertf128_ps(
                            _mm256_castps128_ps256(_mm_loadu_ps(at[1] + 4 * p)),
                            _mm_loadu_ps(at[3] + 4 * p), 1));
                        x[2 * p] = _mm256_castpd_ps(_mm256_unpacklo_pd(ac, bd));
                        x[2 * p + 1] = _mm256_castpd_ps(_mm256_unpackhi_pd(ac, bd));
                    }
#pragma GCC unroll 4
                    for (int32_t t = 0; t < 4; ++t) {
                        const int32_t j = 4 * g + t;
                        if (j == 0) {
                            acc[c] = _mm256_mul_ps(weight(c, j, w[c]), x[t]);
                        } else if (j < L) {
                            acc[c] = _mm256_fmadd_ps(weight(c, j, w[c]), x[t], acc[c]);
                        }
                    }
                }
            }
        }
#pragma GCC unroll 4
        for (int32_t c = 0; c < kC; ++c) {
            const int32_t left = n - 4 * c;
            if (left >= 4) {
                _mm256_storeu_ps(o + 8 * c, acc[c]);
            } else if (left > 0) {
                alignas(32) float tmp[8];
                _mm256_store_ps(tmp, acc[c]);
                std::memcpy(o + 8 * c, tmp, sizeof(float) * 2 * static_cast<size_t>(left));
            }
        }
    }
    [[gnu::always_inline]] static void Evaluate(const SInterpolatorOutput<float>* batch, int32_t n,
                                                const float* src, float* o) {
        Evaluate<kChains>(
            batch, n, src, o,
            [batch](int32_t c, int32_t r, __m256* w) { SpreadWeights(batch + 4 * c, r, w); },
            [](int32_t, int32_t j, const __m256* w) { return w[j % 8]; });
    }

    // The weights of taps 8r to 8r + 7 of four outputs a, b, c, d: w[t] =
    // (a, a, b, b, c, c, d, d) of tap 8r + t, from each output's run of eight
    // weights. The runs are interleaved as floats, a and b in one vector and c
    // and d in another; the halves that hold a tap's a, b and c, d are put
    // side by side, and each weight is then doubled within its half (which
    // crosses no half: a cheaper step than a permute across the vector).
    [[gnu::always_inline]] static void SpreadWeights(const SInterpolatorOutput<float>* four,
                                                     int32_t r, __m256* w) {
        __m256 v[4];
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; ++k)
            v[k] = FloatWeights<L>(four[k].row, _mm256_set1_ps(four[k].q), r);
        // (a0 b0 a1 b1 | a4 b4 a5 b5), (a2 b2 a3 b3 | a6 b6 a7 b7), and so for c, d.
        const __m256 ab0 = _mm256_unpacklo_ps(v[0], v[1]), ab2 = _mm256_unpackhi_ps(v[0], v[1]);
        const __m256 cd0 = _mm256_unpacklo_ps(v[2], v[3]), cd2 = _mm256_unpackhi_ps(v[2], v[3]);
        // Taps t and t + 1 of the four outputs: (at bt at+1 bt+1 | ct dt ct+1 dt+1).
        const __m256 m[4] = {
            _mm256_permute2f128_ps(ab0, cd0, 0x20), _mm256_permute2f128_ps(ab2, cd2, 0x20),
            _mm256_permute2f128_ps(ab0, cd0, 0x31), _mm256_permute2f128_ps(ab2, cd2, 0x31)};
#pragma GCC unroll 4
        for (int32_t i = 0; i < 4; ++i) {
            w[2 * i] = _mm256_unpacklo_ps(m[i], m[i]);
            w[2 * i + 1] = _mm256_unpackhi_ps(m[i], m[i]);
        }
    }
};

}  // namespace

template <class T, int32_t L, int32_t P>
int32_t InterpolateAvx2(SFracInterpolatorRun& run, const lane_of_t<T>* rows, T* ring, const T* ip,
                        int32_t n, T* out, bool direct, SFracWeightTape* tape) {
    static_assert(kAvx2Loop<T>);
    if constexpr (std::is_same_v<T, double>) {
        SDoubleSink<L> sink(ring, out);
        return InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, direct);
    } else if constexpr (std::is_same_v<T, oxa::math::vfloat64_x2_t>) {
        if (tape != nullptr) {
            SDoublePairSink<L, true> sink(ring, out);
            sink.tape = *tape;
            const int32_t count = InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, direct);
            *tape = sink.tape;
            return count;
        }
        SDoublePairSink<L, false> sink(ring, out);
        return InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, direct);
    } else if constexpr (std::is_same_v<T, float>) {
        SFloatSink<L> sink(ring, out);
        return InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, direct);
    } else {
        if (tape != nullptr) {
            SFloatPairSink<L, true> sink(ring, out);
            sink.tape = *tape;
            const int32_t count = InterpolateRun<T, L, P>(run, rows, ring, ip, n, sink, direct);
            *tape = sink.tape;
            return count;
        }
        SFloatPairSink<L, false> sink(ring, out);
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

#define OVIX_R8B_INTERP_AVX2_SIZES(T) OVIX_R8B_INTERP_UNIT_SIZES(InterpolateAvx2, T)
OVIX_R8B_INTERP_AVX2_SIZES(double)
OVIX_R8B_INTERP_AVX2_SIZES(oxa::math::vfloat64_x2_t)
#if OVIX_SFX_BITS == 32
OVIX_R8B_INTERP_AVX2_SIZES(float)
OVIX_R8B_INTERP_AVX2_SIZES(oxa::math::vfloat_x2_t)
#endif
#undef OVIX_R8B_INTERP_AVX2_SIZES

}  // namespace ovix::OVIX_SFX_NS::r8b
