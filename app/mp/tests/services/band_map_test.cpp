// The spectrum display's band map against numpy's spacing of the same
// edges (geomspace, linspace), with the lowest frequency at 0, negative,
// tiny and above the spectrum and a negative rate limit; the tilt weights;
// and one frame of bar levels against numpy's peak and log10 over the same
// buffer, with bins past the buffer.
#include "services/band_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace ovix::mp {
namespace {

const char* const kScript = "app/mp/tests/ui/widgets/spectrum_reference.py";

std::string Reference(const std::string& mode, const std::string& input) {
    kestrov::testing::Bytes in(input.begin(), input.end()), out;
    EXPECT_TRUE(kestrov::testing::RunPythonReference(kScript, mode, in, {}, out));
    return std::string(out.begin(), out.end());
}

std::vector<double> Numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream s(line);
    std::string word;
    while (s >> word) v.push_back(std::stod(word));
    return v;
}

struct EdgeCase {
    int32_t bands, fft, rate, limit, lowest;
    bool log;
};

// The bin a reference edge lands on, and whether it lies so close to a
// rounding boundary that float and double spacing may pick either side.
int32_t ReferenceBin(double edge, int32_t half, bool* near_half) {
    *near_half = std::isfinite(edge) && std::abs(edge - std::floor(edge) - 0.5) < 1e-3 * (1 + edge);
    if (!(edge > 0)) return 0;
    const double t = std::round(edge);
    return t < half ? static_cast<int32_t>(t) : half - 1;
}

TEST(SpectrumBandMap, EdgesMatchNumpySpacing) {
    const EdgeCase cases[] = {
        {128, 512, 44100, 44100, 20, true},   {256, 512, 48000, 44100, 20, true},
        {128, 512, 44100, 44100, 0, true},    {128, 512, 44100, 44100, -50, true},
        {128, 512, 96000, 96000, 1, true},    {128, 512, 44100, 44100, 100000, true},
        {64, 512, 44100, 22050, 30, true},    {128, 512, 44100, 44100, 20, false},
        {256, 512, 192000, 44100, 20, false}, {16, 512, 44100, -44100, 20, false},
        {16, 512, 44100, -44100, 20, true},   {128, 512, 44100, 44100, 0, false},
    };
    std::string input;
    for (const EdgeCase& c : cases) {
        input += std::to_string(c.bands) + " " + std::to_string(c.fft) + " " +
                 std::to_string(c.rate) + " " + std::to_string(c.limit) + " " +
                 std::to_string(c.lowest) + " " + (c.log ? "1" : "0") + "\n";
    }
    std::istringstream lines(Reference("edges", input));
    for (const EdgeCase& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const std::vector<double> edges = Numbers(line);
        ASSERT_EQ(static_cast<size_t>(c.bands), edges.size());
        SCOPED_TRACE(line.substr(0, 80));

        SSpectrumBandMap map;
        map.logarithmic = c.log ? 1 : 0;
        BuildSpectrumBandMap(map, c.bands, c.fft, c.rate, c.limit, 60, c.lowest);
        ASSERT_EQ(c.bands, map.bandCount);
        ASSERT_EQ(static_cast<size_t>(c.bands), map.bins.size());
        const int32_t half = c.fft / 2;
        for (int32_t i = 0; i < c.bands; ++i) {
            bool near_half = false;
            const int32_t want = ReferenceBin(edges[i], half, &near_half);
            const int32_t got = map.bins[i].hi;
            if (near_half) {
                EXPECT_LE(std::abs(got - want), 1) << "band " << i << " edge " << edges[i];
            } else {
                EXPECT_EQ(want, got) << "band " << i << " edge " << edges[i];
            }
            EXPECT_LT(got, half);
            EXPECT_EQ(i == 0 ? 0 : map.bins[i - 1].hi, map.bins[i].lo) << "shared edge " << i;
        }
    }
}

TEST(SpectrumBandMap, LowestNotAboveZeroStartsAtOneBin) {
    // Log spacing from 0 Hz or below starts at bin 1, as the linear map does.
    for (int32_t lowest : {0, -1, -20000}) {
        SSpectrumBandMap log_map, lin_map;
        log_map.logarithmic = 1;
        BuildSpectrumBandMap(log_map, 128, 512, 44100, 44100, 60, lowest);
        BuildSpectrumBandMap(lin_map, 128, 512, 44100, 44100, 60, lowest);
        ASSERT_EQ(128u, log_map.bins.size()) << lowest;
        EXPECT_EQ(1, log_map.bins[0].hi) << lowest;
        EXPECT_EQ(lin_map.bins[0].hi, log_map.bins[0].hi) << lowest;
        EXPECT_EQ(lin_map.bins.back().hi, log_map.bins.back().hi) << "same top " << lowest;
    }
}

TEST(SpectrumBandMap, ZeroRateAndDegenerateSizes) {
    SSpectrumBandMap map;
    BuildSpectrumBandMap(map, 32, 512, 44100, 44100, 60, 20);
    const std::vector<SSpectrumBandMap::SBins> before = map.bins;
    BuildSpectrumBandMap(map, 64, 1024, 0, 48000, 50, 20);
    EXPECT_EQ(32, map.bandCount);
    EXPECT_EQ(512, map.fftSize);
    EXPECT_EQ(44100, map.sampleRate);
    ASSERT_EQ(before.size(), map.bins.size());

    // An FFT without bins gives no bands, not bins below zero.
    for (int32_t fft : {0, 1, -512}) {
        BuildSpectrumBandMap(map, 32, fft, 44100, 44100, 60, 20);
        EXPECT_EQ(0, map.bandCount) << fft;
        EXPECT_TRUE(map.bins.empty()) << fft;
    }
    // One band, both spacings: one band from bin 0, finite.
    for (uint8_t log : {0, 1}) {
        SSpectrumBandMap one;
        one.logarithmic = log;
        one.tilt = 1;
        BuildSpectrumBandMap(one, 1, 512, 44100, 44100, 60, 20);
        ASSERT_EQ(1u, one.bins.size());
        EXPECT_EQ(0, one.bins[0].lo);
        EXPECT_EQ(60.0f, one.weights[0]);
    }
    GrowSpectrumBands(map, 3);
    ASSERT_EQ(3u, map.bins.size());
    EXPECT_EQ(0, map.bins[2].hi);
}

TEST(SpectrumBandMap, Weights) {
    struct Case {
        int32_t bands;
        uint8_t log, tilt;
        float first, last;  // weights of band 0 and of band min(n, 256) - 1
    } cases[] = {
        {128, 1, 1, 0.6875f * 60, 60},
        {128, 1, 0, 60, 60},
        {128, 0, 1, 60, 60},
        {300, 1, 1, 0.6875f * 60, 60},
    };
    for (const Case& c : cases) {
        SSpectrumBandMap map;
        map.logarithmic = c.log;
        map.tilt = c.tilt;
        for (float& w : map.weights) w = -1;
        BuildSpectrumBandMap(map, c.bands, 512, 44100, 44100, 60, 20);
        const int32_t k = std::min(c.bands, 256);
        EXPECT_FLOAT_EQ(c.first, map.weights[0]) << c.bands;
        EXPECT_FLOAT_EQ(c.last, map.weights[k - 1]) << c.bands;
        for (int32_t i = 1; i < k; ++i) EXPECT_GE(map.weights[i], map.weights[i - 1]);
    }
}

TEST(SpectrumLevels, MatchNumpyPeakAndLog) {
    SSpectrumBandMap map;
    map.bins = {{0, 0}, {0, 3}, {3, 3}, {3, 9}, {9, 40}, {40, 600}, {600, 601}};
    map.bandCount = static_cast<int32_t>(map.bins.size());
    const float weights[] = {60, 55, 50, 45, 40, 35, 30};
    for (size_t i = 0; i < map.bins.size(); ++i) map.weights[i] = weights[i];
    // 60 magnitudes: bins past 58 lie outside the buffer and read as silence.
    std::vector<float> mags(60);
    uint32_t seed = 12345;
    for (float& m : mags) {
        seed = seed * 1664525u + 1013904223u;
        m = static_cast<float>(seed >> 8) / 16777216.0f * 0.01f;
    }
    mags[5] = 0.5f;   // a loud bin inside band 3
    mags[40] = 1e6f;  // bin 39: above the ceiling in band 4
    SSpectrumLevelStep step;
    step.scale = 0.001f;
    step.gain = 1.1f;
    step.a = 0.6f;
    step.b = 0.4f;

    std::string input = "0.001 1.1 0.6 0.4\n";
    for (size_t i = 0; i < map.bins.size(); ++i) {
        input += std::to_string(map.bins[i].lo) + " " + std::to_string(map.bins[i].hi) + " " +
                 std::to_string(weights[i]) + " ";
    }
    input += "\n";
    for (float m : mags) input += std::to_string(m) + " ";
    input += "\n";
    std::istringstream lines(Reference("levels", input));
    std::string l1, l2;
    ASSERT_TRUE(std::getline(lines, l1));
    ASSERT_TRUE(std::getline(lines, l2));
    const std::vector<double> want_levels = Numbers(l1), want_smoothed = Numbers(l2);
    ASSERT_EQ(map.bins.size(), want_levels.size());

    std::vector<float> levels, smoothed;
    StepSpectrumLevels(map, mags.data(), mags.size(), step, levels, smoothed);
    StepSpectrumLevels(map, mags.data(), mags.size(), step, levels, smoothed);
    ASSERT_EQ(map.bins.size(), levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        // The text round trip of the magnitudes and the fast log10 stay
        // well inside 0.01 dB.
        EXPECT_NEAR(want_levels[i], levels[i], 0.01) << "band " << i;
        EXPECT_NEAR(want_smoothed[i], smoothed[i], 0.01) << "band " << i;
    }
    EXPECT_EQ(60.0f, levels[4]) << "clamped to the ceiling";
    EXPECT_EQ(0.0f, levels[6]) << "bins past the buffer are silence";
}

}  // namespace
}  // namespace ovix::mp
