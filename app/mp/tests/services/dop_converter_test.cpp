// The DoP-to-PCM converter: DoP carriers of a sigma-delta modulated sine
// come out as that sine at 44100 Hz (numpy's least-squares fit), the output
// counts per carrier rate, both widths and both kernels agree, busy blocks
// are dropped, the low-pass against scipy's Butterworth design; then the
// listener's DoP path feeding the analyser on their threads.
#include "services/dop_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis_test_support.h"
#include "services/agp_processor.h"
#include "services/dsp_analyser.h"
#include "services/dsp_data_listener.h"

namespace {

using ovix::mp::CAGPProcessor;
using ovix::mp::CDopToPcmConverter;
using ovix::mp::CDSPAsync;
using ovix::mp::CDSPDataListener;

// DSD64 of a sine (second-order sigma-delta, one bit per sample at 64 x
// 44100 Hz), carried as DoP: per carrier frame a marker byte (0x05 and
// 0xFA in turn) over two DSD bytes, the older one first, most significant
// bit first; as a float the 24-bit word left-justified in 32 bits.
std::vector<float> DopSine(double freq, double amplitude, size_t frames) {
    constexpr double kDsdRate = 2822400.0;
    std::vector<float> out(frames);
    double i1 = 0.0, i2 = 0.0, y = 0.0;
    uint64_t n = 0;
    for (size_t f = 0; f < frames; ++f) {
        uint32_t bytes[2] = {0, 0};
        for (int b = 0; b < 2; ++b) {
            for (int bit = 0; bit < 8; ++bit, ++n) {
                const double x = amplitude * std::sin(2.0 * M_PI * freq * n / kDsdRate);
                i1 += x - y;
                i2 += i1 - y;
                y = i2 >= 0.0 ? 1.0 : -1.0;
                bytes[b] = (bytes[b] << 1) | (y > 0.0 ? 1u : 0u);
            }
        }
        const uint32_t marker = (f & 1) == 0 ? 0x05u : 0xFAu;
        const auto word = static_cast<int32_t>((marker << 24) | (bytes[0] << 16) | (bytes[1] << 8));
        out[f] = static_cast<float>(static_cast<double>(word) / 2147483648.0);
    }
    return out;
}

// Block after block as the converter thread takes them: each RunOnce
// converts the pending block and takes the next one while the analyser
// wants a level.
std::vector<float> ConvertAll(CDopToPcmConverter& c, const std::vector<float>& left,
                              const std::vector<float>& right, size_t block) {
    std::vector<float> out;
    for (size_t at = 0; at + block <= left.size(); at += block) {
        const float* planes[2] = {left.data() + at, right.data() + at};
        EXPECT_TRUE(c.IsReady());
        c.InputFloat(planes, static_cast<uint32_t>(block));
        EXPECT_FALSE(c.IsReady());
        c.RunOnce();
        out.insert(out.end(), c.Output().begin(), c.Output().begin() + c.OutputCount());
    }
    return out;
}

// An analyser that wants levels, so the converter keeps taking blocks.
struct SWantingAnalyser {
    SWantingAnalyser() { analyser.SetLevelWanted(true); }
    CDSPAsync analyser;
};

TEST(DopConverter, SigmaDeltaSineComesOutAt44100) {
    const std::vector<float> carrier = DopSine(1000.0, 0.5, 176400 / 2);
    SWantingAnalyser sink;
    CDopToPcmConverter c(&sink.analyser);
    ASSERT_TRUE(c.Configure(176400, 1, 32, 1024));
    const std::vector<float> pcm = ConvertAll(c, carrier, carrier, 1024);
    EXPECT_EQ(pcm.size(), carrier.size() / 1024 * 1024 / 4);
    // Past the filters' settling.
    const std::vector<float> steady(pcm.begin() + 2048, pcm.end());
    const std::vector<double> fit = analysis_test::Reference("sine", steady, {"1000", "44100"});
    ASSERT_EQ(fit.size(), 2u);
    EXPECT_NEAR(20.0 * std::log10(fit[0] / 0.5), 0.0, 0.3);
    EXPECT_LT(fit[1], 0.01);  // what is not the sine: below -40 dB
}

TEST(DopConverter, OutputCountsWidthsAndKernels) {
    struct Case {
        int32_t rate;
        uint32_t frames;
        uint32_t out;
    };
    // Twice the carrier rate over 44100 in whole steps: 176400 gives n/4,
    // 352800 n/8, 88200 n/2; below 22050 nothing.
    const Case cases[] = {
        {176400, 1024, 256}, {352800, 1024, 128}, {88200, 1000, 500}, {20000, 1024, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rate);
        const std::vector<float> carrier = DopSine(1000.0, 0.5, k.frames);
        CDopToPcmConverter c(nullptr);
        ASSERT_TRUE(c.Configure(k.rate, 2, 32, k.frames));
        const float* planes[2] = {carrier.data(), carrier.data()};
        c.InputFloat(planes, k.frames);
        ASSERT_TRUE(c.Convert());
        EXPECT_EQ(c.OutputCount(), k.out);
        EXPECT_GE(c.Filtered().size(), 2u * k.frames);
        EXPECT_FALSE(c.Convert());  // nothing pending any more
    }
    // Identical bits on both channels through the stereo kernel, the mono
    // kernel, and the same carrier as doubles: the same samples.
    const std::vector<float> carrier = DopSine(3000.0, 0.4, 4096);
    std::vector<double> wide(carrier.begin(), carrier.end());
    SWantingAnalyser sink;
    CDopToPcmConverter stereo(&sink.analyser), mono(&sink.analyser), doubles(&sink.analyser);
    ASSERT_TRUE(stereo.Configure(176400, 2, 32, 512));
    ASSERT_TRUE(mono.Configure(176400, 1, 32, 512));
    ASSERT_TRUE(doubles.Configure(176400, 2, 64, 512));
    EXPECT_FALSE(doubles.Configure(176400, 2, 24, 512));
    const std::vector<float> a = ConvertAll(stereo, carrier, carrier, 512);
    const std::vector<float> b = ConvertAll(mono, carrier, carrier, 512);
    std::vector<float> d;
    for (size_t at = 0; at < wide.size(); at += 512) {
        const double* planes[2] = {wide.data() + at, wide.data() + at};
        doubles.InputDouble(planes, 512);
        doubles.RunOnce();
        d.insert(d.end(), doubles.Output().begin(),
                 doubles.Output().begin() + doubles.OutputCount());
    }
    // Without anyone reading the output the converter takes no next block.
    CDopToPcmConverter idle(nullptr);
    ASSERT_TRUE(idle.Configure(176400, 2, 32, 512));
    const float* planes[2] = {carrier.data(), carrier.data()};
    idle.InputFloat(planes, 512);
    idle.RunOnce();
    EXPECT_EQ(idle.OutputCount(), 128u);
    EXPECT_FALSE(idle.IsReady());
    ASSERT_EQ(a.size(), 1024u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, d);
    for (float v : a) {
        EXPECT_LE(v, 1.0f);
        EXPECT_GE(v, -1.0f);
    }
}

TEST(DopConverter, BusyBlocksAreDroppedAndSilenceIsQuiet) {
    const std::vector<float> first = DopSine(1000.0, 0.5, 2048);
    const std::vector<float> second = DopSine(5000.0, 0.2, 2048);
    CDopToPcmConverter c(nullptr), fresh(nullptr);
    ASSERT_TRUE(c.Configure(176400, 1, 32, 2048));
    ASSERT_TRUE(fresh.Configure(176400, 1, 32, 2048));
    const float* a[2] = {first.data(), first.data()};
    const float* b[2] = {second.data(), second.data()};
    EXPECT_TRUE(c.IsReady());
    c.InputFloat(a, 2048);
    EXPECT_FALSE(c.IsReady());
    c.InputFloat(b, 2048);  // the converter is busy: lost
    ASSERT_TRUE(c.Convert());
    fresh.InputFloat(a, 2048);
    ASSERT_TRUE(fresh.Convert());
    ASSERT_EQ(c.OutputCount(), 512u);
    EXPECT_TRUE(std::equal(c.Output().begin(), c.Output().begin() + 512, fresh.Output().begin()));
    // A block longer than Configure made room for is not taken (taking it
    // would allocate on the render thread).
    CDopToPcmConverter small(nullptr);
    ASSERT_TRUE(small.Configure(176400, 1, 32, 1024));
    small.InputFloat(a, 2048);
    EXPECT_TRUE(small.IsReady());
    small.InputFloat(a, 1024);
    EXPECT_FALSE(small.IsReady());

    // The DSD idle pattern 0x69 in every byte is silence.
    const auto word = static_cast<int32_t>((0x05u << 24) | (0x69u << 16) | (0x69u << 8));
    const std::vector<float> idle(8192, static_cast<float>(word / 2147483648.0));
    SWantingAnalyser sink;
    CDopToPcmConverter quiet(&sink.analyser);
    ASSERT_TRUE(quiet.Configure(176400, 1, 32, 1024));
    const std::vector<float> out = ConvertAll(quiet, idle, idle, 1024);
    for (size_t i = 256; i < out.size(); ++i) ASSERT_LT(std::fabs(out[i]), 1e-3f) << i;
}

TEST(DopConverter, TablesAndLowPass) {
    CDopToPcmConverter c(nullptr);
    // The six tables hold the half filter: all bits set sum to its DC gain
    // of one half, and the complement of a byte gives the negated value.
    double dc = 0.0;
    for (int t = 0; t < 6; ++t) {
        dc += c.Table(t, 0xFF);
        for (int e = 0; e < 256; ++e) EXPECT_FLOAT_EQ(c.Table(t, e), -c.Table(t, 0xFF ^ e));
    }
    EXPECT_NEAR(dc, 0.5, 1e-5);
    struct Case {
        int32_t rate;
        double cutoff;
    };
    // The low-pass runs at twice the carrier rate, at 32 kHz or 4 Hz below
    // the half of that rate.
    const Case cases[] = {{176400, 32000.0}, {352800, 32000.0}, {30000, 29996.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rate);
        ASSERT_TRUE(c.Configure(k.rate, 2, 32, 1024));
        float got[5];
        c.LowPass(got);
        const std::vector<double> ref = analysis_test::Reference(
            "lowpass", {}, {std::to_string(2 * k.rate), std::to_string(k.cutoff)});
        ASSERT_EQ(ref.size(), 5u);
        EXPECT_NEAR(got[0], ref[0], 1e-6);
        EXPECT_NEAR(got[1], ref[1], 1e-6);
        EXPECT_NEAR(got[2], ref[2], 1e-6);
        EXPECT_NEAR(got[3], -ref[3], 1e-6);
        EXPECT_NEAR(got[4], -ref[4], 1e-6);
    }
}

// The listener's intakes on their threads: DoP carriers reach the analyser
// as 44100 Hz mono through the converter, also when only a level is wanted;
// widths other than 32 and 64 bits install nothing.
TEST(DspDataListenerThreads, DopReachesTheAnalyser) {
    CDSPDataListener listener;
    EXPECT_FALSE(listener.Setup(176400, 2, 16, true, 1024));
    EXPECT_FALSE(listener.HasIntake());
    ASSERT_TRUE(listener.Setup(176400, 2, 32, true, 1024));
    EXPECT_TRUE(listener.HasIntake());
    CDSPAsync& a = listener.Analyser();
    EXPECT_EQ(a.GetRate(), 44100);
    EXPECT_EQ(a.GetChannels(), 1);
    a.SetLevelWanted(true);
    a.UpdateRunState();
    const std::vector<float> carrier = DopSine(1000.0, 0.5, 176400);
    int32_t levels = 0;
    int32_t last = a.GetLevelCounter();
    size_t at = 0;
    for (int i = 0; i < 100000 && levels < 8; ++i) {
        float* planes[2] = {const_cast<float*>(carrier.data() + at),
                            const_cast<float*>(carrier.data() + at)};
        listener.OnOutputData(0, planes, 1024);
        at = (at + 1024) % (carrier.size() - 1024);
        a.Request(CDSPAsync::kRequestLevel);
        a.WaitForResult(2);
        if (a.GetLevelCounter() != last) {
            last = a.GetLevelCounter();
            ++levels;
        }
    }
    EXPECT_GE(levels, 8);
    // A 0.5 sine: 10 log10(2 * 0.125) = -6 dB.
    EXPECT_NEAR(CAGPProcessor::MeanSquareDb(a.GetLastMeanSquare()), -6.02, 0.5);
    listener.Clear();
    EXPECT_FALSE(listener.HasIntake());
}

}  // namespace
