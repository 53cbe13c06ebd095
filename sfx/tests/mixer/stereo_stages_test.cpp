// The crossfeed against libbs2b and the surround stage against an independent
// reference (tests/mixer/surround_reference.py, numpy and scipy), both
// through the output conversion with 64-bit float output and headroom, so
// that neither clipping nor output rounding enters the comparison.
#include <bs2b/bs2b.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "mixer/output_convert.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Starts from the unset format and fills in just the sample kind and width; the other fields keep
// their unset values.
SAudioFormat Float64() {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kSampleKindFloat;
    f.bitsPerSample = 64;
    return f;
}

// A fixed seed makes the noise repeatable from run to run. The cast may round to single precision,
// so callers build their expected values from the returned samples, not from the generator.
std::vector<bus_sample_t> Noise(size_t n, uint32_t seed, double amplitude) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-amplitude, amplitude);
    std::vector<bus_sample_t> v(n);
    for (auto& x : v) x = static_cast<bus_sample_t>(u(rng));
    return v;
}

// Runs the conversion in blocks of `block` frames (odd sizes included) so the
// state must carry across calls.
std::vector<double> RunStereo(const std::vector<bus_sample_t>& l,
                              const std::vector<bus_sample_t>& r, SCrossfeedState* xf,
                              SSurroundState* sur, int32_t block) {
    std::vector<double> out(l.size() * 2);
    for (size_t at = 0; at < l.size(); at += block) {
        // The last block takes what is left: 3001 frames in blocks of 333 give nine full blocks
        // and one of 4.
        const int32_t n = static_cast<int32_t>(std::min<size_t>(block, l.size() - at));
        const bus_sample_t* bus[2] = {l.data() + at, r.data() + at};
        // The third argument counts samples over both channels, not frames, and the output is
        // interleaved, so frame `at` starts at element 2 * at.
        ConvertOutput(bus, 2, n * 2, out.data() + at * 2, Float64(), nullptr, xf, sur, 1.0, nullptr,
                      nullptr);
    }
    return out;
}

TEST(Crossfeed, MatchesLibbs2b) {
    struct Case {
        uint32_t rate;
        int fcut;
        int feedTenths;
    } cases[] = {{44100, 700, 45},
                 {48000, 300, 10},
                 {96000, 2000, 150},
                 {44100, 650, 95},
                 {32000, 1234, 60}};
    for (const Case& c : cases) {
        // Left and right get different seeds (711 and 799 for a cutoff of 700), so swapped or
        // mixed-up channels would show in the comparison.
        const auto l = Noise(3001, 11 + c.fcut, 0.25), r = Noise(3001, 99 + c.fcut, 0.25);
        SCrossfeedState st{};
        ComputeCrossfeed(&st, static_cast<uint32_t>(c.fcut), c.feedTenths / 10.0f, c.rate);
        const auto got = RunStereo(l, r, &st, nullptr, 333);

        t_bs2bdp bs = bs2b_open();
        ASSERT_NE(bs, nullptr);
        bs2b_set_srate(bs, c.rate);
        // libbs2b packs the level into one word: the cutoff in Hz in the low 16 bits, the feed in
        // tenths of a dB above them. 45 there is the 4.5f passed to ComputeCrossfeed.
        bs2b_set_level(bs,
                       static_cast<uint32_t>(c.fcut) | (static_cast<uint32_t>(c.feedTenths) << 16));
        std::vector<double> ref(l.size() * 2);
        for (size_t i = 0; i < l.size(); ++i) {
            ref[2 * i] = l[i];
            ref[2 * i + 1] = r[i];
        }
        // Works in place on interleaved data, and its count is in stereo frames, not single
        // samples.
        bs2b_cross_feed_d(bs, ref.data(), static_cast<int>(l.size()));
        // Closed before the comparison loop, because a failing ASSERT returns from the test at
        // once and would skip the close.
        bs2b_close(bs);
        // libbs2b runs in double; the 32-bit build's stage runs in float.
        for (size_t i = 0; i < ref.size(); ++i)
            ASSERT_NEAR(got[i], ref[i], ByBuild(1e-12, 2e-6))
                << c.rate << " " << c.fcut << " at " << i;
    }
}

TEST(Crossfeed, CoefficientsAndLimits) {
    SCrossfeedState s{};
    ComputeCrossfeed(&s, 700, 4.5f, 44100.0);
    // The values are tied together: b1lo is exp(-2 pi 700 / 44100) = 0.90508, and a0lo / (1 -
    // b1lo) = 0.04364 / 0.09492 gives Glo, about 0.4598. The gain is 1 / (Glo + 1 - Ghi) = 1 /
    // 1.2315.
    EXPECT_NEAR(s.gain, 0.81201, 1e-5);
    EXPECT_NEAR(s.b1lo, 0.90508, 1e-5);
    EXPECT_NEAR(s.b1hi, 0.86786, 1e-5);
    EXPECT_NEAR(s.a0hi, 0.96984, 1e-5);
    EXPECT_NEAR(s.a0lo, 0.04364, 1e-5);
    // A constant settles at Glo + 1 - Ghi, which the gain turns back into 1.
    SCrossfeedState t = s;
    bus_sample_t l = 0, r = 0;
    for (int i = 0; i < 20000; ++i) {
        // The step overwrites l and r with its output, so the constant input has to be set again
        // before each call.
        l = r = 1.0;
        CrossfeedStep(t, l, r);
    }
    // The step itself leaves the gain out; l has settled near 1.2315 here and the test applies the
    // gain by hand.
    EXPECT_NEAR(l * s.gain, 1.0, ByBuild(1e-9, 1e-5));

    // Two settings count as the same when their coefficients are bit for bit equal. Each pair
    // below sets a value outside the limits against one at or nearer to the limit, so no tolerance
    // is needed.
    auto same = [](float feedA, float feedB, uint32_t cutA, uint32_t cutB) {
        SCrossfeedState a{}, b{};
        ComputeCrossfeed(&a, cutA, feedA, 44100.0);
        ComputeCrossfeed(&b, cutB, feedB, 44100.0);
        return a.a0lo == b.a0lo && a.b1lo == b.b1lo && a.a0hi == b.a0hi && a.gain == b.gain;
    };
    EXPECT_TRUE(same(0.0f, 0.01f, 700, 700));
    EXPECT_TRUE(same(-3.0f, 0.01f, 700, 700));
    // NAN fails every ordered comparison, so it needs a defined outcome of its own: it lands on
    // the lowest feed, as negative values do.
    EXPECT_TRUE(same(NAN, 0.01f, 700, 700));
    EXPECT_TRUE(same(20.0f, 17.0f, 700, 700));
    EXPECT_TRUE(same(4.5f, 4.5f, 5, 10));
    // Converting a negative or NAN float straight to an unsigned integer is undefined in C++, so
    // the parameter goes through this function, which must end at the lower cutoff limit.
    EXPECT_TRUE(same(4.5f, 4.5f, CrossfeedCutoffFromParam(-100.0f), 10));
    EXPECT_TRUE(same(4.5f, 4.5f, CrossfeedCutoffFromParam(NAN), 10));
    // 22050 is half of the 44100 Hz rate; a cutoff above it acts as that one.
    EXPECT_TRUE(same(4.5f, 4.5f, 30000, 22050));
}

TEST(Crossfeed, MonoOutputLeavesTheStateAlone) {
    SCrossfeedState s{};
    ComputeCrossfeed(&s, 700, 4.5f, 44100.0);
    const SCrossfeedState before = s;
    const std::vector<bus_sample_t> in = {0.5, 0.25};
    const bus_sample_t* bus[1] = {in.data()};
    double out[2];
    // The crossfeed state is passed although there is one channel: the stage must be skipped
    // because of the channel count, not because of a null pointer.
    ConvertOutput(bus, 1, 2, out, Float64(), nullptr, &s, nullptr, 1.0, nullptr, nullptr);
    EXPECT_EQ(out[0], 0.5);
    // Comparing the bytes covers the filter history as well as the coefficients.
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
}

std::string TempDir() {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array.
    // The returned pointer refers to it, and the conversion to std::string copies the name before
    // the array goes away.
    char pattern[] = "/tmp/sfx_mixer_XXXXXX";
    const char* d = mkdtemp(pattern);
    return d ? d : "";
}

TEST(Surround, MatchesTheReference) {
    const std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    // The cases include a delay of several samples (210 us at 48000 Hz is 10.08), no delay at all,
    // and band edges given in the wrong order (16000, 10).
    struct Case {
        uint32_t rate;
        float att, delay;
        uint32_t lo, hi;
    } cases[] = {{44100, 5.5f, 35.0f, 200, 8000},
                 {48000, 0.5f, 210.0f, 800, 4000},
                 {96000, 10.0f, 20.0f, 16000, 10},
                 {44100, 3.0f, 0.0f, 100, 12000}};
    int index = 0;
    for (const Case& c : cases) {
        const auto l = Noise(2500, 5 + index, 0.2), r = Noise(2500, 50 + index, 0.2);
        ++index;
        SSurroundState* st = new SSurroundState{};
        const SSurroundParams p{0, c.att, c.delay, c.lo, c.hi};
        ComputeSurround(st, p, c.rate);
        const auto got = RunStereo(l, r, nullptr, st, 251);
        // Freed before the first ASSERT of this pass, which could return from the test.
        delete st;

        const std::string in = dir + "/in.f64", out = dir + "/out.f64";
        {
            // The inner scope closes the stream, so the samples are flushed to disk before the
            // script opens the file.
            std::ofstream f(in, std::ios::binary);
            for (size_t i = 0; i < l.size(); ++i) {
                const double v[2] = {static_cast<double>(l[i]), static_cast<double>(r[i])};
                f.write(reinterpret_cast<const char*>(v), sizeof v);
            }
        }
        // Each case in the test's one interpreter: numpy and scipy are read once.
        char att[32], delay[32];
        // Nine significant digits are enough to carry a 32-bit float through text unchanged, so
        // the script designs from the same values as ComputeSurround.
        std::snprintf(att, sizeof att, "%.9g", c.att);
        std::snprintf(delay, sizeof delay, "%.9g", c.delay);
        ASSERT_TRUE(kestrov::testing::RunPython(
            {std::string(SFX_MIXER_TEST_DIR) + "/surround_reference.py", std::to_string(c.rate),
             att, delay, std::to_string(c.lo), std::to_string(c.hi), in, out,
             kWideBuild ? "double" : "single"}));
        std::vector<double> ref(l.size() * 2);
        std::ifstream f(out, std::ios::binary);
        f.read(reinterpret_cast<char*>(ref.data()), ref.size() * sizeof(double));
        // A reference file shorter than the 40000 bytes expected for 2500 stereo frames sets the
        // stream's fail bit and stops the test here.
        ASSERT_TRUE(f.good());
        // The reference runs in double; the 32-bit build's stage in float.
        for (size_t i = 0; i < ref.size(); ++i)
            ASSERT_NEAR(got[i], ref[i], ByBuild(1e-9, 2e-5)) << "case " << index << " at " << i;
        // The names are reused by each case, and rmdir removes only an empty directory, so both
        // files must go first.
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
    rmdir(dir.c_str());
}

TEST(Surround, ConfigurationValues) {
    SSurroundState* s = new SSurroundState{};
    ComputeSurround(s, SSurroundParams{0, 5.5f, 35.0f, 200, 8000}, 44100);
    // -10^(-5.5 / 20): the gain carries a minus sign, so the scaled signal is inverted.
    EXPECT_EQ(s->gL, -0.5308844447135925);
    // The read position wraps around a ring of 646 samples: 0 - 1.5435 + 646 = 644.4565, split
    // into index 644 and fraction 0.4565.
    EXPECT_EQ(s->left.readIndex, 644);
    // 35 us at 44100 Hz: 1.5435 samples behind write index 0; in single
    // precision 646 - 1.5435 holds only 14 fraction bits.
    EXPECT_NEAR(s->left.fraction, 0.4565, ByBuild(1e-12, 0x1p-14));
    // The sign of the attenuation is ignored; 0 dB gives -1.
    ComputeSurround(s, SSurroundParams{0, -5.5f, 35.0f, 200, 8000}, 44100);
    EXPECT_EQ(s->gR, -0.5308844447135925);
    ComputeSurround(s, SSurroundParams{0, 0.0f, 0.0f, 200, 8000}, 44100);
    EXPECT_EQ(s->gL, -1.0);
    // With no delay the read position coincides with the write position, with nothing to
    // interpolate.
    EXPECT_EQ(s->left.readIndex, s->left.writeIndex);
    EXPECT_EQ(s->left.fraction, 0.0);
    // Swapped edges design the same sections.
    SSurroundState* t = new SSurroundState{};
    ComputeSurround(t, SSurroundParams{0, 0.0f, 0.0f, 8000, 200}, 44100);
    EXPECT_EQ(t->bandPassL.c0, s->bandPassL.c0);
    EXPECT_EQ(t->bandStopR.c3, s->bandStopR.c3);
    // Centre just under half the rate: designed at R/2 - 4.
    ComputeSurround(t, SSurroundParams{0, 0.0f, 0.0f, 1000, 15990}, 8000);
    // The centre is the geometric mean of the edges: sqrt(1000 * 15990) is about 3998.7, above the
    // cap of 3996 Hz. The expected a1 is then about 1.99999.
    EXPECT_NEAR(t->bandStopL.a1, -2.0 * std::cos(2.0 * M_PI * 3996.0 / 8000.0), 1e-12);
    delete s;
    delete t;
}

TEST(Surround, DegenerateBandPassesTheSignal) {
    // Centre above half the rate, equal edges and a zero edge: the stage
    // leaves both channels as they are.
    const SSurroundParams cases[] = {
        {0, 3.0f, 35.0f, 4000, 16000}, {0, 3.0f, 35.0f, 700, 700}, {0, 3.0f, 35.0f, 0, 5000}};
    for (const auto& p : cases) {
        SSurroundState* s = new SSurroundState{};
        // At 8000 Hz half the rate is 4000, and the first case has its centre at sqrt(4000 *
        // 16000) = 8000. Attenuation and delay are not zero, so the unchanged output comes from
        // the band alone.
        ComputeSurround(s, p, 8000);
        const auto l = Noise(300, 1, 0.5), r = Noise(300, 2, 0.5);
        const auto out = RunStereo(l, r, nullptr, s, 300);
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(out[2 * i], static_cast<double>(l[i]));
            ASSERT_EQ(out[2 * i + 1], static_cast<double>(r[i]));
        }
        delete s;
    }
}

TEST(Surround, SixChannelsProcessOnlyTheFirstTwoMapped) {
    std::vector<std::vector<bus_sample_t>> ch;
    // A separate seed for each channel makes a wrong mapping visible.
    for (int c = 0; c < 6; ++c) ch.push_back(Noise(64, 70 + c, 0.3));
    const bus_sample_t* bus[6];
    for (int c = 0; c < 6; ++c) bus[c] = ch[c].data();
    // Output slots 0 and 1 take bus channels 2 and 3, so the surround pair is chosen after
    // mapping, not by bus order.
    const int32_t map[6] = {2, 3, 0, 1, 4, 5};
    SSurroundState* s = new SSurroundState{};
    ComputeSurround(s, SSurroundParams{0, 4.0f, 50.0f, 300, 9000}, 48000);
    // Copied before either run, so both start with the same coefficients and the same untouched
    // delay lines; processing changes the state.
    SSurroundState* two = new SSurroundState(*s);
    std::vector<double> out(64 * 6);
    ConvertOutput(bus, 6, 64 * 6, out.data(), Float64(), map, nullptr, s, 1.0, nullptr, nullptr);
    const auto stereo = RunStereo(ch[2], ch[3], nullptr, two, 64);
    for (int f = 0; f < 64; ++f) {
        // Exact equality: the same samples go through the same steps, whatever the channel count.
        EXPECT_EQ(out[f * 6 + 0], stereo[f * 2]);
        EXPECT_EQ(out[f * 6 + 1], stereo[f * 2 + 1]);
        EXPECT_EQ(out[f * 6 + 2], static_cast<double>(ch[0][f]));
        EXPECT_EQ(out[f * 6 + 5], static_cast<double>(ch[5][f]));
    }
    delete s;
    delete two;
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
