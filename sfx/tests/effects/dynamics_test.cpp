// The compressor and the automatic gain control: their static curves, time
// constants, windows and the numbers their settings define.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

#include "effect_test_support.h"
#include "effects/agc.h"
#include "effects/compressor.h"

namespace {

using namespace effect_test;
namespace fx = ovix::OVIX_SFX_NS::effect;
namespace sfxns = ovix::OVIX_SFX_NS;

SEffectParams CompressorBlock(float ratio, float threshold, float knee, float attack, float release,
                              float lookahead, float window, float gain) {
    SEffectParams p = MakeParams(13);
    const float v[] = {ratio, threshold, knee, attack, release, lookahead, window, gain};
    for (int i = 0; i < 8; ++i) p.SetSlotF(i, v[i]);
    p.Put(44, SBandRecord{4, 100.0f, 0, 0.70710701f, 0.0f});
    return p;
}

SEffectParams AgcBlock(float target, float window, float lo, float hi) {
    SEffectParams p = MakeParams(12);
    p.SetSlotF(0, target);
    p.SetSlotF(1, window);
    p.SetSlotF(2, lo);
    p.SetSlotF(3, hi);
    return p;
}

// Runs blocks of `block` frames of every channel through an effect in place.
void Drive(fx::ISoftwareEffect<Sample>& e, std::vector<std::vector<Sample>>& ch,
           uint32_t block = 256) {
    const auto frames = static_cast<uint32_t>(ch[0].size());
    for (uint32_t at = 0; at < frames; at += block) {
        const uint32_t n = frames - at < block ? frames - at : block;
        std::vector<Sample*> ptrs;
        for (auto& c : ch) ptrs.push_back(c.data() + at);
        sfxns::SRenderBlock in{ptrs.data(), n, static_cast<uint32_t>(ch.size()), 0}, out{};
        e.Process(&in, &out);
        ASSERT_EQ(out.data, in.data);
    }
}

float Curve(fx::ISoftwareEffect<Sample>& e, float level) {
    float x = level, y = 0;
    sfxns::SEffectValues vx{&x, 1}, vy{&y, 1};
    EXPECT_EQ(e.GetResponse(0, &vx, &vy), 0u);
    return y;
}

TEST(Compressor, SettingsGiveTheDocumentedNumbers) {
    fx::CSoftwareEffect_Compressor limit(CompressorBlock(60, -12, 0, 10, 250, 0, 5, 0), 2, 48000);
    EXPECT_EQ(limit.State().slope, -1.0);
    fx::CSoftwareEffect_Compressor almost(CompressorBlock(59.9f, -12, 0, 10, 250, 0, 5, 0), 2,
                                          48000);
    // The slope is derived in double and then rounded to the build's type.
    EXPECT_EQ(almost.State().slope, static_cast<Sample>(-(1.0 - 1.0 / static_cast<double>(59.9f))));
    fx::CSoftwareEffect_Compressor soft(CompressorBlock(2, -20, 50, 0, 0.001f, 10, 1, 0), 2, 48000);
    EXPECT_DOUBLE_EQ(soft.State().kneeWidth, 10.0);
    EXPECT_DOUBLE_EQ(soft.State().kneeStart, -25.0);
    EXPECT_DOUBLE_EQ(soft.State().kneeEnd, -15.0);
    EXPECT_FALSE(soft.State().hardKnee);
    EXPECT_EQ(soft.State().attack, 0.0);
    EXPECT_EQ(soft.State().release,
              static_cast<Sample>(std::exp(-1.0 / (48.0 * static_cast<double>(0.001f)))));
    EXPECT_EQ(soft.State().lookaheadLines[1].delay, 480);
    fx::CSoftwareEffect_Compressor zero(CompressorBlock(2, 0, 80, 10, 250, 0, 1, 0), 1, 44100);
    EXPECT_TRUE(zero.State().hardKnee);
    EXPECT_EQ(zero.State().ring.delay, 44);
    EXPECT_GE(zero.State().ring.length, 2 * 44100 + 3);
}

TEST(Compressor, StaticCurve) {
    fx::CSoftwareEffect_Compressor c(CompressorBlock(2, -20, 0, 10, 250, 0, 5, 0), 1, 48000);
    EXPECT_FLOAT_EQ(Curve(c, -10), -15.0f);
    EXPECT_FLOAT_EQ(Curve(c, -30), -30.0f);
    std::vector<float> x(10, -10.0f), y(5, 0.0f);
    sfxns::SEffectValues vx{x.data(), 10}, vy{y.data(), 5};
    ASSERT_EQ(c.GetResponse(0, &vx, &vy), 0u);
    for (float v : y) EXPECT_FLOAT_EQ(v, -15.0f);
    // The soft knee joins both straight parts without a step.
    fx::CSoftwareEffect_Compressor s(CompressorBlock(2, -20, 50, 10, 250, 0, 5, 3), 1, 48000);
    EXPECT_FLOAT_EQ(Curve(s, -20), -20.0f + 3.0f - 25.0f * 0.25f / 10.0f);
    EXPECT_NEAR(Curve(s, -15.0001f), Curve(s, -15.0f), 1e-3);
    EXPECT_NEAR(Curve(s, -24.9999f), -25.0f + 3.0f, 1e-3);
}

// Ratio 1: no compression, the output gain alone, whatever the level.
TEST(Compressor, RatioOneIsAPlainGain) {
    fx::CSoftwareEffect_Compressor c(CompressorBlock(1, -40, 0, 0, 0.001f, 0, 5, 6), 2, 48000);
    const auto n = Noise(4096, 1.0, 5);
    std::vector<std::vector<Sample>> ch = {{n.begin(), n.end()}, {n.begin(), n.end()}};
    Drive(c, ch);
    const double g = std::pow(10.0, 6.0 / 20.0);
    for (size_t i = 0; i < n.size(); ++i) ASSERT_NEAR(ch[1][i], g * n[i], 1e-5 * g);
}

// A steady level far above the threshold settles on the static curve; the
// detector's level is the mean square over the window.
TEST(Compressor, SettlesOnTheStaticCurve) {
    fx::CSoftwareEffect_Compressor c(CompressorBlock(4, -20, 0, 1, 100, 0, 5, 0), 1, 48000);
    std::vector<std::vector<Sample>> ch = {std::vector<Sample>(48000, 0.5)};
    Drive(c, ch);
    const double length = 240.0;  // 5 ms
    const double level = 10.0 * std::log10(0.25 * (length - 1) / length);
    const double g = -0.75 * (level + 20.0);
    EXPECT_NEAR(ch[0].back(), 0.5 * std::pow(10.0, g / 20.0), 1e-4);
}

// Attack and release: the smoothed level covers 1 - 1/e of a step in one time
// constant. It is read back from the gain through the static curve.
TEST(Compressor, AttackAndRelease) {
    const double rate = 48000, attackMs = 50, releaseMs = 200;
    fx::CSoftwareEffect_Compressor c(CompressorBlock(2, -60, 0, 50, 200, 0, 1, 0), 1, rate);
    const size_t quiet = 96000, loud = 30000, after = 60000;  // 10 time constants each
    std::vector<std::vector<Sample>> ch(1);
    ch[0].assign(quiet, 0.01);
    ch[0].insert(ch[0].end(), loud, 1.0);
    ch[0].insert(ch[0].end(), after, 0.01);
    const auto in = ch[0];
    Drive(c, ch);
    auto smoothed = [&](size_t i) {  // g = -0.5 (s + 60)
        const double g = 20.0 * std::log10(ch[0][i] / in[i]);
        return -60.0 + g / -0.5;
    };
    const double lowLevel = smoothed(quiet - 1), highLevel = smoothed(quiet + loud - 1);
    EXPECT_NEAR(lowLevel, 20 * std::log10(0.01), 0.5);
    EXPECT_NEAR(highLevel, 0.0, 0.5);
    const size_t settle = 24;  // about half the detector's 1 ms window
    const double attack = smoothed(quiet + settle + static_cast<size_t>(attackMs * 48));
    EXPECT_NEAR((attack - lowLevel) / (highLevel - lowLevel), 1 - std::exp(-1.0), 0.02);
    const double release = smoothed(quiet + loud + settle + static_cast<size_t>(releaseMs * 48));
    EXPECT_NEAR((highLevel - release) / (highLevel - lowLevel), 1 - std::exp(-1.0), 0.02);
}

TEST(Compressor, LookaheadDelaysTheAudio) {
    fx::CSoftwareEffect_Compressor c(CompressorBlock(1, 0, 0, 10, 250, 10, 5, 0), 2, 48000);
    const auto n = Noise(2000, 1.0, 8);
    std::vector<std::vector<Sample>> ch = {{n.begin(), n.end()}, {n.begin(), n.end()}};
    Drive(c, ch, 300);
    for (size_t i = 0; i < 480; ++i) ASSERT_EQ(ch[0][i], 0.0);
    for (size_t i = 480; i < n.size(); ++i) ASSERT_EQ(ch[1][i], static_cast<Sample>(n[i - 480]));
}

TEST(Compressor, SilenceThenUnityAndSideChain) {
    fx::CSoftwareEffect_Compressor c(CompressorBlock(4, -20, 40, 10, 50, 0, 5, 0), 1, 48000);
    std::vector<std::vector<Sample>> ch = {std::vector<Sample>(96000, 0.0)};
    Drive(c, ch);
    EXPECT_LT(c.State().smoothed, ByBuild(-3000.0, -380.0));  // the fast logarithm of 0
    const auto n = Noise(1000, 0.001, 2);
    ch[0].assign(n.begin(), n.end());
    Drive(c, ch);
    for (size_t i = 0; i < n.size(); ++i) ASSERT_EQ(ch[0][i], static_cast<Sample>(n[i]));

    SEffectParams p = CompressorBlock(4, -20, 40, 10, 50, 0, 5, 0);
    p.SetSlotU(8, 1);
    p.Put(44, SBandRecord{11, 1000.0f, 0, 1.0f, 0.0f});  // a 0 dB peak is no filter
    fx::CSoftwareEffect_Compressor none(p, 1, 48000);
    EXPECT_EQ(none.State().sideChain, nullptr);
    p.Put(44, SBandRecord{4, 100.0f, 0, 0.70710701f, 0.0f});
    fx::CSoftwareEffect_Compressor hp(p, 1, 48000);
    ASSERT_NE(hp.State().sideChain, nullptr);
    EXPECT_EQ(hp.State().sideChain->kind, 4);
    // The side chain filters in the build's sample type: single precision in
    // the 32-bit build, with the coefficients that class rounds.
    const auto* section =
        dynamic_cast<const ovix::OVIX_SFX_NS::filter::CSoftwareFilter_HighPassT<Sample>*>(
            hp.State().sideChain);
    ASSERT_NE(section, nullptr);
    if constexpr (std::is_same_v<Sample, float>) {
        EXPECT_EQ(section->b0, static_cast<float>(section->terms.B0 * (1.0 / section->terms.A0)));
    }
    // A block of no channel or no frame is left alone.
    Sample v = 0.5;
    Sample* ptr = &v;
    sfxns::SRenderBlock empty{&ptr, 0, 1, 0}, out{};
    hp.Process(&empty, &out);
    sfxns::SRenderBlock none0{&ptr, 1, 0, 0};
    hp.Process(&none0, &out);
    EXPECT_EQ(v, 0.5);
}

double AgcGain(double rms) { return 1.0 + (1.0 - rms) / std::sqrt(rms); }

TEST(Agc, SteadyLevels) {
    for (double level : {0.25, 1.0, 2.0}) {
        fx::CSoftwareEffect_CompressorAGC agc(AgcBlock(0, 0.01f, -90, 90), 1, 48000);
        std::vector<std::vector<Sample>> ch = {std::vector<Sample>(4800, level)};
        Drive(agc, ch);
        const double length = 480, rms = level * std::sqrt((length - 1) / length);
        EXPECT_NEAR(ch[0].back() / level, AgcGain(rms), 0.005) << level;
    }
    EXPECT_NEAR(AgcGain(0.25), 2.5, 1e-12);
    EXPECT_NEAR(AgcGain(2.0), 0.293, 0.001);
}

// Before the window has filled once the level is the mean of what is there:
// a steady full-scale input gets exactly unity gain from the first frame.
TEST(Agc, PartlyFilledWindow) {
    fx::CSoftwareEffect_CompressorAGC agc(AgcBlock(0, 0.01f, -90, 90), 1, 48000);
    // The window's sum holds at most L - 1 squares; until it does, their mean.
    const auto length = static_cast<size_t>(agc.State().ring.delay);
    std::vector<std::vector<Sample>> ch = {std::vector<Sample>(length - 1, 1.0)};
    Drive(agc, ch, 100);
    for (Sample v : ch[0]) ASSERT_EQ(v, 1.0);
    agc.Reset();
    ch[0].assign(200, 1.0);
    Drive(agc, ch, 64);
    for (Sample v : ch[0]) ASSERT_EQ(v, 1.0);
}

TEST(Agc, SilenceLimitsAndWindows) {
    // Silence and a stereo frame whose channels cancel give the minimum gain.
    fx::CSoftwareEffect_CompressorAGC agc(AgcBlock(0, 0.08f, -40, 90), 2, 48000);
    std::vector<std::vector<Sample>> ch = {std::vector<Sample>(512, 0.5),
                                           std::vector<Sample>(512, -0.5)};
    Drive(agc, ch);
    EXPECT_EQ(ch[0][100], static_cast<Sample>(0.5 * ::exp10f(-40 * 0.05f)));
    // Equal limits of 0 dB make it a unity gain.
    fx::CSoftwareEffect_CompressorAGC unity(AgcBlock(12, 0.08f, 0, 0), 1, 48000);
    const auto n = Noise(2000, 0.8, 4);
    ch = {{n.begin(), n.end()}};
    Drive(unity, ch);
    for (size_t i = 0; i < n.size(); ++i) ASSERT_EQ(ch[0][i], static_cast<Sample>(n[i]));
    fx::CSoftwareEffect_CompressorAGC a(AgcBlock(0, 0.001f, -90, 90), 1, 44100);
    EXPECT_EQ(a.State().ring.delay, 44);
    fx::CSoftwareEffect_CompressorAGC b(AgcBlock(0, 2.0f, -90, 90), 1, 48000);
    EXPECT_EQ(b.State().ring.delay, 96000);
    EXPECT_GE(b.State().ring.length, 96001);
    // 0.01 s at 48 kHz: 479.99999 samples in double, while the 32-bit build's
    // float product rounds to 480.
    fx::CSoftwareEffect_CompressorAGC w(AgcBlock(0, 0.01f, -90, 90), 1, 48000);
    EXPECT_EQ(w.State().ring.delay, ByBuild(479, 480));
    float x[3] = {}, y[3] = {};
    sfxns::SEffectValues vx{x, 3}, vy{y, 3};
    fx::CSoftwareEffect_CompressorAGC six(AgcBlock(-6, 0.08f, -90, 90), 1, 48000);
    ASSERT_EQ(six.GetResponse(0, &vx, &vy), 0u);
    EXPECT_NEAR(y[2], -6.0, 1e-5);
}

// Shrinking the window without a Reset leaves the squares of the old window
// in the sum: the measured level reads about 3 dB high.
TEST(Agc, ShrunkWindowKeepsOldSquares) {
    SEffectParams p = AgcBlock(0, 0.2f, -90, 90);
    fx::CSoftwareEffect_CompressorAGC agc(p, 1, 8000);
    std::vector<std::vector<Sample>> ch = {std::vector<Sample>(4000, 0.25)};
    Drive(agc, ch);
    p.SetSlotF(1, 0.1f);
    agc.Update(p);
    ch[0].assign(4000, 0.25);
    Drive(agc, ch);
    EXPECT_NEAR(ch[0].back() / 0.25, AgcGain(0.25 * std::sqrt(2.0)), 0.01);
}

}  // namespace
