// Echo, phaser, pseudo-stereo, chorus and flanger against scipy lfilter on
// the coefficients and delays their settings define, and their fixed rules.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "effect_test_support.h"
#include "effects/chorus_flanger.h"
#include "effects/echo.h"
#include "effects/phaser.h"
#include "effects/pseudo_stereo.h"
#include "kestrov/testing.h"

namespace {

using namespace effect_test;
namespace fx = ovix::OVIX_SFX_NS::effect;
namespace sfxns = ovix::OVIX_SFX_NS;

constexpr uint32_t kModulationFrames = 4800;

double ModulationTolerance() { return ByBuild(1e-9, 2e-4); }

// Runs an all-channels effect on planar input, the output record carrying
// `outChannels` channels of the effect's own buffers (or the input's buffers
// when outChannels is 0), in blocks of 512 frames.
std::vector<std::vector<double>> RunAll(fx::ISoftwareEffect<Sample>& e,
                                        const std::vector<std::vector<double>>& in,
                                        uint32_t outChannels) {
    const auto frames = static_cast<uint32_t>(in[0].size());
    const auto channels = static_cast<uint32_t>(in.size());
    Planar buf(channels, frames);
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < frames; ++i) buf.ch[c][i] = static_cast<Sample>(in[c][i]);
    std::vector<std::vector<double>> out(outChannels ? outChannels : channels,
                                         std::vector<double>(frames));
    for (uint32_t at = 0; at < frames; at += 512) {
        const uint32_t n = frames - at < 512 ? frames - at : 512;
        std::vector<Sample*> ptrs(channels);
        for (uint32_t c = 0; c < channels; ++c) ptrs[c] = buf.ch[c].data() + at;
        sfxns::SRenderBlock ib{ptrs.data(), n, channels, 0};
        sfxns::SRenderBlock ob = outChannels ? sfxns::SRenderBlock{nullptr, 0, outChannels, 0} : ib;
        e.Process(&ib, &ob);
        EXPECT_EQ(ob.frames, n);
        for (uint32_t c = 0; c < out.size() && c < ob.channels; ++c)
            for (uint32_t i = 0; i < n; ++i) out[c][at + i] = static_cast<double>(ob.data[c][i]);
    }
    return out;
}

std::vector<double> RunOne(fx::ISoftwareEffect<Sample>& e, const std::vector<double>& x) {
    std::vector<Sample> buf(x.begin(), x.end());
    for (size_t at = 0; at < buf.size(); at += 512)
        e.ProcessInPlace(buf.data() + at,
                         static_cast<uint32_t>(std::min<size_t>(512, buf.size() - at)));
    return std::vector<double>(buf.begin(), buf.end());
}

// The damping coefficient the echo's settings define.
double EchoDamping(double damping) {
    const double g = 1.0 - damping;
    const double c = std::cos(2.0 * M_PI * 5000.0 / kRate);
    auto k = static_cast<float>((1.0 - g * c - std::sqrt(2 * g * (1 - c) + g * g * c * c - g * g)) /
                                damping);
    return std::fmin(k, 1.0f);
}

// Transfer function of a line read `tau` samples late with feedback g into
// itself: H / (1 - g H), H = (1 - fr) z^-fl + fr z^-(fl+1).
std::string LineFilter(double tau, double g, double gain) {
    const auto fl = static_cast<size_t>(std::floor(tau));
    const double fr = tau - std::floor(tau);
    std::vector<double> b(fl + 2, 0.0), a(fl + 2, 0.0);
    b[fl] = 1.0 - fr;
    b[fl + 1] = fr;
    a[0] = 1.0;
    a[fl] -= g * (1.0 - fr);
    a[fl + 1] -= g * fr;
    return "{\"b\":" + Nums(b) + ",\"a\":" + Nums(a) + ",\"gain\":" + Num(gain) + "}";
}

// The triangle table's value at a (wrapped) table position.
double Triangle(double p) {
    while (p < 0) p += 2048;
    while (p >= 2048) p -= 2048;
    auto value = [](int i) {
        const int q = i / 512, r = i % 512;
        const double d = r / 512.0;
        return q == 0 ? d : q == 1 ? 1 - d : q == 2 ? -d : -1 + d;
    };
    const int i = static_cast<int>(p);
    return value(i) + (value((i + 1) % 2048) - value(i)) * (p - i);
}

class Modulation : public ::testing::Test {
protected:
    static std::vector<double> x;  // mono noise
    static std::vector<double> x2;
    static std::map<std::string, std::vector<double>> ref;
    static int d1, d2;  // the echo's comb delays (single-precision seconds)

    static SEffectParams EchoBlock() {
        SEffectParams p = MakeParams(4);
        const float v[] = {0.7f, 0.01f, 0.005f, 0.3f, 0.6f, 0.4f};
        for (int i = 0; i < 6; ++i) p.SetSlotF(i, v[i]);
        return p;
    }
    static SEffectParams PhaserBlock(int stages) {
        SEffectParams p = MakeParams(6);
        p.SetSlotF(0, 0.6f);
        p.SetSlotI(1, stages);
        p.SetSlotF(4, 0.5f);
        p.SetSlotF(5, 0.0f);  // depth 0: a static chain
        p.SetSlotF(6, 0.7f);
        p.SetSlotF(7, 440.0f);
        p.SetSlotF(8, 1600.0f);
        return p;
    }
    static SEffectParams ModBlock(uint32_t type, float delay, float feedback, float phase) {
        SEffectParams p = MakeParams(type);
        const float v[] = {0.65f, 1.0f, phase, 0.0f, 0.4f, feedback, delay};
        for (int i = 0; i < 7; ++i) p.SetSlotF(i, v[i]);
        return p;
    }

    static void SetUpTestSuite() {
        x = Noise(kModulationFrames, 0.5, 77);
        x2 = Noise(kModulationFrames, 0.5, 78);
        std::vector<ReferenceJob> jobs;
        // Echo: the stereo input's mono sum through the two combs.
        std::vector<double> mono(kModulationFrames);
        for (uint32_t i = 0; i < kModulationFrames; ++i) mono[i] = (x[i] + x2[i]) * std::sqrt(0.5);
        const double spread = 0.4f;
        // Seconds times the rate: in double in the 64-bit build, a float
        // product in the 32-bit one (0.01f * 48000 rounds up to 480).
        d1 = ByBuild(static_cast<int>(kRate * static_cast<double>(0.01f)),
                     static_cast<int>(0.01f * static_cast<float>(kRate)));
        d2 = d1 + ByBuild(static_cast<int>(kRate * static_cast<double>(0.005f)),
                          static_cast<int>(0.005f * static_cast<float>(kRate)));
        jobs.push_back({"echo",
                        "\"d1\":" + std::to_string(d1) + ",\"d2\":" + std::to_string(d2) +
                            ",\"feedback\":" + Num(0.6f) + ",\"damp\":" + Num(EchoDamping(0.3f)) +
                            ",\"ga\":" + Num(std::sqrt(0.5 + spread / 2)) +
                            ",\"gb\":" + Num(std::sqrt(0.5 - spread / 2)),
                        mono,
                        {}});
        for (int stages : {4, 12}) {
            const double w = (440.0 + 0.5 * (1600.0 - 440.0)) / (kRate / 2);
            jobs.push_back({"phaser",
                            "\"coef\":" + Num((1 - w) / (1 + w)) + ",\"stages\":" +
                                std::to_string(stages) + ",\"feedback\":" + Num(0.7f) +
                                ",\"wet\":" + Num(0.6f) + ",\"dry\":" + Num(1.0 - 0.6f),
                            x,
                            {}});
        }
        std::vector<double> left{1.0}, right{1.0};
        for (double h : fx::CSoftwareEffect_PseudoStereo::kCoefficients) {
            left.push_back(h);
            right.push_back(-h);
        }
        jobs.push_back({"lfilter", "\"filters\":[{\"b\":[1],\"a\":" + Nums(left) + "}]", x, {}});
        jobs.push_back({"lfilter", "\"filters\":[{\"b\":[1],\"a\":" + Nums(right) + "}]", x, {}});
        // Chorus, frozen (rate 0): triangle sweep held at its phase offsets.
        {
            const double d = kRate * static_cast<double>(0.016f), depth = 0.4f, g = 0.3f;
            const double off = 90.0 * 0.008726646259971648 * 2048;
            const double va = Triangle(off), vb = Triangle(-off);
            const double near = 0.7070000171661377 * d, half = 0.5 * d;
            const double taus[4] = {near * (1 + depth * va), half * (1 - depth * vb),
                                    half * (1 + depth * va), near * (1 - depth * vb)};
            for (int side = 0; side < 2; ++side)
                jobs.push_back({"lfilter",
                                "\"filters\":[" + LineFilter(taus[2 * side], g, 0.5) + "," +
                                    LineFilter(taus[2 * side + 1], g, 0.5) + "]",
                                x,
                                {}});
        }
        // Flanger, frozen.
        {
            const double d = kRate * static_cast<double>(0.004f), depth = 0.4f, g = -0.5f;
            const double off = 45.0 * 0.008726646259971648 * 2048;
            jobs.push_back(
                {"lfilter",
                 "\"filters\":[" + LineFilter(d / 2 * (1 + depth * Triangle(off)), g, 1) + "]",
                 x,
                 {}});
            jobs.push_back(
                {"lfilter",
                 "\"filters\":[" + LineFilter(d / 2 * (1 + depth * Triangle(-off)), g, 1) + "]",
                 x,
                 {}});
        }
        std::string error;
        ASSERT_TRUE(RunReferences(jobs, error)) << error;
        const char* names[] = {"echo",    "phaser4", "phaser12", "left",    "right",
                               "chorusL", "chorusR", "flangerL", "flangerR"};
        for (size_t i = 0; i < jobs.size(); ++i) ref[names[i]] = jobs[i].out;
    }
};

std::vector<double> Modulation::x;
std::vector<double> Modulation::x2;
std::map<std::string, std::vector<double>> Modulation::ref;
int Modulation::d1 = 0;
int Modulation::d2 = 0;

TEST_F(Modulation, EchoMatchesScipy) {
    fx::CSoftwareEffect_Echo echo(EchoBlock(), 2, kRate);
    EXPECT_EQ(echo.Comb(0).delay, d1);
    EXPECT_EQ(echo.Comb(1).delay, d2);
    const auto out = RunAll(echo, {x, x2}, 0);
    const auto& lr = ref["echo"];
    ASSERT_EQ(lr.size(), 2 * kModulationFrames);
    std::vector<double> wantL(kModulationFrames), wantR(kModulationFrames);
    const double wet = 0.7f, dry = 1.0 - wet;
    for (uint32_t i = 0; i < kModulationFrames; ++i) {
        wantL[i] = wet * lr[i] + dry * x[i];
        wantR[i] = wet * lr[kModulationFrames + i] + dry * x2[i];
    }
    EXPECT_LT(MaxDiff(out[0], wantL), ModulationTolerance());
    EXPECT_LT(MaxDiff(out[1], wantR), ModulationTolerance());
}

TEST_F(Modulation, EchoRules) {
    // No delay at spread 0: each output is wet * sqrt(2) * x + dry * input.
    SEffectParams p = EchoBlock();
    p.SetSlotF(1, 0.0f);
    p.SetSlotF(2, 0.0f);
    p.SetSlotF(5, 0.0f);
    fx::CSoftwareEffect_Echo plain(p, 1, kRate);
    const auto out = RunAll(plain, {x}, 0);
    for (uint32_t i = 0; i < kModulationFrames; ++i)
        ASSERT_NEAR(out[0][i], 0.7 * std::sqrt(2.0) * x[i] + 0.3 * x[i], 1e-6);
    // (1, -1) sums to 0: only the dry part remains.
    fx::CSoftwareEffect_Echo stereo(EchoBlock(), 2, kRate);
    std::vector<double> ones(kModulationFrames, 1.0), minus(kModulationFrames, -1.0);
    const auto o2 = RunAll(stereo, {ones, minus}, 0);
    for (uint32_t i = 0; i < kModulationFrames; ++i) {
        ASSERT_NEAR(o2[0][i], 0.3, 1e-6);
        ASSERT_NEAR(o2[1][i], -0.3, 1e-6);
    }
    // Shrinking the delay keeps the buffer and restarts a position beyond it.
    SEffectParams longer = EchoBlock();
    longer.SetSlotF(1, 1.0f);
    fx::CSoftwareEffect_Echo echo(longer, 1, kRate);
    RunAll(echo, {x}, 0);
    const size_t size = echo.Comb(0).buffer.size();
    longer.SetSlotF(1, 0.5f);
    echo.Update(longer);
    EXPECT_EQ(echo.Comb(0).buffer.size(), size);
    EXPECT_LT(echo.Comb(0).position, 24000);
}

// Every output channel count takes its side of the stereo pair: with spread 1
// the left signal is comb 1's and the right comb 2's.
TEST_F(Modulation, EchoOutputSides) {
    constexpr double rate = 32768.0;  // 3 and 5 samples are exact in single precision
    SEffectParams p = MakeParams(4);
    p.SetSlotF(0, 1.0f);
    p.SetSlotF(1, static_cast<float>(3.0 / rate));
    p.SetSlotF(2, static_cast<float>(5.0 / rate));
    p.SetSlotF(5, 1.0f);
    const char* sides[9] = {"", "L", "LR", "LRL", "LRLR", "LRLLR", "LRLLLR", "LRLLLRR", "LRLLLRLR"};
    std::vector<double> impulse(64, 0.0);
    impulse[0] = 1.0;
    for (uint32_t o = 1; o <= 8; ++o) {
        fx::CSoftwareEffect_Echo echo(p, 1, rate);
        const auto out = RunAll(echo, {impulse}, o);
        for (uint32_t k = 0; k < o; ++k) {
            const int at = sides[o][k] == 'L' ? 3 : 3 + 8;  // the combs are in series
            EXPECT_EQ(out[k][at], 1.0) << o << " " << k;
        }
    }
}

TEST_F(Modulation, PhaserMatchesScipy) {
    for (int stages : {4, 12}) {
        std::unique_ptr<fx::ISoftwareEffect<Sample>> ph(fx::MakePhaser(PhaserBlock(stages), kRate));
        const auto out = RunOne(*ph, x);
        EXPECT_LT(MaxDiff(out, ref[stages == 4 ? "phaser4" : "phaser12"]), ModulationTolerance())
            << stages;
    }
}

TEST_F(Modulation, PhaserPhaseMovesTheOscillator) {
    SEffectParams p = PhaserBlock(4);
    p.SetSlotF(3, 90.0f);
    fx::CSoftwareEffect_Phaser<4> ph(p, kRate);
    const double step = static_cast<double>(90.0f * 0.017453292f) * 2048;
    EXPECT_NEAR(ph.Oscillator().position, std::fmod(step, 2048), ByBuild(1e-9, 2e-4));
    EXPECT_NEAR(ph.Oscillator().position, 1168.99, 0.01);
    ph.Update(p);
    EXPECT_NEAR(ph.Oscillator().position, std::fmod(2 * step, 2048), ByBuild(1e-9, 5e-4));
}

// The 32-bit phaser in single precision: the sweep placed as
// fma(fma(v, 0.5 depth, 0.5), max - min, min), the oscillator's sine read
// with its fused interpolation, the chain in float. One unit sample through
// four stages, mix 1, feedback 0; the expected outputs come from Python
// fractions rounded to binary32 (the unfused sweep gives 0x1.538306p-1 and
// 0x1.ab1d68p-1).
// The 32-bit build mixes each output as fma(mix, wet, dry * input). A flanger
// with delay 0, depth 0 and no feedback has wet = input, so a mono frame
// gives fma(0.3f, x, 0.7f * x) (dry = float(1 - 0.3f) = 0x1.666666p-1);
// expected values from Python fractions rounded to binary32, where the
// unfused sum is one unit in the last place larger in magnitude.
// The 32-bit echo's damping coefficient in single precision:
// (1 - (g cw + sqrtf((2g - 2g cw) + (cw^2 g^2 - g^2)))) / d with g = 1 - d
// and cw = cosf(31415.928f / rate); expected values from Python fractions
// rounded to binary32 at every step (the cosine from the double cosine).
TEST_F(Modulation, SinglePrecisionEchoDamping) {
    if constexpr (ovix::OVIX_SFX_NS::kWideBuild)
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit echo designs in double";
    struct Case {
        float damping;
        double rate;
        float coefficient;
    };
    for (const Case& c : {Case{0.5f, 48000, 0x1.100ff8p-1f}, Case{0.25f, 44100, 0x1.46096p-2f},
                          Case{0.9f, 96000, 0x1.cb55e4p-1f}}) {
        SEffectParams p = EchoBlock();
        p.SetSlotF(3, c.damping);
        fx::CSoftwareEffect_Echo echo(p, 2, c.rate);
        EXPECT_EQ(echo.Comb(0).damp, static_cast<double>(c.coefficient)) << c.damping;
        EXPECT_EQ(echo.Comb(1).damp, static_cast<double>(c.coefficient)) << c.damping;
    }
}

TEST_F(Modulation, SinglePrecisionMixIsFused) {
    if constexpr (ovix::OVIX_SFX_NS::kWideBuild)
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit mix is unfused";
    fx::CSoftwareEffect_Flanger flanger(ModBlock(5, 0.0f, 0.0f, 0.0f), 1, kRate);
    SEffectParams p = ModBlock(5, 0.0f, 0.0f, 0.0f);
    p.SetSlotF(0, 0.3f);
    p.SetSlotF(4, 0.0f);
    flanger.Update(p);
    const float x[3] = {0x1.d2faa6p-1f, 0x1.ca934ap-1f, -0x1.c61766p-1f};
    const float want[3] = {0x1.d2faa6p-1f, 0x1.ca934ap-1f, -0x1.c61766p-1f};
    Planar buf(1, 3);
    for (int i = 0; i < 3; ++i) buf.ch[0][i] = x[i];
    auto in = buf.block();
    auto out = buf.block();
    flanger.Process(&in, &out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buf.ch[0][i], want[i]) << i;
}

TEST_F(Modulation, SinglePrecisionPhaserSweep) {
    if constexpr (ovix::OVIX_SFX_NS::kWideBuild)
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit phaser runs in double";
    struct Case {
        float low, high, phase, depth, out;
    };
    for (const Case& c :
         {Case{300, 2000, 17, 0.1f, 0x1.5382fep-1f}, Case{123, 1600, 90, 1.0f, 0x1.ab1d6p-1f}}) {
        SEffectParams p = MakeParams(6);
        p.SetSlotF(0, 1.0f);
        p.SetSlotI(1, 4);
        p.SetSlotF(2, 0.0f);
        p.SetSlotF(3, c.phase);
        p.SetSlotF(4, 0.0f);
        p.SetSlotF(5, c.depth);
        p.SetSlotF(6, 0.0f);
        p.SetSlotF(7, c.low);
        p.SetSlotF(8, c.high);
        fx::CSoftwareEffect_Phaser<4> ph(p, 48000);
        Sample x = 1;
        ph.ProcessInPlace(&x, 1);
        EXPECT_EQ(x, c.out) << c.low << " " << c.high;
    }
}

// The phaser's stages in both builds: y = s - a u and s = a y + u, each
// product rounded before it is added (fusing them changes outputs 2, 4 and 5
// in the 32-bit build), and the feedback and the wet/dry mix the same way.
// Depth 0 holds the coefficient at a = (1 - w) / (1 + w) with w the middle of
// 300 and 2000 Hz at 48 kHz; feedback 0.3, mix 0.6, four stages. Expected
// values from Python fractions rounded directly to binary32 (32-bit build) or
// binary64 (64-bit build) at every step (sfx/tests/exact_binary.py).
TEST_F(Modulation, PhaserStagesRoundEachProduct) {
    SEffectParams p = MakeParams(6);
    p.SetSlotF(0, 0.6f);
    p.SetSlotI(1, 4);
    p.SetSlotF(2, 0.0f);
    p.SetSlotF(3, 0.0f);
    p.SetSlotF(4, 0.0f);
    p.SetSlotF(5, 0.0f);
    p.SetSlotF(6, 0.3f);
    p.SetSlotF(7, 300.0f);
    p.SetSlotF(8, 2000.0f);
    fx::CSoftwareEffect_Phaser<4> ph(p, 48000);
    Sample x[6] = {0x1.9e7928p-1, 0x1.b9a6bcp-1, 0x1.9d5a4p-1,
                   -0x1.ec52ap-3, -0x1.0ba1ap-2, 0x1.ce5cf4p-1};
    const double want64[6] = {0x1.4f3d2afcf2e17p-1,  0x1.05a63130273abp-1,  0x1.a63c767b7f1c6p-3,
                              -0x1.91ade98259282p-1, -0x1.26b0162154cbap-1, 0x1.7de6704d07e0ep-1};
    const float want32[6] = {0x1.4f3d2ap-1f,  0x1.05a63p-1f,   0x1.a63c7cp-3f,
                             -0x1.91ade8p-1f, -0x1.26b018p-1f, 0x1.7de66cp-1f};
    ph.ProcessInPlace(x, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<double>(x[i]),
                  sfxns::ByBuild(want64[i], static_cast<double>(want32[i])))
            << i;
}

TEST_F(Modulation, PseudoStereo) {
    fx::CSoftwareEffect_PseudoStereo ps(MakeParams(19), kRate);
    std::vector<double> garbage(kModulationFrames, 9.0);
    const auto out = RunAll(ps, {x, garbage}, 0);
    EXPECT_LT(MaxDiff(out[0], ref["left"]), ByBuild(1e-12, 1e-6));
    EXPECT_LT(MaxDiff(out[1], ref["right"]), ByBuild(1e-12, 1e-6));

    const double* h = fx::CSoftwareEffect_PseudoStereo::kCoefficients;
    fx::CSoftwareEffect_PseudoStereo fresh(MakeParams(19), kRate);
    std::vector<double> impulse(4, 0.0);
    impulse[0] = 1.0;
    const auto ir = RunAll(fresh, {impulse, impulse}, 0);
    EXPECT_EQ(ir[0][1], static_cast<Sample>(-h[0]));
    EXPECT_NEAR(ir[0][2], h[0] * h[0] - h[1], 1e-7);
    EXPECT_NEAR(ir[1][2], h[0] * h[0] + h[1], 1e-7);

    // One channel: there is no second channel to write, so nothing changes.
    fx::CSoftwareEffect_PseudoStereo mono(MakeParams(19), kRate);
    std::vector<Sample> one(x.begin(), x.end());
    Sample* ptr = one.data();
    sfxns::SRenderBlock in{&ptr, kModulationFrames, 1, 0}, outRecord{};
    mono.Process(&in, &outRecord);
    EXPECT_EQ(outRecord.data, in.data);
    EXPECT_EQ(outRecord.channels, 1u);
    for (uint32_t i = 0; i < kModulationFrames; ++i) ASSERT_EQ(one[i], static_cast<Sample>(x[i]));
}

TEST_F(Modulation, FrozenChorusMatchesScipy) {
    SEffectParams p = ModBlock(2, 0.016f, 0.3f, 90.0f);
    fx::CSoftwareEffect_Chorus chorus(p, 1, kRate);
    const auto out = RunAll(chorus, {x}, 2);
    const double wet = 0.65f, dry = 1.0 - wet;
    std::vector<double> wantL(kModulationFrames), wantR(kModulationFrames);
    for (uint32_t i = 0; i < kModulationFrames; ++i) {
        wantL[i] = wet * ref["chorusL"][i] + dry * x[i];
        wantR[i] = wet * ref["chorusR"][i];  // no input channel 1: wet only
    }
    EXPECT_LT(MaxDiff(out[0], wantL), ModulationTolerance());
    EXPECT_LT(MaxDiff(out[1], wantR), ModulationTolerance());
}

TEST_F(Modulation, FrozenFlangerMatchesScipy) {
    SEffectParams p = ModBlock(5, 0.004f, -0.5f, 45.0f);
    fx::CSoftwareEffect_Flanger flanger(p, 2, kRate);
    const auto out = RunAll(flanger, {x, std::vector<double>(kModulationFrames, 0.0)}, 0);
    const double wet = 0.65f, dry = 1.0 - wet;
    std::vector<double> wantL(kModulationFrames), wantR(kModulationFrames);
    const double g = std::sqrt(0.5);  // two input channels
    for (uint32_t i = 0; i < kModulationFrames; ++i) {
        wantL[i] = wet * g * ref["flangerL"][i] + dry * x[i];
        wantR[i] = wet * g * ref["flangerR"][i];
    }
    EXPECT_LT(MaxDiff(out[0], wantL), ModulationTolerance());
    EXPECT_LT(MaxDiff(out[1], wantR), ModulationTolerance());
}

TEST_F(Modulation, ChorusAndFlangerRules) {
    // Mix 0: every output is its own input (0 beyond the inputs).
    SEffectParams p = ModBlock(2, 0.016f, 0.3f, 90.0f);
    p.SetSlotF(0, 0.0f);
    p.SetSlotF(3, 1.1f);
    fx::CSoftwareEffect_Chorus dryOnly(p, 1, kRate);
    const auto out = RunAll(dryOnly, {x}, 3);
    EXPECT_EQ(out[0], x);
    EXPECT_EQ(out[1], std::vector<double>(kModulationFrames, 0.0));
    // Delay 0: each line returns the sample just written.
    p = ModBlock(2, 0.0f, 0.5f, 0.0f);
    p.SetSlotF(0, 1.0f);
    fx::CSoftwareEffect_Chorus zero(p, 1, kRate);
    EXPECT_EQ(zero.Line(0).length, 4097);  // the first delay 0 keeps the made buffers
    const auto z = RunAll(zero, {x}, 1);
    for (uint32_t i = 0; i < kModulationFrames; ++i) ASSERT_NEAR(z[0][i], x[i], 1e-6);
    // An unchanged delay keeps the chorus buffers; the flanger always resizes.
    p = ModBlock(2, 0.010f, 0.3f, 0.0f);
    fx::CSoftwareEffect_Chorus chorus(p, 1, kRate);
    const size_t size = chorus.Line(0).buffer.size();
    EXPECT_EQ(size, static_cast<size_t>(std::trunc(480 * 1.4140000343322754) + 3));
    chorus.Update(p);
    EXPECT_EQ(chorus.Line(0).buffer.size(), size);
    fx::CSoftwareEffect_Flanger flanger(ModBlock(5, 0.004f, 0.3f, 0.0f), 1, kRate);
    EXPECT_EQ(flanger.Line(1).length, static_cast<int32_t>(1.5 * 192) + 3);
    // Phase 180 gives +-pi/2 * N offsets.
    fx::CSoftwareEffect_Chorus wide(ModBlock(2, 0.01f, 0.0f, 180.0f), 1, kRate);
    EXPECT_NEAR(wide.Oscillator(0).phaseOffset, M_PI / 2 * 2048, ByBuild(1e-9, 5e-4));
    EXPECT_NEAR(wide.Oscillator(3).phaseOffset, -M_PI / 2 * 2048, ByBuild(1e-9, 5e-4));
    // Reset drops the offsets until the next Update.
    wide.Reset();
    EXPECT_EQ(wide.Oscillator(0).phaseOffset, 0.0);
}

}  // namespace
