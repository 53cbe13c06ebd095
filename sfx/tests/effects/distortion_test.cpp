// Distortion, ring modulator and auto-wah: their filters against cookbook
// designs run by scipy, their fixed rules and the fault mends.
#include "effects/distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "effect_test_support.h"
#include "effects/ring_modulator.h"

namespace {

using namespace effect_test;
namespace fx = ovix::OVIX_SFX_NS::effect;

constexpr uint32_t kDistortionFrames = 4096;

double DistortionTolerance() { return ByBuild(1e-7, 2e-4); }

SEffectParams DistortionBlock(float edge, float gain, float cutoff, float centre, float width) {
    SEffectParams p = MakeParams(3);
    const float v[] = {edge, gain, cutoff, centre, width};
    for (int i = 0; i < 5; ++i) p.SetSlotF(i, v[i]);
    return p;
}

SEffectParams RingBlock(float waveform, float hz, float cutoff) {
    SEffectParams p = MakeParams(10);
    p.SetSlotF(0, waveform);
    p.SetSlotF(1, hz);
    p.SetSlotF(2, cutoff);
    return p;
}

std::vector<double> RunDistortion(fx::ISoftwareEffect<Sample>& e, const std::vector<double>& x) {
    std::vector<Sample> buf(x.begin(), x.end());
    for (size_t at = 0; at < buf.size(); at += 500)
        e.ProcessInPlace(buf.data() + at,
                         static_cast<uint32_t>(std::min<size_t>(500, buf.size() - at)));
    return std::vector<double>(buf.begin(), buf.end());
}

float Octaves(float centre, float width) {
    return std::log10((centre + width / 2.0f) / (centre - width / 2.0f)) * 0.30103f;
}

class Distortion : public ::testing::Test {
protected:
    static std::vector<double> x;
    static std::map<std::string, std::vector<double>> ref;

    static void SetUpTestSuite() {
        x = Noise(kDistortionFrames, 0.2, 17);
        // With edge 0 a signal below full scale passes the saturator and the
        // clipper unchanged and doubled: the effect is linear.
        const std::string bands = "\"fs\":48000,\"records\":[[1,6000,0," + Num(0.70710677f) +
                                  ",0],[11,2500,1," + Num(Octaves(2500, 2000)) + ",-6]]";
        std::vector<ReferenceJob> jobs = {
            {"bands", bands, x, {}},
            {"ringmod",
             "\"fs\":48000,\"fc\":800,\"inc\":" + Num(2048.0 * 440.0 / kRate) + ",\"waveform\":0",
             x,
             {}},
            {"ringmod",
             "\"fs\":48000,\"fc\":300,\"inc\":" + Num(2048.0 * static_cast<double>(97.5f) / kRate) +
                 ",\"waveform\":1",
             x,
             {}},
        };
        std::string error;
        ASSERT_TRUE(RunReferences(jobs, error)) << error;
        ref["distortion"] = jobs[0].out;
        ref["ring0"] = jobs[1].out;
        ref["ring1"] = jobs[2].out;
    }
};

std::vector<double> Distortion::x;
std::map<std::string, std::vector<double>> Distortion::ref;

TEST_F(Distortion, LinearRegionMatchesScipy) {
    fx::CSoftwareEffect_Distortion d(DistortionBlock(0, -6, 6000, 2500, 2000), kRate);
    const auto out = RunDistortion(d, x);
    std::vector<double> want = ref["distortion"];
    for (double& v : want) v *= 2.0;
    EXPECT_LT(MaxDiff(out, want), DistortionTolerance());
}

TEST_F(Distortion, DocumentedNumbers) {
    fx::CSoftwareEffect_Distortion d(DistortionBlock(0.2f, -26, 8000, 3600, 3600), kRate);
    EXPECT_NEAR(d.Bandwidth(), std::log10(3.0) * 0.30103, 1e-6);
    EXPECT_NEAR(d.Bandwidth(), 0.1436, 1e-4);
    EXPECT_DOUBLE_EQ(d.Clip(), 1.0 - static_cast<double>(0.2f));
    EXPECT_DOUBLE_EQ(d.Shape(), static_cast<double>(0.2f) * 250);
    EXPECT_NEAR(d.Emphasis().terms.B0,
                1 + std::sin(2 * M_PI * 3600 / kRate) *
                        std::sinh(std::log(2) / 2 * d.Bandwidth() * 2 * M_PI * 3600 / kRate /
                                  std::sin(2 * M_PI * 3600 / kRate)) *
                        std::pow(10, -0.65),
                1e-6);
    fx::CSoftwareEffect_Distortion low(DistortionBlock(0.2f, -26, 24000, 3600, 3600), 44100);
    EXPECT_EQ(low.LowPass().setup.frequency, 22046.0f);
    // Edge 1: the clipper gives 0 and only the saturator acts.
    fx::CSoftwareEffect_Distortion hard(DistortionBlock(1, 0, 8000, 3600, 100), kRate);
    const auto out = RunDistortion(hard, Noise(2000, 1.0, 3));
    for (double v : out) ASSERT_LT(std::fabs(v), 0.1);
}

// A width of at least twice the centre has no band width in octaves: the
// emphasis filter falls back to a pass-through and the output stays finite.
TEST_F(Distortion, WideEmphasisIsAPassThrough) {
    for (float width : {7200.0f, 9000.0f, 24000.0f}) {
        fx::CSoftwareEffect_Distortion d(DistortionBlock(0.5f, 10, 8000, 3600, width), kRate);
        EXPECT_EQ(d.Emphasis().b0, 1.0);
        EXPECT_EQ(d.Emphasis().b1, 0.0);
        EXPECT_EQ(d.Emphasis().f1, 0.0);
        const auto out = RunDistortion(d, Noise(4000, 1.0, 5));
        EXPECT_TRUE(AllFinite(out));
    }
}

TEST_F(Distortion, ResetClearsBothFilters) {
    const auto block = DistortionBlock(0.3f, -10, 5000, 2000, 1000);
    fx::CSoftwareEffect_Distortion d(block, kRate);
    RunDistortion(d, Noise(1000, 1.0, 6));
    d.Reset();
    EXPECT_EQ(d.LowPass().s1, 0.0);
    EXPECT_EQ(d.Emphasis().s2, 0.0);
    fx::CSoftwareEffect_Distortion fresh(block, kRate);
    EXPECT_EQ(RunDistortion(d, x), RunDistortion(fresh, x));
}

TEST_F(Distortion, RingModulatorMatchesScipy) {
    fx::CSoftwareEffect_RingModulator sine(RingBlock(0, 440, 800), kRate);
    EXPECT_NEAR(sine.Oscillator().increment, 2048.0 * 440 / kRate, ByBuild(1e-12, 1e-6));
    EXPECT_LT(MaxDiff(RunDistortion(sine, x), ref["ring0"]), DistortionTolerance());
    fx::CSoftwareEffect_RingModulator tri(RingBlock(1.7f, 97.5f, 300), kRate);
    EXPECT_LT(MaxDiff(RunDistortion(tri, x), ref["ring1"]), DistortionTolerance());
}

TEST_F(Distortion, RingModulatorRules) {
    fx::CSoftwareEffect_RingModulator still(RingBlock(0, 0, 800), kRate);
    for (double v : RunDistortion(still, x)) ASSERT_EQ(v, 0.0);
    fx::CSoftwareEffect_RingModulator ramp(RingBlock(2, 300, 100), kRate);
    std::vector<Sample> buf(1);
    for (int i = 0; i < 5000; ++i) {
        buf[0] = 0.1;
        ramp.ProcessInPlace(buf.data(), 1);
        ASSERT_GE(ramp.Oscillator().value, 0.0);
    }
    EXPECT_NEAR(
        fx::CSoftwareEffect_RingModulator(RingBlock(0, 440, 0), 44100).Oscillator().increment,
        20.43, 0.01);
}

// The ring modulator's high-pass in direct form I, y = c0 x + c1 x1 + c2 x2
// + c3 y1 + c4 y2 with every product rounded and the sums taken left to right
// (a fused chain changes three of the four outputs seen here in the 32-bit
// build). Triangle table at a quarter of the rate: the oscillator reads 0, 1,
// -0, -1, so odd outputs are +y and -y. 800 Hz at 48 kHz; the coefficients
// are the double design (the 32-bit build rounds B x (1 / A0) to float).
// Expected values from Python fractions rounded directly to binary32 or
// binary64 at every step, the design's sine and cosine from the same C
// library (sfx/tests/exact_binary.py).
TEST_F(Distortion, RingModulatorFilterRoundsEachProduct) {
    namespace sfxns = ovix::OVIX_SFX_NS;
    fx::CSoftwareEffect_RingModulator ring(RingBlock(1, 12000, 800), 48000);
    const auto& hp = ring.HighPass();
    const double c64[5] = {0x1.db74935ef7a7cp-1, -0x1.db74935ef7a7cp+0, 0x1.db74935ef7a7cp-1,
                           0x1.da26459cce899p+0, -0x1.b985c242418bep-1};
    const float c32[5] = {0x1.db7494p-1f, -0x1.db7494p+0f, 0x1.db7494p-1f, 0x1.da2646p+0f,
                          -0x1.b985c2p-1f};
    const double got[5] = {static_cast<double>(hp.b0), static_cast<double>(hp.b1),
                           static_cast<double>(hp.b2), static_cast<double>(hp.f1),
                           static_cast<double>(hp.f2)};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(got[k], sfxns::ByBuild(c64[k], static_cast<double>(c32[k]))) << k;
    Sample x[8] = {-0x1.8a604p-5,  -0x1.e9c9dp-2, 0x1.eb5618p-2, 0x1.cadc94p-1,
                   -0x1.79cc04p-1, -0x1.e5083p-1, 0x1.c0fcep-1,  0x1.3283p-5};
    const double y64[4] = {-0x1.c00f83464682fp-2, 0x1.aa352c1068c08p-1, -0x1.c8d8052ec2794p-1,
                           0x1.89f73caab76e0p-6};
    const float y32[4] = {-0x1.c00f84p-2f, 0x1.aa353p-1f, -0x1.c8d7f8p-1f, 0x1.89f7cp-6f};
    ring.ProcessInPlace(x, 8);
    for (int k = 0; k < 4; ++k) {
        const double y = sfxns::ByBuild(y64[k], static_cast<double>(y32[k]));
        EXPECT_EQ(static_cast<double>(x[2 * k]), 0.0) << k;
        EXPECT_EQ(static_cast<double>(x[2 * k + 1]), k % 2 == 0 ? y : -y) << k;
    }
}

// The auto-wah has no sweep: nothing gives its oscillator a table. It leaves
// the samples as they are instead of looping for ever on an empty table.
TEST_F(Distortion, AutoWahPassesSamples) {
    SEffectParams p = MakeParams(11);
    const float v[] = {0.06f, 0.06f, 1000.0f, 18.0f};
    for (int i = 0; i < 4; ++i) p.SetSlotF(i, v[i]);
    fx::CSoftwareEffect_AutoWah wah(p, kRate);
    EXPECT_EQ(wah.Oscillator().length, 0);
    EXPECT_EQ(RunDistortion(wah, x), x);
    wah.Update(p);
    wah.Reset();
    EXPECT_EQ(RunDistortion(wah, x), x);
}

}  // namespace
