// The compressor and AGC plots on the headless toolkit over the real engine
// (the 32-bit build bound as the player binds it): the compressor's curve
// with a hard knee against sox's compand of steady sines at the same
// settings, with a soft knee against the textbook quadratic knee; the
// limiter note; the AGC's curve and its scaling; how much of the fill the
// present input level lights; a plot without an engine keeps its flat curve.
#include "ui/widgets/meters/dynamics_plots.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "ovixgfx/label.h"
#include "ovixgfx/line_group.h"
#include "sfxmini/sfx_mini.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;
namespace kt = kestrov::testing;

struct SCompressorWords {
    float ratio, threshold, knee, attack, release, lookahead, window, gain;
};

struct DynamicsHost : public testing::FakeHost {
    int32_t GetOutputRate() override { return 48000; }
    bool GetCompressorSettings(uint32_t words[14]) override {
        const float v[8] = {compressor.ratio,  compressor.threshold, compressor.knee,
                            compressor.attack, compressor.release,   compressor.lookahead,
                            compressor.window, compressor.gain};
        for (int i = 0; i < 14; ++i) words[i] = i < 8 ? std::bit_cast<uint32_t>(v[i]) : 0;
        return true;
    }
    bool GetAgcSettings(uint32_t words[4]) override {
        for (int i = 0; i < 4; ++i) words[i] = std::bit_cast<uint32_t>(agc[i]);
        return true;
    }
    bool IsAudioActive() override { return active; }
    bool ReadAnalyserLevel(float& value) override {
        value = meanSquare;
        return hasLevel;
    }
    SCompressorWords compressor{4, -12, 0, 60, 260, 30, 5, 2};
    float agc[4] = {0.5f, 0.2f, -18, 18};
    bool active = false, hasLevel = false;
    float meanSquare = 0;
};

// sox's peak level (dB) of a 1 kHz sine of peak `level` dB through compand
// with a hard knee at `threshold`, `ratio` above it and `gain` after it:
// the detector starts from silence, attacks at once and decays slowly (so
// that it holds the sine's peak), and the first 0.2 s, where it settles,
// are cut off.
bool SoxCompandPeak(double level, double threshold, double ratio, double gain, double& peak) {
    std::ostringstream points;
    points << threshold << "," << threshold << ",0," << threshold - threshold / ratio;
    std::string out, err;
    if (!kt::RunCapture({"sox", "-n", "-n", "synth", "1", "sine", "1000", "gain",
                         std::to_string(level), "compand", "0.001,0.5", points.str(),
                         std::to_string(gain), "-90", "trim", "0.2", "stats"},
                        out, &err))
        return false;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("Pk lev dB", 0) == 0)
            return static_cast<bool>(std::istringstream(line.substr(9)) >> peak);
    return false;
}

// The plotted output at input level x: the points on either side, joined.
float PlottedAt(const CPlotCompressor& plot, float x) {
    const std::vector<float>& in = plot.InputLevels();
    const std::vector<float>& out = plot.OutputLevels();
    for (size_t i = 1; i < in.size(); ++i)
        if (in[i] >= x) {
            const float t = (x - in[i - 1]) / (in[i] - in[i - 1]);
            return out[i - 1] + t * (out[i] - out[i - 1]);
        }
    return out.back();
}

class DynamicsPlotsTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ASSERT_EQ(engine.InitializeBegin("test", "_32", nullptr, nullptr, nullptr), 0u);
        SetWidgetHost(&dynamics);
        parent = Parent(460, 200);
    }
    void TearDown() override {
        SetWidgetHost(nullptr);
        engine.Shutdown();
        WidgetTest::TearDown();
    }
    sfx::mini::System engine;
    DynamicsHost dynamics;
    gfx::IRenderableGroup* parent = nullptr;
};

TEST_F(DynamicsPlotsTest, HardKneeFollowsSoxCompand) {
    const struct {
        float ratio, threshold, gain;
    } settings[] = {{4, -12, 2}, {2, -30, 0}, {8, -20, 6}};
    for (const auto& s : settings) {
        dynamics.compressor = {s.ratio, s.threshold, 0, 60, 260, 30, 5, s.gain};
        CPlotCompressor plot;
        ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, nullptr));
        ASSERT_EQ(static_cast<size_t>(plot.CurveRecord().count), plot.OutputLevels().size());
        EXPECT_FLOAT_EQ(-60, plot.InputLevels().front());
        EXPECT_FLOAT_EQ(0, plot.InputLevels().back());
        // Away from the corner, where sox rounds it.
        for (float level : {-50.0f, -40.0f, s.threshold - 6, s.threshold + 6, -3.0f, -1.0f}) {
            double peak = 0;
            ASSERT_TRUE(SoxCompandPeak(level, s.threshold, s.ratio, s.gain, peak));
            EXPECT_NEAR(peak, PlottedAt(plot, level), 0.1)
                << "ratio " << s.ratio << " threshold " << s.threshold << " at " << level;
        }
    }
}

TEST_F(DynamicsPlotsTest, SoftKneeIsTheQuadraticKnee) {
    // The shipped first preset: the knee is the threshold's full magnitude
    // wide (100 %), centred on it.
    dynamics.compressor = {2, -12, 100, 60, 260, 30, 5, 2};
    CPlotCompressor plot;
    ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, nullptr));
    const double t = -12, w = 12, r = 2, g = 2;
    for (size_t i = 0; i < plot.InputLevels().size(); ++i) {
        const double x = plot.InputLevels()[i];
        double y = x;
        if (2 * (x - t) > w)
            y = t + (x - t) / r;
        else if (2 * std::fabs(x - t) <= w)
            y = x + (1 / r - 1) * (x - t + w / 2) * (x - t + w / 2) / (2 * w);
        EXPECT_NEAR(y + g, plot.OutputLevels()[i], 1e-3) << "at " << x;
    }
}

TEST_F(DynamicsPlotsTest, CurveValuesAndLimiterNote) {
    const struct {
        float ratio;
        bool limiter;
    } cases[] = {{60, true}, {59.9f, false}, {100, true}, {2, false}};
    for (const auto& c : cases) {
        dynamics.compressor = {c.ratio, -20, 0, 60, 260, 30, 5, 0};
        CPlotCompressor plot;
        ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, nullptr));
        plot.Update();
        EXPECT_EQ(c.limiter, plot.Limiter()) << c.ratio;
        ASSERT_NE(nullptr, plot.LimiterLabel());
        EXPECT_EQ(c.limiter ? 1u : 0u, plot.LimiterLabel()->IsVisible()) << c.ratio;
        // The limiter holds everything above the threshold at it.
        if (c.ratio >= 60) {
            EXPECT_NEAR(-20, plot.OutputLevels().back(), 1e-4);
        }
        EXPECT_FLOAT_EQ(60, plot.CurveRecord().span);
        ASSERT_NE(nullptr, plot.CurrentCurve().fill);
        EXPECT_EQ(static_cast<uint32_t>(plot.CurveRecord().count),
                  plot.CurrentCurve().fill->GetLineCount());
    }
    // Settings from the dialog replace the player's.
    CPlotCompressor plot;
    ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, nullptr));
    plot.Update();
    const float limiter[2] = {60, -6};
    plot.SetParameters(reinterpret_cast<const uint32_t*>(limiter), 2);
    EXPECT_TRUE(plot.IsDirty());
    plot.Update();
    EXPECT_EQ(1u, plot.LimiterLabel()->IsVisible());
    EXPECT_NEAR(-6, plot.OutputLevels().back(), 1e-4);
}

TEST_F(DynamicsPlotsTest, AgcCurveIsTheTargetLevel) {
    const struct {
        float target, value;
    } cases[] = {{0.5f, 30.833334f}, {0, 30}, {-6, 20}, {1, 31.666666f}};
    for (const auto& c : cases) {
        dynamics.agc[0] = c.target;
        CPlotAgc plot;
        ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, nullptr));
        ASSERT_FALSE(plot.Gains().empty());
        for (float gain : plot.Gains()) EXPECT_NEAR(c.target, gain, 1e-4) << c.target;
        EXPECT_NEAR(c.value, plot.Gains().front() * 5 / 3 + 30, 1e-3);
        ASSERT_NE(nullptr, plot.CurrentCurve().group);
    }
}

TEST_F(DynamicsPlotsTest, PresetsSetTheLimiterWithinTheRatiosRounding) {
    // The dialog's preset record: ratio, threshold, knee, attack, release,
    // look-ahead, window, output gain, then the side chain.
    const struct {
        float ratio;
        bool limiter;
    } cases[] = {{60, true}, {59.99995f, true}, {59.9998f, false}, {4, false}, {61, true}};
    for (const auto& c : cases) {
        CPlotCompressor plot;
        ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, nullptr));
        const float preset[14] = {c.ratio, -20, 0, 60, 260, 30, 5, 0};
        EXPECT_EQ(c.limiter, plot.SetPreset(preset, sizeof preset)) << c.ratio;
        plot.Update();
        EXPECT_EQ(c.limiter ? 1u : 0u, plot.LimiterLabel()->IsVisible()) << c.ratio;
    }
    CPlotAgc agc;
    ASSERT_TRUE(agc.Create(nullptr, parent, nullptr, nullptr));
    const float target[4] = {-6, 0.2f, -18, 18};
    agc.SetPreset(target, sizeof target);
    for (float gain : agc.Gains()) EXPECT_NEAR(-6, gain, 1e-4);
}

TEST_F(DynamicsPlotsTest, ACopyKeepsTheSourceCurveOfItsMoment) {
    dynamics.compressor = {4, -20, 0, 60, 260, 30, 5, 0};
    CPlotCompressor source;
    ASSERT_TRUE(source.Create(nullptr, parent, nullptr, nullptr));
    const float limiter[14] = {60, -30, 0, 60, 260, 30, 5, 0};
    source.SetPreset(limiter, sizeof limiter);
    source.Update();
    // The copy is twice as wide and starts from the player's settings.
    std::unique_ptr<IPlot> made = source.Clone();
    auto* copy = dynamic_cast<CPlotCompressor*>(made.get());
    ASSERT_NE(nullptr, copy);
    ASSERT_TRUE(copy->Create(nullptr, Parent(920, 400), nullptr, nullptr));
    source.CopyTo(copy);
    ASSERT_GT(copy->InputLevels().size(), source.InputLevels().size());
    EXPECT_TRUE(copy->Limiter());
    EXPECT_EQ(1u, copy->LimiterLabel()->IsVisible());
    for (size_t i = 0; i < copy->InputLevels().size(); ++i)
        EXPECT_NEAR(PlottedAt(source, copy->InputLevels()[i]), copy->OutputLevels()[i], 0.2)
            << "at " << copy->InputLevels()[i];
    // Later settings of the source leave the copy as it was.
    const std::vector<float> kept = copy->OutputLevels();
    const float gentle[14] = {2, -10, 0, 60, 260, 30, 5, 0};
    source.SetPreset(gentle, sizeof gentle);
    source.Update();
    EXPECT_EQ(kept, copy->OutputLevels());

    dynamics.agc[0] = 0;
    CPlotAgc agcSource;
    ASSERT_TRUE(agcSource.Create(nullptr, parent, nullptr, nullptr));
    const float target[4] = {6, 0.2f, -18, 18};
    agcSource.SetPreset(target, sizeof target);
    std::unique_ptr<IPlot> agcMade = agcSource.Clone();
    auto* agcCopy = dynamic_cast<CPlotAgc*>(agcMade.get());
    ASSERT_NE(nullptr, agcCopy);
    ASSERT_TRUE(agcCopy->Create(nullptr, Parent(920, 400), nullptr, nullptr));
    agcSource.CopyTo(agcCopy);
    ASSERT_FALSE(agcCopy->Gains().empty());
    for (float gain : agcCopy->Gains()) EXPECT_NEAR(6, gain, 1e-4);
}

TEST(DynamicsPlotLevel, FillFollowsTheInputLevel) {
    const struct {
        bool active, hasLevel;
        float level;
        uint32_t drawn;
    } cases[] = {{false, true, -30, 400}, {true, true, -30, 200}, {true, true, -75, 0},
                 {true, false, 0, 0},     {true, true, -60, 0},   {true, true, 0, 400},
                 {true, true, 3, 400},    {true, true, -15, 300}};
    for (const auto& c : cases)
        EXPECT_EQ(c.drawn, InputLevelLineCount(400, c.active, c.hasLevel, c.level))
            << c.active << " " << c.hasLevel << " " << c.level;
}

TEST_F(DynamicsPlotsTest, ShowInputLevelDrawsPartOfTheFill) {
    CPlotCompressor plot;
    ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, nullptr));
    plot.Update();
    gfx::ILineGroup* fill = plot.CurrentCurve().fill;
    ASSERT_NE(nullptr, fill);
    const uint32_t n = fill->GetLineCount();
    dynamics.active = true, dynamics.hasLevel = true;
    dynamics.meanSquare = 0.001f;  // -30 dB
    plot.ShowInputLevel();
    EXPECT_EQ((n + 1) / 2, fill->GetDrawCount());
    dynamics.active = false;
    plot.ShowInputLevel();
    EXPECT_EQ(n, fill->GetDrawCount());
}

TEST_F(DynamicsPlotsTest, WithoutAnEngineTheCurveStaysFlat) {
    engine.Shutdown();
    CPlotCompressor plot;
    ASSERT_TRUE(plot.Create(nullptr, parent, nullptr, nullptr));
    for (float v : plot.OutputLevels()) EXPECT_EQ(-60, v);
    CPlotAgc agc;
    ASSERT_TRUE(agc.Create(nullptr, parent, nullptr, nullptr));
    for (float v : agc.Gains()) EXPECT_EQ(0, v);
}

}  // namespace
}  // namespace ovix::mp::ui
