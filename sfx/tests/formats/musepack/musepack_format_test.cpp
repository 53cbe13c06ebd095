// The Musepack stream format against mpcenc, mpcdec and mpcchap: files that
// mpcenc made decode as mpcdec decodes them (mpcdec writes 16-bit samples, so
// ours must agree within its rounding), with mpcdec's length, bit rate and
// ReplayGain; APEv2 tags written by mpcenc and chapters written by mpcchap
// come back as tags and a CUE sheet. Damaged files end in error codes only.
#include "formats/musepack/musepack_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../base/format_test_support.h"
#include "../flac/stream_test_util.h"
#include "formats/musepack/musepack_packets.h"
#include "sfx/tag_item.h"

namespace format_test {
namespace {

using plugin::CStreamFormat_MPC;

struct Fixture {
    const char* name;
    uint32_t rate, channels;
    const char* seconds;
    std::vector<std::string> tags;  // mpcenc tag options
    std::string wav, encoded;
};

// The runs that make fixture `f`.
ToolRuns MpcRuns(const Fixture& f, const std::string& wav, const std::string& mpc) {
    std::vector<std::string> e = {"mpcenc", "--silent", "--overwrite"};
    e.insert(e.end(), f.tags.begin(), f.tags.end());
    e.insert(e.end(), {wav, mpc});
    ToolRuns commands = {SoxToneRun(wav, f.rate, f.channels, 16, f.seconds, "-6"), e};
    // mpcgain measures the ReplayGain into the stream header; "mono"
    // keeps gain fields of 0.
    if (f.channels == 2) commands.push_back({"mpcgain", mpc});
    return commands;
}

// What mpcdec -i tells of a file.
struct MpcInfo {
    int64_t samples = -1;
    double kbps = -1, trackGain = 0, albumGain = 0;
};

// The number after `key` (and after `then` behind it, when given) in text.
double NumberAfter(const std::string& text, const char* key, const char* then = nullptr) {
    size_t at = text.find(key);
    if (at == std::string::npos) return -1000;
    at += std::strlen(key);
    if (then != nullptr) {
        at = text.find(then, at);
        if (at == std::string::npos) return -1000;
        at += std::strlen(then);
    }
    return std::strtod(text.c_str() + at, nullptr);
}

MpcInfo Describe(const std::string& mpc) {
    MpcInfo info;
    std::string text, messages;
    if (!kestrov::testing::RunCapture({"mpcdec", "-i", mpc}, text, &messages)) return info;
    text += messages;
    // "length: 0:12 (529200 samples)"
    const size_t end = text.find(" samples)");
    const size_t open = end != std::string::npos ? text.rfind('(', end) : std::string::npos;
    if (open != std::string::npos) info.samples = std::stoll(text.substr(open + 1, end - open - 1));
    info.kbps = NumberAfter(text, "average bitrate:");
    // "track gain: 70.92 dB / -6.10 dB": the second value is the gain.
    info.trackGain = NumberAfter(text, "track gain:", "/");
    info.albumGain = NumberAfter(text, "album gain:", "/");
    return info;
}

class MpcTest : public StreamFormatTest {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("mpc");
        ASSERT_TRUE(dir_->ok());
        // The plug-in's start hands the formats the engine's tag reader.
        plugin_ = StartPluginWithTagReader(&plugin::MPCPlugin_Init);
    }
    static void TearDownTestSuite() {
        plugin::MPCPlugin_Close();
        delete plugin_;
        plugin_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }
    // Each fixture is made once for every test process of the build, and
    // only when a test uses it.
    static const Fixture& Get(const char* name) { return fixtures_.Get(name); }

    // A copy of a fixture with mpcchap's chapters from an ini text.
    static std::string WithChapters(const char* fixture, const std::string& name,
                                    const std::string& ini) {
        const std::string path = dir_->File(name + ".mpc"), chapters = dir_->File(name + ".ini");
        EXPECT_TRUE(WriteBytes(path, ReadBytes(Get(fixture).encoded)));
        EXPECT_TRUE(kestrov::testing::WriteFile(chapters, ini));
        EXPECT_TRUE(RunTool({"mpcchap", path, chapters}));
        return path;
    }

    uint32_t Open(const std::string& path, CStreamFormat_MPC** out, uint32_t flags = 0) {
        *out = new CStreamFormat_MPC(&registry);
        return OpenKept(*out, OpenPath(path), MakeRequest(nullptr, 0, flags));
    }

    static inline TempDir* dir_ = nullptr;
    static inline FakeRegistry* plugin_ = nullptr;
    static inline ToolFixtureTable<Fixture> fixtures_{
        "mpc",
        ".mpc",
        {
            {"st",
             44100,
             2,
             "12",
             {"--artist", "Maker", "--album", "Record", "--title", "Song", "--tag", "Genre=Test",
              "--tag", "Year=2001", "--tag", "REPLAYGAIN_ALBUM_GAIN=-3.5 dB"},
             {},
             {}},
            {"mono", 32000, 1, "95", {}, {}, {}},
        },
        &MpcRuns};
};

std::vector<bus_sample_t> Samples(const std::vector<uint8_t>& bytes) {
    return SamplesAs<bus_sample_t>(bytes);
}

// mpcdec's 16-bit samples of a file, from sample frame `from` on.
std::vector<int16_t> Reference(const std::string& mpc) {
    // Fixtures are shared by every test process: the decoding goes elsewhere.
    TempDir dir("mpcdec");
    const std::string raw = dir.File("reference.raw");
    EXPECT_TRUE(RunTool({"mpcdec", "-r", mpc, raw}));
    const std::vector<uint8_t> b = ReadBytes(raw);
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// The largest difference in 16-bit steps between ours and mpcdec's, from
// sample `at` of the reference on; samples mpcdec clipped are left out.
double WorstSteps(const std::vector<bus_sample_t>& got, const std::vector<int16_t>& want,
                  size_t at) {
    double worst = 0;
    for (size_t i = 0; i < got.size() && at + i < want.size(); ++i) {
        const int16_t w = want[at + i];
        if (w == 32767 || w == -32768) continue;
        worst = std::max(worst, std::fabs(double{got[i]} * 32768.0 - w));
    }
    return worst;
}

TEST_F(MpcTest, DecodesAsMpcdecWithLengthGainsAndTags) {
    const ScopedLibrary tagParts;  // the format adds its tags through the engine
    ASSERT_TRUE(tagParts.ok());
    for (const char* name : {"st", "mono"}) {
        SCOPED_TRACE(name);
        const Fixture& fx = Get(name);
        const MpcInfo ref = Describe(fx.encoded);
        ASSERT_GT(ref.samples, 0);
        CStreamFormat_MPC* f = nullptr;
        ASSERT_EQ(Open(fx.encoded, &f), 0u);
        const SStreamFormatInfo info = Info(f);
        EXPECT_STREQ(f->GetName(), "FMT<mpc>");
        EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
        EXPECT_EQ(info.decoded.bitsPerSample, kBusSampleBits);
        EXPECT_EQ(info.decoded.sampleRate, fx.rate);
        EXPECT_EQ(info.decoded.channels, fx.channels);
        EXPECT_EQ(info.decoded.channelMask, fx.channels == 2 ? 3u : 1u);
        EXPECT_EQ(info.decoded.blockAlign, 1152 * fx.channels * sizeof(bus_sample_t));
        EXPECT_EQ(info.stored.blockAlign, fx.channels * sizeof(bus_sample_t));
        EXPECT_EQ(info.decoded.totalFrames, ref.samples);
        EXPECT_EQ(info.unitValue, kUnitValueCompressed);
        EXPECT_NEAR(info.bitRate, ref.kbps * 1000, 100);
        // Gains from the stream header (replacing the tag's album gain);
        // fields of 0 give none.
        EXPECT_EQ(info.gain.flags, fx.channels == 2 ? kGainTrack | kGainAlbum : 0u);
        EXPECT_NEAR(info.gain.track_gain, ref.trackGain, 0.006);
        EXPECT_NEAR(info.gain.album_gain, ref.albumGain, 0.006);

        const ReadResult all = ReadAll(f, info.decoded.blockAlign * 3 + 100);
        ASSERT_TRUE(all.ok);
        const std::vector<bus_sample_t> got = Samples(all.bytes);
        const std::vector<int16_t> want = Reference(fx.encoded);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(got.size(), size_t(ref.samples) * fx.channels);
        EXPECT_LE(WorstSteps(got, want, 0), 1.0);
        SStreamFormatStatus status = {};
        f->GetStatus(&status);
        EXPECT_EQ(status.currentFrame, ref.samples);
    }
    CStreamFormat_MPC* f = nullptr;
    ASSERT_EQ(Open(Get("st").encoded, &f), 0u);
    ITagCollection* tags = f->GetTags();
    for (auto [key, value] : {std::pair{"TNID__ARTIST", "Maker"},
                              {"TNID__ALBUM", "Record"},
                              {"TNID__TITLE", "Song"},
                              {"TNID__GENRE", "Test"}})
        EXPECT_EQ(TagText(tags, key), value) << key;
    // No chapters, no sheet.
    EXPECT_EQ(tags->Find("TNID__CUESHEET"), nullptr);

    CStreamFormat_MPC* g = nullptr;
    ASSERT_EQ(Open(Get("st").encoded, &g, kOpenNoTags), 0u);
    EXPECT_EQ(g->GetTags()->GetCount(), 0u);
    EXPECT_EQ(Info(g).gain.flags, kGainTrack | kGainAlbum);  // still from the stream
}

TEST_F(MpcTest, ReadsWholeMusepackFramesOnly) {
    CStreamFormat_MPC* f = nullptr;
    ASSERT_EQ(Open(Get("st").encoded, &f), 0u);
    // Decoded frames are stereo samples of the build's bus width.
    const uint32_t frameBytes = 2 * sizeof(bus_sample_t);
    const uint32_t block = 1152 * frameBytes;
    std::vector<uint8_t> buffer(3 * block);
    // Less room than one frame: nothing, stopped short.
    SStreamReadRequest small = {buffer.data(), block / 2, nullptr, 0, 0};
    ASSERT_EQ(f->Read(&small), 1u);
    EXPECT_EQ(small.delivered, 0u);
    EXPECT_EQ(small.flags, kReadShort);
    // Room for two frames: two decoder frames (the first one shortened by
    // the encoder's delay), then the room left is below a frame.
    SStreamReadRequest two = {buffer.data(), 2 * block, nullptr, 0, 0};
    ASSERT_EQ(f->Read(&two), 1u);
    EXPECT_GT(two.delivered, block);
    EXPECT_LT(two.delivered, 2 * block);
    EXPECT_EQ(two.flags, kReadShort);
    // Whole frames from then on; a remainder below a frame stays unused.
    SStreamReadRequest more = {buffer.data(), 2 * block + 9000, nullptr, 0, 0};
    ASSERT_EQ(f->Read(&more), 1u);
    EXPECT_EQ(more.delivered, 2 * block);
    EXPECT_EQ(more.flags, kReadShort);
    SStreamFormatStatus status = {};
    f->GetStatus(&status);
    EXPECT_EQ(status.currentFrame, (two.delivered + more.delivered) / frameBytes);
}

TEST_F(MpcTest, SeeksToTheSample) {
    const Fixture& fx = Get("mono");
    const std::vector<int16_t> want = Reference(fx.encoded);
    CStreamFormat_MPC* f = nullptr;
    ASSERT_EQ(Open(fx.encoded, &f), 0u);
    const int64_t total = Info(f).decoded.totalFrames;
    ASSERT_EQ(size_t(total), want.size());
    const uint32_t block = Info(f).decoded.blockAlign;
    for (int64_t target : {int64_t{1234567}, int64_t{100}, int64_t{2880000}, total - 500,
                           int64_t{0}, int64_t{1152 * 1000}}) {
        SCOPED_TRACE(target);
        f->SetPosition(target);
        // The first read ends with the frame that holds the target.
        std::vector<uint8_t> buffer(block * 4);
        SStreamReadRequest req = {buffer.data(), block * 4, nullptr, 0, 0};
        ASSERT_EQ(f->Read(&req), 1u);
        const int64_t frames = req.delivered / sizeof(bus_sample_t);
        if (total - target <= 3 * 1152) {
            EXPECT_EQ(frames, total - target);
        } else {
            EXPECT_GT(frames, 3 * 1152);
            EXPECT_LE(frames, std::min<int64_t>(4 * 1152, total - target));
        }
        SStreamFormatStatus status = {};
        f->GetStatus(&status);
        EXPECT_EQ(status.currentFrame, target + frames);
        buffer.resize(req.delivered);
        EXPECT_LE(WorstSteps(Samples(buffer), want, size_t(target)), 1.0);
    }
}

TEST_F(MpcTest, ChaptersBecomeACueSheet) {
    const ScopedLibrary tagParts;  // the format adds its tags through the engine
    ASSERT_TRUE(tagParts.ok());
    // Chapters at 0, 4.1 s, 6.8 s and 9.1 s (frame 7.5, cut to 7); the second
    // has a tag without a title, the third no tag at all.
    const std::string three =
        WithChapters("st", "chapters",
                     "[0]\ngain=12345\npeak=20000\nTitle=First\nArtist=Ann\nComposer=Cy\n\n"
                     "[180810]\nArtist=Nobody\n\n"
                     "[300000]\n\n"
                     "[401310]\nTitle=Third\nTrack=3\nGenre=Rock\n");
    CStreamFormat_MPC* f = nullptr;
    ASSERT_EQ(Open(three, &f), 0u);
    const STagItem* sheet = f->GetTags()->Find("TNID__CUESHEET");
    ASSERT_NE(sheet, nullptr);
    // 64.82 - 12345 / 256 = 16.5973..., 10^(20000 / 5120) / 32768 = 0.2459235...,
    // both cut (not rounded) to seven significant digits.
    EXPECT_STREQ(static_cast<const char*>(sheet->data),
                 "REM GENRE Test\n"
                 "REM DATE 2001\n"
                 "PERFORMER \"Maker\"\n"
                 "TITLE \"Record\"\n"
                 "REM REPLAYGAIN_ALBUM_GAIN -3.500000 dB\n"
                 "FILE \"chapters.mpc\" MPC\n"
                 "  TRACK 01 AUDIO\n"
                 "    TITLE \"First\"\n"
                 "    PERFORMER \"Ann\"\n"
                 "    REM COMPOSER \"Cy\"\n"
                 "    REM REPLAYGAIN_TRACK_GAIN +16.59734 dB\n"
                 "    REM REPLAYGAIN_TRACK_PEAK 0.245923\n"
                 "    INDEX 01 00:00:00:00\n"
                 "  TRACK 04 AUDIO\n"
                 "    TITLE \"Third\"\n"
                 "    REM GENRE \"Rock\"\n"
                 "    REM TRACKNUMBER \"3\"\n"
                 "    INDEX 01 00:00:09:07\n");
    // The stream's album gain replaces the tag's afterwards.
    EXPECT_NEAR(Info(f).gain.album_gain, Describe(three).albumGain, 0.006);
    // The chapters leave the audio alone.
    const ReadResult all = ReadAll(f, Info(f).decoded.blockAlign);
    ASSERT_TRUE(all.ok);
    EXPECT_LE(WorstSteps(Samples(all.bytes), Reference(three), 0), 1.0);

    // One chapter: no sheet. A 90-second chapter start.
    const std::string one = WithChapters("st", "one", "[0]\nTitle=Only\n");
    CStreamFormat_MPC* g = nullptr;
    ASSERT_EQ(Open(one, &g), 0u);
    EXPECT_EQ(g->GetTags()->Find("TNID__CUESHEET"), nullptr);
    const std::string late = WithChapters("mono", "late", "[0]\nTitle=A\n\n[2880000]\nTitle=B\n");
    CStreamFormat_MPC* h = nullptr;
    ASSERT_EQ(Open(late, &h), 0u);
    const STagItem* lateSheet = h->GetTags()->Find("TNID__CUESHEET");
    ASSERT_NE(lateSheet, nullptr);
    EXPECT_NE(std::strstr(static_cast<const char*>(lateSheet->data),
                          "  TRACK 02 AUDIO\n    TITLE \"B\"\n    INDEX 01 00:01:30:00\n"),
              nullptr);
}

TEST_F(MpcTest, FormatChecksAndRefusals) {
    auto* f = new CStreamFormat_MPC(&registry);
    formats_.push_back(f);
    ExpectReadFormats(f, 2, 22050,
                      {
                          {kSampleKindSigned, 40, 34, kSampleKindFloat, 32},
                          {kSampleKindFloat, 20, 34, kSampleKindSigned, 16},
                          {kSampleKindSigned, 24, 34, kSampleKindFloat, 32},
                          {kSampleKindFloat, 16, 34, kSampleKindSigned, 16},
                          {kSampleKindFloat, 64, 0, 0, 0},
                          {kSampleKindFloat, 32, 0, 0, 0},
                          {kSampleKindSigned, 16, 0, 0, 0},
                          {kSampleKindSigned, 8, 0, 0, 0},
                          {kSampleKindSigned, 64, 34, kSampleKindFloat, 64},
                          // |1 - 8/12| = |1 - 16/12|, but with the rounded reciprocal 16 is nearer.
                          {kSampleKindSigned, 12, 34, kSampleKindSigned, 16},
                          {kSampleKindSigned, 100, 34, kSampleKindFloat, 64},
                      });
    ExpectReadOnlyRefusals(f);
    std::vector<uint8_t> buffer(64);
    SStreamReadRequest req = {buffer.data(), 64, nullptr, 0, 0};
    EXPECT_EQ(f->Read(&req), 0u);
    EXPECT_EQ(f->Open(nullptr, 72), 3u);

    // Not a Musepack stream: 2, and the caller's file is given back.
    const std::string junk = dir_->File("junk.mpc");
    ASSERT_TRUE(WriteBytes(junk, std::vector<uint8_t>(5000, 0x4D)));
    CStreamFormat_MPC* g = nullptr;
    EXPECT_EQ(Open(junk, &g), 2u);
    EXPECT_EQ(g->GetFile(), nullptr);
    EXPECT_EQ(g->Read(&req), 0u);
}

TEST_F(MpcTest, DamagedFilesEndInErrorsOnly) {
    std::mt19937 rng(5);
    // Flips within the headers, or anywhere; refusals are 2, and 34 for the
    // packets the header check finds damaged. A few seconds are read from
    // the start and after a seek.
    const SDamagedReads run = {
        .rounds = 90,
        .headerBytes = 100,
        .maxFlips = 20,
        .refusal = 2,
        .firstBlocks = 4,
        .seekTo = 100000,
        .laterBlocks = 2,
        .maxReads = 40,
        .damagedHeader = [](ovix::IFile* file) { return !plugin::MpcHeaderDamage(file).empty(); }};
    const int opened = ReadDamagedCopies(ReadBytes(Get("st").encoded), rng, run,
                                         [&] { return new CStreamFormat_MPC(&registry); });
    EXPECT_GT(opened, 10);
}

// The offset and size of the first packet with `key` in a version 8 stream
// (after "MPCK"); {0, 0} when there is none.
std::pair<size_t, size_t> FindPacket(const std::vector<uint8_t>& bytes, const char* key) {
    size_t at = 4;
    while (at + 3 <= bytes.size()) {
        size_t size = 0, p = at + 2;
        while (p < bytes.size()) {
            size = size << 7 | (bytes[p] & 0x7Fu);
            if ((bytes[p++] & 0x80u) == 0) break;
        }
        if (std::memcmp(&bytes[at], key, 2) == 0) return {at, size};
        if (size == 0) break;
        at += size;
    }
    return {0, 0};
}

// The CRC-32 of the stream header's checksum (polynomial 0xEDB88320,
// reflected, start and final value 0xFFFFFFFF), bit by bit.
uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Sets the size field of the packet at `at` to `value` in as many groups as
// it has.
void SetPacketSize(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    size_t groups = 1;
    while ((bytes[at + 1 + groups] & 0x80u) != 0) ++groups;
    for (size_t k = groups; k-- > 0; value >>= 7)
        bytes[at + 2 + k] = static_cast<uint8_t>((value & 0x7F) | (k + 1 < groups ? 0x80 : 0));
}

// Sizes of the packets before the audio that no whole file holds, set in an
// mpcenc-made file (with its APEv2 tag after the stream): a packet smaller
// than its key and size field, a size after which no packet starts, one past
// the end of a file that still ends with its stream-end packet, and a stream
// header (its checksum made right) with more leading silence than samples.
// libmpcdec refused the first ones and FFmpeg then read a stream of no
// frames, or libmpcdec read the stream as one of no frames: each is refused
// at open as an unsupported format (34). The same size past the end of a
// file cut short, and files cut inside their header, answer as they did
// (2); the file as made decodes as mpcdec decodes it.
TEST_F(MpcTest, DamagedHeaderPacketSizesAreRefused) {
    const std::vector<uint8_t> original = ReadBytes(Get("st").encoded);
    // (named variables, not structured bindings: the edits below capture
    // them, which clang 14 does not allow for bindings)
    size_t sh, shSize, rg, rgSize, ei, eiSize, so, soSize, ap, apSize;
    std::tie(sh, shSize) = FindPacket(original, "SH");
    std::tie(rg, rgSize) = FindPacket(original, "RG");
    std::tie(ei, eiSize) = FindPacket(original, "EI");
    std::tie(so, soSize) = FindPacket(original, "SO");
    std::tie(ap, apSize) = FindPacket(original, "AP");
    ASSERT_EQ(sh, 4u);
    ASSERT_TRUE(rg != 0 && ei != 0 && so != 0 && ap > so && apSize > 0);
    // The stream header: key, a one-byte size, the checksum, the version,
    // then the sample count and the leading silence (mpcenc writes none).
    ASSERT_EQ(shSize, original[sh + 2]);
    ASSERT_EQ(original[sh + 7], 8);
    size_t silence = sh + 8;
    while ((original[silence] & 0x80u) != 0) ++silence;
    ++silence;
    ASSERT_EQ(original[silence], 0);
    ASSERT_GE(silence - (sh + 8), 2u);  // two groups of sample count at least

    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Edit edit;
        uint32_t answer;
    };
    const Case cases[] = {
        {"as made", [](std::vector<uint8_t>&) {}, 0},
        {"RG size 0", [&](std::vector<uint8_t>& b) { SetPacketSize(b, rg, 0); }, 34},
        {"RG size 1", [&](std::vector<uint8_t>& b) { SetPacketSize(b, rg, 1); }, 34},
        {"RG size 3", [&](std::vector<uint8_t>& b) { SetPacketSize(b, rg, 3); }, 34},
        {"EI size 127", [&](std::vector<uint8_t>& b) { SetPacketSize(b, ei, 127); }, 34},
        {"SO past the end",
         [&](std::vector<uint8_t>& b) {
             // A size field of three groups from the packet's first bytes.
             b[so + 2] = 0xFF;
             b[so + 3] |= 0x80;
         },
         34},
        {"SO past the end, cut",
         [&](std::vector<uint8_t>& b) {
             b[so + 2] = 0xFF;
             b[so + 3] |= 0x80;
             b.resize(ap + apSize / 2);
         },
         2},
        {"AP size 0", [&](std::vector<uint8_t>& b) { SetPacketSize(b, ap, 0); }, 34},
        {"more silence than samples",
         [&](std::vector<uint8_t>& b) {
             // 2 samples in as many groups as the count had, 5 of silence.
             for (size_t k = sh + 8; k + 1 < silence; ++k) b[k] = 0x80;
             b[silence - 1] = 2;
             b[silence] = 5;
             const uint32_t crc = Crc32(&b[sh + 7], shSize - 7);
             for (int k = 0; k < 4; ++k) b[sh + 3 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
         },
         34},
        {"cut inside SH", [&](std::vector<uint8_t>& b) { b.resize(sh + 9); }, 2},
        {"cut inside RG", [&](std::vector<uint8_t>& b) { b.resize(rg + 5); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = original;
        c.edit(bytes);
        const std::string path = dir_->File("header.mpc");
        ASSERT_TRUE(WriteBytes(path, bytes));
        CStreamFormat_MPC* f = nullptr;
        const uint32_t answer = Open(path, &f);
        EXPECT_EQ(answer, c.answer);
        if (answer != 0 || c.answer != 0) continue;
        const uint32_t block = Info(f).decoded.blockAlign;
        const ReadResult all = ReadAll(f, block * 3 + 100);
        ASSERT_TRUE(all.ok);
        const std::vector<int16_t> want = Reference(path);
        ASSERT_EQ(all.bytes.size() / sizeof(bus_sample_t), want.size());
        EXPECT_LE(WorstSteps(Samples(all.bytes), want, 0), 1.0);
    }
}

// A seek table cut short (the file ends inside it), pointing past the file's
// end, or missing (the offset packet points at the end packet): the file
// plays and seeks as mpcdec decodes the whole file (the table follows the
// audio), libmpcdec finding its seek points by decoding. (mpcdec itself
// refuses some of these.)
TEST_F(MpcTest, DamagedOrMissingSeekTableIsNotUsed) {
    const std::vector<uint8_t> original = ReadBytes(Get("st").encoded);
    const std::vector<int16_t> want = Reference(Get("st").encoded);
    ASSERT_GT(want.size(), 44100u * 2 * 10);
    const auto [table, tableSize] = FindPacket(original, "ST");
    ASSERT_GT(table, 0u);
    ASSERT_GT(tableSize, 4u);
    struct Variant {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Variant> variants;
    for (size_t into : {size_t{1}, size_t{2}, size_t{3}, tableSize - 1})
        variants.push_back(
            {"cut", std::vector<uint8_t>(original.begin(), original.begin() + table + into)});
    std::vector<uint8_t> missing = original;
    missing.erase(missing.begin() + table, missing.begin() + table + tableSize);
    variants.push_back({"missing", missing});
    std::vector<uint8_t> oversized = original;
    oversized[table + 2] = 0xFF;  // a size field of 0x7F 0x.. groups: past the file's end
    oversized[table + 3] |= 0x80;
    variants.push_back({"oversized", oversized});
    for (size_t v = 0; v < variants.size(); ++v) {
        SCOPED_TRACE(std::string(variants[v].name) + " " + std::to_string(v));
        const std::string path = dir_->File("table" + std::to_string(v) + ".mpc");
        ASSERT_TRUE(WriteBytes(path, variants[v].bytes));
        CStreamFormat_MPC* f = nullptr;
        ASSERT_EQ(Open(path, &f), 0u);
        const uint32_t block = Info(f).decoded.blockAlign;
        const ReadResult all = ReadAll(f, block * 3 + 100);
        ASSERT_TRUE(all.ok);
        const std::vector<bus_sample_t> got = Samples(all.bytes);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_LE(WorstSteps(got, want, 0), 1.0);
        for (int64_t target : {int64_t{300000}, int64_t{100}, int64_t{500000}, int64_t{0}}) {
            SCOPED_TRACE(target);
            f->SetPosition(target);
            std::vector<uint8_t> buffer(block * 4);
            SStreamReadRequest req = {buffer.data(), block * 4, nullptr, 0, 0};
            ASSERT_EQ(f->Read(&req), 1u);
            ASSERT_GT(req.delivered, 0u);
            buffer.resize(req.delivered);
            EXPECT_LE(WorstSteps(Samples(buffer), want, size_t(target) * 2), 1.0);
        }
    }
}

TEST(MpcPlugin, RegistersExtensionsIdAndKey) {
    ExpectPluginRegistration({&plugin::MPCPlugin_Init,
                              &plugin::MPCPlugin_Close,
                              {"extension:MPC", "extension:MPC8", "extension:MP+", "extension:MPP",
                               "signature:4b43504d", "format:FMT<mpc>"},
                              "  ++ audio format: MPC (lossless)",
                              "   !! audio format: MPC (lossless) failed",
                              "FMT<mpc>",
                              true});
}

}  // namespace
}  // namespace format_test
