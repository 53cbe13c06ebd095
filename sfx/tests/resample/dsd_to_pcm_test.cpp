#include "resample/dsd_to_pcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "kestrov/testing.h"
#include "resample/processor_count.h"
#include "test_support.h"

namespace engine = ovix::OVIX_SFX_NS;
using Converter = engine::CProcessorDSDToPCM;
using oxa::math::vfloat_x2_t;

using resample_test::ProcessorCountOverride;

namespace {

engine::SAudioFormat Target(uint32_t channels, uint32_t rate) {
    engine::SAudioFormat f{};
    f.sampleKind = 3;
    f.channels = channels;
    f.bitsPerSample = 32;
    f.sampleRate = rate;
    return f;
}

void PutBE(std::vector<uint8_t>& v, uint64_t x, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutId(std::vector<uint8_t>& v, const char* id) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(id[i]));
}

// A minimal DSDIFF file: version, sample rate, channels, no compression and
// the interleaved DSD bytes (one byte per channel in turn, earliest bit first).
std::vector<uint8_t> MakeDsdiff(uint32_t rate, const std::vector<std::vector<uint8_t>>& channels) {
    const uint16_t n = static_cast<uint16_t>(channels.size());
    std::vector<uint8_t> prop;
    PutId(prop, "SND ");
    PutId(prop, "FS  ");
    PutBE(prop, 4, 8);
    PutBE(prop, rate, 4);
    PutId(prop, "CHNL");
    PutBE(prop, 2 + 4 * n, 8);
    PutBE(prop, n, 2);
    const char* ids[] = {"SLFT", "SRGT", "C   ", "LFE ", "LS  ", "RS  "};
    for (uint16_t c = 0; c < n; ++c) PutId(prop, ids[c]);
    PutId(prop, "CMPR");
    PutBE(prop, 20, 8);
    PutId(prop, "DSD ");
    prop.push_back(14);
    const char name[] = "not compressed";
    prop.insert(prop.end(), name, name + 14);
    prop.push_back(0);  // pad to an even length
    std::vector<uint8_t> body;
    PutId(body, "DSD ");
    PutId(body, "FVER");
    PutBE(body, 4, 8);
    PutBE(body, 0x01050000, 4);
    PutId(body, "PROP");
    PutBE(body, prop.size(), 8);
    body.insert(body.end(), prop.begin(), prop.end());
    const size_t frames = channels[0].size();
    PutId(body, "DSD ");
    PutBE(body, frames * n, 8);
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < n; ++c) body.push_back(channels[c][i]);
    std::vector<uint8_t> file;
    PutId(file, "FRM8");
    PutBE(file, body.size(), 8);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Second-order sigma-delta modulation of a sine into DSD bytes (earliest bit
// in bit 7): noise transfer (1 - z^-1)^2.
std::vector<uint8_t> ModulateSine(double freq, double amp, double rate, size_t bytes,
                                  double phase = 0) {
    std::vector<uint8_t> out(bytes);
    double e1 = 0, e2 = 0;
    for (size_t i = 0; i < bytes; ++i) {
        uint8_t b = 0;
        for (int k = 0; k < 8; ++k) {
            const double t = static_cast<double>(i * 8 + k) / rate;
            const double x = amp * std::sin(2 * M_PI * freq * t + phase);
            const double v = x + 2 * e1 - e2;
            const double y = v >= 0 ? 1.0 : -1.0;
            e2 = e1;
            e1 = v - y;
            b = static_cast<uint8_t>(b << 1 | (y > 0 ? 1 : 0));
        }
        out[i] = b;
    }
    return out;
}

// Response of the 8:1 decimator (the 96-tap FIR at the DSD rate) at f: the
// exact DTFT of its symmetric taps.
double DecimatorGain(double f, double dsdRate) {
    std::complex<double> sum = 0;
    for (int i = 0; i < 48; ++i) {
        const double tap = engine::filter::kDsdDecimatorTapTable[i];
        for (int n : {47 - i, 48 + i}) sum += tap * std::polar(1.0, -2 * M_PI * f * n / dsdRate);
    }
    return std::abs(sum);
}

// Response of the cookbook low-pass (Q = sqrt(1/2), gain 0 dB) at f.
double LowPassGain(double f, double cutoff, double rate) {
    const double w0 = 2 * M_PI * cutoff / rate, alpha = std::sin(w0) / (2 * 0.7071067690849304);
    const double b0 = (1 - std::cos(w0)) / 2, b1 = 1 - std::cos(w0), a0 = 1 + alpha,
                 a1 = -2 * std::cos(w0), a2 = 1 - alpha;
    const std::complex<double> z = std::polar(1.0, -2 * M_PI * f / rate);
    return std::abs((b0 + b1 * z + b0 * z * z) / (a0 + a1 * z + a2 * z * z));
}

}  // namespace

TEST(DsdToPcm, SetupResultsLayoutsAndLowPass) {
    ProcessorCountOverride cpus(8);
    for (uint32_t multiple : {64u, 128u, 256u, 512u, 1024u, 2048u}) {
        Converter c;
        EXPECT_EQ(c.Setup(Target(2, 88200 * (multiple / 64)), 4096 * 8, multiple), 0u) << multiple;
    }
    // Any other multiple would give a DSD rate of 0: refused.
    for (uint32_t multiple : {0u, 1u, 32u, 96u, 4096u}) {
        Converter c;
        EXPECT_EQ(c.Setup(Target(2, 88200), 4096 * 8, multiple), 3u) << multiple;
        EXPECT_FALSE(c.setUp);
    }
    {
        Converter c;  // a layout byte of 255
        c.channelLayout = 255;
        EXPECT_EQ(c.Setup(Target(6, 88200), 4096, 64), 3u);
    }
    {
        Converter c;
        EXPECT_EQ(c.Setup(Target(1, 88200), 4096, 64), 0u);
        EXPECT_EQ(c.channelLayout, 1);
        EXPECT_EQ(c.state->channelResamplers.size(), 1u);
        EXPECT_EQ(c.Pool(), nullptr);
        EXPECT_EQ(c.state->mode, 8);
        auto* r = c.state->channelResamplers[0].get();
        EXPECT_EQ(c.Setup(Target(1, 44100), 4096, 64), 0u);  // already set up: nothing changes
        EXPECT_EQ(c.state->channelResamplers[0].get(), r);
    }
    {
        Converter c;
        EXPECT_EQ(c.Setup(Target(2, 88200), 4096, 64), 0u);
        EXPECT_EQ(c.channelLayout, 2);
        EXPECT_NE(c.state->pairedResampler, nullptr);
        EXPECT_TRUE(c.state->channelResamplers.empty());
        EXPECT_EQ(c.state->stereoDecimators.size(), 1u);
    }
    {
        Converter c;
        EXPECT_EQ(c.Setup(Target(6, 88200), 4096, 64), 0u);
        EXPECT_EQ(c.channelLayout, 0);
        EXPECT_EQ(c.state->channelResamplers.size(), 6u);
        ASSERT_NE(c.Pool(), nullptr);
        EXPECT_EQ(c.Pool()->size(), 6u);
    }
    {
        ProcessorCountOverride one(1);
        Converter c;
        EXPECT_EQ(c.Setup(Target(6, 88200), 4096, 64), 0u);
        EXPECT_EQ(c.channelLayout, 6);
        EXPECT_EQ(c.Pool(), nullptr);
    }
    struct LowPassCase {
        uint32_t multiple, rate;
        float cutoff;  // 0: none
    };
    for (const LowPassCase t :
         {LowPassCase{64, 88200, 0}, LowPassCase{64, 176400, 44100}, LowPassCase{128, 176400, 0},
          LowPassCase{64, 88204, 44098}, LowPassCase{256, 705600, 176400}}) {
        for (uint32_t channels : {1u, 2u}) {
            Converter c;
            ASSERT_EQ(c.Setup(Target(channels, t.rate), 4096, t.multiple), 0u);
            const size_t filters =
                channels == 2 ? c.state->pairedFilters.size() : c.state->channelFilters.size();
            EXPECT_EQ(filters, t.cutoff > 0 ? 1u : 0u) << t.multiple << " " << t.rate;
            if (filters == 0) continue;
            const auto& setup = channels == 2 ? c.state->pairedFilters[0]->setup
                                              : c.state->channelFilters[0]->setup;
            EXPECT_EQ(setup.frequency, t.cutoff);
            EXPECT_EQ(setup.width, 0.7071067690849304f);
        }
    }
}

// The 8:1 decimator against FFmpeg's DSD decoder on a DSDIFF file: every
// sample equal within one single-precision step, through the per-channel and
// the stereo state alike (the 32-bit build: within 2.4e-7).
TEST(DsdToPcm, DecimatorMatchesFfmpeg) {
    const size_t bytes = 6000;
    std::mt19937 gen(33);
    std::vector<std::vector<uint8_t>> dsd(2, std::vector<uint8_t>(bytes));
    for (size_t i = 0; i < bytes; ++i) dsd[0][i] = static_cast<uint8_t>(gen());
    dsd[1] = ModulateSine(1000, 0.5, 2822400, bytes);
    resample_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(resample_test::WriteFile(dir.File("in.dff"), MakeDsdiff(2822400, dsd)));
    ASSERT_TRUE(
        resample_test::RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                                   dir.File("in.dff"), "-f", "f32le", dir.File("out.raw")}));
    std::vector<uint8_t> raw;
    ASSERT_TRUE(resample_test::ReadFile(dir.File("out.raw"), raw));
    const auto ref = resample_test::AsVector<float>(raw);
    ASSERT_EQ(ref.size(), 2 * bytes);

    Converter mono[2];
    Converter stereo;
    for (auto& m : mono) ASSERT_EQ(m.Setup(Target(1, 352800), bytes * 8, 64), 0u);
    ASSERT_EQ(stereo.Setup(Target(2, 352800), bytes * 8, 64), 0u);
    std::vector<float> ours[2] = {std::vector<float>(bytes), std::vector<float>(bytes)};
    std::vector<vfloat_x2_t> pairs(bytes);
    // In two pieces, and the stereo state from bytes in reversed bit order.
    for (int c = 0; c < 2; ++c) {
        float* end = mono[c].UnpackChannel(ours[c].data(), 0, dsd[c].data(), 1000, 1, true);
        end = mono[c].UnpackChannel(end, 0, dsd[c].data() + 1000, bytes - 1000, 1, true);
        EXPECT_EQ(end, ours[c].data() + bytes);
    }
    std::vector<uint8_t> rev[2] = {dsd[0], dsd[1]};
    for (auto& r : rev)
        for (auto& b : r) {
            uint8_t v = 0;
            for (int k = 0; k < 8; ++k) v = static_cast<uint8_t>(v | ((b >> k) & 1) << (7 - k));
            b = v;
        }
    stereo.UnpackStereo(pairs.data(), rev[0].data(), rev[1].data(), bytes, 1, false);

    size_t identical = 0;
    for (size_t i = 0; i < bytes; ++i) {
        for (int c = 0; c < 2; ++c) {
            const float want = ref[2 * i + c];
            const float step = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
            // The 32-bit build's single-precision partial sums are as large
            // as the taps, so its steps are absolute ones: one float step at
            // the largest outputs (just above 1).
            ASSERT_NEAR(ours[c][i], want, engine::ByBuild(step, 2.4e-7f))
                << "channel " << c << " sample " << i;
            if constexpr (engine::kWideBuild) {
                ASSERT_EQ(pairs[i][c], ours[c][i]) << "channel " << c << " sample " << i;
            } else {
                // The 32-bit build adds the twelve values in single precision,
                // the pair in another grouping than one channel.
                ASSERT_NEAR(pairs[i][c], ours[c][i], 2.4e-7) << "channel " << c << " sample " << i;
            }
            identical += ours[c][i] == want;
        }
    }
    if constexpr (engine::kWideBuild) {
        EXPECT_EQ(identical, 2 * bytes);  // same table sums in the same precision
    }
}

namespace {

// Converts `seconds` of DSD64 sines (one frequency per channel) with the given
// converter, serially, and returns the interleaved float output.
std::vector<float> Convert(Converter& c, const std::vector<std::vector<uint8_t>>& dsd,
                           uint32_t blockBytes, bool usePool) {
    const uint32_t channels = static_cast<uint32_t>(dsd.size());
    std::vector<float> out;
    std::vector<float> block(static_cast<size_t>(channels) * blockBytes * 2 + 64);
    for (size_t pos = 0; pos + blockBytes <= dsd[0].size(); pos += blockBytes) {
        uint32_t frames = 0;
        const uint32_t capacity = static_cast<uint32_t>(block.size() / channels);
        if (c.channelLayout == 2) {
            c.UnpackStereo(nullptr, dsd[0].data() + pos, dsd[1].data() + pos, blockBytes, 1, true);
            frames = c.ResampleStereo(block.data(), capacity, blockBytes * 8);
        } else if (usePool && c.Pool() != nullptr) {
            struct Job : oxa::threads::asyncproc_pool::func {
                Converter* c;
                const std::vector<std::vector<uint8_t>>* dsd;
                size_t pos;
                uint32_t bytes, capacity;
                float* out;
                std::atomic<uint32_t> frames{0};
                void process(uint32_t i) override {
                    c->UnpackChannel(nullptr, i, (*dsd)[i].data() + pos, bytes, 1, true);
                    frames.store(c->ResampleChannel(out, capacity, i, bytes * 8));
                }
            } job;
            job.c = &c;
            job.dsd = &dsd;
            job.pos = pos;
            job.bytes = blockBytes;
            job.capacity = capacity;
            job.out = block.data();
            c.Pool()->run(&job);
            frames = job.frames.load();
        } else {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                c.UnpackChannel(nullptr, ch, dsd[ch].data() + pos, blockBytes, 1, true);
                frames = c.ResampleChannel(block.data(), capacity, ch, blockBytes * 8);
            }
        }
        out.insert(out.end(), block.begin(),
                   block.begin() + static_cast<size_t>(frames) * channels);
    }
    return out;
}

}  // namespace

// The whole conversion: level and response of sines against the decimator's
// and the low-pass's exact responses (the resampler is flat to 0.11 dB).
TEST(DsdToPcm, ConverterLevelAndResponse) {
    const double dsdRate = 2822400;
    const size_t bytes = 2822400 / 8 / 2;  // half a second
    struct Case {
        uint32_t rate;
        double f0, f1;
    };
    std::vector<uint8_t> req;
    std::vector<double> expected;
    for (const Case t :
         {Case{88200, 1000, 19000}, Case{176400, 1000, 30000}, Case{96000, 997, 15000}}) {
        std::vector<std::vector<uint8_t>> dsd = {ModulateSine(t.f0, 0.5, dsdRate, bytes),
                                                 ModulateSine(t.f1, 0.5, dsdRate, bytes, 1.0)};
        Converter c;
        ASSERT_EQ(c.Setup(Target(2, t.rate), 4096 * 8, 64), 0u);
        const auto out = Convert(c, dsd, 4096, false);
        for (int ch = 0; ch < 2; ++ch) {
            const double f = ch == 0 ? t.f0 : t.f1;
            std::vector<double> x;
            for (size_t i = 2 * 8192 + ch; i < out.size(); i += 2) x.push_back(out[i]);
            resample_test::Put(req, double(t.rate));
            resample_test::Put(req, f);
            resample_test::Put(req, static_cast<int32_t>(x.size()));
            resample_test::Put(req, x.data(), x.size());
            double gain = 0.5 * DecimatorGain(f, dsdRate);
            if (t.rate > 88200) gain *= LowPassGain(f, 44100, t.rate);
            expected.push_back(gain);
        }
    }
    std::vector<uint8_t> reply;
    ASSERT_TRUE(resample_test::RunReference("sinefixed", req, reply));
    const auto fit = resample_test::AsVector<double>(reply);
    ASSERT_EQ(fit.size(), 4 * expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "record " << i);
        EXPECT_NEAR(20 * std::log10(fit[4 * i + 1] / expected[i]), 0.0, 0.11);
        EXPECT_GT(fit[4 * i + 3], 40.0);  // the tone dominates the modulator's noise
    }
}

// Pool and serial conversion give the same bits; Reset starts over; the
// capacity bounds what is written; a target at an eighth of the DSD rate
// passes the decimated samples through.
TEST(DsdToPcm, PoolResetCapacityAndPassThrough) {
    const size_t bytes = 4096 * 12;
    std::vector<std::vector<uint8_t>> dsd;
    for (int c = 0; c < 3; ++c)
        dsd.push_back(ModulateSine(500.0 * (c + 1), 0.4, 2822400, bytes, c));
    std::vector<float> serial, parallel;
    {
        ProcessorCountOverride one(1);
        Converter c;
        ASSERT_EQ(c.Setup(Target(3, 176400), 4096 * 8, 64), 0u);
        serial = Convert(c, dsd, 4096, false);
    }
    {
        ProcessorCountOverride many(8);
        Converter c;
        ASSERT_EQ(c.Setup(Target(3, 176400), 4096 * 8, 64), 0u);
        ASSERT_NE(c.Pool(), nullptr);
        for (int round = 0; round < 3; ++round) {
            parallel = Convert(c, dsd, 4096, true);
            EXPECT_EQ(parallel, serial);
            c.Reset();  // the same input converts the same again
        }
    }
    {
        Converter c;
        ASSERT_EQ(c.Setup(Target(2, 88200), 4096 * 8, 64), 0u);
        std::vector<float> out(64 * 2 + 2, -7.0f);
        for (int b = 0; b < 3; ++b) {
            c.UnpackStereo(nullptr, dsd[0].data() + b * 4096, dsd[1].data() + b * 4096, 4096, 1,
                           true);
            const uint32_t n = c.ResampleStereo(out.data(), 64, 4096 * 8);
            EXPECT_LE(n, 64u);
        }
        EXPECT_EQ(out[128], -7.0f);
        EXPECT_EQ(out[129], -7.0f);
        Converter mono;
        ASSERT_EQ(mono.Setup(Target(1, 88200), 4096 * 8, 64), 0u);
        std::vector<float> few(11, -7.0f);
        for (int b = 0; b < 3; ++b) {
            mono.UnpackChannel(nullptr, 0, dsd[0].data() + b * 4096, 4096, 1, true);
            EXPECT_LE(mono.ResampleChannel(few.data(), 10, 0, 4096 * 8), 10u);
        }
        EXPECT_EQ(few[10], -7.0f);
        EXPECT_EQ(mono.ResampleChannel(few.data(), 10, 1, 4096 * 8), 0u);  // no such channel
        // More bytes than a block: only the block's worth is taken.
        std::vector<uint8_t> big(5000, 0x69);
        EXPECT_EQ(c.UnpackStereo(nullptr, big.data(), big.data(), 5000, 1, true),
                  c.state->pairedBuffer.data() + 4096);
    }
    {
        Converter c, ref;
        ASSERT_EQ(c.Setup(Target(1, 352800), 1024 * 8, 64), 0u);
        ASSERT_EQ(ref.Setup(Target(1, 352800), 1024 * 8, 64), 0u);
        std::vector<float> direct(1024), out(1024);
        ref.UnpackChannel(direct.data(), 0, dsd[0].data(), 1024, 1, true);
        c.UnpackChannel(nullptr, 0, dsd[0].data(), 1024, 1, true);
        EXPECT_EQ(c.state->channelResamplers[0]->StageCount(), 0);
        ASSERT_EQ(c.ResampleChannel(out.data(), 1024, 0, 1024 * 8), 1024u);
        // Only the low-pass at 44100 Hz (the target is above the threshold)
        // acts: the cookbook recursion on the decimated samples.
        const double w0 = 2 * M_PI * 44100 / 352800,
                     alpha = std::sin(w0) / (2 * 0.7071067690849304);
        const double a0 = 1 + alpha, b0 = (1 - std::cos(w0)) / 2 / a0, b1 = (1 - std::cos(w0)) / a0,
                     a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (int i = 0; i < 1024; ++i) {
            const double y = b0 * direct[i] + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = direct[i];
            y2 = y1;
            y1 = y;
            ASSERT_NEAR(out[i], y, 1e-6) << i;
        }
    }
}

// Before any set-up every DSD bit becomes one sample of +1 or -1.
TEST(DsdToPcm, BitModeBeforeSetup) {
    Converter c;
    const uint8_t bytes[2] = {0xA0, 0x01};
    float out[16];
    EXPECT_EQ(c.UnpackChannel(out, 0, bytes, 2, 1, true), out + 16);
    const float msb[16] = {1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], msb[i]) << i;
    c.UnpackChannel(out, 0, bytes, 2, 1, false);
    const float lsb[16] = {-1, -1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], lsb[i]) << i;
    EXPECT_EQ(c.UnpackChannel(nullptr, 0, bytes, 2, 1, true), nullptr);
}

// Steady runs of one byte value: the sum of all 96 taps (0.99999696 in single
// precision), its negative, and exact zeros for the balanced patterns once
// the idle fill has left the window. The 32-bit build adds the pair's twelve
// values in another grouping, which lands one step higher.
TEST(DsdToPcm, SteadyBytePatternsGiveTheTapSums) {
    struct Case {
        uint8_t byte;
        size_t from;  // first output that no longer sees the idle fill
        float channel, pair;
    };
    const float full = 0.9999969601631165f;
    const float pairFull = engine::ByBuild(0.9999969601631165f, 0.9999970197677612f);
    const Case cases[] = {{0xFF, 11, full, pairFull},
                          {0x00, 11, -full, -pairFull},
                          {0x69, 5, 0.0f, 0.0f},
                          {0x55, 11, 0.0f, 0.0f},
                          {0xAA, 11, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        const std::vector<uint8_t> run(64, c.byte);
        Converter mono, stereo;
        ASSERT_EQ(mono.Setup(Target(1, 88200), 64 * 8, 64), 0u);
        ASSERT_EQ(stereo.Setup(Target(2, 88200), 64 * 8, 64), 0u);
        std::vector<float> one(64);
        std::vector<vfloat_x2_t> two(64);
        mono.UnpackChannel(one.data(), 0, run.data(), 64, 1, true);
        stereo.UnpackStereo(two.data(), run.data(), run.data(), 64, 1, true);
        for (size_t i = c.from; i < 64; ++i) {
            ASSERT_EQ(one[i], c.channel) << i;
            ASSERT_EQ(two[i][0], c.pair) << i;
            ASSERT_EQ(two[i][1], c.pair) << i;
        }
    }
}

// The 32-bit build's channel low-pass: the section's design rounded to
// single precision and a fused single-precision recursion, against an exact
// binary32 model of it (the resampler passes the decimated samples through
// at an eighth of the DSD rate).
TEST(DsdToPcm, SinglePrecisionLowPassMatchesTheExactModel) {
    if constexpr (engine::kWideBuild) {
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit build filters in double";
    } else {
        const auto dsd = ModulateSine(3000.0, 0.5, 2822400, 512, 0);
        Converter c, ref;
        ASSERT_EQ(c.Setup(Target(1, 352800), 512 * 8, 64), 0u);
        ASSERT_EQ(ref.Setup(Target(1, 352800), 512 * 8, 64), 0u);
        ASSERT_EQ(c.state->channelFilters.size(), 1u);
        std::vector<float> direct(512), out(512);
        ref.UnpackChannel(direct.data(), 0, dsd.data(), 512, 1, true);
        c.UnpackChannel(nullptr, 0, dsd.data(), 512, 1, true);
        ASSERT_EQ(c.ResampleChannel(out.data(), 512, 0, 512 * 8), 512u);
        const auto& f = *c.state->channelFilters[0];
        std::vector<uint8_t> req;
        resample_test::Put(req, int32_t{512});
        for (float v : {f.b0, f.b1, f.b2, f.f1, f.f2}) resample_test::Put(req, v);
        resample_test::Put(req, direct.data(), direct.size());
        std::vector<uint8_t> reply;
        ASSERT_TRUE(resample_test::RunReference("lowpasssingle", req, reply));
        EXPECT_EQ(out, resample_test::AsVector<float>(reply));
    }
}

// The 32-bit build's channel low-pass design: alpha as sin w0 times the
// constant 0.7071067932881648, each coefficient rounded to binary32, against
// a model outside the code; the cut-off held 4 Hz below half the rate.
TEST(DsdToPcm, SinglePrecisionLowPassDesign) {
    if constexpr (engine::kWideBuild) {
        KESTROV_SKIP_NOT_IN_THIS_BUILD()
            << "the 64-bit build designs its channel low-pass in double";
    } else {
        struct Case {
            uint32_t multiple, rate;
            double cutoff;
        } cases[] = {{64, 176400, 44100},  {64, 88204, 44098},    {64, 352800, 44100},
                     {128, 352800, 88200}, {256, 705600, 176400}, {64, 192000, 44100}};
        std::vector<uint8_t> req;
        std::vector<float> got;
        for (const Case& t : cases) {
            Converter c;
            ASSERT_EQ(c.Setup(Target(3, t.rate), 512 * 8, t.multiple), 0u);
            ASSERT_EQ(c.state->channelFilters.size(), 3u) << t.rate;
            const auto& f = *c.state->channelFilters[2];
            EXPECT_EQ(f.changed, 0) << t.rate;
            for (auto v : {f.b0, f.b1, f.b2, f.f1, f.f2}) got.push_back(static_cast<float>(v));
            resample_test::Put(req, static_cast<double>(t.rate));
            resample_test::Put(req, t.cutoff);
        }
        std::vector<uint8_t> reply;
        ASSERT_TRUE(resample_test::RunReference("lowpassdesign", req, reply));
        EXPECT_EQ(got, resample_test::AsVector<float>(reply));
    }
}
