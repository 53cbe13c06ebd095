// The gain summary on blocks fed without a bus: the peak and DC-offset rules
// on mono cases worked by hand, not-a-number samples, the channel limit, and
// the loudness mode's refusal of what the meter cannot measure.
#include "analysis/gain_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using ovix::mp::analysis::CGainSummary;
using ovix::mp::analysis::SGainRequest;
using ovix::mp::analysis::SGainResult;

// Mono samples from -0.4 to 0.6 whose mean is 0.1.
std::vector<double> RampWithMeanTenth() { return {-0.4, 0.1, 0.1, 0.1, 0.6}; }

template <class T>
SGainResult Measure(const std::vector<double>& mono, const SGainRequest& request,
                    bool* stored = nullptr) {
    std::vector<T> samples(mono.begin(), mono.end());
    CGainSummary<T> summary(1, 44100, request);
    const T* channels[] = {samples.data()};
    summary.Take(channels, static_cast<uint32_t>(samples.size()));
    SGainResult out;
    const bool ok = summary.Complete(-14.0f, out);
    if (stored != nullptr) *stored = ok;
    return out;
}

template <class T>
class GainSummary : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GainSummary, SampleTypes);

TYPED_TEST(GainSummary, PeakAndOffsetFollowTheWorkedCases) {
    struct Case {
        const char* name;
        SGainRequest request;
        std::vector<double> samples;
        double gain;
        double dc;
    };
    const Case cases[] = {
        // The offset is removed before the peak is taken: peak 0.5.
        {"gain and offset", {true, true, false}, RampWithMeanTenth(), 2.0, -0.1},
        // Without the offset the peak is 0.6.
        {"gain only", {true, false, false}, RampWithMeanTenth(), 1.0 / 0.6, 0.0},
        {"offset only", {false, true, false}, RampWithMeanTenth(), 1.0, -0.1},
        {"silence keeps unit gain", {true, true, false}, std::vector<double>(64, 0.0), 1.0, 0.0},
        {"no samples", {true, true, false}, {}, 1.0, 0.0},
        {"not-a-number ignored",
         {true, false, false},
         {0.25, std::numeric_limits<double>::quiet_NaN(), -0.5},
         2.0,
         0.0},
    };
    for (const Case& c : cases) {
        bool stored = false;
        const SGainResult r = Measure<TypeParam>(c.samples, c.request, &stored);
        EXPECT_TRUE(stored) << c.name;
        EXPECT_FALSE(r.r128) << c.name;
        EXPECT_NEAR(r.gain, c.gain, 1e-5) << c.name;
        EXPECT_NEAR(r.dcOffset, c.dc, 1e-6) << c.name;
    }
}

TYPED_TEST(GainSummary, LoudnessModeStoresNothingItCannotMeasure) {
    struct Case {
        const char* name;
        std::vector<double> samples;
    };
    const Case cases[] = {
        {"silence", std::vector<double>(44100 * 2, 0.0)},
        // Shorter than one 400 ms gating block.
        {"0.3 s", std::vector<double>(44100 * 3 / 10, 0.25)},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        bool stored = true;
        Measure<TypeParam>(c.samples, {false, true, true}, &stored);
        EXPECT_FALSE(stored) << c.name;
    }
}

TYPED_TEST(GainSummary, EightChannelsAreReadAndNoMore) {
    // A peak only on the eighth channel counts; one on a ninth is not read.
    constexpr uint32_t kFrames = 16;
    std::vector<std::vector<TypeParam>> planes(9, std::vector<TypeParam>(kFrames, 0.1));
    planes[7][3] = static_cast<TypeParam>(0.5);
    planes[8][3] = static_cast<TypeParam>(0.9);
    std::vector<const TypeParam*> channels;
    for (auto& p : planes) channels.push_back(p.data());
    CGainSummary<TypeParam> summary(9, 48000, {true, false, false});
    summary.Take(channels.data(), kFrames);
    SGainResult out;
    ASSERT_TRUE(summary.Complete(-14.0f, out));
    EXPECT_NEAR(out.gain, 2.0, 1e-5);
}

}  // namespace
