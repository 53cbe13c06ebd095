#pragma once
// Approximations of elementary functions for per-sample and per-frame code, and the two-lane
// value types that let the DSP templates run two channels in lock-step.
//
// Accuracy is about six decimal digits (the arctangent about four); only the edge cases noted
// on each function are handled, and no function sets errno or raises a floating-point trap.
// Everything here is pure and may run on any thread. The fused multiply-adds are written out
// with std::fma so that the results do not depend on the compiler's contraction settings.

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace oxa::math {

// ---------------------------------------------------------------------------------------------
// Two-lane values: lane 0 and lane 1 are two independent channels; every operation works lane
// by lane and no value moves between lanes. A default-constructed value is uninitialised;
// value-initialisation (T{}) gives zeros. A single scalar fills both lanes.

// Two lanes of T, aligned to Align bytes. Use the two names below.
template <typename T, std::size_t Align>
struct alignas(Align) two_lane_value {
    T v[2];

    two_lane_value() = default;
    constexpr two_lane_value(T both) : v{both, both} {}
    constexpr two_lane_value(T lane0, T lane1) : v{lane0, lane1} {}

    constexpr T& operator[](int lane) { return v[lane]; }
    constexpr const T& operator[](int lane) const { return v[lane]; }

    constexpr two_lane_value& operator+=(const two_lane_value& o) {
        v[0] += o.v[0];
        v[1] += o.v[1];
        return *this;
    }
    constexpr two_lane_value& operator-=(const two_lane_value& o) {
        v[0] -= o.v[0];
        v[1] -= o.v[1];
        return *this;
    }
    constexpr two_lane_value& operator*=(const two_lane_value& o) {
        v[0] *= o.v[0];
        v[1] *= o.v[1];
        return *this;
    }

    // Friends defined here are plain functions, not templates, so a scalar operand still
    // converts into both lanes.
    friend constexpr two_lane_value operator+(two_lane_value a, const two_lane_value& b) {
        return a += b;
    }
    friend constexpr two_lane_value operator-(two_lane_value a, const two_lane_value& b) {
        return a -= b;
    }
    friend constexpr two_lane_value operator*(two_lane_value a, const two_lane_value& b) {
        return a *= b;
    }
    friend constexpr two_lane_value operator-(const two_lane_value& a) {
        return {-a.v[0], -a.v[1]};
    }
    friend constexpr bool operator==(const two_lane_value& a, const two_lane_value& b) {
        return a.v[0] == b.v[0] && a.v[1] == b.v[1];
    }
};

using vfloat_x2_t = two_lane_value<float, alignof(float)>;
// Two doubles, 16-byte aligned so that a pair is one vector register.
using vfloat64_x2_t = two_lane_value<double, 16>;

// Lane-wise a * b + c with a single rounding, minimum and maximum. Templates, so that a call
// with plain numbers never converts them into lanes (and never hides std::fma and friends).
template <class V>
concept two_lane = std::same_as<V, vfloat_x2_t> || std::same_as<V, vfloat64_x2_t>;

template <two_lane V>
inline V fma(const V& a, const V& b, const V& c) {
    return {std::fma(a.v[0], b.v[0], c.v[0]), std::fma(a.v[1], b.v[1], c.v[1])};
}
template <two_lane V>
constexpr V min(const V& a, const V& b) {
    return {b.v[0] < a.v[0] ? b.v[0] : a.v[0], b.v[1] < a.v[1] ? b.v[1] : a.v[1]};
}
template <two_lane V>
constexpr V max(const V& a, const V& b) {
    return {a.v[0] < b.v[0] ? b.v[0] : a.v[0], a.v[1] < b.v[1] ? b.v[1] : a.v[1]};
}

// ---------------------------------------------------------------------------------------------
// Exact integer square root: floor(sqrt(x)) for every 32-bit x, never rounded up.
// At run time the double square root gives it directly: it is correctly rounded, and below 2^32
// a root never lies within rounding distance of the next integer. Constant evaluation builds
// the root bit by bit from the top.

constexpr std::uint32_t isqrt(std::uint32_t x) {
    if (!std::is_constant_evaluated()) {
        return static_cast<std::uint32_t>(std::sqrt(static_cast<double>(x)));
    }
    std::uint32_t result = 0;
    std::uint32_t bit = 1u << 30;  // highest power of four that fits in 32 bits
    while (bit > x) bit >>= 2;
    while (bit != 0) {
        if (x >= result + bit) {
            x -= result + bit;
            result = (result >> 1) + bit;
        } else {
            result >>= 1;
        }
        bit >>= 2;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// The approximations. Each evaluates its polynomials with fused multiply-adds; on x86-64 the
// library carries a build that uses the processor's FMA instructions, chosen when the library
// loads, and a baseline build that gets the same results from the C library's fma.

// Sine and cosine together; the cosine is the sine of x + pi/2. Absolute error about 1e-6 for
// moderate |x| (the reduction uses a rounded pi/2, so the error grows slowly with |x|).
void fast_sincosf(float* sine, float* cosine, float x);
void fast_sincos(double* sine, double* cosine, double x);

// Angle of the point (x, y) in radians, -pi to pi, within 2e-4 of atan2. |y| below 2^-23
// (2^-52 for double) gives 0 for x >= 0 (also -0) and pi for x < 0; |x| below that gives
// +-pi/2 by the sign of y.
float fast_atan2f(float y, float x);
double fast_atan2(double y, double x);

// base^exponent for positive normal bases, relative error about 1e-6 * (1 + |exponent| +
// |exponent ln base|). |exponent| below 2^-23 (2^-52 for double) gives 1, then |base| below
// that bound gives 0. A negative base is taken by its magnitude. Results beyond the range of
// the type saturate at about its largest or smallest normal value instead of overflowing.
float fast_powf(float base, float exponent);
double fast_pow(double base, double exponent);

// Base-10 logarithm of a positive normal value, absolute error about 1e-6. Other inputs give
// finite values without meaning: 0 gives the exponent of the smallest normal times log10 2
// (about -38.2 for float, -307.95 for double); a negative value is taken by its magnitude.
float fast_log10f(float x);
double fast_log10(double x);

}  // namespace oxa::math
