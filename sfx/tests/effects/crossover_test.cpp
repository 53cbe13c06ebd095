// The crossover against scipy.signal.butter: cascades of cookbook sections
// with Butterworth quality factors, the band split, delays, gains and the
// response query.
#include "effects/crossover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "effect_test_support.h"

namespace {

using namespace effect_test;
namespace fx = ovix::OVIX_SFX_NS::effect;
namespace sfxns = ovix::OVIX_SFX_NS;
using fx::CSoftwareEffect_Crossover;
using ovix::sfx::SCrossoverOutput;

// Drive cuts this into four blocks of 1000 frames and a last one of 96, so filter states and delay
// lines must carry over block borders, with unequal block lengths.
constexpr uint32_t kCrossoverFrames = 4096;

// The first limit is for the build with 64-bit samples, the second for the 32-bit one, whose
// sections filter in single precision.
double CrossoverTolerance() { return ByBuild(1e-8, 2e-4); }

// The band is written as {kind, frequency, 0, Q, 0}; its fourth value is the one the tests read
// back as a section's setup.width.
SCrossoverOutput Output(float delayMs, float gainDb, uint32_t filter, uint32_t order,
                        SBandRecord band, float split) {
    return {delayMs, gainDb, filter, order, band, split};
}

// The mask sits at byte 8 and record i at byte 12 + 40 * i, so record 1 starts at 52. Bit i of the
// mask turns record i on. The clamp runs in place and uses kRate, also for an effect that is then
// built at another rate.
SEffectParams Block(uint32_t mask, const std::vector<SCrossoverOutput>& outputs) {
    SEffectParams p = MakeParams(16);
    p.Put<uint32_t>(8, mask);
    for (size_t i = 0; i < outputs.size(); ++i) p.Put(12 + 40 * i, outputs[i]);
    ovix::sfx::ClampEffectParams(&p, &p, static_cast<uint32_t>(kRate));
    return p;
}

// Runs the effect in place on a copy of `in` and returns that copy as doubles. All channels need
// the length of in[0]. Values pass through Sample, so the tests that compare with x exactly need
// noise that survives this conversion unchanged.
std::vector<std::vector<double>> Drive(CSoftwareEffect_Crossover& x,
                                       const std::vector<std::vector<double>>& in) {
    Planar buf(static_cast<uint32_t>(in.size()), static_cast<uint32_t>(in[0].size()));
    for (size_t c = 0; c < in.size(); ++c)
        for (size_t i = 0; i < in[c].size(); ++i) buf.ch[c][i] = static_cast<Sample>(in[c][i]);
    for (uint32_t at = 0; at < in[0].size(); at += 1000) {
        const uint32_t n = std::min<uint32_t>(1000, static_cast<uint32_t>(in[0].size()) - at);
        std::vector<Sample*> ptrs;
        for (auto& c : buf.ch) ptrs.push_back(c.data() + at);
        sfxns::SRenderBlock b{ptrs.data(), n, static_cast<uint32_t>(in.size()), 0}, out{};
        x.Process(&b, &out);
        // The effect must hand on the input's own pointer array: the results are read from buf,
        // not from out.
        EXPECT_EQ(out.data, b.data);
    }
    std::vector<std::vector<double>> r;
    for (auto& c : buf.ch) r.emplace_back(c.begin(), c.end());
    return r;
}

// The noise, the references and the frequencies are made once and shared by the tests, which only
// read or copy them.
class Crossover : public ::testing::Test {
protected:
    static std::vector<double> x;
    static std::map<std::string, std::vector<double>> ref;
    static std::vector<double> freqs;

    static void SetUpTestSuite() {
        x = Noise(kCrossoverFrames, 0.5, 31);
        // Rounding to float first makes the reference use exactly the frequencies GetResponse
        // receives later. The 18 points run from 20 Hz to about 19.7 kHz.
        for (double f = 20; f < 20000; f *= 1.5) freqs.push_back(static_cast<float>(f));
        std::vector<ReferenceJob> jobs = {
            {"butter", "\"order\":8,\"fc\":1000,\"btype\":\"low\",\"fs\":48000", x, {}},
            {"butter", "\"order\":4,\"fc\":200,\"btype\":\"high\",\"fs\":48000", x, {}},
            {"butter", "\"order\":16,\"fc\":300,\"btype\":\"high\",\"fs\":48000", x, {}},
            {"butter", "\"order\":16,\"fc\":300,\"btype\":\"low\",\"fs\":48000", x, {}},
            {"butter_response",
             "\"order\":4,\"fc\":2000,\"btype\":\"low\",\"fs\":48000,\"freqs\":" + Nums(freqs),
             {},
             {}},
        };
        std::string error;
        ASSERT_TRUE(RunReferences(jobs, error)) << error;
        // Names are matched to jobs by position, so both lists must keep the same order.
        const char* names[] = {"low8", "high4", "high16", "low16", "response4"};
        for (size_t i = 0; i < jobs.size(); ++i) ref[names[i]] = jobs[i].out;
    }
};

std::vector<double> Crossover::x;
std::map<std::string, std::vector<double>> Crossover::ref;
std::vector<double> Crossover::freqs;

TEST_F(Crossover, CascadesAreButterworth) {
    // Front left: order 8 low-pass with the Q form's Butterworth value; front
    // right: order 4 high-pass with Q 0 and -3 dB riding in the last section.
    const auto p = Block(0x3, {Output(0, 0, 1, 8, {1, 1000, 0, 0.70710677f, 0}, 0),
                               Output(0, -3, 1, 4, {4, 200, 0, 0.0f, 0}, 0)});
    CSoftwareEffect_Crossover xo(p, 2, kRate);
    EXPECT_EQ(xo.Output(0).SectionCount(), 4u);
    // Butterworth values for order 8 are 1 / (2 cos(k pi / 16)) with k = 1, 3, 5, 7; k = 7 gives 1
    // / (2 * 0.1951) = 2.5629. They replace the single Q of the record.
    const double qs[4] = {0.5098, 0.6013, 0.9000, 2.5629};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(xo.Output(0).sections[j]->setup.width, qs[j], 1e-4);
    // The sections filter in the build's sample type (single precision in the
    // 32-bit build).
    for (int j = 0; j < 4; ++j) {
        EXPECT_NE(dynamic_cast<const ovix::OVIX_SFX_NS::filter::CSoftwareFilter_LowPassT<Sample>*>(
                      xo.Output(0).sections[j]),
                  nullptr);
    }
    EXPECT_EQ(xo.Output(1).flags & 1u, 0u);  // the gain travels in the last section
    const auto out = Drive(xo, {x, x});
    EXPECT_LT(MaxDiff(out[0], ref["low8"]), CrossoverTolerance());
    std::vector<double> want = ref["high4"];
    // The reference has unity gain in its pass band, so the -3 dB is applied here, a factor of
    // about 0.708.
    for (double& v : want) v *= std::pow(10.0, -3.0 / 20.0);
    EXPECT_LT(MaxDiff(out[1], want), CrossoverTolerance());
}

TEST_F(Crossover, BandSplit) {
    const auto p = Block(0x1, {Output(1, -2, 0, 0, {}, 300)});
    CSoftwareEffect_Crossover xo(p, 1, kRate);
    // Bit 64 marks the split. Delay and gain leave their own bits, 2 and 1, clear because here
    // they belong to the high band.
    EXPECT_EQ(xo.Output(0).flags, 64u);
    const auto out = Drive(xo, {x});
    std::vector<double> want(kCrossoverFrames);
    const double g = std::pow(10.0, -2.0 / 20.0);
    // Only the high band is delayed and scaled: 1 ms at 48 kHz is 48 samples, and -2 dB is about
    // 0.794. The low band passes at once and at full level.
    for (uint32_t i = 0; i < kCrossoverFrames; ++i)
        want[i] = ref["low16"][i] + (i >= 48 ? g * ref["high16"][i - 48] : 0.0);
    EXPECT_LT(MaxDiff(out[0], want), ByBuild(1e-7, 2e-4));

    // Below 20 Hz the split is made at 20 Hz; without a delay nothing happens.
    CSoftwareEffect_Crossover low(Block(0x1, {Output(1, 0, 0, 0, {}, 10)}), 1, kRate);
    EXPECT_EQ(low.Output(0).bank[0]->setup.frequency, 20.0f);
    CSoftwareEffect_Crossover none(Block(0x1, {Output(0, -2, 0, 0, {}, 10)}), 1, kRate);
    // No flag for the -2 dB gain either, so the samples come back bit for bit.
    EXPECT_EQ(none.Output(0).flags, 0u);
    EXPECT_EQ(Drive(none, {x})[0], x);
}

TEST_F(Crossover, DelaysGainsAndOrders) {
    // The record asks for a delay, a gain and a filter, but its mask bit is clear, so none of them
    // acts.
    CSoftwareEffect_Crossover off(Block(0, {Output(5, -3, 1, 8, {1, 500, 0, 1, 0}, 0)}), 1, kRate);
    EXPECT_EQ(Drive(off, {x})[0], x);

    CSoftwareEffect_Crossover d(Block(0x1, {Output(2, 0, 0, 0, {}, 0)}), 1, kRate);
    EXPECT_EQ(d.Output(0).line.delay, 96);
    const auto delayed = Drive(d, {x})[0];
    // The line starts empty, hence 96 zeros (2 ms at 48 kHz) before the first input sample.
    for (uint32_t i = 0; i < kCrossoverFrames; ++i) ASSERT_EQ(delayed[i], i < 96 ? 0.0 : x[i - 96]);
    CSoftwareEffect_Crossover d44(Block(0x1, {Output(2, 0, 0, 0, {}, 0)}), 1, 44100);
    // 2 ms at 44.1 kHz is 88.2 samples; the line holds whole samples.
    EXPECT_EQ(d44.Output(0).line.delay, 88);

    CSoftwareEffect_Crossover g(Block(0x1, {Output(0, -3, 0, 0, {}, 0)}), 1, kRate);
    const auto gained = Drive(g, {x})[0];
    // -3 dB / 20 = -0.15. The test is for equality, so the factor must come from the
    // single-precision function and the product must be rounded to Sample once, as below.
    const auto factor = static_cast<double>(::exp10f(-0.15f));
    for (uint32_t i = 0; i < kCrossoverFrames; ++i)
        ASSERT_EQ(gained[i],
                  static_cast<double>(static_cast<Sample>(factor * static_cast<Sample>(x[i]))));

    // Pairs of order and expected sections: odd orders round down (5 gives 2), order 1 still gets
    // one section, and both 0 and 12 end up with four.
    const uint32_t orders[][2] = {{5, 2}, {12, 4}, {0, 4}, {1, 1}, {3, 1}, {6, 3}};
    for (const auto& o : orders) {
        CSoftwareEffect_Crossover c(Block(0x1, {Output(0, 0, 1, o[0], {1, 500, 0, 0.7071f, 0}, 0)}),
                                    1, kRate);
        EXPECT_EQ(c.Output(0).SectionCount(), o[1]) << o[0];
        // 0.7071f is not the 0.70710677f that brought the Butterworth values in the first test, so
        // every section keeps the Q as given.
        for (uint32_t j = 0; j < o[1]; ++j)
            EXPECT_EQ(c.Output(0).sections[j]->setup.width, 0.7071f);  // not the Butterworth value
    }
    // A kind above 13 gets no cascade; its delay still applies.
    CSoftwareEffect_Crossover bad(Block(0x1, {Output(1, 0, 1, 4, {15, 500, 0, 1, 0}, 0)}), 1,
                                  kRate);
    // Only the delay bit is set.
    EXPECT_EQ(bad.Output(0).flags, 2u);
}

TEST_F(Crossover, ChannelMapsAndResponse) {
    const std::vector<SCrossoverOutput> all(11, Output(0, -1, 0, 0, {}, 0));
    CSoftwareEffect_Crossover xo(Block(0x7ff, all), 8, kRate);
    // The map depends on the channel count of the block, so a short block is processed before it
    // is read. The same effect serves each count, which also shows that no earlier map lingers.
    auto mapped = [&](uint32_t channels) {
        Planar b(channels, 4);
        auto block = b.block();
        sfxns::SRenderBlock out{};
        xo.Process(&block, &out);
        std::vector<int32_t> m;
        for (uint32_t c = 0; c < channels && c < 8; ++c) m.push_back(xo.MappedRecord(c));
        return m;
    };
    // The third of three channels takes record 3, not 2.
    EXPECT_EQ(mapped(3), (std::vector<int32_t>{0, 1, 3}));
    // The last two of six channels take records 9 and 10, passing over 4 to 8.
    EXPECT_EQ(mapped(6), (std::vector<int32_t>{0, 1, 2, 3, 9, 10}));
    EXPECT_EQ(mapped(1), (std::vector<int32_t>{0}));
    // With ten channels only the first eight entries are read.
    EXPECT_EQ(mapped(10), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 9, 10}));

    // Lowering the order from 8 to 4 reports two sections.
    auto p = Block(0x1, {Output(0, 0, 1, 8, {1, 2000, 0, 0.70710677f, 0}, 0)});
    CSoftwareEffect_Crossover r(p, 2, kRate);
    p = Block(0x1, {Output(0, 0, 1, 4, {1, 2000, 0, 0.70710677f, 0}, 0)});
    // Sections left over from order 8 would double the slope, from 24 to 48 dB per octave, and
    // miss the order 4 reference.
    r.Update(p);
    // The 99 dB fill makes a point that GetResponse does not write fail the comparison.
    std::vector<float> f(freqs.begin(), freqs.end()), y(freqs.size(), 99.0f);
    sfxns::SEffectValues vx{f.data(), static_cast<uint32_t>(f.size())},
        vy{y.data(), static_cast<uint32_t>(y.size())};
    ASSERT_EQ(r.GetResponse(0, &vx, &vy), 0u);
    for (size_t i = 0; i < y.size(); ++i) {
        // Far down the stop band the level is the logarithm of a value near zero, where tiny
        // rounding errors become large dB differences.
        if (ref["response4"][i] > -150) {
            EXPECT_NEAR(y[i], ref["response4"][i], 1e-3) << freqs[i];
        }
    }
    // Channels count from 0, so 2 is outside this two-channel effect and gives an error code
    // instead of 0.
    EXPECT_EQ(r.GetResponse(2, &vx, &vy), 3u);
    // A gain alone draws as a 1 Hz high-pass scaled by the gain.
    CSoftwareEffect_Crossover gain(Block(0x1, {Output(0, -3, 0, 0, {}, 0)}), 1, kRate);
    ASSERT_EQ(gain.GetResponse(0, &vx, &vy), 0u);
    // The last point, near 19.7 kHz, lies so far above the 1 Hz corner that only the gain remains.
    EXPECT_NEAR(y.back(), -3.0, 1e-3);
}

}  // namespace
