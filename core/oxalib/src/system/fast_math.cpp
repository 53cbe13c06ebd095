// The fast approximations. On x86-64 every function is built twice, for processors with FMA
// instructions and for the baseline, and the loader picks one; both give the same results
// because std::fma is exact in either build.

#include "oxalib/fast_math.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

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

// The bit layout of the IEEE binary type T (float or double).
template <typename T>
struct ieee_layout {
    using bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    using signed_bits = std::make_signed_t<bits>;
    static constexpr int kMantissaBits = std::numeric_limits<T>::digits - 1;
    static constexpr signed_bits kBias = std::numeric_limits<T>::max_exponent - 1;
    static constexpr bits kExponentMax = 2 * kBias + 1;
    static constexpr bits kMantissaMask = (bits{1} << kMantissaBits) - 1;
    static constexpr bits kExponentMask = kExponentMax << kMantissaBits;
    static constexpr bits kOne = static_cast<bits>(kBias) << kMantissaBits;
};

// The float or the double value of a constant: each is fitted to its own type.
template <typename T, std::size_t N>
constexpr std::array<T, N> per_type(const std::array<float, N>& f, const std::array<double, N>& d) {
    if constexpr (std::is_same_v<T, float>) {
        return f;
    } else {
        return d;
    }
}
template <typename T>
constexpr T per_type(float f, double d) {
    return per_type<T, 1>({f}, {d})[0];
}

// The constants of the float and double kernels; polynomials list their coefficients from the
// top.
template <typename T>
struct kernel_constants : ieee_layout<T> {
    // Magnitudes below the type's epsilon count as zero.
    static constexpr T kTiny = std::numeric_limits<T>::epsilon();

    // Sine: 2/pi, pi/2, the largest quadrant count, the polynomial.
    static constexpr T kTwoOverPi = per_type<T>(0.63661975f, 0.6366197723675814);
    static constexpr T kHalfPi = per_type<T>(1.5707964f, 1.5707963267948966);
    static constexpr T kQuadrantLimit = per_type<T>(0x1p30f, 0x1p52);
    static constexpr auto kSine =
        per_type<T, 4>({-0.00018365f, 0.00830636f, -0.16664831f, 0.9999966f},
                       {-0.00018365, 0.00830636, -0.16664831, 0.9999966});

    // Reciprocal estimate: 24/17 - 8/17 m.
    static constexpr T kRecipSlope = per_type<T>(-0.47058824f, -0.47058823529411764);
    static constexpr T kRecipIntercept = per_type<T>(1.4117647f, 1.411764705882353);

    // Arctangent: pi, pi/2, the largest ratio kept, the |x| below which the angle is pi/2, and
    // the polynomial.
    static constexpr T kAtanPi = per_type<T>(3.14159265f, 3.141592653589793);
    static constexpr T kAtanHalfPi = per_type<T>(1.57079633f, 1.5707963267948966);
    static constexpr T kRatioLimit = per_type<T>(0x1p100f, 0x1p500);
    static constexpr T kVerticalX = per_type<T>(1e-6f, 1e-6);
    static constexpr auto kAtan = per_type<T, 4>(
        {-0.044326555f, 0.15557866f, -0.3258084f, 0.99978787f},
        {-0.0443265554792128, 0.1555786518463281, -0.3258083974640975, 0.9997878412794807});

    // Logarithms: the polynomial in the mantissa, then the multiple of the exponent (the
    // logarithm of 2 in the base).
    static constexpr T kLn2 = per_type<T>(0.6931472f, 0.69314718);
    static constexpr auto kLn = per_type<T, 8>(
        {0.014127822f, -0.16525355f, 0.844007f, -2.4707117f, 4.584459f, -5.686926f, 5.1759124f,
         -2.295615f},
        {0.014127821926, -0.165253547131978, 0.844006986174912, -2.470711633419806,
         4.584458825456749, -5.686926051100417, 5.175912446351073, -2.295614848256274});
    static constexpr T kLog10Of2 = per_type<T>(0.30103f, 0.3010299957);
    static constexpr auto kLog10 =
        per_type<T, 8>({0.006135635f, -0.0717687f, 0.36654758f, -1.0730164f, 1.9910052f,
                        -2.4698007f, 2.2478702f, -0.99697286f},
                       {0.00613563520105, -0.07176870463131, 0.3665475811174, -1.07301643912502,
                        1.991005185100089, -2.46980061535534, 2.24787021998947, -0.99697286229624});

    // Exponential: the range of the exponent kept, 1/ln 2, the polynomial.
    static constexpr T kExpLow = per_type<T>(-87.3f, -708.0);
    static constexpr T kExpHigh = per_type<T>(88.7f, 709.7);
    static constexpr T kInvLn2 = per_type<T>(1.442695f, 1.442695041);
    static constexpr auto kExp = per_type<T, 8>(
        {0.00019578093f, 0.0014122663f, 0.008336937f, 0.04165989f, 0.1666657f, 0.5000006f,
         1.0000001f, 1.0f},
        {0.00019578093328483123, 0.0014122663401803872, 0.008336936973260111, 0.04165989275009526,
         0.16666570253074878, 0.5000006143673624, 1.000000059694879, 0.9999999916728642});
};

// Sine after reduction by multiples of pi/2; the polynomial error on [-pi/2, pi/2] is below
// 7e-7. Arguments beyond about 2^30 (2^52 for double) reduce meaninglessly (but safely).
template <typename T>
OXA_ALWAYS_INLINE T sin_reduced(T x) {
    using C = kernel_constants<T>;
    using U = typename C::bits;
    using S = typename C::signed_bits;
    const T a = std::fabs(x);
    const S k = static_cast<S>(clamp_to(a * C::kTwoOverPi, T(0), C::kQuadrantLimit));
    const T r = std::fma(static_cast<T>(k + (k & 1)), -C::kHalfPi, a);
    const U flip = (static_cast<U>(k >> 1) ^ static_cast<U>(k) ^ (x < T(0) ? 1u : 0u)) & 1u;
    const T r2 = r * r;
    T p = std::fma(r2, C::kSine[0], C::kSine[1]);
    p = std::fma(r2, p, C::kSine[2]);
    p = std::fma(r2, p, C::kSine[3]);
    return std::bit_cast<T>(std::bit_cast<U>(r * p) ^ (flip << (sizeof(T) * 8 - 1)));
}

// Reciprocal estimate of a positive normal value from its exponent and the linear fit
// 24/17 - 8/17 m of its mantissa m in [1, 2): relative error at most 1/17 before refinement.
template <typename T>
OXA_ALWAYS_INLINE T recip_estimate(T v) {
    using C = kernel_constants<T>;
    using U = typename C::bits;
    const U b = std::bit_cast<U>(v);
    const T m = std::bit_cast<T>((b & C::kMantissaMask) | C::kOne);
    const T scale = std::bit_cast<T>(((2 * static_cast<U>(C::kBias)) << C::kMantissaBits) -
                                     (b & C::kExponentMask));  // 2^-e
    return std::fma(m, C::kRecipSlope, C::kRecipIntercept) * scale;
}

// One Newton step refining the reciprocal estimate t of v.
template <typename T>
OXA_ALWAYS_INLINE T recip_step(T v, T t) {
    return t * std::fma(-v, t, T(2));
}

template <typename T>
OXA_ALWAYS_INLINE T atan2_kernel(T y, T x) {
    using C = kernel_constants<T>;
    const T ax = std::fabs(x);
    const T ay = std::fabs(y);
    if (ay < C::kTiny) return x >= T(0) ? T(0) : C::kAtanPi;
    if (ax < C::kTiny) return y >= T(0) ? C::kAtanHalfPi : -C::kAtanHalfPi;

    // |y| / |x| by two Newton steps on a reciprocal estimate; the second step is folded into
    // the product with |y|. The ratio is kept finite so that its reciprocal estimate is sound.
    const T t1 = recip_step(ax, recip_estimate(ax));
    T g = (ay * t1) * std::fma(-ax, t1, T(2));
    g = g < C::kRatioLimit ? g : C::kRatioLimit;

    const bool above_one = g > T(1);
    const T inv_g = recip_step(g, recip_step(g, recip_estimate(g)));
    const T h = above_one ? -inv_g : g;

    const T h2 = h * h;
    T p = std::fma(h2, C::kAtan[0], C::kAtan[1]);
    p = std::fma(h2, p, C::kAtan[2]);
    p = std::fma(h2, p, C::kAtan[3]);
    T angle = h * p + (above_one ? C::kAtanHalfPi : T(0));
    if (x < T(0)) angle = C::kAtanPi - angle;
    if (ax < C::kVerticalX) angle = C::kAtanHalfPi;
    return y >= T(0) ? angle : -angle;
}

// A logarithm of x from its exponent e and mantissa m in [1, 2): a polynomial of degree 7 in m
// (coefficients k from the top, pairs of them evaluated side by side) plus e times `log2`,
// the logarithm of 2 in the base.
template <typename T>
OXA_ALWAYS_INLINE T log_kernel(T x, const std::array<T, 8>& k, T log2) {
    using C = kernel_constants<T>;
    using U = typename C::bits;
    using S = typename C::signed_bits;
    const U bits = std::bit_cast<U>(x);
    const T e =
        static_cast<T>(static_cast<S>((bits >> C::kMantissaBits) & C::kExponentMax) - C::kBias);
    const T m = std::bit_cast<T>((bits & C::kMantissaMask) | C::kOne);
    const T m2 = m * m;
    T c = std::fma(std::fma(k[0], m, k[1]), m2, std::fma(k[2], m, k[3]));
    c = std::fma(c, m2, std::fma(k[4], m, k[5]));
    return std::fma(c, m2, std::fma(k[6], m, std::fma(e, log2, k[7])));
}

template <typename T>
OXA_ALWAYS_INLINE T pow_kernel(T base, T exponent) {
    using C = kernel_constants<T>;
    using U = typename C::bits;
    using S = typename C::signed_bits;
    if (std::fabs(exponent) < C::kTiny) return T(1);
    if (std::fabs(base) < C::kTiny) return T(0);
    const T ln = log_kernel(base, C::kLn, C::kLn2);

    // e^y as 2^k e^d with |d| below about ln 2: a polynomial of degree 7 in d, with the
    // coefficients in pairs as above, scaled by adding k to the exponent.
    const T y = clamp_to(exponent * ln, C::kExpLow, C::kExpHigh);
    const S k = static_cast<S>(y * C::kInvLn2);
    const T d = std::fma(static_cast<T>(k), -C::kLn2, y);
    const T d2 = d * d;
    T p = std::fma(std::fma(C::kExp[0], d, C::kExp[1]), d2, std::fma(C::kExp[2], d, C::kExp[3]));
    p = std::fma(p, d2, std::fma(C::kExp[4], d, C::kExp[5]));
    p = std::fma(p, d2, std::fma(C::kExp[6], d, C::kExp[7]));
    return std::bit_cast<T>(std::bit_cast<U>(p) + (static_cast<U>(k) << C::kMantissaBits));
}

}  // namespace

OXA_FMA_CLONES void fast_sincosf(float* sine, float* cosine, float x) {
    *sine = sin_reduced(x);
    *cosine = sin_reduced(x + kernel_constants<float>::kHalfPi);
}

OXA_FMA_CLONES void fast_sincos(double* sine, double* cosine, double x) {
    *sine = sin_reduced(x);
    *cosine = sin_reduced(x + kernel_constants<double>::kHalfPi);
}

OXA_FMA_CLONES float fast_atan2f(float y, float x) { return atan2_kernel(y, x); }

OXA_FMA_CLONES double fast_atan2(double y, double x) { return atan2_kernel(y, x); }

OXA_FMA_CLONES float fast_powf(float base, float exponent) { return pow_kernel(base, exponent); }

OXA_FMA_CLONES double fast_pow(double base, double exponent) { return pow_kernel(base, exponent); }

OXA_FMA_CLONES float fast_log10f(float x) {
    using C = kernel_constants<float>;
    return log_kernel(x, C::kLog10, C::kLog10Of2);
}

OXA_FMA_CLONES double fast_log10(double x) {
    using C = kernel_constants<double>;
    return log_kernel(x, C::kLog10, C::kLog10Of2);
}

}  // namespace oxa::math
