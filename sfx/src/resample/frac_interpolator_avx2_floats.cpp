// The sample loop of the fractional-delay interpolator once more, built for
// AVX2 and FMA, for the 32-bit build's floats and float pairs (the doubles'
// loops, the same in both builds, are frac_interpolator_avx2.cpp). The
// 64-bit build's floats run the portable loop.
// Kernels only: the portable unit calls them where the processor has AVX2
// and FMA; same results, bit for bit.
//
// Every output keeps the portable loop's operations in their order: one
// fused chain in tap order. The weights of eight taps are formed side by
// side, and the taps of a batch of outputs are transposed so that one vector
// carries one tap of several outputs. Nothing is contracted
// (-ffp-contract=off): only the explicit fused steps.
//
// The 64-bit build compiles nothing of it (not even the headers).
#if OVIX_SFX_BITS == 32

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "resample/frac_interpolator_avx2_runs.h"
#include "resample/frac_interpolator_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define OVIX_R8B_INTERP_FLOATS_AVX2 1
#endif

namespace ovix::OVIX_SFX_NS::r8b {

#if defined(OVIX_R8B_INTERP_FLOATS_AVX2)

namespace {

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
int32_t InterpolateFloatsAvx2(SFracInterpolatorRun& run, const float* rows, T* ring, const T* ip,
                              int32_t n, T* out, bool direct, SFracWeightTape* tape) {
    static_assert(std::is_same_v<lane_of_t<T>, float>, "floats and float pairs only");
    if constexpr (std::is_same_v<T, float>) {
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

#else

// No AVX2 and FMA here (the portable unit never calls this:
// Avx2KernelsUsable).
template <class T, int32_t L, int32_t P>
int32_t InterpolateFloatsAvx2(SFracInterpolatorRun&, const float*, T*, const T*, int32_t, T*, bool,
                              SFracWeightTape*) {
    std::abort();
}

#endif

OVIX_R8B_INTERP_UNIT_SIZES(InterpolateFloatsAvx2, float)
OVIX_R8B_INTERP_UNIT_SIZES(InterpolateFloatsAvx2, oxa::math::vfloat_x2_t)

}  // namespace ovix::OVIX_SFX_NS::r8b

#endif  // OVIX_SFX_BITS == 32
