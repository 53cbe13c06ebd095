// The effect building blocks: delay lines, the comb, the oscillator with its
// shared tables, and the output preparation of all-channels instances.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "effect_test_support.h"
#include "effects/effect_base.h"
#include "kestrov/testing.h"

namespace {

using namespace effect_test;
namespace fx = ovix::OVIX_SFX_NS::effect;

TEST(EffectBlocks, DelayLineSizing) {
    fx::Delay<Sample> d;
    d.SetDelay(-1);
    EXPECT_EQ(d.length, 0);
    EXPECT_EQ(d.data, nullptr);
    d.SetDelay(0);
    EXPECT_EQ(d.length, 1);
    ASSERT_NE(d.data, nullptr);
    d.SetDelay(7);
    EXPECT_EQ(d.length, 8);
    for (int i = 0; i < 8; ++i) d.data[i] = i + 1;
    d.position = 5;
    d.Resize(7);  // same size: content kept
    EXPECT_EQ(d.data[7], 8);
    d.Resize(3);  // shrinking drops the tail, keeps the position
    EXPECT_EQ(d.length, 4);
    EXPECT_EQ(d.data[3], 4);
    EXPECT_EQ(d.position, 5);
    d.Resize(5);  // growth appends zeros
    EXPECT_EQ(d.data[4], 0);
    d.Reset();
    EXPECT_EQ(d.data[0], 0);
    EXPECT_EQ(d.position, 0);

    fx::DelayLI<Sample> li;
    li.SetDelay(9);
    li.writePosition = 8;
    li.position = 9;
    li.SetDelay(4);
    EXPECT_EQ(li.length, 5);
    EXPECT_EQ(li.writePosition, 0);
    EXPECT_EQ(li.position, 0);
    li.Reset();
    EXPECT_EQ(li.flag, 1);
}

TEST(EffectBlocks, CombDelaysAndRepeats) {
    fx::DelayFBComb<Sample> comb;
    comb.Resize(3);
    comb.delay = 3;
    comb.feedback = 0.0;
    std::vector<Sample> out;
    for (int n = 0; n < 8; ++n) out.push_back(comb.Step(n == 0 ? 1 : (n == 1 ? 2 : 0)));
    EXPECT_EQ(out, (std::vector<Sample>{0, 0, 0, 1, 2, 0, 0, 0}));

    fx::DelayFBComb<Sample> ring;
    ring.Resize(10);  // a longer buffer still spans exactly the delay
    ring.delay = 4;
    ring.feedback = 1.0;
    std::vector<Sample> taps;
    for (int n = 0; n < 13; ++n) taps.push_back(ring.Step(n == 0 ? 1 : 0));
    for (int n = 0; n < 13; ++n) EXPECT_EQ(taps[n], n != 0 && n % 4 == 0 ? 1 : 0) << n;

    fx::DelayFBComb<Sample> none;
    EXPECT_EQ(none.Step(0.5), 0.5);  // delay 0 passes the input on
}

TEST(EffectBlocks, WaveTables) {
    const fx::lfo_t* sine = fx::GetWaveTable(0);
    const fx::lfo_t* tri = fx::GetWaveTable(1);
    const fx::lfo_t* ramp = fx::GetWaveTable(2);
    ASSERT_TRUE(sine && tri && ramp);
    EXPECT_EQ(fx::GetWaveTable(3), nullptr);
    EXPECT_NEAR(sine[512], 1.0, ByBuild(1e-15, 1e-7));
    EXPECT_NEAR(sine[1536], -1.0, ByBuild(1e-15, 1e-7));
    EXPECT_EQ(tri[512], 1.0);
    EXPECT_EQ(tri[1536], -1.0);
    EXPECT_EQ(tri[256], 0.5);
    EXPECT_EQ(ramp[0], 0.0);
    EXPECT_EQ(ramp[2047], 1.0);
    for (int i = 0; i < 2048; ++i)
        EXPECT_NEAR(sine[i], std::sin(2 * M_PI * i / 2048), ByBuild(1e-14, 1e-6)) << i;
    // Many threads asking at once all get the same table.
    std::vector<std::thread> threads;
    std::vector<const fx::lfo_t*> got(8);
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { got[t] = fx::GetWaveTable(t % 3); });
    for (auto& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(got[t], fx::GetWaveTable(t % 3));
}

// The 32-bit build's tables and step in single precision: sinf of
// float(i) * (6.2831855f / 2048), the ramp float(i) * float(1/2047), and the
// interpolation as one fused multiply-add. Expected values from Python
// fractions rounded to binary32 (the sine from the double sine of the float
// angle).
TEST(EffectBlocks, SinglePrecisionOscillator) {
    if constexpr (ovix::OVIX_SFX_NS::kWideBuild)
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit build's oscillator runs in double";
    const fx::lfo_t* sine = fx::GetWaveTable(0);
    const fx::lfo_t* ramp = fx::GetWaveTable(2);
    ASSERT_TRUE(sine && ramp);
    struct Entry {
        int i;
        float value;
    };
    for (const Entry& e :
         {Entry{1, 0x1.921f8cp-9f}, Entry{100, 0x1.35410cp-2f}, Entry{333, 0x1.b4b742p-1f},
          Entry{1000, 0x1.2d51eap-4f}, Entry{1500, -0x1.fce16p-1f}})
        EXPECT_EQ(sine[e.i], e.value) << e.i;
    for (const Entry& e :
         {Entry{1, 0x1.002004p-11f}, Entry{3, 0x1.803006p-10f}, Entry{1000, 0x1.f43e88p-2f},
          Entry{2046, 0x1.ffbff8p-1f}, Entry{2047, 1.0f}})
        EXPECT_EQ(ramp[e.i], e.value) << e.i;

    // Positions where the fused interpolation differs from the rounded one.
    struct Read {
        float position, fused;
    };
    for (const Read& r :
         {Read{0x1.f72574p+10f, -0x1.bc288ep-4f}, Read{0x1.e9c8e4p+3f, 0x1.8088c6p-5f}}) {
        fx::WaveForm w;
        w.SetWaveform(0);
        w.position = r.position;
        w.increment = 0;
        EXPECT_EQ(w.Step(), r.fused) << r.position;
    }
}

TEST(EffectBlocks, OscillatorSteps) {
    fx::WaveForm w;
    EXPECT_EQ(w.length, 0);
    w.SetWaveform(7);
    EXPECT_FALSE(w.HasTable());
    w.position = 100.0;
    EXPECT_EQ(w.Step(), 0.0);  // no table: stands still, never loops
    EXPECT_EQ(w.position, 100.0);

    w.SetWaveform(2);
    ASSERT_EQ(w.length, 2048);
    w.position = -0.5;  // reads at 2047.5, between the last value and the first
    w.increment = 0.0;
    EXPECT_DOUBLE_EQ(w.Step(), 0.5);
    EXPECT_EQ(w.position, 2047.5);

    w.position = 10.0;
    w.phaseOffset = 2048.0 * 3 + 5.0;  // offsets wrap when used
    w.increment = 1.0;
    EXPECT_EQ(w.Step(), fx::GetWaveTable(2)[15]);
    EXPECT_NEAR(w.value, 15.0 / 2047.0, ByBuild(1e-16, 1e-9));
    EXPECT_EQ(w.position, 11.0);

    // Values far outside the table or not finite never hang the step.
    for (double p : {1e300, -1e300, double(INFINITY), double(NAN)}) {
        w.position = p;
        w.phaseOffset = 0.0;
        const double v = w.Step();
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(w.position, 0.0);
        EXPECT_LE(w.position, 2049.0);
    }
    w.Reset();
    EXPECT_EQ(w.value, 0.0);
    EXPECT_EQ(w.position, 0.0);
    EXPECT_EQ(w.increment, 1.0);
}

struct ProbeEffect : fx::ISoftwareEffect<Sample> {
    ProbeEffect() : ISoftwareEffect(MakeParams(4), 4, 48000.0, true, 2) {}
    void Update(const SEffectParams&) override {}
    int Prepare(const Block* in, const Block* out) { return PrepareOutput(in, out); }
};

TEST(EffectBlocks, PrepareOutput) {
    ProbeEffect e;
    Planar in(2, 40), target(3, 40);
    auto inBlock = in.block();
    auto outBlock = target.block();
    EXPECT_EQ(e.Prepare(&inBlock, &outBlock), 1);
    EXPECT_EQ(e.outputChannels, 3u);
    EXPECT_EQ(e.outputTable[2], target.ptr[2]);

    ovix::OVIX_SFX_NS::SRenderBlock own{nullptr, 0, 4, 0};
    EXPECT_EQ(e.Prepare(&inBlock, &own), 1);
    EXPECT_EQ(e.outputChannels, 4u);
    ASSERT_EQ(e.outputBuffers.size(), 4u);
    EXPECT_EQ(e.outputBuffers[3].size(), 40u);
    EXPECT_EQ(e.outputTable[3], e.outputBuffers[3].data());

    own.channels = 0;
    EXPECT_EQ(e.Prepare(&inBlock, &own), 0);
}

}  // namespace
