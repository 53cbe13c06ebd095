// WAVE descriptors against sox's headers, the DTS probe on ffmpeg's DTS and
// on scripted word patterns, the DoP probe on scripted frames, the DSD rate
// choice and sample byte swapping against sox and numpy.
#include "formats/pcm/pcm_content.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format_test_support.h"

namespace format_test {
namespace {

// The body of the "fmt " chunk of a RIFF WAVE file; empty when there is none.
std::vector<uint8_t> FmtChunk(const std::vector<uint8_t>& wav) {
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size =
            wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | uint32_t{wav[at + 7]} << 24;
        if (std::memcmp(&wav[at], "fmt ", 4) == 0 && at + 8 + size <= wav.size())
            return std::vector<uint8_t>(wav.begin() + at + 8, wav.begin() + at + 8 + size);
        at += 8 + size + (size & 1);
    }
    return {};
}

struct WaveCase {
    const char* channels;
    const char* bits;
    const char* encoding;
    int32_t kind;
    uint32_t mask;  // our record's mask
    bool sameRule;  // sox decides extensible the same way: compare every byte it wrote
};

TEST(WaveDescriptor, MatchesTheHeadersSoxWrites) {
    TempDir dir;
    const WaveCase cases[] = {
        {"2", "16", "signed-integer", 0, 0x3, true},
        {"1", "8", "unsigned-integer", 1, 0, true},
        {"2", "32", "floating-point", 2, 0, true},
        {"1", "64", "floating-point", 2, 0x1, true},
        {"6", "24", "signed-integer", 0, 0x3F, true},  // not the default 0x60F: extensible
        {"6", "16", "signed-integer", 0, 0x3F, true},
        // sox makes these extensible for their width or channel count, we do
        // not: the fields they share must still agree.
        {"2", "24", "signed-integer", 0, 0, false},
        {"8", "16", "signed-integer", 0, 0x63F, false},
    };
    for (const WaveCase& c : cases) {
        const std::string path = dir.File("t.wav");
        ASSERT_TRUE(RunTool({"sox", "-n", "-r", "48000", "-c", c.channels, "-b", c.bits, "-e",
                             c.encoding, path, "trim", "0", "0.001"}))
            << "sox is needed";
        const std::vector<uint8_t> sox = FmtChunk(ReadBytes(path));
        ASSERT_GE(sox.size(), 16u);

        SAudioFormat f = kUnsetAudioFormat;
        f.sampleKind = c.kind;
        f.channels = static_cast<uint32_t>(std::stoi(c.channels));
        f.bitsPerSample = static_cast<uint16_t>(std::stoi(c.bits));
        f.sampleRate = 48000;
        f.channelMask = c.mask;
        SWaveFormatDescriptor d;
        std::memset(&d, 0xCC, sizeof(d));
        MakeWaveFormat(&d, &f);
        const auto* ours = reinterpret_cast<const uint8_t*>(&d);
        const std::string what = std::string(c.channels) + "ch " + c.bits + " " + c.encoding;
        if (c.sameRule) {
            EXPECT_EQ(std::vector<uint8_t>(ours, ours + sox.size()), sox) << what;
            // Whatever sox did not write is zero.
            for (size_t i = sox.size(); i < sizeof(d); ++i) EXPECT_EQ(ours[i], 0) << what << i;
        } else {
            EXPECT_EQ(std::vector<uint8_t>(ours + 2, ours + 16),
                      std::vector<uint8_t>(sox.begin() + 2, sox.begin() + 16))
                << what;
            EXPECT_EQ(d.formatTag, kWaveFormatPcm) << what;
            EXPECT_EQ(d.extensionSize, 0) << what;
        }
    }
}

TEST(WaveDescriptor, ValidBitsMakeItExtensible) {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = 0;
    f.channels = 2;
    f.bitsPerSample = 32;
    f.validBits = 24;
    f.sampleRate = 96000;
    SWaveFormatDescriptor d;
    MakeWaveFormat(&d, &f);
    EXPECT_EQ(d.formatTag, kWaveFormatExtensible);
    EXPECT_EQ(d.extensionSize, 22);
    EXPECT_EQ(d.validBitsPerSample, 24);
    EXPECT_EQ(d.channelMask, 0x3u);  // the default for no mask
    EXPECT_EQ(d.blockAlign, 8);
    EXPECT_EQ(d.averageBytesPerSecond, 768000u);
    EXPECT_EQ(d.subFormat[0], 1);  // PCM
    f.sampleKind = 2;
    MakeWaveFormat(&d, &f);
    EXPECT_EQ(d.subFormat[0], 3);  // IEEE float
    f.validBits = 32;              // equal to bits: plain
    MakeWaveFormat(&d, &f);
    EXPECT_EQ(d.formatTag, kWaveFormatFloat);
    MakeWaveFormat(&d, nullptr);  // nothing happens
    MakeWaveFormat(nullptr, &f);
}

// ---- DTS -------------------------------------------------------------------------------------

bool ProbeBytes(std::vector<uint8_t>& bytes, int64_t start = 0) {
    ovix::IFile* file = OpenMemory(bytes);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return false;
    file->Seek(start, ovix::kSeekBegin);
    const bool dts = ProbeDtsInPcm(file);
    EXPECT_EQ(file->Tell(), start);  // the position is restored
    file->Release();
    return dts;
}

TEST(DtsProbe, RecognisesDtsMadeByFfmpeg) {
    TempDir dir;
    const std::string dts = dir.File("a.dts");
    const std::string spdif = dir.File("a.spdif");
    const std::string pcm = dir.File("a.raw");
    ASSERT_TRUE(RunTool({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:a",
                         "dca", "-strict", "-2", "-f", "dts", dts}))
        << "ffmpeg with its DTS encoder is needed";
    // The same bitstream as S/PDIF bursts in 16-bit little-endian words.
    ASSERT_TRUE(
        RunTool({"ffmpeg", "-nostdin", "-y", "-i", dts, "-c:a", "copy", "-f", "spdif", spdif}));
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed-integer",
                         "-t", "raw", pcm, "synth", "1", "sine", "440"}));

    std::vector<uint8_t> raw = ReadBytes(dts);
    ASSERT_GT(raw.size(), 16384u);
    EXPECT_TRUE(ProbeBytes(raw));
    EXPECT_TRUE(ProbeBytes(raw, 1000));  // from inside the stream, at an even offset
    std::vector<uint8_t> wrapped = ReadBytes(spdif);
    ASSERT_GT(wrapped.size(), 16384u);
    EXPECT_TRUE(ProbeBytes(wrapped));
    std::vector<uint8_t> sine = ReadBytes(pcm);
    EXPECT_FALSE(ProbeBytes(sine));
    // Shorter than 16 KB: never DTS.
    raw.resize(16383);
    EXPECT_FALSE(ProbeBytes(raw));
}

// 16 KB of zeros with sync patterns written at even offsets.
struct Pattern {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(16384, 0);
    size_t at = 100;
    void Put(std::initializer_list<uint8_t> b) {
        std::copy(b.begin(), b.end(), bytes.begin() + static_cast<long>(at));
        at += 500;
    }
};

TEST(DtsProbe, CountsAndDecidesByTheDominantPattern) {
    const uint8_t be16[] = {0x7F, 0xFE, 0x80, 0x01};
    const uint8_t le16[] = {0xFE, 0x7F, 0x01, 0x80};
    struct Case {
        const char* what;
        int be16, le16, be14, le14, be14bad;
        bool dts;
    };
    const Case cases[] = {
        {"two 16-bit syncs", 2, 0, 0, 0, 0, false},
        {"three 16-bit syncs", 3, 0, 0, 0, 0, true},
        {"three mixed-order 16-bit syncs", 2, 1, 0, 0, 0, true},
        {"3 x 16-bit and 2 x 14-bit LE", 3, 0, 0, 2, 0, false},
        {"4 x 16-bit and 1 x 14-bit LE", 4, 0, 0, 1, 0, true},
        {"three 14-bit BE", 0, 0, 3, 0, 0, true},
        {"three 14-bit LE", 0, 0, 0, 3, 0, true},
        {"14-bit BE syncs without their next word", 0, 0, 0, 0, 5, false},
    };
    for (const Case& c : cases) {
        Pattern p;
        for (int i = 0; i < c.be16; ++i) p.Put({be16[0], be16[1], be16[2], be16[3]});
        for (int i = 0; i < c.le16; ++i) p.Put({le16[0], le16[1], le16[2], le16[3]});
        for (int i = 0; i < c.be14; ++i) p.Put({0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF3});
        for (int i = 0; i < c.le14; ++i) p.Put({0xFF, 0x1F, 0x00, 0xE8, 0xF3, 0x07});
        for (int i = 0; i < c.be14bad; ++i) p.Put({0x1F, 0xFF, 0xE8, 0x00, 0x06, 0xF3});
        EXPECT_EQ(ProbeBytes(p.bytes), c.dts) << c.what;
        // The word scan over the same block in memory decides alike.
        const auto* words = reinterpret_cast<const uint16_t*>(p.bytes.data());
        EXPECT_EQ(DtsWordScan(words, words + p.bytes.size() / 2), c.dts) << c.what;
    }

    // Syncs are seen only at even offsets.
    Pattern odd;
    for (int i = 0; i < 4; ++i) {
        odd.at += 1;
        odd.Put({0x7F, 0xFE, 0x80, 0x01});
    }
    EXPECT_FALSE(ProbeBytes(odd.bytes));
    // Only the first 8,191 words are scanned; the last word may complete a 14-bit sync.
    Pattern tail;
    for (int i = 0; i < 2; ++i) tail.Put({0x7F, 0xFE, 0x80, 0x01});
    tail.at = 16384 - 4;
    tail.Put({0x7F, 0xFE, 0x80, 0x01});  // completes in word 8,191: not scanned
    EXPECT_FALSE(ProbeBytes(tail.bytes));
    Pattern tail14;
    for (int i = 0; i < 2; ++i) tail14.Put({0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF0});
    tail14.at = 16384 - 6;
    tail14.Put({0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF0});  // its next word is word 8,191
    EXPECT_TRUE(ProbeBytes(tail14.bytes));
    // A scan that ends before that word cannot count it.
    const auto* words = reinterpret_cast<const uint16_t*>(tail14.bytes.data());
    EXPECT_FALSE(DtsWordScan(words, words + 8191));
    EXPECT_FALSE(DtsWordScan(nullptr, nullptr));
}

// ---- DoP -------------------------------------------------------------------------------------

// `frames` little-endian 24-bit stereo frames whose channel-0 samples carry
// the marker bytes in turn (then alternate), with random DSD bytes below.
std::vector<uint8_t> DopFrames(std::initializer_list<uint8_t> markers, size_t frames) {
    std::mt19937 rng(7);
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> m(markers);
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t marker = i < m.size() ? m[i] : (i % 2 ? 0xFA : 0x05);
        for (int c = 0; c < 2; ++c) {
            bytes.push_back(static_cast<uint8_t>(rng()));
            bytes.push_back(static_cast<uint8_t>(rng()));
            bytes.push_back(marker);
        }
    }
    return bytes;
}

bool ProbeDopBytes(std::vector<uint8_t>& bytes, uint32_t rate, uint16_t bits = 24) {
    SAudioFormat f = kUnsetAudioFormat;
    MakeAudioFormat(&f, 2, bits, rate);
    NormalizeAudioFormat(&f, nullptr);
    ovix::IFile* file = OpenMemory(bytes);
    // Probes start where the file stands: one frame in.
    file->Seek(f.blockAlign, ovix::kSeekBegin);
    const bool dop = ProbeDop(file, &f);
    EXPECT_EQ(file->Tell(), f.blockAlign);
    file->Release();
    return dop;
}

TEST(DopProbe, FindsAlternatingMarkersAtDopRates) {
    struct Case {
        std::initializer_list<uint8_t> markers;
        uint32_t rate;
        bool dop;
    };
    const Case cases[] = {
        {{0, 0x05, 0xFA, 0x05, 0xFA}, 176400, true},
        {{0, 0xFA, 0x05, 0xFA, 0x05}, 352800, true},
        {{0, 0xFA, 0x05, 0xFA, 0x05}, 2822400, true},
        {{0, 0xFA, 0xFA, 0x05, 0xFA}, 176400, false},
        {{0, 0x05, 0xFA, 0x05, 0x05}, 176400, false},
        {{0, 0x06, 0xF9, 0x06, 0xF9}, 176400, false},  // complements, but not markers
        {{0, 0x05, 0xFA, 0x05, 0xFA}, 192000, false},  // never a DoP rate
        {{0, 0x05, 0xFA, 0x05, 0xFA}, 88200, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = DopFrames(c.markers, 40);
        EXPECT_EQ(ProbeDopBytes(bytes, c.rate), c.dop) << c.rate;
    }
    std::vector<uint8_t> dop = DopFrames({0, 0x05, 0xFA, 0x05, 0xFA}, 40);
    // 32-bit samples: the marker is the most significant byte of each.
    std::vector<uint8_t> wide;
    for (size_t i = 0; i < dop.size(); i += 3) {
        wide.push_back(0);
        wide.insert(wide.end(), dop.begin() + static_cast<long>(i),
                    dop.begin() + static_cast<long>(i) + 3);
    }
    EXPECT_TRUE(ProbeDopBytes(wide, 176400, 32));
    EXPECT_FALSE(ProbeDopBytes(dop, 176400, 32));
    // Fewer than 128 bytes after the position: never DoP.
    dop.resize(6 + 127);
    EXPECT_FALSE(ProbeDopBytes(dop, 176400));
    EXPECT_FALSE(ProbeDop(nullptr, nullptr));
}

// ---- DSD rates -------------------------------------------------------------------------------

uint32_t Mask(std::initializer_list<uint32_t> codes) {
    uint32_t m = 0;
    for (uint32_t c : codes) m |= 1u << c;
    return m;
}

TEST(DsdRate, ChoosesThePcmRateForConvertedDsd) {
    struct Case {
        uint32_t multiple;
        bool info;
        uint32_t outputRate;
        uint32_t mask;
        uint32_t flags;
        uint32_t rate;
    };
    const uint32_t kSupported = kOpenSupportedDsdPcmRate;
    const Case cases[] = {
        {64, false, 0, 0, 0, 88200},
        {128, false, 0, 0, kSupported, 176400},
        {2048, false, 0, 0, 0, 2822400},
        {32, false, 0, 0, 0, 44100},     // no base rate
        {64, true, 48000, 0, 0, 48000},  // the output's rate
        {64, true, 0, 0, 0, 88200},
        {256, true, 48000, Mask({11, 12}), kSupported, 176400},  // 12 chosen, 11 below wins
        {256, true, 48000, Mask({12}), kSupported, 192000},
        {256, true, 48000, Mask({13}), kSupported, 352800},  // the base rate is supported
        {64, true, 48000, Mask({7, 8}), kSupported, 44100},  // nearest to 9 is 8: 7 wins
        {64, true, 48000, Mask({8}), kSupported, 48000},
        {64, true, 48000, Mask({10, 12}), kSupported, 96000},  // 9: 10 nearer than 12
        {64, true, 48000, Mask({1, 2}), kSupported, 8000},     // 2 -> 1 below it
        {64, true, 48000, Mask({0, 1}), kSupported, 88200},    // 1 with bit 0: the base rate
        {64, true, 48000, Mask({21, 26}), kSupported, 48000},  // none of 1 to 20: output rate
        {64, true, 0, Mask({22}), kSupported, 88200},          // ... or the base rate
        // 17 wanted: 16 and 18 are as near, the lower is taken; 15 below it wins.
        {1024, true, 0, Mask({15, 16, 18}), kSupported, 705600},
        {1024, true, 0, Mask({16, 18}), kSupported, 768000},
    };
    for (const Case& c : cases) {
        SOutputDeviceInfo info = {};
        info.format = kUnsetAudioFormat;
        info.format.sampleRate = c.outputRate;
        info.rateMask = c.mask;
        EXPECT_EQ(ChooseDsdPcmRate(c.multiple, c.info ? &info : nullptr, c.flags), c.rate)
            << "DSD" << c.multiple << " mask " << std::hex << c.mask;
    }
}

TEST(DsdRate, NearestCodeNativeRatesAndMultiples) {
    EXPECT_EQ(NearestRateCode(13, Mask({11, 12})), 12u);
    EXPECT_EQ(NearestRateCode(13, Mask({12, 14})), 12u);  // a tie takes the lower code
    EXPECT_EQ(NearestRateCode(2, Mask({20})), 20u);
    EXPECT_EQ(NearestRateCode(7, Mask({0, 21, 22})), 0u);  // only codes 1 to 20 count
    EXPECT_EQ(NearestRateCode(0, Mask({5, 9})), 5u);
    EXPECT_EQ(RateOfCode(19), 2822400u);
    EXPECT_EQ(RateOfCode(21), 2822400u);
    EXPECT_EQ(CodeOfRate(2822400), 19u);
    EXPECT_EQ(CodeOfRate(12345), 0u);

    const struct {
        uint32_t flags, multiple;
        bool native;
    } natives[] = {
        {0x40, 64, true},    {0x40, 128, false},   {0x80, 128, true},   {0x100, 256, true},
        {0x100, 512, false}, {0x200, 512, true},   {0x400, 1024, true}, {0x800, 2048, true},
        {0x840, 2048, true}, {0x800, 96, false},   {0x800, 32, false},  {0, 64, false},
        {0x1000, 64, false}, {0x800, 4096, false},
    };
    for (const auto& n : natives)
        EXPECT_EQ(IsNativeDsdRate(n.flags, n.multiple), n.native) << n.flags << " " << n.multiple;
    for (uint32_t m : {64u, 128u, 256u, 512u, 1024u, 2048u})
        EXPECT_EQ(DsdRateOfMultiple(m), m * 44100);
    for (uint32_t m : {0u, 32u, 96u, 4096u}) EXPECT_EQ(DsdRateOfMultiple(m), 0u);
}

// ---- byte order ------------------------------------------------------------------------------

TEST(ByteOrder, SwapsLikeSoxAndNumpy) {
    TempDir dir;
    std::mt19937 rng(1234);
    std::vector<uint8_t> data(4800);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const std::string in = dir.File("in.raw");
    ASSERT_TRUE(WriteBytes(in, data));

    // sox for the integer widths it converts exactly; numpy for the rest, in one run.
    const std::string numpy =
        "import numpy,sys\n"
        "for t in ('u2','i8','f4','f8'):\n"
        "    numpy.fromfile(sys.argv[1],dtype='<'+t).byteswap().tofile(sys.argv[2]+'.'+t)\n";
    const std::string ref = dir.File("ref");
    ASSERT_TRUE(RunTool({"/usr/bin/python3", "-c", numpy, in, ref})) << "numpy is needed";
    struct Case {
        int32_t kind;
        uint16_t bits;
        std::string reference;
    };
    std::vector<Case> cases = {
        {1, 16, ref + ".u2"}, {0, 64, ref + ".i8"}, {2, 32, ref + ".f4"}, {2, 64, ref + ".f8"}};
    for (const char* bits : {"16", "24", "32"}) {
        const std::string out = dir.File(std::string("sox") + bits);
        ASSERT_TRUE(RunTool({"sox",
                             "-t",
                             "raw",
                             "-r",
                             "8000",
                             "-c",
                             "1",
                             "-e",
                             "signed-integer",
                             "-b",
                             bits,
                             "-L",
                             in,
                             "-t",
                             "raw",
                             "-e",
                             "signed-integer",
                             "-b",
                             bits,
                             "-B",
                             out}))
            << "sox is needed";
        cases.push_back({0, static_cast<uint16_t>(std::stoi(bits)), out});
    }
    for (const Case& c : cases) {
        const std::vector<uint8_t> want = ReadBytes(c.reference);
        ASSERT_EQ(want.size(), data.size());
        SAudioFormat f = kUnsetAudioFormat;
        f.sampleKind = c.kind;
        f.bitsPerSample = c.bits;
        std::vector<uint8_t> swapped = data;
        EXPECT_EQ(SwapSampleBytes(&f, swapped.data(), static_cast<uint32_t>(swapped.size()), 1),
                  swapped.size());
        EXPECT_EQ(swapped, want) << c.kind << "/" << c.bits;
        // Unaligned data swaps alike.
        std::vector<uint8_t> shifted(data.size() + 1);
        std::copy(data.begin(), data.end(), shifted.begin() + 1);
        SwapSampleBytes(&f, shifted.data() + 1, static_cast<uint32_t>(data.size()), 1);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), shifted.begin() + 1)) << c.bits;
    }
}

TEST(ByteOrder, LeavesOtherWidthsAndPartialSamples) {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = 0;
    f.bitsPerSample = 16;
    std::vector<uint8_t> b = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(SwapSampleBytes(&f, b.data(), 7, 1), 7u);
    EXPECT_EQ(b, (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 7}));
    EXPECT_EQ(SwapSampleBytes(&f, b.data(), 7, 0), 7u);  // no swap asked
    EXPECT_EQ(b, (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 7}));
    for (auto [kind, bits] : {std::pair{2, 16}, {2, 24}, {0, 8}, {0, 20}}) {
        f.sampleKind = kind;
        f.bitsPerSample = static_cast<uint16_t>(bits);
        std::vector<uint8_t> c = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(SwapSampleBytes(&f, c.data(), 8, 1), 8u);
        EXPECT_EQ(c, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8})) << kind << "/" << bits;
    }
}

}  // namespace
}  // namespace format_test
