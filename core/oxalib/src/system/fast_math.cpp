// The fast approximations. On x86-64 every function is built twice, for processors with FMA
// instructions and for the baseline, and the loader picks one; both give the same results
// because std::fma is exact in either build.

#include "oxalib/fast_math.h"

#include <bit>
#include <cmath>
#include <cstdint>

// Not under the thread sanitizer: its runtime is not ready when the loader runs the resolver
// that picks a build.
#if defined(__SANITIZE_THREAD__)
#define OXA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OXA_TSAN 1
#endif
#endif
#if defined(__x86_64__) && !defined(__FMA__) && !defined(OXA_TSAN) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define OXA_FMA_CLONES __attribute__((target_clones("fma", "default")))
#endif
#endif
#ifndef OXA_FMA_CLONES
#define OXA_FMA_CLONES
#endif
#define OXA_ALWAYS_INLINE inline __attribute__((always_inline))

namespace oxa::math {

namespace {

// Branch-free clamps that also map NaN to a bound, so that the float-to-integer conversions
// below are always defined.
template <typename T>
OXA_ALWAYS_INLINE constexpr T clamp_to(T v, T lo, T hi) {
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}

// Sine after reduction by multiples of pi/2; the polynomial error on [-pi/2, pi/2] is below
// 7e-7. Arguments beyond about 2^30 reduce meaninglessly (but safely).
OXA_ALWAYS_INLINE float sin_reduced(float x) {
    const float a = std::fabs(x);
    const std::int32_t k = static_cast<std::int32_t>(clamp_to(a * 0.63661975f, 0.0f, 0x1p30f));
    const float r = std::fma(static_cast<float>(k + (k & 1)), -1.5707964f, a);
    const std::uint32_t flip = (static_cast<std::uint32_t>(k >> 1) ^ static_cast<std::uint32_t>(k) ^
                                (x < 0.0f ? 1u : 0u)) &
                               1u;
    const float r2 = r * r;
    float p = std::fma(r2, -0.00018365f, 0.00830636f);
    p = std::fma(r2, p, -0.16664831f);
    p = std::fma(r2, p, 0.9999966f);
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(r * p) ^ (flip << 31));
}

OXA_ALWAYS_INLINE double sin_reduced(double x) {
    const double a = std::fabs(x);
    const std::int64_t k = static_cast<std::int64_t>(clamp_to(a * 0.6366197723675814, 0.0, 0x1p52));
    const double r = std::fma(static_cast<double>(k + (k & 1)), -1.5707963267948966, a);
    const std::uint64_t flip =
        (static_cast<std::uint64_t>(k >> 1) ^ static_cast<std::uint64_t>(k) ^ (x < 0.0 ? 1u : 0u)) &
        1u;
    const double r2 = r * r;
    double p = std::fma(r2, -0.00018365, 0.00830636);
    p = std::fma(r2, p, -0.16664831);
    p = std::fma(r2, p, 0.9999966);
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(r * p) ^ (flip << 63));
}

// Reciprocal estimate of a positive normal value from its exponent and the linear fit
// 24/17 - 8/17 m of its mantissa m in [1, 2): relative error at most 1/17 before refinement.
OXA_ALWAYS_INLINE float recip_estimate(float v) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
    const float m = std::bit_cast<float>((b & 0x007fffffu) | 0x3f800000u);
    const float scale = std::bit_cast<float>((254u << 23) - (b & 0x7f800000u));  // 2^-e
    return std::fma(m, -0.47058824f, 1.4117647f) * scale;
}

OXA_ALWAYS_INLINE double recip_estimate(double v) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    const double m = std::bit_cast<double>((b & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    const double scale =
        std::bit_cast<double>((2046ull << 52) - (b & 0x7ff0000000000000ull));  // 2^-e
    return std::fma(m, -0.47058823529411764, 1.411764705882353) * scale;
}

}  // namespace

OXA_FMA_CLONES void fast_sincosf(float* sine, float* cosine, float x) {
    *sine = sin_reduced(x);
    *cosine = sin_reduced(x + 1.5707964f);
}

OXA_FMA_CLONES void fast_sincos(double* sine, double* cosine, double x) {
    *sine = sin_reduced(x);
    *cosine = sin_reduced(x + 1.5707963267948966);
}

OXA_FMA_CLONES float fast_atan2f(float y, float x) {
    constexpr float kPi = 3.14159265f;
    constexpr float kHalfPi = 1.57079633f;
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    if (ay < 0x1p-23f) return x >= 0.0f ? 0.0f : kPi;
    if (ax < 0x1p-23f) return y >= 0.0f ? kHalfPi : -kHalfPi;

    // |y| / |x| by two Newton steps on a reciprocal estimate; the second step is folded into
    // the product with |y|. The ratio is kept finite so that its reciprocal estimate is sound.
    const float t0 = recip_estimate(ax);
    const float t1 = t0 * std::fma(-ax, t0, 2.0f);
    float g = (ay * t1) * std::fma(-ax, t1, 2.0f);
    g = g < 0x1p100f ? g : 0x1p100f;

    const bool above_one = g > 1.0f;
    const float u0 = recip_estimate(g);
    const float u1 = u0 * std::fma(-g, u0, 2.0f);
    const float inv_g = u1 * std::fma(-g, u1, 2.0f);
    const float h = above_one ? -inv_g : g;

    const float h2 = h * h;
    float p = std::fma(h2, -0.044326555f, 0.15557866f);
    p = std::fma(h2, p, -0.3258084f);
    p = std::fma(h2, p, 0.99978787f);
    float angle = h * p + (above_one ? kHalfPi : 0.0f);
    if (x < 0.0f) angle = kPi - angle;
    if (ax < 1e-6f) angle = kHalfPi;
    return y >= 0.0f ? angle : -angle;
}

OXA_FMA_CLONES double fast_atan2(double y, double x) {
    constexpr double kPi = 3.141592653589793;
    constexpr double kHalfPi = 1.5707963267948966;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    if (ay < 0x1p-52) return x >= 0.0 ? 0.0 : kPi;
    if (ax < 0x1p-52) return y >= 0.0 ? kHalfPi : -kHalfPi;

    const double t0 = recip_estimate(ax);
    const double t1 = t0 * std::fma(-ax, t0, 2.0);
    double g = (ay * t1) * std::fma(-ax, t1, 2.0);
    g = g < 0x1p500 ? g : 0x1p500;

    const bool above_one = g > 1.0;
    const double u0 = recip_estimate(g);
    const double u1 = u0 * std::fma(-g, u0, 2.0);
    const double inv_g = u1 * std::fma(-g, u1, 2.0);
    const double h = above_one ? -inv_g : g;

    const double h2 = h * h;
    double p = std::fma(h2, -0.0443265554792128, 0.1555786518463281);
    p = std::fma(h2, p, -0.3258083974640975);
    p = std::fma(h2, p, 0.9997878412794807);
    double angle = h * p + (above_one ? kHalfPi : 0.0);
    if (x < 0.0) angle = kPi - angle;
    if (ax < 1e-6) angle = kHalfPi;
    return y >= 0.0 ? angle : -angle;
}

OXA_FMA_CLONES float fast_powf(float base, float exponent) {
    if (std::fabs(exponent) < 0x1p-23f) return 1.0f;
    if (std::fabs(base) < 0x1p-23f) return 0.0f;
    constexpr float kLn2 = 0.6931472f;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(base);
    const float e = static_cast<float>(static_cast<std::int32_t>((bits >> 23) & 0xffu) - 127);
    const float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);
    const float m2 = m * m;
    float c =
        std::fma(std::fma(0.014127822f, m, -0.16525355f), m2, std::fma(0.844007f, m, -2.4707117f));
    c = std::fma(c, m2, std::fma(4.584459f, m, -5.686926f));
    const float ln = std::fma(c, m2, std::fma(5.1759124f, m, std::fma(e, kLn2, -2.295615f)));

    const float y = clamp_to(exponent * ln, -87.3f, 88.7f);
    const std::int32_t k = static_cast<std::int32_t>(y * 1.442695f);
    const float d = std::fma(static_cast<float>(k), -kLn2, y);
    const float d2 = d * d;
    float p = std::fma(std::fma(0.00019578093f, d, 0.0014122663f), d2,
                       std::fma(0.008336937f, d, 0.04165989f));
    p = std::fma(p, d2, std::fma(0.1666657f, d, 0.5000006f));
    p = std::fma(p, d2, std::fma(1.0000001f, d, 1.0f));
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(p) +
                                (static_cast<std::uint32_t>(k) << 23));
}

OXA_FMA_CLONES double fast_pow(double base, double exponent) {
    if (std::fabs(exponent) < 0x1p-52) return 1.0;
    if (std::fabs(base) < 0x1p-52) return 0.0;
    constexpr double kLn2 = 0.69314718;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(base);
    const double e = static_cast<double>(static_cast<std::int64_t>((bits >> 52) & 0x7ffu) - 1023);
    const double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    const double m2 = m * m;
    double c = std::fma(std::fma(0.014127821926, m, -0.165253547131978), m2,
                        std::fma(0.844006986174912, m, -2.470711633419806));
    c = std::fma(c, m2, std::fma(4.584458825456749, m, -5.686926051100417));
    const double ln =
        std::fma(c, m2, std::fma(5.175912446351073, m, std::fma(e, kLn2, -2.295614848256274)));

    const double y = clamp_to(exponent * ln, -708.0, 709.7);
    const std::int64_t k = static_cast<std::int64_t>(y * 1.442695041);
    const double d = std::fma(static_cast<double>(k), -kLn2, y);
    const double d2 = d * d;
    double p = std::fma(std::fma(0.00019578093328483123, d, 0.0014122663401803872), d2,
                        std::fma(0.008336936973260111, d, 0.04165989275009526));
    p = std::fma(p, d2, std::fma(0.16666570253074878, d, 0.5000006143673624));
    p = std::fma(p, d2, std::fma(1.000000059694879, d, 0.9999999916728642));
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(p) +
                                 (static_cast<std::uint64_t>(k) << 52));
}

OXA_FMA_CLONES float fast_log10f(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const float e = static_cast<float>(static_cast<std::int32_t>((bits >> 23) & 0xffu) - 127);
    const float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);
    const float m2 = m * m;
    float c =
        std::fma(std::fma(0.006135635f, m, -0.0717687f), m2, std::fma(0.36654758f, m, -1.0730164f));
    c = std::fma(c, m2, std::fma(1.9910052f, m, -2.4698007f));
    return std::fma(c, m2, std::fma(2.2478702f, m, std::fma(e, 0.30103f, -0.99697286f)));
}

OXA_FMA_CLONES double fast_log10(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const double e = static_cast<double>(static_cast<std::int64_t>((bits >> 52) & 0x7ffu) - 1023);
    const double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    const double m2 = m * m;
    double c = std::fma(std::fma(0.00613563520105, m, -0.07176870463131), m2,
                        std::fma(0.3665475811174, m, -1.07301643912502));
    c = std::fma(c, m2, std::fma(1.991005185100089, m, -2.46980061535534));
    return std::fma(c, m2,
                    std::fma(2.24787021998947, m, std::fma(e, 0.3010299957, -0.99697286229624)));
}

}  // namespace oxa::math
