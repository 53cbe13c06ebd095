// The pitch shifters: the delay-line shifter's taps, weights and pitch, and
// the FFT shifter's choice of processor.
#include "effects/pitch_shifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect_test_support.h"

namespace {

using namespace effect_test;
namespace fx = ovix::OVIX_SFX_NS::effect;
namespace sfxns = ovix::OVIX_SFX_NS;

SEffectParams PitchBlock(int32_t algorithm, float semitones, float cents, uint32_t index = 0,
                         uint32_t over = 0) {
    SEffectParams p = MakeParams(9);
    p.SetSlotI(0, algorithm);
    p.SetSlotF(1, semitones);
    p.SetSlotF(2, cents);
    p.SetSlotU(3, index);
    p.SetSlotU(4, over);
    return p;
}

// Energy of x at frequency f (Goertzel).
double Energy(const std::vector<Sample>& x, size_t from, double f, double rate) {
    const double w = 2 * M_PI * f / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < x.size(); ++i) {
        const double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST(PitchShifterDelay, TapsAndRates) {
    fx::CSoftwareEffect_PitchShifter_DELAY up(PitchBlock(0, 12, 0), 48000);
    EXPECT_EQ(up.Rate(), -1.0);
    EXPECT_EQ(up.TapA(), 12.0);
    std::vector<Sample> buf(1, 0.0);
    up.ProcessInPlace(buf.data(), 1);  // 12 - 1 wraps to 5011
    EXPECT_EQ(up.TapA(), 5011.0);
    EXPECT_EQ(up.TapB(), 2511.0);
    up.ProcessInPlace(buf.data(), 1);
    EXPECT_EQ(up.TapA(), 5010.0);

    fx::CSoftwareEffect_PitchShifter_DELAY down(PitchBlock(0, -12, 0), 48000);
    EXPECT_EQ(down.Rate(), 0.5);
    fx::CSoftwareEffect_PitchShifter_DELAY fine(PitchBlock(0, 0, 50), 48000);
    EXPECT_EQ(fine.Rate(), 1.0 - static_cast<double>(static_cast<float>(std::exp2(0.5 / 12))));
}

// No shift: 0.99522 of the input 2500 samples late plus 0.00478 of it 5000
// samples late.
TEST(PitchShifterDelay, UnshiftedWeights) {
    fx::CSoftwareEffect_PitchShifter_DELAY same(PitchBlock(0, 0, 0), 48000);
    EXPECT_EQ(same.Rate(), 0.0);
    EXPECT_EQ(same.TapA(), 2500.0);
    std::vector<Sample> x(6000, 0.0);
    x[0] = 1.0;
    same.ProcessInPlace(x.data(), 6000);
    EXPECT_EQ(same.TapB(), 5000.0);
    const double f = std::fabs(2500 * 0.0003980891719745223 - 1.0);
    for (size_t i = 0; i < x.size(); ++i) {
        const double want = i == 2500 ? 1 - f : (i == 5000 ? f : 0.0);
        ASSERT_NEAR(x[i], want, ByBuild(1e-12, 1e-7)) << i;
    }
    EXPECT_NEAR(1 - f, 0.99522, 1e-5);
    // Reset clears the lines but keeps the taps.
    same.Reset();
    EXPECT_EQ(same.TapA(), 2500.0);
    x.assign(3000, 0.0);
    same.ProcessInPlace(x.data(), 3000);
    for (Sample v : x) ASSERT_EQ(v, 0.0);
}

TEST(PitchShifterDelay, OctaveUpDoublesTheFrequency) {
    const double rate = 48000;
    fx::CSoftwareEffect_PitchShifter_DELAY up(PitchBlock(0, 12, 0), rate);
    std::vector<Sample> x(48000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2 * M_PI * 440 * i / rate);
    for (size_t at = 0; at < x.size(); at += 480) up.ProcessInPlace(x.data() + at, 480);
    const double e880 = Energy(x, 10000, 880, rate), e440 = Energy(x, 10000, 440, rate);
    EXPECT_GT(e880, 20 * e440);
}

// The ratio 2^(shift/12) of shift = Semitones + Cents/100. The 64-bit FFT
// shifter computes it in double, its delay shifter in float with the cents
// rounded before the sum; the 32-bit build computes shift = fma(Cents, 0.01f,
// Semitones) and exp2f(shift * 0.083333336f) for both. The 32-bit values come
// from Python fractions (the power to 60 digits), rounded to binary32.
TEST(PitchShifter, RatioOfEachBuild) {
    struct Case {
        float semitones, cents;
        float ratio32, step32;  // r and 1 - r of the 32-bit build
    };
    const Case cases[] = {
        {3, 20, 0x1.33f974p+0f, -0x1.9fcba0p-3f},
        {3, -40, 0x1.297bd2p+0f, -0x1.4bde90p-3f},
        {12, 0, 2.0f, -1.0f},
        {-12, 0, 0.5f, 0.5f},
        {7, 13, 0x1.82752cp+0f, -0x1.04ea58p-1f},
        {-19, -50, 0x1.4bfdaep-2f, 0x1.5a0128p-1f},
        {0, 1, 0x1.0025dep+0f, -0x1.2ef000p-11f},
        {19, 50, 0x1.8ace54p+1f, -0x1.0ace54p+1f},
        {-4, 38, 0x1.9f64a0p-1f, 0x1.826d80p-3f},
    };
    for (const Case& c : cases) {
        fx::CSoftwareEffect_PitchShifter_FFT fft(PitchBlock(1, c.semitones, c.cents), 1, 48000);
        ASSERT_NE(fft.Holder()->processor, nullptr);
        const double wide = std::exp2(
            std::fma(0.01, static_cast<double>(c.cents), static_cast<double>(c.semitones)) / 12);
        EXPECT_EQ(fft.Holder()->processor->pitchRatio, ByBuild(wide, c.ratio32))
            << c.semitones << " " << c.cents;

        fx::CSoftwareEffect_PitchShifter_DELAY delay(PitchBlock(0, c.semitones, c.cents), 48000);
        const float shift64 = c.semitones + static_cast<float>(static_cast<double>(c.cents) * 0.01);
        const auto ratio64 = static_cast<float>(std::exp2(static_cast<double>(shift64) / 12));
        EXPECT_EQ(delay.Rate(), ByBuild(1.0 - static_cast<double>(ratio64), c.step32))
            << c.semitones << " " << c.cents;
    }
}

TEST(PitchShifterFft, ChoosesItsProcessor) {
    fx::CSoftwareEffect_PitchShifter_FFT a(PitchBlock(1, 3, 20, 2, 16), 2, 48000);
    EXPECT_EQ(a.FrameSize(), 4096u);
    EXPECT_EQ(a.Oversampling(), 16u);
    const sfxns::IPitchShiftProcessor* first = a.Holder()->processor;
    ASSERT_NE(first, nullptr);
    const double ratio = first->pitchRatio;
    a.Update(PitchBlock(1, 3, -40, 2, 16));  // only the cents: same processor
    EXPECT_EQ(a.Holder()->processor, first);
    EXPECT_LT(first->pitchRatio, ratio);
    a.Reset();
    EXPECT_EQ(a.Holder()->processor, first);
    a.Update(PitchBlock(1, 3, -40, 1, 8));
    EXPECT_EQ(a.FrameSize(), 2048u);
    EXPECT_EQ(a.Oversampling(), 8u);
    for (uint32_t over : {12u, 0u, 64u}) {
        fx::CSoftwareEffect_PitchShifter_FFT d(PitchBlock(1, 0, 0, 0, over), 1, 48000);
        EXPECT_EQ(d.FrameSize(), 1024u);
        EXPECT_EQ(d.Oversampling(), 32u);
        EXPECT_EQ(d.Holder()->oversampling, over);
    }
    fx::CSoftwareEffect_PitchShifter_FFT big(PitchBlock(1, 0, 0, 9, 4), 1, 48000);
    EXPECT_EQ(big.FrameSize(), 1024u);
    EXPECT_EQ(big.Holder()->frameIndex, 9u);

    // A block runs through the processor in place.
    Planar buf(2, 1024);
    for (uint32_t i = 0; i < 1024; ++i) buf.ch[0][i] = buf.ch[1][i] = std::sin(0.05 * i);
    auto in = buf.block();
    sfxns::SRenderBlock out{};
    a.Process(&in, &out);
    EXPECT_EQ(out.data, in.data);
    EXPECT_EQ(out.frames, 1024u);
    EXPECT_EQ(out.channels, 2u);
    for (Sample v : buf.ch[1]) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
