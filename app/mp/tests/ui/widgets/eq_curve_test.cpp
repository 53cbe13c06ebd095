// The equaliser curve the main screen's plot draws, over the real engine
// (the 32-bit build bound as the player binds it): the magnitude at every
// column of a logarithmic scale, for bands one by one and for their sum,
// against scipy.signal.freqz of the engine's own biquad coefficients for the
// same set-ups.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "ovixgfx/group.h"
#include "sfx/voice.h"
#include "sfxmini/sfx_mini.h"
#include "ui/widgets/meters/plot_grid.h"
#include "widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;
namespace kt = kestrov::testing;

// |H| in dB of each biquad (b0 b1 b2 -a1 -a2 normalised, a line each after
// the rate) at the frequencies of the first line, summed over the biquads.
constexpr char kFreqz[] = R"(
import sys, numpy as np
from scipy.signal import freqz
lines = open(sys.argv[1]).read().split('\n')
freqs = np.array([float(v) for v in lines[0].split()])
rate = float(lines[1])
total = np.zeros(len(freqs))
for line in lines[2:]:
    if not line.strip():
        continue
    b0, b1, b2, na1, na2 = [float(v) for v in line.split()]
    _, h = freqz([b0, b1, b2], [1.0, -na1, -na2], worN=freqs, fs=rate)
    total += 20 * np.log10(np.abs(h))
print(' '.join('%.6f' % v for v in total))
)";

using FilterEntry = uint32_t (*)(const sfx::SFilterParams*, uint32_t, sfx::SFilterCoefficients*);

FilterEntry EngineFilter() {
    for (uint32_t i = 0; i < sfx::mini::kBoundEntryCount; ++i)
        if (std::strcmp(sfx::mini::kBoundEntryNames[i], "IUtil::GetFilter") == 0)
            return reinterpret_cast<FilterEntry>(sfx::mini::Entries().util[i - 6]);
    return nullptr;
}

struct EqCurveHost : public testing::FakeHost {
    float GetLowestPlotFrequency() override { return 20; }
};

class EqCurveTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ASSERT_EQ(engine.InitializeBegin("test", "_32", nullptr, nullptr, nullptr), 0u);
        SetWidgetHost(&curveHost);
        const float size[2] = {465, 262};
        scale.Update(1, size, kRate);
        ASSERT_FALSE(scale.frequencies.empty());
    }
    void TearDown() override {
        SetWidgetHost(nullptr);
        engine.Shutdown();
        WidgetTest::TearDown();
    }
    // scipy's summed response of the set-ups at the scale's frequencies.
    std::vector<double> Reference(const std::vector<sfx::SFilterParams>& setups) {
        FilterEntry filter = EngineFilter();
        EXPECT_NE(nullptr, filter);
        std::ostringstream text;
        text.precision(17);
        for (float f : scale.frequencies) text << f << " ";
        text << "\n" << kRate << "\n";
        for (const sfx::SFilterParams& s : setups) {
            double c[5] = {};
            sfx::SFilterCoefficients out{c, 5};
            EXPECT_EQ(0u, filter != nullptr ? filter(&s, kRate, &out) : 1u);
            for (double v : c) text << v << " ";
            text << "\n";
        }
        const std::string path = folder + "/biquads.txt";
        std::ofstream(path) << text.str();
        std::string values;
        EXPECT_TRUE(kt::RunPythonCapture({"-c", kFreqz, path}, values));
        std::vector<double> db;
        std::istringstream in(values);
        for (double v; in >> v;) db.push_back(v);
        return db;
    }

    static constexpr uint32_t kRate = 48000;
    sfx::mini::System engine;
    EqCurveHost curveHost;
    SLogFrequencyScale scale;
};

TEST_F(EqCurveTest, BandsAndTheirSumMatchFreqzOfTheEnginesBiquads) {
    // Peaking bands, a low shelf and a high-pass, as presets carry them.
    const std::vector<sfx::SFilterParams> setups = {
        {sfx::kFilterKindPeakingEQ, 62, 0, 1.41f, 6},
        {sfx::kFilterKindPeakingEQ, 1000, 0, 0.7f, -9},
        {sfx::kFilterKindLowShelf, 200, 2, 1, 4},
        {sfx::kFilterKindPeakingEQ, 12000, 1, 1, 3},
        {sfx::kFilterKindHighPass, 40, 0, 0.707f, 0},
    };
    std::vector<sfx::SFilterResponseRequest> requests;
    std::vector<SPlotResponse> responses;
    requests.reserve(setups.size());
    for (const sfx::SFilterParams& s : setups) requests.push_back({0, &s, 1});
    for (const sfx::SFilterResponseRequest& r : requests) responses.push_back({&r, 1});
    const float origin[2] = {0, 0};

    // One curve per band: the values left are the last band's.
    for (size_t band = 0; band < setups.size(); ++band) {
        std::vector<SPlotResponse> one = {responses[band]};
        std::vector<SPlotColours> colours(1);
        gfx::IRenderableGroup* group =
            DrawResponseCurves(scale, origin, one, colours, false, 48, true);
        ASSERT_NE(nullptr, group);
        const std::vector<double> expected = Reference({setups[band]});
        ASSERT_EQ(scale.values.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(expected[i], scale.values[i], 0.01)
                << "band " << band << " at " << scale.frequencies[i] << " Hz";
        group->Release();
    }

    // The summed curve.
    std::vector<SPlotColours> colours(setups.size());
    gfx::IRenderableGroup* group =
        DrawResponseCurves(scale, origin, responses, colours, true, 48, true);
    ASSERT_NE(nullptr, group);
    const std::vector<double> expected = Reference(setups);
    ASSERT_EQ(scale.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], scale.values[i], 0.02) << "at " << scale.frequencies[i] << " Hz";
    group->Release();
}

}  // namespace
}  // namespace ovix::mp::ui
