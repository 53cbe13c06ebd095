// The approximations against libm (computed in double), with the error bounds stated per test.

#include "oxalib/fast_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using namespace oxa::math;
constexpr double kPi = std::numbers::pi;

TEST(FastMath, IsqrtIsTheExactFloor) {
    struct Case {
        std::uint32_t x, root;
    };
    for (const Case c : {Case{0, 0},
                         {1, 1},
                         {3, 1},
                         {4, 2},
                         {24, 4},
                         {25, 5},
                         {99, 9},
                         {2147483647u, 46340},
                         {4294967295u, 65535},
                         {4294836225u, 65535},
                         {4294836224u, 65534}}) {
        EXPECT_EQ(isqrt(c.x), c.root) << c.x;
    }
    // Around every perfect square: r*r - 1, r*r and r*r + 2r (the last value with root r).
    for (std::uint64_t r = 1; r < 65536; ++r) {
        const auto sq = static_cast<std::uint32_t>(r * r);
        ASSERT_EQ(isqrt(sq - 1), r - 1);
        ASSERT_EQ(isqrt(sq), r);
        ASSERT_EQ(isqrt(static_cast<std::uint32_t>(r * r + 2 * r)), r);
    }
}

TEST(FastMath, SinCosAgainstLibm) {
    std::mt19937 gen(1);
    // Float: 1.2e-6 within one turn either side (the polynomial's 7e-7 plus float rounding of
    // the reduced argument); 1e-5 up to |x| = 100, where the rounded pi/2 of the reduction
    // shows. Double: the polynomial's bound, 7.1e-7, at any of these arguments.
    double worst_near = 0, worst_far = 0, worst_double = 0;
    for (int i = 0; i < 200000; ++i) {
        const float xn = std::uniform_real_distribution<float>(-2 * kPi, 2 * kPi)(gen);
        const float xf = std::uniform_real_distribution<float>(-100, 100)(gen);
        const double xd = std::uniform_real_distribution<double>(-100, 100)(gen);
        float s, c;
        fast_sincosf(&s, &c, xn);
        worst_near = std::max(
            {worst_near, std::fabs(s - std::sin(double{xn})), std::fabs(c - std::cos(double{xn}))});
        fast_sincosf(&s, &c, xf);
        worst_far = std::max(
            {worst_far, std::fabs(s - std::sin(double{xf})), std::fabs(c - std::cos(double{xf}))});
        double sd, cd;
        fast_sincos(&sd, &cd, xd);
        worst_double =
            std::max({worst_double, std::fabs(sd - std::sin(xd)), std::fabs(cd - std::cos(xd))});
    }
    EXPECT_LT(worst_near, 1.2e-6);
    EXPECT_LT(worst_far, 1e-5);
    EXPECT_LT(worst_double, 7.1e-7);

    float s, c, s1, c1;
    fast_sincosf(&s, &c, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_NEAR(c, 1.0, 1e-6);
    fast_sincosf(&s, &c, static_cast<float>(kPi));
    EXPECT_NEAR(s, 0.0, 1e-6);
    EXPECT_NEAR(c, -1.0, 1e-6);
    fast_sincosf(&s, &c, -1.0f);
    fast_sincosf(&s1, &c1, 1.0f);
    EXPECT_EQ(s, -s1);
    EXPECT_NEAR(c, std::cos(1.0), 1e-6);
}

TEST(FastMath, Atan2AgainstLibm) {
    std::mt19937 gen(2);
    // 2e-4 radian: the polynomial's 1.7e-4 plus the Newton reciprocals' error.
    double worst_f = 0, worst_d = 0;
    for (int i = 0; i < 200000; ++i) {
        float y = std::uniform_real_distribution<float>(-10, 10)(gen);
        float x = std::uniform_real_distribution<float>(-10, 10)(gen);
        switch (i % 4) {  // small, large and ordinary ratios
            case 0:
                y *= 1e-3f;
                break;
            case 1:
                x *= 1e-3f;
                break;
            case 2:
                y *= 1e6f;
                break;
            default:
                break;
        }
        if (std::fabs(y) < 0x1p-23f) continue;  // answered by rule, checked below
        worst_f =
            std::max(worst_f, std::fabs(fast_atan2f(y, x) - std::atan2(double{y}, double{x})));
        worst_d = std::max(worst_d, std::fabs(fast_atan2(y, x) - std::atan2(double{y}, double{x})));
    }
    EXPECT_LT(worst_f, 2e-4);
    EXPECT_LT(worst_d, 2e-4);

    EXPECT_NEAR(fast_atan2f(1, 1), kPi / 4, 2e-4);
    EXPECT_NEAR(fast_atan2f(1, -1), 3 * kPi / 4, 2e-4);
    EXPECT_NEAR(fast_atan2f(-1, -1), -3 * kPi / 4, 2e-4);
    EXPECT_FLOAT_EQ(fast_atan2f(0, -1), static_cast<float>(kPi));
    EXPECT_FLOAT_EQ(fast_atan2f(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(fast_atan2f(0, -0.0f), 0.0f);
    EXPECT_FLOAT_EQ(fast_atan2f(1, 0), static_cast<float>(kPi / 2));
    EXPECT_FLOAT_EQ(fast_atan2f(-1, 0), static_cast<float>(-kPi / 2));
    // A tiny negative y with x < 0 answers +pi by rule (libm gives -pi).
    EXPECT_FLOAT_EQ(fast_atan2f(-1e-8f, -2), static_cast<float>(kPi));
    EXPECT_DOUBLE_EQ(fast_atan2(0, -1), kPi);
    EXPECT_DOUBLE_EQ(fast_atan2(1, 0), kPi / 2);
    EXPECT_NEAR(fast_atan2(-1, -1), -3 * kPi / 4, 2e-4);
}

TEST(FastMath, PowAgainstLibm) {
    std::mt19937 gen(3);
    // Relative error per unit of (1 + |b| + |b ln a|): the logarithm's absolute error is
    // scaled by b, the exponential's by the size of its argument. Measured bounds: 4e-6 for
    // float (its polynomial is summed in float), 1e-6 for double.
    double worst_f = 0, worst_d = 0;
    for (int i = 0; i < 200000; ++i) {
        const float a = std::exp(std::uniform_real_distribution<float>(-10, 10)(gen));
        const float b = std::uniform_real_distribution<float>(-8, 8)(gen);
        const double y = b * std::log(double{a});
        if (std::fabs(y) > 80) continue;
        const double ref = std::pow(double{a}, double{b});
        const double scale = 1 + std::fabs(b) + std::fabs(y);
        worst_f = std::max(worst_f, std::fabs(fast_powf(a, b) - ref) / ref / scale);
        worst_d = std::max(worst_d, std::fabs(fast_pow(a, b) - ref) / ref / scale);
    }
    EXPECT_LT(worst_f, 4e-6);
    EXPECT_LT(worst_d, 1e-6);

    EXPECT_NEAR(fast_powf(2, 10), 1024, 0.01);
    EXPECT_NEAR(fast_powf(3, 3), 27, 1e-4);
    EXPECT_EQ(fast_powf(5, 0), 1.0f);
    EXPECT_EQ(fast_powf(0, 3), 0.0f);
    EXPECT_EQ(fast_pow(5, 0), 1.0);
    EXPECT_EQ(fast_pow(0, 3), 0.0);
    // The engine's gain: 10^(dB/20).
    EXPECT_NEAR(fast_pow(10, -6 * 0.05), std::pow(10.0, -0.3), 1e-6);
    // Results past the range saturate near the largest and smallest normal values.
    EXPECT_TRUE(std::isfinite(fast_powf(10, 50)));
    EXPECT_GT(fast_powf(10, 50), 1e38f);
    EXPECT_GT(fast_powf(10, -50), 0.0f);
    EXPECT_LT(fast_powf(10, -50), 1e-37f);
    EXPECT_GT(fast_pow(10, 400), 1e308);
    EXPECT_GT(fast_pow(10, -400), 0.0);
}

TEST(FastMath, Log10AgainstLibm) {
    std::mt19937 gen(4);
    // Absolute error: 2.5e-6 for float (the polynomial summed in float) plus the rounding of
    // results up to 38 in size; 5e-7 for double.
    double worst_f = 0, worst_d = 0;
    for (int i = 0; i < 200000; ++i) {
        const float x = std::exp(std::uniform_real_distribution<float>(-80, 80)(gen));
        const double xd = std::exp(std::uniform_real_distribution<double>(-700, 700)(gen));
        const double rf = std::log10(double{x});
        worst_f = std::max(worst_f, std::fabs(fast_log10f(x) - rf) - 2.4e-7 * std::fabs(rf));
        worst_d = std::max(worst_d, std::fabs(fast_log10(xd) - std::log10(xd)));
    }
    EXPECT_LT(worst_f, 2.5e-6);
    EXPECT_LT(worst_d, 5e-7);
    EXPECT_NEAR(fast_log10f(1000), 3, 1e-5);
    // Zero gives a finite value (the engine's silence level relies on it).
    EXPECT_NEAR(fast_log10(0.0), -1023 * std::log10(2.0), 1e-3);
}

TEST(FastMath, TwoLaneValuesWorkLaneByLane) {
    const vfloat_x2_t a{1.5f, -2.0f}, b{0.25f, 4.0f};
    EXPECT_EQ(a + b, (vfloat_x2_t{1.75f, 2.0f}));
    EXPECT_EQ(a - b, (vfloat_x2_t{1.25f, -6.0f}));
    EXPECT_EQ(a * b, (vfloat_x2_t{0.375f, -8.0f}));
    EXPECT_EQ(vfloat_x2_t{3.0f}, (vfloat_x2_t{3.0f, 3.0f}));
    EXPECT_EQ(vfloat_x2_t{}, (vfloat_x2_t{0.0f, 0.0f}));
    static_assert(sizeof(vfloat_x2_t) == 8);

    const vfloat64_x2_t c{1.0, 2.0}, d{3.0, -1.0};
    EXPECT_EQ(c * d + c, (vfloat64_x2_t{4.0, 0.0}));
    EXPECT_EQ(fma(c, d, c), (vfloat64_x2_t{4.0, 0.0}));
    EXPECT_EQ(min(c, d), (vfloat64_x2_t{1.0, -1.0}));
    EXPECT_EQ(max(c, d), (vfloat64_x2_t{3.0, 2.0}));
    static_assert(sizeof(vfloat64_x2_t) == 16 && alignof(vfloat64_x2_t) == 16);
}

}  // namespace
