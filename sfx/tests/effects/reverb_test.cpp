// The reverb: its network's lengths and coefficients, the decay time measured
// on its impulse response, the input stage and the output mapping.
#include "effects/reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect_test_support.h"
#include "kestrov/testing.h"

namespace {

using namespace effect_test;
namespace fx = ovix::OVIX_SFX_NS::effect;
namespace sfxns = ovix::OVIX_SFX_NS;
using fx::CSoftwareEffect_Reverb;

SEffectParams ReverbBlock() {
    SEffectParams p = MakeParams(1);
    const float v[] = {1.0f,   -1000, -100,   0.0f, 1.49f, 0.83f, -2602,
                       0.007f, 200,   0.011f, 100,  100,   5000,  -5.23f};
    for (int i = 0; i < 14; ++i) p.SetSlotF(i, v[i]);
    p.SetSlotI(14, 1);
    return p;
}

// Runs mono input through the reverb with `outChannels` output channels of its
// own buffers, in blocks of 1000 frames.
std::vector<std::vector<double>> Drive(CSoftwareEffect_Reverb& r, const std::vector<double>& x,
                                       uint32_t outChannels) {
    std::vector<std::vector<double>> out(outChannels, std::vector<double>(x.size()));
    std::vector<Sample> in(x.begin(), x.end());
    for (size_t at = 0; at < x.size(); at += 1000) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(1000, x.size() - at));
        Sample* ptr = in.data() + at;
        sfxns::SRenderBlock ib{&ptr, n, 1, 0}, ob{nullptr, 0, outChannels, 0};
        r.Process(&ib, &ob);
        for (uint32_t c = 0; c < outChannels; ++c)
            for (uint32_t i = 0; i < n; ++i) out[c][at + i] = ob.data[c][i];
    }
    return out;
}

TEST(Reverb, NetworkLengths) {
    struct Case {
        double rate;
        float density;
        int combs[4], allPasses[3], taps[2], early[4];
    } cases[] = {
        {44100, 100, {1777, 1847, 1993, 2137}, {389, 127, 43}, {211, 179}, {128, 256, 1024, 2048}},
        {44100, 0, {907, 929, 997, 1069}, {389, 127, 43}, {211, 179}, {128, 256, 1024, 2048}},
        {48000, 100, {1949, 2011, 2179, 2333}, {431, 139, 47}, {229, 197}, {128, 256, 1024, 2048}},
        {96000, 100, {3877, 4021, 4339, 4651}, {853, 277, 97}, {461, 389}, {256, 512, 2048, 4096}},
        {192000,
         100,
         {7741, 8053, 8677, 9311},
         {1693, 557, 191},
         {919, 787},
         {512, 1024, 4096, 8192}},
    };
    for (const Case& c : cases) {
        SEffectParams p = ReverbBlock();
        p.SetSlotF(11, c.density);
        CSoftwareEffect_Reverb r(p, 2, c.rate);
        const auto& late = r.State().late;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(late.combLength[k], c.combs[k]) << c.rate;
        for (int j = 0; j < 3; ++j) EXPECT_EQ(late.allPassLength[j], c.allPasses[j]) << c.rate;
        for (int j = 0; j < 2; ++j) EXPECT_EQ(late.tapLength[j], c.taps[j]) << c.rate;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.State().early.lines[i].delay, c.early[i]) << c.rate;
    }
    EXPECT_EQ(sfxns::PrimeLength(3.5), 3);
    EXPECT_EQ(sfxns::PrimeLength(7.5), 7);  // below 9 taken at once
    EXPECT_EQ(sfxns::PrimeLength(8.2), 11);
    EXPECT_EQ(sfxns::PrimeLength(24), 29);
}

TEST(Reverb, Coefficients) {
    CSoftwareEffect_Reverb r(ReverbBlock(), 2, 44100);
    EXPECT_NEAR(r.State().late.combDecay[0], 0.8296, 1e-4);
    EXPECT_NEAR(r.State().late.coupling, 0.7071067690849304, 1e-15);
    EXPECT_EQ(r.State().late.allPassGain, ByBuild(0.7, static_cast<double>(0.7f)));
    EXPECT_EQ(r.State().early.feedback, 1.0);
    SEffectParams p = ReverbBlock();
    p.SetSlotF(4, 20.0f);
    CSoftwareEffect_Reverb long20(p, 2, 44100);
    EXPECT_NEAR(long20.State().late.coupling, 0.3736, 1e-4);
    // Room HF 0 mB leaves the input unfiltered; -10000 filters hardest.
    p = ReverbBlock();
    p.SetSlotF(2, 0.0f);
    EXPECT_EQ(CSoftwareEffect_Reverb(p, 1, 44100).State().inputPole, 0.0);
    p.SetSlotF(2, -10000.0f);
    const double w = 2 * M_PI * 5000 / 44100, c = std::cos(w), g = 0.01;
    const double a = (1 - g * c - std::sqrt(2 * g * (1 - c) - g * g * (1 - c * c))) / (1 - g);
    EXPECT_NEAR(CSoftwareEffect_Reverb(p, 1, 44100).State().inputPole, a, 1e-6);
    // No diffusion: no early feedback and plain all-pass delays.
    p = ReverbBlock();
    p.SetSlotF(10, 0.0f);
    CSoftwareEffect_Reverb flat(p, 1, 44100);
    EXPECT_EQ(flat.State().early.feedback, 0.0);
    EXPECT_EQ(flat.State().late.allPassGain, 0.0);
    p.SetSlotF(9, 0.0f);
    EXPECT_EQ(CSoftwareEffect_Reverb(p, 1, 44100).State().early.decay[3], 0.0);
}

// The 32-bit build derives every level, length and decay in single precision
// (two decays and the early line gains take their power in double). The
// expected values come from a binary32 model outside the code: Python with
// each step rounded to binary32.
TEST(Reverb, SinglePrecisionDerivation) {
    if constexpr (sfxns::kWideBuild)
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit build derives in double";
    struct Case {
        double rate;
        float slots[14];
        float roomGain, inputPole, earlyGain, feedback, early[4];
        int combs[4];
        float combDecay[4], allPassGain, lateGain, dampFeed[4], dampPole[4], coupling, dry;
    } cases[] = {
        // The reference block at 44.1 kHz: the HF ratio stays 0.83.
        {44100,
         {1.0f, -1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000,
          -5.23f},
         0x1.43d136p-2f,
         0x1.603e76p-3f,
         0x1.99a0d8p-5f,
         1.0f,
         {0x1.8f378ep-2f, 0x1.e56b64p-5f, 0x1.b4539ap-13f, 0x1.3ce152p-37f},
         {1777, 1847, 1993, 2137},
         {0x1.a8c18ap-1f, 0x1.a5a44ap-1f, 0x1.9f3838p-1f, 0x1.98fb34p-1f},
         0x1.666666p-1f,
         0x1.4248fp+0f,
         {0x1.dc722p-1f, 0x1.db3564p-1f, 0x1.d8a9bp-1f, 0x1.d63218p-1f},
         {0x1.1c6fp-4f, 0x1.2654d8p-4f, 0x1.3ab286p-4f, 0x1.4e6f46p-4f},
         0x1.6a09e6p-1f,
         0.0f},
        // 48 kHz, 20 s: the air absorption limits the HF ratio to about
        // 0.175; room HF -10000 mB is held at 0.01; no early decay.
        {48000,
         {0.25f, -300, -10000, 0.0f, 20.0f, 2.0f, 500, 0.3f, -700, 0.0f, 37, 13, 1234.5f, -5},
         0x1.6a77dep-1f,
         0x1.f7c2c2p-1f,
         0x1.c73d52p+0f,
         0x1.9ef30cp-5f,
         {0, 0, 0, 0},
         {1093, 1151, 1229, 1319},
         {0x1.fbfd32p-1f, 0x1.fbc6eep-1f, 0x1.fb7dfep-1f, 0x1.fb29e2p-1f},
         0x1.2276eep-5f,
         0x1.c9676cp-2f,
         {0x1.1bad96p-1f, 0x1.183ca4p-1f, 0x1.11794ap-1f, 0x1.0b4b68p-1f},
         {0x1.c8a4d4p-2f, 0x1.cf86bap-2f, 0x1.dd0d6cp-2f, 0x1.e96932p-2f},
         0x1.6e22f8p-2f,
         0x1.8p-1f},
        // HF ratio 2 (above 1): the damping loses lows, its pole negated.
        {44100,
         {0.5f, 0, 0, 0.0f, 1.49f, 2.0f, 0, 0.02f, 0, 0.04f, 50, 60, 250, -5},
         1.0f,
         0.0f,
         1.0f,
         0.125f,
         {0x1.8b2842p-1f, 0x1.d6c2acp-2f, 0x1.8dfa92p-4f, 0x1.e0eaa6p-11f},
         {1423, 1481, 1597, 1709},
         {0x1.b8dc6cp-1f, 0x1.b62e5ep-1f, 0x1.b0debep-1f, 0x1.abcda4p-1f},
         0x1.666666p-4f,
         1.0f,
         {0x1.f66ecap-1f, 0x1.f60e84p-1f, 0x1.f54578p-1f, 0x1.f47f16p-1f},
         {-0x1.3226a6p-6f, -0x1.3e2f88p-6f, -0x1.575102p-6f, -0x1.701d28p-6f},
         0x1.6a09e6p-1f,
         0.5f},
    };
    for (const Case& c : cases) {
        SEffectParams p = MakeParams(1);
        for (int i = 0; i < 14; ++i) p.SetSlotF(i, c.slots[i]);
        p.SetSlotI(14, 1);
        CSoftwareEffect_Reverb r(p, 2, c.rate);
        const auto& s = r.State();
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(s.roomGain, c.roomGain);
        EXPECT_EQ(s.inputPole, c.inputPole);
        EXPECT_EQ(s.inputFeed, 1.0f - c.inputPole);
        EXPECT_EQ(s.early.gain, c.earlyGain);
        EXPECT_EQ(s.early.feedback, c.feedback);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.early.decay[k], c.early[k]) << k;
            EXPECT_EQ(s.late.combLength[k], c.combs[k]) << k;
            EXPECT_EQ(s.late.combDecay[k], c.combDecay[k]) << k;
            EXPECT_EQ(s.late.dampFeed[k], c.dampFeed[k]) << k;
            EXPECT_EQ(s.late.dampPole[k], c.dampPole[k]) << k;
        }
        EXPECT_EQ(s.late.allPassGain, c.allPassGain);
        EXPECT_EQ(s.late.gain, c.lateGain);
        EXPECT_EQ(s.late.coupling, c.coupling);
        EXPECT_EQ(r.dry, c.dry);
    }
}

// The decay time measured on the impulse response (Schroeder integral,
// -5 to -35 dB) follows the setting.
TEST(Reverb, DecayTime) {
    const double rate = 24000;
    for (float t60 : {0.5f, 1.2f}) {
        SEffectParams p = ReverbBlock();
        p.SetSlotF(4, t60);
        p.SetSlotF(5, 1.0f);
        p.SetSlotF(2, 0.0f);
        p.SetSlotF(6, -10000.0f);  // late part only
        CSoftwareEffect_Reverb r(p, 1, rate);
        std::vector<double> x(static_cast<size_t>(rate * t60 * 2.5), 0.0);
        x[0] = 1.0;
        const auto out = Drive(r, x, 1)[0];
        ASSERT_TRUE(AllFinite(out));
        std::vector<double> energy(out.size());
        double sum = 0;
        for (size_t i = out.size(); i-- > 0;) energy[i] = sum += out[i] * out[i];
        auto at = [&](double db) {
            for (size_t i = 0; i < energy.size(); ++i)
                if (10 * std::log10(energy[i] / energy[0]) <= db) return i / rate;
            return energy.size() / rate;
        };
        const double measured = 2.0 * (at(-35) - at(-5));
        EXPECT_NEAR(measured / t60, 1.0, 0.2) << t60;
    }
}

TEST(Reverb, MixMappingAndReset) {
    SEffectParams p = ReverbBlock();
    p.SetSlotF(0, 0.0f);
    CSoftwareEffect_Reverb dry(p, 1, 48000);
    const auto x = Noise(3000, 0.5, 12);
    const auto out = Drive(dry, x, 2);
    EXPECT_EQ(out[0], x);
    EXPECT_EQ(out[1], std::vector<double>(x.size(), 0.0));

    p.SetSlotF(0, 1.0f);
    for (uint32_t o : {3u, 5u}) {
        CSoftwareEffect_Reverb wet(p, 1, 48000);
        const auto w = Drive(wet, x, o);
        for (size_t i = 0; i < x.size(); ++i) {
            const double mean = (w[0][i] + w[1][i]) * 0.5;
            for (uint32_t k = 2; k < o; ++k) ASSERT_NEAR(w[k][i], mean, ByBuild(1e-12, 1e-7));
        }
    }
    // Reset does not silence a running tail.
    CSoftwareEffect_Reverb tail(p, 1, 48000);
    Drive(tail, x, 2);
    tail.Reset();
    const auto after = Drive(tail, std::vector<double>(2000, 0.0), 2);
    double e = 0;
    for (double v : after[0]) e += v * v;
    EXPECT_GT(e, 1e-6);
}

// The order of the two four-way sums: the early network's echoes and the
// comb inputs that enter the all-passes. The 32-bit build sums both in line
// order, ((a + b) + c) + d; the 64-bit build pairs them, (b + a) + (c + d)
// for the echoes and (a + b) + (c + d) for the combs. Terms 1, 2^-24, 2^-24,
// -1 (each exact): in binary32 the line order gives 0 and the pairing
// 2^-24; in binary64 both give 2^-23. Values from Python fractions rounded
// directly to each format (sfx/tests/exact_binary.py).
TEST(Reverb, FourWaySumsInTheBuildsOrder) {
    using T = sfxns::effect::sample_t;
    const T terms[4] = {T(1), T(0x1p-24), T(0x1p-24), T(-1)};

    // Early network: line gains 1, unit outputs, no room signal; the echo
    // sum t enters as t / 2, and output k is t / 2 - echo k.
    sfxns::EarlyReflectionsNew early;
    for (int i = 0; i < 4; ++i) {
        early.decay[i] = 1.0;
        early.lines[i].lastRead = terms[i];
    }
    early.gain = 1.0;
    early.feedback = 1.0;
    T e[4];
    early.Step(T(0), e);
    const double want64[4] = {-0x1.fffffep-1, 0.0, 0.0, 0x1.000001p+0};
    const double want32[4] = {-1.0, -0x1p-24, -0x1p-24, 1.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<double>(e[i]), sfxns::ByBuild(want64[i], want32[i])) << i;

    // Late reverberator: the combs hold their damped values (feed 0, pole 1,
    // no coupling), so the comb inputs are the terms; with all-pass gain 0
    // the first all-pass line records their sum.
    sfxns::LateReverberatorNew late;
    for (int c = 0; c < 4; ++c) {
        late.dampFeed[c] = 0.0;
        late.dampPole[c] = 1.0;
        late.damp2[c] = terms[c];
    }
    late.coupling = 0.0;
    late.allPassGain = 0.0;
    const T none[4] = {};
    T left, right;
    late.Step(none, left, right);
    EXPECT_EQ(static_cast<double>(late.allPasses[0].lastRead), sfxns::ByBuild(0x1p-23, 0.0));
}

}  // namespace
