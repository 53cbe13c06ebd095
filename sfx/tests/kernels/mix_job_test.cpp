// The per-sound record helpers in each build's precision: the step ratio,
// the fixed-point rate step (20.44 in the 64-bit build, 18.14 in the 32-bit
// one, where a ratio just above 1 mixes through the direct kernels), and the
// unity and silence tests of the gains. Expected values come from
// mix_job_reference.py (exact rationals, rounded to each format directly).
#include "kernels/mix_job.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace ovix::OVIX_SFX_NS {
namespace {

TEST(MixJob, RateStepTruncatesTheRatioInTheBuildsFixedPoint) {
    struct Row {
        double t;
        int32_t integer64;
        uint64_t fraction64;
        int32_t integer32;
        uint32_t fraction32;
    };
    // Output of mix_job_reference.py.
    const Row rows[] = {
        {1.0, 1, 0x0ull, 1, 0u},
        {1.00005, 1, 0x346DC5D6ull, 1, 0u},
        {0.99995, 0, 0xFFFCB923A29ull, 0, 16383u},
        {2.0, 2, 0x0ull, 2, 0u},
        {1.5, 1, 0x80000000000ull, 1, 8192u},
        {0.0, 0, 0x0ull, 0, 0u},
        {1.0 + 0x1p-14, 1, 0x40000000ull, 1, 1u},
        {1.0 + 0x1p-15, 1, 0x20000000ull, 1, 0u},
    };
    for (const Row& row : rows) {
        SMixParams p{};
        const int32_t integer = ByBuild(row.integer64, row.integer32);
        const uint64_t fraction = ByBuild(row.fraction64, uint64_t{row.fraction32});
        EXPECT_EQ(ComputeMixStep(row.t, &p), integer == 1 && fraction == 0) << row.t;
        EXPECT_EQ(p.stepInteger, integer) << row.t;
        EXPECT_EQ(uint64_t{p.stepFraction}, fraction) << row.t;
    }
    EXPECT_EQ(kMixStepFractionBits, ByBuild(44u, 14u));

    // Out of range ratios saturate; NaN has no step.
    SMixParams p{};
    ComputeMixStep(1e30, &p);
    EXPECT_EQ(p.stepFraction, (mix_step_fraction_t{1} << kMixStepFractionBits) - 1);
    EXPECT_EQ(p.stepInteger, ByBuild(int32_t{0x7FFFF}, int32_t{0x1FFFF}));
    ComputeMixStep(std::bit_cast<double>(0x7FF8000000000000ull), &p);
    EXPECT_EQ(p.stepInteger, 0);
    EXPECT_EQ(p.stepFraction, 0u);
}

TEST(MixJob, StepRatioIsFormedInTheBuildsPrecision) {
    struct Row {
        double rate;
        uint32_t source, bus;
        double ratio64;
        uint32_t ratio32Bits;
    };
    // Output of mix_job_reference.py: rate x source first, then / bus.
    const Row rows[] = {
        {1.0, 44100, 48000, 0.91875, 0x3F6B3333},
        {1.0001, 44100, 48000, 0.9188418749999999, 0x3F6B3939},
        {0.5, 96000, 44100, 1.08843537414966, 0x3F8B51DA},
        {1.0, 48000, 48000, 1.0, 0x3F800000},
    };
    for (const Row& row : rows) {
        const mix_real_t t = MixStepRatio(row.rate, row.source, row.bus);
        if constexpr (kWideBuild)
            EXPECT_EQ(t, row.ratio64) << row.rate;
        else
            EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(t)), row.ratio32Bits) << row.rate;
    }
    // 44100 into 48000: 0.91875 x 2^44 truncated in the 64-bit build; in the
    // 32-bit build the float 0.91875 (0x3F6B3333) x 16384 = 15052.79..., so
    // (0, 15052).
    SMixParams p{};
    EXPECT_FALSE(ComputeMixStep(MixStepRatio(1.0, 44100, 48000), &p));
    EXPECT_EQ(p.stepInteger, 0);
    EXPECT_EQ(uint64_t{p.stepFraction}, ByBuild(0xEB333333333ull, uint64_t{15052}));
}

TEST(MixJob, UnityAndSilenceTolerancesOfTheBuild) {
    struct Row {
        double gain;
        bool unity64, unity32;
    };
    // |g - 1| <= tol x max(1, |g|) in the build's type: tol 1e-8 or 1e-6.
    const Row unity[] = {
        {1.0, true, true},        {1.0 + 5e-9, true, true}, {1.0 - 5e-9, true, true},
        {1.0000005, false, true}, {0.9999995, false, true}, {1.000002, false, false},
        {0.999998, false, false}, {-1.0, false, false},     {1.0 + 2e-8, false, true},
    };
    for (const Row& row : unity) {
        EXPECT_EQ(IsUnityMixGain(row.gain), ByBuild(row.unity64, row.unity32)) << row.gain;
        SMixParams params{};
        const bus_sample_t ones[2] = {1, 1};
        FillMixGains(&params, row.gain, ones, 2);
        EXPECT_EQ(params.unity, ByBuild(row.unity64, row.unity32) ? 1 : 0) << row.gain;
        EXPECT_EQ(params.gain[1], static_cast<bus_sample_t>(row.gain));
    }
    // |g| <= 1e-8 or 1e-6 is silent.
    const Row silent[] = {
        {0.0, true, true},   {5e-9, true, true},   {-5e-9, true, true},
        {1e-6, false, true}, {-1e-6, false, true}, {2e-6, false, false},
    };
    for (const Row& row : silent)
        EXPECT_EQ(IsSilentMixGain(row.gain), ByBuild(row.unity64, row.unity32)) << row.gain;

    // The voice gain is taken in the build's type before the product: in the
    // 32-bit build 0.1 x 3 is the float product of float(0.1) and 3.
    SMixParams params{};
    const bus_sample_t three[1] = {3};
    FillMixGains(&params, 0.1, three, 1);
    EXPECT_EQ(params.gain[0], static_cast<bus_sample_t>(static_cast<bus_sample_t>(0.1) * 3));
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
