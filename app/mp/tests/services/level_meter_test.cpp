// The ten-millisecond level meters: their mean square against numpy over
// the same samples, the block length each output rate takes, the groups of
// four and the recovery from a running sum that float error drove negative.
#include "services/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis_test_support.h"

namespace {

using analysis_test::Noise;

using ovix::mp::rms::CreateLevelMeter;
using ovix::mp::rms::LevelMeterLength;

TEST(LevelMeter, RateTakesTheBlockOfTenMilliseconds) {
    struct Case {
        int32_t rate;
        int32_t length;
    };
    const Case cases[] = {{1, 80},          {8000, 80},       {8001, 110},      {11025, 110},
                          {22050, 220},     {44100, 441},     {44101, 480},     {48000, 480},
                          {96000, 960},     {176400, 1764},   {192000, 1920},   {384000, 3840},
                          {768000, 7680},   {1536000, 15360}, {2822400, 28224}, {2822401, 30720},
                          {12000000, 30720}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(LevelMeterLength(c.rate), c.length);
        auto meter = CreateLevelMeter(c.rate);
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(meter->GetMeanSquare(), 0.0f);
    }
}

// Every member of the family over noise fed in uneven chunks: the value after
// each chunk is numpy's mean square of the last 4*floor(N/4) samples fed.
TEST(LevelMeter, MeanSquareMatchesNumpyForEveryBlockLength) {
    const int32_t rates[] = {8000,   11025,  16000,   22050,   24000,   32000,  44100,
                             48000,  88200,  96000,   176400,  192000,  352800, 384000,
                             705600, 768000, 1411200, 1536000, 2822400, 5644800};
    std::vector<float> fedAll;
    std::vector<std::string> runs;
    std::vector<float> values;
    for (int32_t rate : rates) {
        const int32_t n = LevelMeterLength(rate);
        auto meter = CreateLevelMeter(rate);
        ASSERT_NE(meter, nullptr);
        // Enough to wrap the ring more than once, in chunks of 512 and a
        // remainder the meter ignores.
        const std::vector<float> x = Noise(static_cast<size_t>(n) * 2 + 1000, 7u + n, 0.7f);
        size_t fed = 0;
        float last = 0.0f;
        size_t at = 0;
        while (at < x.size()) {
            const size_t chunk = std::min<size_t>(512, x.size() - at);
            last = meter->Process(x.data() + at, static_cast<int32_t>(chunk));
            for (size_t i = 0; i < chunk / 4 * 4; ++i) fedAll.push_back(x[at + i]);
            fed += chunk / 4 * 4;
            at += chunk;
        }
        EXPECT_EQ(meter->GetMeanSquare(), last);
        runs.push_back(std::to_string(n) + ":" + std::to_string(fed));
        values.push_back(last);
    }
    const std::vector<double> ref = analysis_test::Reference("meansquare", fedAll, runs);
    ASSERT_EQ(ref.size(), values.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        SCOPED_TRACE(rates[i]);
        EXPECT_NEAR(values[i], ref[i], ref[i] * 1e-4);
    }
}

TEST(LevelMeter, SteadyValuesAndGroupsOfFour) {
    struct Case {
        int32_t rate;
        float value;
        int32_t count;
        float expected;
    };
    // 80 squares of 0.25 over 80; at 44.1 kHz the ring holds 440 samples of
    // the 441 it divides by; a full-scale sine reads 0.5 (0 dB).
    const Case cases[] = {
        {8000, 0.5f, 512, 0.25f},
        {44100, 0.5f, 2048, 0.25f * 440.0f / 441.0f},
        {88200, 0.25f, 4096, 0.0625f * 880.0f / 882.0f},
        {11025, 1.0f, 1024, 108.0f / 110.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto meter = CreateLevelMeter(c.rate);
        std::vector<float> x(c.count, c.value);
        EXPECT_NEAR(meter->Process(x.data(), c.count), c.expected, 1e-6);
    }
    // Seven samples feed four; three feed none; negative counts nothing.
    auto meter = CreateLevelMeter(8000);
    const float ones[7] = {1, 1, 1, 1, 1, 1, 1};
    EXPECT_FLOAT_EQ(meter->Process(ones, 7), 4.0f / 80.0f);
    EXPECT_FLOAT_EQ(meter->Process(ones, 3), 4.0f / 80.0f);
    EXPECT_FLOAT_EQ(meter->Process(ones, -5), 4.0f / 80.0f);
    EXPECT_FLOAT_EQ(meter->Process(nullptr, 8), 4.0f / 80.0f);
    meter->Reset();
    EXPECT_EQ(meter->GetMeanSquare(), 0.0f);

    auto sine = CreateLevelMeter(48000);
    std::vector<float> s(4800);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0));
    const float ms = sine->Process(s.data(), static_cast<int32_t>(s.size()));
    EXPECT_NEAR(10.0 * std::log10(2.0 * ms), 0.0, 0.01);
}

// Loud noise followed by silence leaves float residue in the running sum;
// where it is negative the meter answers 0 and starts afresh.
TEST(LevelMeter, NegativeResidueResetsTheMeter) {
    bool seenNegative = false;
    for (uint32_t seed = 1; seed < 400 && !seenNegative; ++seed) {
        auto meter = CreateLevelMeter(8000);
        const std::vector<float> loud = Noise(400, seed, 30.0f);
        meter->Process(loud.data(), 400);
        const std::vector<float> quiet(80, 0.0f);
        const float value = meter->Process(quiet.data(), 80);
        EXPECT_GE(value, 0.0f);
        if (value == 0.0f) {
            // Cleared: one group of ones reads exactly 4 / 80.
            const float ones[4] = {1, 1, 1, 1};
            EXPECT_FLOAT_EQ(meter->Process(ones, 4), 4.0f / 80.0f);
            seenNegative = true;
        }
    }
    EXPECT_TRUE(seenNegative);
}

}  // namespace
