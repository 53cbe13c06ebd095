// The PCM-to-DSD converter end to end: DoP output decoded by ffmpeg and
// measured with numpy, the two forms against each other, the pre-stage, the
// channel map and the limits of the output buffer.
#include "dsd/pcm_to_dsd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dsd_test_support.h"
#include "kestrov/testing.h"

namespace {

using namespace ovix::OVIX_SFX_NS;
using T = bus_sample_t;

SAudioFormat Format(uint32_t channels, uint16_t bits, uint16_t valid, uint32_t rate) {
    SAudioFormat f{};
    f.sampleKind = 0;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.validBits = valid;
    f.sampleRate = rate;
    f.blockAlign = bits * channels / 8;
    return f;
}

// Feeds `signal` (per bus channel, a whole number of blocks) block by block
// and returns every byte written.
std::vector<uint8_t> Convert(CProcessorPCMToDSD& conv, const std::vector<std::vector<T>>& signal,
                             const SAudioFormat& out, const int32_t* map = nullptr,
                             double gain = 1.0, const SDsdBusView* bus = nullptr) {
    const uint32_t frames = conv.Frames();
    const size_t total = signal[0].size();
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(static_cast<size_t>(frames) * out.blockAlign + 64);
    std::vector<const T*> ptrs(signal.size());
    for (size_t start = 0; start + frames <= total; start += frames) {
        for (size_t c = 0; c < signal.size(); ++c) ptrs[c] = signal[c].data() + start;
        const uint32_t n = conv.Process(bus, ptrs.data(), &out, buffer.data(),
                                        static_cast<uint32_t>(buffer.size()), map, gain);
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    }
    return bytes;
}

std::vector<T> Sine(double amplitude, double freq, double rate, size_t n) {
    std::vector<T> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<T>(amplitude * std::sin(2.0 * M_PI * freq * i / rate));
    return v;
}

struct SnrCase {
    uint32_t multiple;  // DSD64, DSD128, ...
    uint32_t channels;
    uint32_t flags;
};

class PcmToDsdSnr : public ::testing::TestWithParam<SnrCase> {};

// A -6 dBFS sine on every channel (its own frequency per channel) comes out
// of ffmpeg's DSD decoder 6 dB lower still (the converter's attenuation) and
// at least 100 dB above the noise in 20 Hz - 20 kHz.
TEST_P(PcmToDsdSnr, DecodedByFfmpeg) {
    const SnrCase c = GetParam();
    // The 32-bit build shares the code; one rate is enough to check its precision.
    if (kBusSampleBits != 64 && c.multiple != 64)
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 32-bit build checks the 64-times rate only";
    const uint32_t dsdRate = c.multiple * 44100;
    const uint32_t busRate = dsdRate / 16;
    const uint32_t frames = 512;
    CProcessorPCMToDSD conv;
    ASSERT_TRUE(conv.Setup(dsdRate, Format(c.channels, 32, 24, busRate), frames, c.flags));
    const size_t total = (static_cast<size_t>(busRate) * 3 / 10 / frames) * frames;
    std::vector<std::vector<T>> signal;
    std::vector<std::string> freqs;
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
        const double f = 1000.0 + 500.0 * ch;
        signal.push_back(Sine(0.5, f, busRate, total));
        freqs.push_back(std::to_string(f));
    }
    const SAudioFormat out = Format(c.channels, 32, 24, busRate);
    const std::vector<uint8_t> dop = Convert(conv, signal, out);
    const uint32_t dopFrames = static_cast<uint32_t>(dop.size() / out.blockAlign);
    ASSERT_GT(dopFrames, total * 9 / 10);
    const dsd_test::SDopStreams s = dsd_test::UnpackDop(dop.data(), dopFrames, c.channels, 4);
    EXPECT_TRUE(s.markersAgree);

    dsd_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::vector<double> pcm;
    ASSERT_TRUE(dsd_test::DecodeWithFfmpeg(dir, dsd_test::MakeDsdiff(s.dsd, dsdRate), pcm));
    ASSERT_EQ(pcm.size() % c.channels, 0u);
    std::vector<std::string> args = {std::to_string(c.channels), std::to_string(dsdRate / 8),
                                     std::to_string(dsdRate / 8 / 20)};
    args.insert(args.end(), freqs.begin(), freqs.end());
    std::vector<uint8_t> result;
    ASSERT_TRUE(dsd_test::RunReference("snr", dsd_test::Bytes(pcm), args, result));
    const std::vector<double> r = dsd_test::Values<double>(result);
    ASSERT_EQ(r.size(), 2u * c.channels);
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        EXPECT_GE(r[2 * ch], 100.0);
        EXPECT_NEAR(r[2 * ch + 1], 20.0 * std::log10(0.5 * CProcessorPCMToDSD::kAttenuation), 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PcmToDsdSnr,
                         ::testing::Values(SnrCase{64, 2, 0}, SnrCase{128, 2, 1},
                                           SnrCase{256, 1, 0}));

std::vector<std::vector<T>> Noise(uint32_t channels, size_t n, double amplitude, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<std::vector<T>> v(channels, std::vector<T>(n));
    for (auto& ch : v) {
        for (T& x : ch) x = static_cast<T>(dist(rng));
    }
    return v;
}

std::vector<std::vector<T>> Constant(uint32_t channels, size_t n, T value) {
    return std::vector<std::vector<T>>(channels, std::vector<T>(n, value));
}

// A new converter of `channels` channels at DSD64 with `frames` frames per block.
bool Make(CProcessorPCMToDSD& conv, uint32_t channels, uint32_t frames, uint32_t flags) {
    return conv.Setup(2822400, Format(channels, 32, 24, 176400), frames, flags);
}

std::vector<uint8_t> ConvertNew(uint32_t channels, uint32_t flags,
                                const std::vector<std::vector<T>>& signal,
                                const int32_t* map = nullptr, const SDsdBusView* bus = nullptr,
                                uint32_t frames = 256, uint16_t bits = 32, uint16_t valid = 24,
                                bool dither = false) {
    CProcessorPCMToDSD conv;
    if (!Make(conv, static_cast<uint32_t>(signal.size()), frames, flags)) return {};
    conv.SetDither(dither);
    return Convert(conv, signal, Format(channels, bits, valid, 176400), map, 1.0, bus);
}

// Silence without dither: the words of the first frames are the modulator's
// start from zero integrators (the reference loop), marker 0x05 then 0xFA,
// in both forms.
TEST(PcmToDsd, SilenceGivesTheFirstWords) {
    dsd_test::TempDir dir;
    std::vector<uint8_t> ref;
    ASSERT_TRUE(dsd_test::RunReference(kBusSampleBits == 64 ? "modulate" : "modulate32",
                                       dsd_test::Bytes(std::vector<double>(16 * 64, 0.0)), {"0"},
                                       ref));
    const std::vector<uint16_t> words =
        dsd_test::Values<uint16_t>(std::vector<uint8_t>(ref.begin() + 4, ref.end()));
    for (uint32_t flags : {0u, CProcessorPCMToDSD::kFlagNoPairing}) {
        SCOPED_TRACE(flags ? "per channel" : "paired");
        const std::vector<uint8_t> out = ConvertNew(2, flags, Constant(2, 256 * 8, T(0)));
        ASSERT_GE(out.size(), 64u * 8);
        const dsd_test::SDopStreams s = dsd_test::UnpackDop(out.data(), 64, 2, 4);
        EXPECT_TRUE(s.markersAgree);
        EXPECT_EQ(out[3], 0x05);
        EXPECT_EQ(out[2] & 0x80, 0x80) << "bit 23 of the first word";
        for (uint32_t f = 0; f < 64; ++f) {
            EXPECT_EQ(s.markers[f], f % 2 ? 0xFA : 0x05);
            for (uint32_t a = 0; a < 2; ++a) {
                const uint16_t bits =
                    static_cast<uint16_t>(s.dsd[a][2 * f] << 8 | s.dsd[a][2 * f + 1]);
                ASSERT_EQ(bits, words[f]) << "frame " << f << " channel " << a;
            }
        }
    }
}

// An output container below 24 bits gets nothing.
TEST(PcmToDsd, SixteenBitOutputWritesNothing) {
    for (uint32_t flags : {0u, CProcessorPCMToDSD::kFlagNoPairing}) {
        CProcessorPCMToDSD conv;
        ASSERT_TRUE(Make(conv, 2, 64, flags));
        const auto signal = Noise(2, 64, 0.5, 1);
        const T* ptrs[2] = {signal[0].data(), signal[1].data()};
        std::vector<uint8_t> out(64 * 4, 0x5A);
        const SAudioFormat f16 = Format(2, 16, 0, 176400);
        EXPECT_EQ(conv.Process(nullptr, ptrs, &f16, out.data(), 256, nullptr, 1.0), 0u);
        for (uint8_t b : out) ASSERT_EQ(b, 0x5A);
    }
}

// The forms: a stereo bus pairs unless told not to; then, like every bus of
// two or more channels, it gets one worker per channel; mono runs on the
// caller. Without dither the paired and per-channel forms give the same bytes,
// with a channel map and a DC offset too.
TEST(PcmToDsd, FormsAgree) {
    CProcessorPCMToDSD paired, split, mono, six;
    ASSERT_TRUE(Make(paired, 2, 128, 0));
    ASSERT_TRUE(Make(split, 2, 128, CProcessorPCMToDSD::kFlagNoPairing));
    ASSERT_TRUE(Make(mono, 1, 128, 0));
    ASSERT_TRUE(Make(six, 6, 128, 0));
    EXPECT_TRUE(paired.IsPaired());
    EXPECT_EQ(paired.Pool(), nullptr);
    EXPECT_FALSE(split.IsPaired());
    ASSERT_NE(split.Pool(), nullptr);
    EXPECT_EQ(split.Pool()->size(), 2u);
    EXPECT_EQ(mono.Pool(), nullptr);
    ASSERT_NE(six.Pool(), nullptr);
    EXPECT_EQ(six.Pool()->size(), 6u);

    const auto signal = Noise(2, 128 * 20, 0.6, 2);
    const int32_t swap[2] = {1, 0};
    SDsdBusView bus;
    bus.dcOffset = 0.05;
    bus.dcOffsetActive = true;
    const std::vector<uint8_t> a = ConvertNew(2, 0, signal, swap, &bus);
    ASSERT_FALSE(a.empty());
    const std::vector<uint8_t> b =
        ConvertNew(2, CProcessorPCMToDSD::kFlagNoPairing, signal, swap, &bus);
    // The 32-bit build's two-lane resampler kernels round their gain in
    // single precision, the one-lane ones in double, so there the two forms
    // differ and each is compared with itself.
    if constexpr (kWideBuild) {
        EXPECT_EQ(a, b);
    }
    // The map sends the right input to the first output channel.
    const std::vector<std::vector<T>> swapped = {signal[1], signal[0]};
    bus.dcOffsetActive = false;
    EXPECT_NE(a, ConvertNew(2, 0, swapped, nullptr, &bus));
    bus.dcOffsetActive = true;
    EXPECT_EQ(a, ConvertNew(2, 0, swapped, nullptr, &bus));
    EXPECT_EQ(b, ConvertNew(2, CProcessorPCMToDSD::kFlagNoPairing, swapped, nullptr, &bus));
}

// Each channel of a 5.1 bus, converted on six workers at once over many
// blocks, equals that channel converted alone by a mono converter.
TEST(PcmToDsd, WorkersMatchMonoConversions) {
    const uint32_t frames = 128;
    const auto signal = Noise(6, frames * 60, 0.7, 3);
    const std::vector<uint8_t> six = ConvertNew(6, 0, signal, nullptr, nullptr, frames);
    ASSERT_FALSE(six.empty());
    const uint32_t dopFrames = static_cast<uint32_t>(six.size() / 24);
    const dsd_test::SDopStreams s6 = dsd_test::UnpackDop(six.data(), dopFrames, 6, 4);
    EXPECT_TRUE(s6.markersAgree);
    for (uint32_t a = 0; a < 6; ++a) {
        const std::vector<uint8_t> one = ConvertNew(1, 0, {signal[a]}, nullptr, nullptr, frames);
        ASSERT_EQ(one.size(), six.size() / 6);
        const dsd_test::SDopStreams s1 = dsd_test::UnpackDop(one.data(), dopFrames, 1, 4);
        EXPECT_EQ(s1.markers, s6.markers);
        ASSERT_EQ(s1.dsd[0], s6.dsd[a]) << "channel " << a;
    }
}

// The pre-stage limits to -1..1 after the gain: 3.0 and 100.0 both reach the
// resampler as 1.0; not-a-number becomes -1. A bus DC offset adds before the
// gain.
TEST(PcmToDsd, PreStageClampsAndOffsets) {
    for (uint32_t flags : {0u, CProcessorPCMToDSD::kFlagNoPairing}) {
        SCOPED_TRACE(flags ? "per channel" : "paired");
        const size_t n = 128 * 20;
        const std::vector<uint8_t> three = ConvertNew(2, flags, Constant(2, n, T(3.0)));
        EXPECT_EQ(three, ConvertNew(2, flags, Constant(2, n, T(100.0))));
        EXPECT_NE(three, ConvertNew(2, flags, Constant(2, n, T(1.5))));
        EXPECT_EQ(ConvertNew(2, flags, Constant(2, n, std::numeric_limits<T>::quiet_NaN())),
                  ConvertNew(2, flags, Constant(2, n, T(-7.0))));
        SDsdBusView bus;
        bus.dcOffset = 0.25;
        bus.dcOffsetActive = true;
        EXPECT_EQ(ConvertNew(2, flags, Constant(2, n, T(0)), nullptr, &bus),
                  ConvertNew(2, flags, Constant(2, n, T(0.25))));
    }
}

// The bytes written never pass the given length: whole frames only, the rest
// of the buffer untouched; the return value counts exactly what was written.
TEST(PcmToDsd, HonoursTheOutputLength) {
    for (uint32_t flags : {0u, CProcessorPCMToDSD::kFlagNoPairing}) {
        SCOPED_TRACE(flags ? "per channel" : "paired");
        CProcessorPCMToDSD conv;
        ASSERT_TRUE(Make(conv, 2, 256, flags));
        const auto signal = Noise(2, 256, 0.5, 6);
        const T* ptrs[2] = {signal[0].data(), signal[1].data()};
        const SAudioFormat f = Format(2, 32, 24, 176400);
        // Past the resampler's start-up, every block brings 256 frames.
        std::vector<uint8_t> warm(256 * 8);
        for (int i = 0; i < 8; ++i) {
            conv.Process(nullptr, ptrs, &f, warm.data(), static_cast<uint32_t>(warm.size()),
                         nullptr, 1.0);
        }
        for (uint32_t length : {0u, 7u, 8u, 100u, 803u, 256u * 8 + 16}) {
            std::vector<uint8_t> out(256 * 8 + 16, 0x77);
            const uint32_t n = conv.Process(nullptr, ptrs, &f, out.data(), length, nullptr, 1.0);
            EXPECT_EQ(n, std::min(length, 256u * 8) / 8 * 8) << "length " << length;
            for (size_t i = n; i < out.size(); ++i) ASSERT_EQ(out[i], 0x77) << "length " << length;
        }
        // A 24-bit container: 6-byte frames.
        const SAudioFormat f24 = Format(2, 24, 0, 176400);
        std::vector<uint8_t> out(256 * 6, 0x77);
        EXPECT_EQ(conv.Process(nullptr, ptrs, &f24, out.data(), 20, nullptr, 1.0), 18u);
        for (size_t i = 18; i < out.size(); ++i) ASSERT_EQ(out[i], 0x77);
    }
}

// Markers alternate without a break across blocks of an odd number of
// frames, starting at 0x05, in both forms and both containers; the 24-bit
// container carries the bits of the 32-bit one.
TEST(PcmToDsd, MarkersRunOnAcrossBlocks) {
    const auto signal = Noise(2, 441 * 9, 0.5, 8);
    for (uint32_t flags : {0u, CProcessorPCMToDSD::kFlagNoPairing}) {
        SCOPED_TRACE(flags ? "per channel" : "paired");
        const std::vector<uint8_t> out32 = ConvertNew(2, flags, signal, nullptr, nullptr, 441);
        const std::vector<uint8_t> out24 =
            ConvertNew(2, flags, signal, nullptr, nullptr, 441, 24, 0);
        const uint32_t frames = static_cast<uint32_t>(out32.size() / 8);
        ASSERT_GT(frames, 441u * 6);
        ASSERT_EQ(out24.size(), frames * 6u);
        const dsd_test::SDopStreams a = dsd_test::UnpackDop(out32.data(), frames, 2, 4);
        const dsd_test::SDopStreams b = dsd_test::UnpackDop(out24.data(), frames, 2, 3);
        EXPECT_TRUE(a.markersAgree);
        EXPECT_TRUE(b.markersAgree);
        EXPECT_EQ(a.markers, b.markers);
        EXPECT_EQ(a.dsd, b.dsd);
        for (uint32_t f = 0; f < frames; ++f) {
            ASSERT_EQ(a.markers[f], f % 2 ? 0xFA : 0x05) << "frame " << f;
        }
    }
}

// With dither on, the per-channel form gives two channels carrying the same
// signal the same words (one shared dither sequence), the paired form
// different ones; dither changes the stream.
TEST(PcmToDsd, DitherPerForm) {
    const auto mono = Noise(1, 128 * 16, 0.4, 9);
    const std::vector<std::vector<T>> same = {mono[0], mono[0]};
    const auto channelsEqual = [](const std::vector<uint8_t>& out) {
        const dsd_test::SDopStreams s =
            dsd_test::UnpackDop(out.data(), static_cast<uint32_t>(out.size() / 8), 2, 4);
        return s.dsd[0] == s.dsd[1];
    };
    const auto split = CProcessorPCMToDSD::kFlagNoPairing;
    const std::vector<uint8_t> plain = ConvertNew(2, split, same, nullptr, nullptr, 128);
    const std::vector<uint8_t> dithered =
        ConvertNew(2, split, same, nullptr, nullptr, 128, 32, 24, true);
    EXPECT_NE(plain, dithered);
    EXPECT_TRUE(channelsEqual(dithered));
    EXPECT_TRUE(channelsEqual(ConvertNew(2, 0, same, nullptr, nullptr, 128)));
    EXPECT_FALSE(channelsEqual(ConvertNew(2, 0, same, nullptr, nullptr, 128, 32, 24, true)));
}

// Set-up: once only; refused for no channel, more than 8 channels and a
// stereo pair without frames, each leaving the converter unusable.
TEST(PcmToDsd, SetupRules) {
    CProcessorPCMToDSD conv;
    ASSERT_TRUE(Make(conv, 2, 64, 0));
    EXPECT_TRUE(conv.Setup(5644800, Format(6, 32, 24, 352800), 512, 1));
    EXPECT_TRUE(conv.IsPaired());
    EXPECT_EQ(conv.Channels(), 2u);
    EXPECT_EQ(conv.Frames(), 64u);

    struct Bad {
        uint32_t channels, frames, flags;
    };
    for (const Bad& b : {Bad{0, 64, 0}, Bad{9, 64, 0}, Bad{2, 0, 0}}) {
        CProcessorPCMToDSD c;
        EXPECT_FALSE(Make(c, b.channels, b.frames, b.flags)) << b.channels << " " << b.frames;
        const T* ptrs[9] = {};
        std::vector<uint8_t> out(64);
        const SAudioFormat f = Format(2, 32, 24, 176400);
        EXPECT_EQ(c.Process(nullptr, ptrs, &f, out.data(), 64, nullptr, 1.0), 0u);
    }
    // Per channel, no frames: set up, and each block gives nothing.
    CProcessorPCMToDSD empty;
    EXPECT_TRUE(Make(empty, 1, 0, 0));
    const T* ptrs[1] = {nullptr};
    std::vector<uint8_t> out(16);
    const SAudioFormat f = Format(1, 32, 24, 176400);
    EXPECT_EQ(empty.Process(nullptr, ptrs, &f, out.data(), 16, nullptr, 1.0), 0u);
}

// Output formats and maps that do not fit the bus give 0 and leave the
// buffer alone: more output channels than the bus has, a map entry outside
// the bus, a paired stream into anything but two channels.
TEST(PcmToDsd, RefusesMismatchedOutput) {
    struct Case {
        uint32_t busChannels, flags, outChannels;
        std::vector<int32_t> map;
    };
    const std::vector<Case> cases = {
        {2, 0, 3, {}},
        {2, 1, 3, {}},
        {2, 0, 1, {}},
        {1, 0, 2, {}},
        {2, 0, 2, {0, 2}},
        {2, 1, 2, {-1, 0}},
        {6, 0, 6, {0, 1, 2, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        CProcessorPCMToDSD conv;
        ASSERT_TRUE(Make(conv, c.busChannels, 64, c.flags));
        const auto signal = Noise(c.busChannels, 64, 0.5, 10);
        std::vector<const T*> ptrs;
        for (const auto& ch : signal) ptrs.push_back(ch.data());
        const SAudioFormat f = Format(c.outChannels, 32, 24, 176400);
        std::vector<uint8_t> out(64 * 4 * 8, 0x33);
        EXPECT_EQ(
            conv.Process(nullptr, ptrs.data(), &f, out.data(), static_cast<uint32_t>(out.size()),
                         c.map.empty() ? nullptr : c.map.data(), 1.0),
            0u);
        for (uint8_t b : out) ASSERT_EQ(b, 0x33);
    }
    // Fewer output channels than a per-channel bus has: the first ones.
    const auto signal = Noise(6, 64 * 30, 0.5, 11);
    const std::vector<uint8_t> six = ConvertNew(6, 0, signal, nullptr, nullptr, 64);
    const int32_t map[2] = {4, 5};
    const std::vector<uint8_t> two = ConvertNew(2, 0, signal, map, nullptr, 64);
    ASSERT_FALSE(two.empty());
    const uint32_t frames = static_cast<uint32_t>(two.size() / 8);
    ASSERT_EQ(six.size(), frames * 24u);
    const auto s6 = dsd_test::UnpackDop(six.data(), frames, 6, 4);
    const auto s2 = dsd_test::UnpackDop(two.data(), frames, 2, 4);
    EXPECT_EQ(s2.dsd[0], s6.dsd[4]);
    EXPECT_EQ(s2.dsd[1], s6.dsd[5]);
}

}  // namespace
