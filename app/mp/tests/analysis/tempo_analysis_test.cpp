// The tempo measurement on blocks fed without a bus: click tracks made by sox
// (a 1 ms click on every beat, 60 s, at 44.1 and 48 kHz) give their tempo,
// whatever the block size and sample type; a stereo pair of opposite sign
// folds to silence and a track shorter than the slowest beat gives 0; the
// frame, hop and lag sizes at both rates.
#include "analysis/tempo_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/bpm_detector.h"
#include "kestrov/testing.h"

namespace {

namespace kt = kestrov::testing;
using ovix::mp::analysis::CBpmDetector;
using ovix::mp::analysis::CMasterMixBpmAnalysisCallback;

// The sox command of a click track: one 1 ms click per beat for `seconds`,
// at `rate`, in `channels` (the second negated with `opposite`), as raw
// 16-bit samples (negation is exact there).
std::vector<std::string> ClickCommand(double bpm, uint32_t rate, double seconds, uint32_t channels,
                                      bool opposite) {
    const double period = 60.0 / bpm;
    const auto beats = static_cast<int>(std::ceil(seconds / period));
    std::vector<std::string> argv = {"sox",
                                     "-D",
                                     "-n",
                                     "-r",
                                     std::to_string(rate),
                                     "-c",
                                     std::to_string(channels),
                                     "-t",
                                     "raw",
                                     "-e",
                                     "signed",
                                     "-b",
                                     "16",
                                     "-",
                                     "synth",
                                     "0.001",
                                     "sine",
                                     "1000",
                                     "vol",
                                     "0.5",
                                     "pad",
                                     "0",
                                     std::to_string(period - 0.001),
                                     "repeat",
                                     std::to_string(beats - 1),
                                     "trim",
                                     "0",
                                     std::to_string(seconds)};
    if (opposite) argv.insert(argv.end(), {"remix", "1", "1v-1"});
    return argv;
}

// The click track as interleaved float samples.
std::vector<float> ClickTrack(double bpm, uint32_t rate, double seconds = 60, uint32_t channels = 1,
                              bool opposite = false) {
    kt::Bytes raw;
    std::string err;
    EXPECT_TRUE(kt::RunCapture(ClickCommand(bpm, rate, seconds, channels, opposite), raw, &err))
        << err;
    std::vector<float> out;
    for (const int16_t s : kt::AsVector<int16_t>(raw)) out.push_back(static_cast<float>(s) / 32768);
    return out;
}

// bpm-tools' reading of the same click track (taken at 44.1 kHz, its rate).
double BpmToolsReading(double bpm, uint32_t rate) {
    std::string command;
    for (const std::string& arg : ClickCommand(bpm, rate, 60, 1, false)) command += arg + " ";
    command += "| sox -t raw -r " + std::to_string(rate) +
               " -e signed -b 16 -c 1 - -t raw -r 44100 -e float -b 32 - | bpm";
    std::string out, err;
    EXPECT_TRUE(kt::RunCapture({"sh", "-c", command}, out, &err)) << err;
    return std::strtod(out.c_str(), nullptr);
}

// The stored tempo of interleaved samples fed in blocks of `block` frames.
template <class T>
int32_t TempoOf(const std::vector<float>& interleaved, uint32_t channels, uint32_t rate,
                uint32_t block = 8820) {
    CMasterMixBpmAnalysisCallback<T> callback(channels, rate);
    const size_t frames = interleaved.size() / channels;
    std::vector<std::vector<T>> planes(channels, std::vector<T>(block));
    std::vector<const T*> pointers(channels);
    for (size_t at = 0; at < frames; at += block) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(block, frames - at));
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < n; ++i)
                planes[c][i] = static_cast<T>(interleaved[(at + i) * channels + c]);
            pointers[c] = planes[c].data();
        }
        callback.Take(pointers.data(), n);
    }
    return callback.Complete();
}

TEST(TempoDetector, FrameHopAndLagSizesAtBothRates) {
    const struct {
        float rate;
        int32_t frame, hop;
        float perMinute;
        int32_t lags;  // for a series of 6000 hops
    } cases[] = {
        {44100.0f, 882, 441, 6000.0f, 1745},
        {48000.0f, 960, 480, 6000.0f, 1745},
    };
    for (const auto& c : cases) {
        const CBpmDetector detector(c.rate);
        EXPECT_EQ(detector.FrameSize(), c.frame) << c.rate;
        EXPECT_EQ(detector.Hop(), c.hop) << c.rate;
        EXPECT_FLOAT_EQ(detector.HopsPerMinute(), c.perMinute) << c.rate;
        EXPECT_EQ(detector.LagRange(6000), c.lags) << c.rate;
        EXPECT_EQ(detector.LagRange(1745), c.lags) << c.rate;
        // Halved until the series holds it.
        EXPECT_EQ(detector.LagRange(1744), 872) << c.rate;
        EXPECT_EQ(detector.LagRange(100), 54) << c.rate;
    }
}

TEST(TempoDetector, OneValuePerHopAndAPaddedLastHop) {
    CBpmDetector detector(44100.0f);
    const std::vector<float> samples(441 * 10 + 100, 0.25f);
    detector.Feed(samples.data(), samples.size());
    EXPECT_EQ(detector.HopCount(), 10u);
    detector.Finish();
    EXPECT_EQ(detector.HopCount(), 11u);
}

TEST(TempoDetector, ClickTracksGiveTheirTempoAtBothRates) {
    KESTROV_SKIP_UNDER_SANITIZERS("the other cases and the worker's run drive the same detector");
    for (const uint32_t rate : {44100u, 48000u}) {
        // Whole hops apart: exactly their tempo.
        for (const double bpm : {120.0, 125.0, 100.0, 150.0, 75.0}) {
            const std::vector<float> clicks = ClickTrack(bpm, rate);
            ASSERT_EQ(clicks.size(), size_t{rate} * 60) << bpm << " at " << rate;
            EXPECT_EQ(TempoOf<float>(clicks, 1, rate), static_cast<int32_t>(bpm))
                << bpm << " at " << rate;
        }
        // Between hops: within one of what bpm-tools reads.
        for (const double bpm : {128.0, 174.0, 140.0, 97.0})
            EXPECT_NEAR(TempoOf<float>(ClickTrack(bpm, rate), 1, rate), BpmToolsReading(bpm, rate),
                        1.0)
                << bpm << " at " << rate;
    }
}

TEST(TempoDetector, BlockSizeSampleTypeAndFurtherChannelsChangeNothing) {
    const std::vector<float> mono = ClickTrack(125, 48000);
    // The same clicks on both channels of a stereo bus, and on the first two
    // of four whose last two carry a steady tone the fold leaves out.
    std::vector<float> stereo, four;
    for (size_t i = 0; i < mono.size(); ++i) {
        stereo.insert(stereo.end(), {mono[i], mono[i]});
        const float tone = 0.5f * std::sin(static_cast<float>(i) * 0.07f);
        four.insert(four.end(), {mono[i], mono[i], tone, -tone});
    }
    EXPECT_EQ(TempoOf<float>(mono, 1, 48000, 9600), 125);
    EXPECT_EQ(TempoOf<float>(mono, 1, 48000, 1), 125);
    EXPECT_EQ(TempoOf<float>(mono, 1, 48000, 1001), 125);
    EXPECT_EQ(TempoOf<double>(mono, 1, 48000, 9600), 125);
    EXPECT_EQ(TempoOf<float>(stereo, 2, 48000, 9600), 125);
    EXPECT_EQ(TempoOf<double>(four, 4, 48000, 777), 125);
}

TEST(TempoDetector, WhatHoldsNoTempoGivesZero) {
    for (const uint32_t rate : {44100u, 48000u}) {
        // Opposite channels fold to silence: every series is zero.
        EXPECT_EQ(TempoOf<float>(ClickTrack(120, rate, 60, 2, true), 2, rate), 0) << rate;
        // One second is shorter than the slowest beat's period in hops.
        EXPECT_EQ(TempoOf<float>(ClickTrack(120, rate, 1), 1, rate), 0) << rate;
        CMasterMixBpmAnalysisCallback<float> nothing(2, rate);
        EXPECT_EQ(nothing.Complete(), 0) << rate;
    }
}

}  // namespace
