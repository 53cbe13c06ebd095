#include "mixer/output_convert.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "common/processor_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The AVX2 loops are compiled by function for that set and chosen at run time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OVIX_OUTPUT_AVX2 1
#include <immintrin.h>
#endif

namespace ovix::OVIX_SFX_NS {

namespace {

enum OutKind { kOutF32, kOutF64, kOut24In32, kOutI32, kOutI24, kOutI16, kOutOther };
enum DitherKind { kDitherNone, kDitherPlain, kDitherShaped };
enum StageKind { kStageNone, kStageCrossfeed, kStageSurround };

OutKind ChooseOutput(const SAudioFormat& f) {
    if (f.sampleKind != kSampleKindSigned) return f.bitsPerSample == 32 ? kOutF32 : kOutF64;
    switch (f.bitsPerSample) {
        case 32:
            return f.validBits == 24 ? kOut24In32 : kOutI32;
        case 24:
            return kOutI24;
        case 16:
            return kOutI16;
        default:
            return kOutOther;
    }
}

// What the kernels need of an output layout: float or integer, the scale of
// full scale +-1.0, the clipping range of integers, and the bytes per sample.
template <int Bytes>
struct FloatOut {
    static constexpr bool kFloat = true;
    static constexpr double kScale = 1.0;
    static constexpr int kBytes = Bytes;
};
// Integers of `Bits` significant bits in `Bytes` bytes: -1.0 maps to the
// smallest value.
template <int Bits, int Bytes>
struct IntOut {
    static constexpr bool kFloat = false;
    static constexpr int64_t kMin = -(int64_t{1} << (Bits - 1));
    static constexpr int64_t kMax = (int64_t{1} << (Bits - 1)) - 1;
    static constexpr double kScale = -static_cast<double>(kMin);
    static constexpr int kBytes = Bytes;
};

template <int K>
struct OutTraits;
template <>
struct OutTraits<kOutF32> : FloatOut<4> {};
template <>
struct OutTraits<kOutF64> : FloatOut<8> {};
template <>
struct OutTraits<kOut24In32> : IntOut<24, 4> {};
template <>
struct OutTraits<kOutI32> : IntOut<32, 4> {};
template <>
struct OutTraits<kOutI24> : IntOut<24, 3> {};
template <>
struct OutTraits<kOutI16> : IntOut<16, 2> {};
// Full scale of each output kind, for the gain folded into the factor.
constexpr double kOutScale[] = {OutTraits<kOutF32>::kScale,    OutTraits<kOutF64>::kScale,
                                OutTraits<kOut24In32>::kScale, OutTraits<kOutI32>::kScale,
                                OutTraits<kOutI24>::kScale,    OutTraits<kOutI16>::kScale};
static_assert(sizeof(kOutScale) / sizeof(kOutScale[0]) == kOutOther);
static_assert(OutTraits<kOutI32>::kMin == INT32_MIN && OutTraits<kOutI32>::kMax == INT32_MAX);
static_assert(OutTraits<kOutI16>::kMin == INT16_MIN && OutTraits<kOutI16>::kScale == 32768.0);
static_assert(OutTraits<kOutI24>::kMax == 8388607 && OutTraits<kOutI24>::kScale == 8388608.0);

// The stage type: offset, crossfeed and surround run in the bus sample type.
using stage_t = bus_sample_t;
// The product and dither type of an output kind: double in the 64-bit build;
// in the 32-bit build float, except that 32-bit integer output forms its
// product and its dither sums in double.
template <int K>
using product_t = std::conditional_t<kWideBuild || K == kOutI32, double, float>;

// One dither value in output units: the first difference of two triangular
// values times 1/32767 (in the 32-bit build times the float nearest it),
// from the scalar generator (lane -1) or from lane 0 to 3.
template <class P>
inline P DitherValue(SDitherState& s, int lane) {
    const int32_t d = lane < 0 ? DrawDither(s) : DrawDitherLane(s, lane);
    if constexpr (kWideBuild)
        return static_cast<double>(d) / 32767.0;
    else
        return static_cast<P>(static_cast<float>(d) * 3.0518509e-5f);
}

#if OVIX_OUTPUT_AVX2
// Whether the AVX2 loops run; the SSE2 ones are the portable set here.
inline bool UseAvx2() { return sfx::SimdKernelsUsable(oxa::os::cpu_avx2); }
#endif

struct SJob {
    const bus_sample_t* src[8];
    int32_t channels;
    int32_t frames;
    uint8_t* out;
    SCrossfeedState* crossfeed;
    SSurroundState* surround;
    SDitherState* dither;
    stage_t dc;
    // The factor of the output's product type (a float value in the 32-bit
    // build's float and 16/24-bit kinds).
    double factor;
    // The crossfeed's own gain where it is applied on its own, before the
    // output gain (float kinds of the 32-bit build).
    stage_t crossfeedGain;
};

// PRE: multiply by the crossfeed's gain before the output gain.
template <int K, int D, bool DC, bool MUL, bool PRE>
struct Sample {
    using T = OutTraits<K>;
    using P = product_t<K>;

    // Converts one value of output channel c (already through the stage) and
    // stores it at dst.
    static inline void Put(const SJob& job, stage_t x, int c, uint8_t* dst, int lane = -1) {
        if constexpr (PRE) x = x * job.crossfeedGain;
        P v = MUL ? static_cast<P>(x) * static_cast<P>(job.factor) : static_cast<P>(x);
        if constexpr (T::kFloat) {
            if (!(v <= P{1})) v = 1;  // also NaN
            if (v < P{-1}) v = -1;
            if constexpr (K == kOutF32) {
                const float f = static_cast<float>(v);
                std::memcpy(dst, &f, 4);
            } else {
                const double d = static_cast<double>(v);  // clipped in P, then widened
                std::memcpy(dst, &d, 8);
            }
        } else {
            // The noise-shaping weight is the float 0.8.
            if constexpr (D == kDitherShaped)
                v = v + static_cast<P>(0.8f) * static_cast<P>(job.dither->err[c]);
            P w = v;
            if constexpr (D != kDitherNone) w = v + DitherValue<P>(*job.dither, lane);
            // w truncated toward zero and clipped. Strictly between kMin and
            // kMax the conversion truncates by itself, which costs far less than
            // std::trunc on a plain x86-64; trunc(w) reaches a bound exactly when
            // w does, since the bounds are integers.
            P t = 0;
            int64_t q;
            if (w != w) {
                t = 0;
                q = 0;
            } else if (w > static_cast<P>(T::kMin) && w < static_cast<P>(T::kMax)) {
                q = static_cast<int64_t>(w);
                // The shaping error needs trunc(w) itself, zero's sign included.
                if constexpr (D == kDitherShaped) t = std::copysign(static_cast<P>(q), w);
            } else {
                t = std::trunc(w);
                q = t >= static_cast<P>(T::kMax) ? T::kMax : T::kMin;
            }
            if constexpr (D == kDitherShaped) job.dither->err[c] = static_cast<bus_sample_t>(v - t);
            if constexpr (K == kOut24In32) {
                const uint32_t word = static_cast<uint32_t>(q) << 8;
                std::memcpy(dst, &word, 4);
            } else if constexpr (K == kOutI32) {
                const int32_t word = static_cast<int32_t>(q);
                std::memcpy(dst, &word, 4);
            } else if constexpr (K == kOutI24) {
                const uint32_t word = static_cast<uint32_t>(q);
                dst[0] = static_cast<uint8_t>(word);
                dst[1] = static_cast<uint8_t>(word >> 8);
                dst[2] = static_cast<uint8_t>(word >> 16);
            } else {
                const int16_t word = static_cast<int16_t>(q);
                std::memcpy(dst, &word, 2);
            }
        }
    }
};

#if defined(__SSE2__)
// Two channels to 16- or 24-bit integers with no stage, offset or dither,
// several frames per step: the same products as Put (the factor in the
// product type; in the rounding mode of the block, which the vector
// operations follow too), the same clipping and truncation, a NaN giving 0.
// Clipping before the truncation is the same as after it because the bounds
// are integers, and the bounds keep the conversion in range. 24-bit words are
// stored 4 bytes wide, the fourth overwritten by the next sample, so a group
// is only taken with a frame after it. Returns the frames written; the caller
// converts the rest one by one.
// Four 24-bit words in a row from the ints of two frames, 4 bytes written
// for each.
inline void Store24(uint8_t* at, __m128i words) {
    for (int k = 0; k < 4; ++k) {
        const int32_t w = _mm_cvtsi128_si32(words);
        std::memcpy(at + 3 * k, &w, 4);
        words = _mm_srli_si128(words, 4);
    }
}

template <int K>
int32_t StereoIntSse2(const SJob& job) {
    using T = OutTraits<K>;
    static_assert(K == kOutI16 || K == kOutI24);
    const bus_sample_t* left = job.src[0];
    const bus_sample_t* right = job.src[1];
    uint8_t* dst = job.out;
    const int32_t frames = job.frames;
    constexpr size_t kStride = 2 * T::kBytes;
    int32_t f = 0;
#if OVIX_SFX_BITS == 64
    const __m128d factor = _mm_set1_pd(job.factor);
    const __m128d hi = _mm_set1_pd(static_cast<double>(T::kMax));
    const __m128d lo = _mm_set1_pd(static_cast<double>(T::kMin));
    auto ints = [&](__m128d x) {
        x = _mm_mul_pd(x, factor);
        x = _mm_and_pd(x, _mm_cmpord_pd(x, x));
        return _mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(x, hi), lo));
    };
    constexpr int32_t kGroup = 2;
    const int32_t end = K == kOutI16 ? frames - kGroup : frames - kGroup - 1;
    for (; f <= end; f += kGroup) {
        const __m128i l = ints(_mm_loadu_pd(left + f));
        const __m128i r = ints(_mm_loadu_pd(right + f));
        const __m128i lr = _mm_unpacklo_epi32(l, r);
        uint8_t* at = dst + static_cast<size_t>(f) * kStride;
        if constexpr (K == kOutI16)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packs_epi32(lr, lr));
        else
            Store24(at, lr);
    }
#else
    const __m128 factor = _mm_set1_ps(static_cast<float>(job.factor));
    const __m128 hi = _mm_set1_ps(static_cast<float>(T::kMax));
    const __m128 lo = _mm_set1_ps(static_cast<float>(T::kMin));
    auto ints = [&](__m128 x) {
        x = _mm_mul_ps(x, factor);
        x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
        return _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(x, hi), lo));
    };
    constexpr int32_t kGroup = 4;
    const int32_t end = K == kOutI16 ? frames - kGroup : frames - kGroup - 1;
    for (; f <= end; f += kGroup) {
        const __m128i l = ints(_mm_loadu_ps(left + f));
        const __m128i r = ints(_mm_loadu_ps(right + f));
        const __m128i first = _mm_unpacklo_epi32(l, r), second = _mm_unpackhi_epi32(l, r);
        uint8_t* at = dst + static_cast<size_t>(f) * kStride;
        if constexpr (K == kOutI16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packs_epi32(first, second));
        } else {
            Store24(at, first);
            Store24(at + 12, second);
        }
    }
#endif
    return f;
}

#if OVIX_OUTPUT_AVX2
// StereoIntSse2 twice as wide, for processors with AVX2: the same operations
// lane by lane (VEX forms round as the SSE ones do, in the block's mode), so
// the same words. No lambdas here: they would not inherit the target.
template <int K>
__attribute__((target("avx2"))) int32_t StereoIntAvx2(const SJob& job) {
    using T = OutTraits<K>;
    static_assert(K == kOutI16 || K == kOutI24);
    const bus_sample_t* left = job.src[0];
    const bus_sample_t* right = job.src[1];
    uint8_t* dst = job.out;
    const int32_t frames = job.frames;
    constexpr size_t kStride = 2 * T::kBytes;
    int32_t f = 0;
#if OVIX_SFX_BITS == 64
    const __m256d factor = _mm256_set1_pd(job.factor);
    const __m256d hi = _mm256_set1_pd(static_cast<double>(T::kMax));
    const __m256d lo = _mm256_set1_pd(static_cast<double>(T::kMin));
    constexpr int32_t kGroup = 4;
    const int32_t end = K == kOutI16 ? frames - kGroup : frames - kGroup - 1;
    for (; f <= end; f += kGroup) {
        __m256d l = _mm256_mul_pd(_mm256_loadu_pd(left + f), factor);
        __m256d r = _mm256_mul_pd(_mm256_loadu_pd(right + f), factor);
        l = _mm256_and_pd(l, _mm256_cmp_pd(l, l, _CMP_ORD_Q));
        r = _mm256_and_pd(r, _mm256_cmp_pd(r, r, _CMP_ORD_Q));
        const __m128i li = _mm256_cvttpd_epi32(_mm256_max_pd(_mm256_min_pd(l, hi), lo));
        const __m128i ri = _mm256_cvttpd_epi32(_mm256_max_pd(_mm256_min_pd(r, hi), lo));
        const __m128i first = _mm_unpacklo_epi32(li, ri), second = _mm_unpackhi_epi32(li, ri);
        uint8_t* at = dst + static_cast<size_t>(f) * kStride;
        if constexpr (K == kOutI16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packs_epi32(first, second));
        } else {
            Store24(at, first);
            Store24(at + 12, second);
        }
    }
#else
    const __m256 factor = _mm256_set1_ps(static_cast<float>(job.factor));
    const __m256 hi = _mm256_set1_ps(static_cast<float>(T::kMax));
    const __m256 lo = _mm256_set1_ps(static_cast<float>(T::kMin));
    constexpr int32_t kGroup = 8;
    const int32_t end = K == kOutI16 ? frames - kGroup : frames - kGroup - 1;
    for (; f <= end; f += kGroup) {
        __m256 l = _mm256_mul_ps(_mm256_loadu_ps(left + f), factor);
        __m256 r = _mm256_mul_ps(_mm256_loadu_ps(right + f), factor);
        l = _mm256_and_ps(l, _mm256_cmp_ps(l, l, _CMP_ORD_Q));
        r = _mm256_and_ps(r, _mm256_cmp_ps(r, r, _CMP_ORD_Q));
        const __m256i li = _mm256_cvttps_epi32(_mm256_max_ps(_mm256_min_ps(l, hi), lo));
        const __m256i ri = _mm256_cvttps_epi32(_mm256_max_ps(_mm256_min_ps(r, hi), lo));
        // Within each 128-bit half: frames 0-1 (4-5) and 2-3 (6-7) interleaved.
        const __m256i first = _mm256_unpacklo_epi32(li, ri);
        const __m256i second = _mm256_unpackhi_epi32(li, ri);
        uint8_t* at = dst + static_cast<size_t>(f) * kStride;
        if constexpr (K == kOutI16) {
            // Packing works per half too, so the halves hold frames 0-3 and 4-7.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_packs_epi32(first, second));
        } else {
            Store24(at, _mm256_castsi256_si128(first));
            Store24(at + 12, _mm256_castsi256_si128(second));
            Store24(at + 24, _mm256_extracti128_si256(first, 1));
            Store24(at + 36, _mm256_extracti128_si256(second, 1));
        }
    }
#endif
    return f;
}
#endif

// Two channels to 32-bit floats with no stage, offset or dither, in the same
// way: the product when MUL, then 1 for anything not at most 1 (NaN
// included), -1 below -1, narrowed in the block's rounding mode.
template <bool MUL>
int32_t StereoFloatSse2(const SJob& job) {
    const bus_sample_t* left = job.src[0];
    const bus_sample_t* right = job.src[1];
    uint8_t* dst = job.out;
    const int32_t frames = job.frames;
    int32_t f = 0;
#if OVIX_SFX_BITS == 64
    const __m128d factor = _mm_set1_pd(job.factor);
    const __m128d one = _mm_set1_pd(1.0), minusOne = _mm_set1_pd(-1.0);
    auto narrow = [&](__m128d x) {
        if constexpr (MUL) x = _mm_mul_pd(x, factor);
        // min(x, 1) gives its second operand, 1, for a NaN.
        return _mm_cvtpd_ps(_mm_max_pd(_mm_min_pd(x, one), minusOne));
    };
    for (; f + 2 <= frames; f += 2) {
        const __m128 l = narrow(_mm_loadu_pd(left + f));
        const __m128 r = narrow(_mm_loadu_pd(right + f));
        _mm_storeu_ps(reinterpret_cast<float*>(dst + static_cast<size_t>(f) * 8),
                      _mm_unpacklo_ps(l, r));
    }
#else
    const __m128 factor = _mm_set1_ps(static_cast<float>(job.factor));
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
    auto clip = [&](__m128 x) {
        if constexpr (MUL) x = _mm_mul_ps(x, factor);
        return _mm_max_ps(_mm_min_ps(x, one), minusOne);
    };
    for (; f + 4 <= frames; f += 4) {
        const __m128 l = clip(_mm_loadu_ps(left + f));
        const __m128 r = clip(_mm_loadu_ps(right + f));
        float* at = reinterpret_cast<float*>(dst + static_cast<size_t>(f) * 8);
        _mm_storeu_ps(at, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(at + 4, _mm_unpackhi_ps(l, r));
    }
#endif
    return f;
}

#if OVIX_OUTPUT_AVX2
// StereoFloatSse2 twice as wide, for processors with AVX2, with the same
// operations lane by lane.
template <bool MUL>
__attribute__((target("avx2"))) int32_t StereoFloatAvx2(const SJob& job) {
    const bus_sample_t* left = job.src[0];
    const bus_sample_t* right = job.src[1];
    uint8_t* dst = job.out;
    const int32_t frames = job.frames;
    int32_t f = 0;
#if OVIX_SFX_BITS == 64
    const __m256d factor = _mm256_set1_pd(job.factor);
    const __m256d one = _mm256_set1_pd(1.0), minusOne = _mm256_set1_pd(-1.0);
    for (; f + 4 <= frames; f += 4) {
        __m256d l = _mm256_loadu_pd(left + f);
        __m256d r = _mm256_loadu_pd(right + f);
        if constexpr (MUL) {
            l = _mm256_mul_pd(l, factor);
            r = _mm256_mul_pd(r, factor);
        }
        // min(x, 1) gives its second operand, 1, for a NaN.
        const __m128 ln = _mm256_cvtpd_ps(_mm256_max_pd(_mm256_min_pd(l, one), minusOne));
        const __m128 rn = _mm256_cvtpd_ps(_mm256_max_pd(_mm256_min_pd(r, one), minusOne));
        float* at = reinterpret_cast<float*>(dst + static_cast<size_t>(f) * 8);
        _mm_storeu_ps(at, _mm_unpacklo_ps(ln, rn));
        _mm_storeu_ps(at + 4, _mm_unpackhi_ps(ln, rn));
    }
#else
    const __m256 factor = _mm256_set1_ps(static_cast<float>(job.factor));
    const __m256 one = _mm256_set1_ps(1.0f), minusOne = _mm256_set1_ps(-1.0f);
    for (; f + 8 <= frames; f += 8) {
        __m256 l = _mm256_loadu_ps(left + f);
        __m256 r = _mm256_loadu_ps(right + f);
        if constexpr (MUL) {
            l = _mm256_mul_ps(l, factor);
            r = _mm256_mul_ps(r, factor);
        }
        l = _mm256_max_ps(_mm256_min_ps(l, one), minusOne);
        r = _mm256_max_ps(_mm256_min_ps(r, one), minusOne);
        // Interleaving works per 128-bit half: frames 0-1 and 4-5 in `low`,
        // 2-3 and 6-7 in `high`; the halves are put back in frame order.
        const __m256 low = _mm256_unpacklo_ps(l, r), high = _mm256_unpackhi_ps(l, r);
        float* at = reinterpret_cast<float*>(dst + static_cast<size_t>(f) * 8);
        _mm256_storeu_ps(at, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(at + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
#endif
    return f;
}
#endif
#endif

template <int K, int D, int ST, bool DC, bool MUL>
void Kernel(const SJob& shared) {
    // The loops work on copies of the job and of the dither state, written
    // back once at the end: the output is written as bytes, which may alias
    // anything the compiler cannot see is private, so through the caller's
    // objects the loops would reload the job's fields and store the
    // generators back after every sample.
    SJob job = shared;
    SDitherState ditherState;
    if constexpr (D != kDitherNone) {
        ditherState = *shared.dither;
        job.dither = &ditherState;
    }
    // The 32-bit build applies the crossfeed's gain on its own for float
    // output, and its float 32 two-channel loops always multiply.
    constexpr bool kPre = !kWideBuild && OutTraits<K>::kFloat && ST == kStageCrossfeed;
    constexpr bool kPairMul = MUL || (!kWideBuild && K == kOutF32);
    using P = Sample<K, D, DC, MUL, kPre>;
    using Pair = Sample<K, D, DC, kPairMul, kPre>;
    constexpr int kBytes = OutTraits<K>::kBytes;
    const int32_t channels = job.channels;
    const int32_t frames = job.frames;
    const size_t stride = static_cast<size_t>(channels) * kBytes;
    int32_t firstPlain = 0;

    // The 32-bit build's two-channel 16-bit loops that take frames in
    // groups (no stage, or the crossfeed) draw dither from the lanes: two
    // frames per step, plain dither lane k for the k-th of their four samples,
    // shaped dither lane 0 left and lane 1 right; an odd last frame draws from
    // the scalar generator, left first. The surround loop steps frame by frame.
    constexpr bool kLanes = !kWideBuild && K == kOutI16 && D != kDitherNone && ST != kStageSurround;

    if (channels == 2 || (ST == kStageSurround && channels > 2)) {
        // The first two channels frame by frame (through the stage when one runs).
        const bus_sample_t* left = job.src[0];
        const bus_sample_t* right = job.src[1];
        uint8_t* dst = job.out;
        int32_t f = 0;
#if defined(__SSE2__)
        if constexpr ((K == kOutI16 || K == kOutI24) && D == kDitherNone && ST == kStageNone &&
                      !DC && MUL) {
            if (channels == 2) {
#if OVIX_OUTPUT_AVX2
                f = UseAvx2() ? StereoIntAvx2<K>(job) : StereoIntSse2<K>(job);
#else
                f = StereoIntSse2<K>(job);
#endif
                dst += static_cast<size_t>(f) * stride;
            }
        }
        if constexpr (K == kOutF32 && ST == kStageNone && !DC) {
            if (channels == 2) {
#if OVIX_OUTPUT_AVX2
                f = UseAvx2() ? StereoFloatAvx2<kPairMul>(job) : StereoFloatSse2<kPairMul>(job);
#else
                f = StereoFloatSse2<kPairMul>(job);
#endif
                dst += static_cast<size_t>(f) * stride;
            }
        }
#endif
        auto frame = [&](int32_t at, int laneL, int laneR) {
            stage_t l = left[at];
            stage_t r = right[at];
            if constexpr (DC) {
                l = l + job.dc;
                r = r + job.dc;
            }
            if constexpr (ST == kStageCrossfeed) CrossfeedStep(*job.crossfeed, l, r);
            if constexpr (ST == kStageSurround) SurroundStep(*job.surround, l, r);
            Pair::Put(job, l, 0, dst, laneL);
            Pair::Put(job, r, 1, dst + kBytes, laneR);
            dst += stride;
        };
        if constexpr (kLanes) {
            constexpr bool kShaped = D == kDitherShaped;
            for (; f + 1 < frames; f += 2) {
                frame(f, 0, 1);
                frame(f + 1, kShaped ? 0 : 2, kShaped ? 1 : 3);
            }
        }
        for (; f < frames; ++f) frame(f, -1, -1);
        firstPlain = 2;
    }
    // The other channels one after another over the whole block.
    for (int32_t c = firstPlain; c < channels; ++c) {
        const bus_sample_t* s = job.src[c];
        uint8_t* dst = job.out + static_cast<size_t>(c) * kBytes;
        for (int32_t f = 0; f < frames; ++f, dst += stride) {
            stage_t x = s[f];
            if constexpr (DC) x = x + job.dc;
            P::Put(job, x, c, dst);
        }
    }
    if constexpr (D != kDitherNone) *shared.dither = ditherState;
}

template <int K, int D, int ST, bool DC>
void PickMul(const SJob& job, bool mul) {
    if (mul)
        Kernel<K, D, ST, DC, true>(job);
    else
        Kernel<K, D, ST, DC, false>(job);
}

template <int K, int D, int ST>
void PickDc(const SJob& job, bool dc, bool mul) {
    if (dc)
        PickMul<K, D, ST, true>(job, mul);
    else
        PickMul<K, D, ST, false>(job, mul);
}

template <int K, int D>
void PickStage(const SJob& job, int stage, bool dc, bool mul) {
    switch (stage) {
        case kStageCrossfeed:
            PickDc<K, D, kStageCrossfeed>(job, dc, mul);
            break;
        case kStageSurround:
            PickDc<K, D, kStageSurround>(job, dc, mul);
            break;
        default:
            PickDc<K, D, kStageNone>(job, dc, mul);
            break;
    }
}

template <int K>
void PickDither(const SJob& job, int dither, int stage, bool dc, bool mul) {
    if constexpr (OutTraits<K>::kFloat) {
        PickStage<K, kDitherNone>(job, stage, dc, mul);
    } else {
        switch (dither) {
            case kDitherPlain:
                PickStage<K, kDitherPlain>(job, stage, dc, mul);
                break;
            case kDitherShaped:
                PickStage<K, kDitherShaped>(job, stage, dc, mul);
                break;
            default:
                PickStage<K, kDitherNone>(job, stage, dc, mul);
                break;
        }
    }
}

void Convert(const bus_sample_t* const* bus, int32_t channels, int32_t samples, void* out,
             const SAudioFormat& format, const int32_t* channelMap, SCrossfeedState* crossfeed,
             SSurroundState* surround, double gain, SDitherState* dither, const double* dcOffset,
             bool shaped) {
    if (channels < 1 || channels > 8 || samples < channels || bus == nullptr || out == nullptr)
        return;
    SJob job{};
    job.channels = channels;
    job.frames = samples / channels;
    job.out = static_cast<uint8_t*>(out);
    for (int32_t c = 0; c < channels; ++c) job.src[c] = bus[channelMap ? channelMap[c] : c];

    const OutKind kind = ChooseOutput(format);
    if (kind == kOutOther) {
        // No layout of this width: the block is written as silence.
        const size_t bytes = format.bitsPerSample / 8u;
        std::memset(out, 0, static_cast<size_t>(job.frames) * channels * bytes);
        return;
    }

    // The gain and the offset reach the 32-bit build's stage as floats: they
    // are narrowed before the block's rounding mode applies.
    const stage_t offset = dcOffset ? static_cast<stage_t>(*dcOffset) : stage_t{0};
    const float narrowGain = static_cast<float>(gain);

    FPUMode rounding;
    int stage = kStageNone;
    if (channels == 2 && crossfeed != nullptr) {
        stage = kStageCrossfeed;
    } else if (channels >= 2 && surround != nullptr) {
        stage = kStageSurround;
    }
    job.crossfeed = crossfeed;
    job.surround = surround;
    job.dither = dither;
    job.dc = offset;

    const bool isFloat = kind == kOutF32 || kind == kOutF64;
    bool mul = true;
    if constexpr (kWideBuild) {
        const double scale = kOutScale[kind];
        const double xg = stage == kStageCrossfeed ? crossfeed->gain : 1.0;
        if (isFloat) {
            const double a = std::fabs(gain);
            const bool unity = std::fabs(gain - 1.0) <= 1e-8 * (a > 1.0 ? a : 1.0);
            if (unity) {
                job.factor = xg;
                mul = stage == kStageCrossfeed;
            } else {
                job.factor = gain * scale * xg;
            }
        } else {
            job.factor = stage == kStageCrossfeed ? gain * scale * xg : gain * scale;
        }
    } else {
        // Single precision: the gain is a float; unity within 1e-6 relative
        // (float kinds only); gain x scale (x the crossfeed's gain) formed once,
        // in double for 32-bit integers; float kinds apply the crossfeed's
        // gain before the output gain instead.
        const float g = narrowGain;
        const float xg = stage == kStageCrossfeed ? crossfeed->gain : 1.0f;
        job.crossfeedGain = xg;
        if (isFloat) {
            const float a = std::fabs(g);
            mul = !(std::fabs(g - 1.0f) <= 1e-6f * (a > 1.0f ? a : 1.0f));
            job.factor = g;
        } else if (kind == kOutI32) {
            const double f = static_cast<double>(g) * kOutScale[kind];
            job.factor = stage == kStageCrossfeed ? f * static_cast<double>(xg) : f;
        } else {
            const float f = g * static_cast<float>(kOutScale[kind]);
            job.factor = stage == kStageCrossfeed ? f * xg : f;
        }
    }
    const int ditherKind =
        dither == nullptr ? kDitherNone : (shaped ? kDitherShaped : kDitherPlain);
    const bool dc = dcOffset != nullptr;

    switch (kind) {
        case kOutF32:
            PickDither<kOutF32>(job, ditherKind, stage, dc, mul);
            break;
        case kOutF64:
            PickDither<kOutF64>(job, ditherKind, stage, dc, mul);
            break;
        case kOut24In32:
            PickDither<kOut24In32>(job, ditherKind, stage, dc, mul);
            break;
        case kOutI32:
            PickDither<kOutI32>(job, ditherKind, stage, dc, mul);
            break;
        case kOutI24:
            PickDither<kOutI24>(job, ditherKind, stage, dc, mul);
            break;
        default:
            PickDither<kOutI16>(job, ditherKind, stage, dc, mul);
            break;
    }

    if (ditherKind == kDitherShaped) {
        // Keep the shaping memory fast and recoverable: subnormal errors become
        // 0, and so does an error that a non-finite sample made non-finite,
        // which would otherwise silence every following block.
        for (int32_t c = 0; c < channels; ++c) {
            const bus_sample_t e = dither->err[c];
            if (std::fpclassify(e) == FP_SUBNORMAL || !std::isfinite(e)) dither->err[c] = 0;
        }
    }
}

}  // namespace

void ResetDitherState(SDitherState* s) {
    std::memset(s, 0, sizeof(*s));
    for (uint32_t i = 0; i < 4; ++i) {
        s->laneA[i] = 22222u + i;
        s->laneB[i] = 5555555u + i;
    }
    s->scalarA = 22222u;
    s->scalarB = 5555555u;
}

void ConvertOutput(const bus_sample_t* const* bus, int32_t channels, int32_t samples, void* out,
                   const SAudioFormat& format, const int32_t* channelMap,
                   SCrossfeedState* crossfeed, SSurroundState* surround, double gain,
                   SDitherState* dither, const double* dcOffset) {
    Convert(bus, channels, samples, out, format, channelMap, crossfeed, surround, gain, dither,
            dcOffset, false);
}

void ConvertOutputShaped(const bus_sample_t* const* bus, int32_t channels, int32_t samples,
                         void* out, const SAudioFormat& format, const int32_t* channelMap,
                         SCrossfeedState* crossfeed, SSurroundState* surround, double gain,
                         SDitherState* dither, const double* dcOffset) {
    Convert(bus, channels, samples, out, format, channelMap, crossfeed, surround, gain, dither,
            dcOffset, true);
}

}  // namespace ovix::OVIX_SFX_NS
