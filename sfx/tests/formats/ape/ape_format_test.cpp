// The Monkey's Audio stream format against files that the Java Monkey's Audio
// encoder (libjmac-java) made from sox-made WAVE files: the format is
// lossless, so every decoded sample must equal the WAVE file's, converted
// exactly (s x 2^-(bits-1)) where the output is float. ffprobe gives the
// reference bit rate. Damaged files end in error codes only.
#include "formats/ape/ape_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "../base/format_test_support.h"
#include "../flac/stream_test_util.h"
#include "formats/ape/ape_decompress.h"
#include "formats/ape/ape_header.h"
#include "sfx/tag_item.h"

namespace format_test {
namespace {

using plugin::CStreamFormat_APE;

// One fixture: a WAVE file made by sox and its APE encoding.
struct Fixture {
    const char* name;
    uint32_t rate, channels, bits;
    const char* seconds;
    const char* level;  // jmac compression level
    std::string wav, encoded;
};

constexpr const char* kJmac = "/usr/share/java/jmac.jar";

// The sox and encoder runs that make fixture `f`.
ToolRuns ApeRuns(const Fixture& f, const std::string& wav, const std::string& ape) {
    // Plain PCM headers ("wavpcm"): the encoder takes no extensible ones.
    return {SoxToneRun(wav, f.rate, f.channels, f.bits, f.seconds, "-3", "wavpcm"),
            {"java", "-jar", kJmac, f.level, wav, ape}};
}

class ApeTest : public StreamFormatTest {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("ape");
        ASSERT_TRUE(dir_->ok());
        // The plug-in's start hands the formats the engine's tag reader.
        plugin_ = StartPluginWithTagReader(&plugin::APEPlugin_Init);
    }
    static void TearDownTestSuite() {
        plugin::APEPlugin_Close();
        delete plugin_;
        plugin_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    // Each fixture is made once for every test process of the build, and
    // only when a test uses it.
    static const Fixture& Get(const char* name) { return fixtures_.Get(name); }

    uint32_t Open(const std::string& path, CStreamFormat_APE** out, uint32_t flags = 0) {
        *out = new CStreamFormat_APE(&registry);
        return OpenKept(*out, OpenPath(path), MakeRequest(nullptr, 0, flags));
    }

    static inline TempDir* dir_ = nullptr;
    static inline FakeRegistry* plugin_ = nullptr;
    // The encoder answers 0 even when it refuses: the file must be there.
    static inline ToolFixtureTable<Fixture> fixtures_{
        "ape",
        ".ape",
        {
            {"s16", 44100, 2, 16, "2.5", "c2", {}, {}},
            {"m16", 32000, 1, 16, "1.5", "c4", {}, {}},
            {"m8", 11025, 1, 8, "1.5", "c1", {}, {}},
            {"s24", 48000, 2, 24, "1.5", "c3", {}, {}},
            // Long enough for several compressed frames.
            {"long", 8000, 1, 16, "75", "c1", {}, {}},
        },
        &ApeRuns,
        {kJmac},
        [](const std::string& ape) { return ReadBytes(ape).size() > 64u; }};
};

// Index of the first sample where `got` differs from the WAVE samples scaled
// by 2^-(bits-1), starting at sample `from`; -1 when all agree.
long FirstMismatch(const std::vector<bus_sample_t>& got, const WaveSamples& want, size_t from) {
    const double scale = std::ldexp(1.0, -static_cast<int>(want.bits - 1));
    for (size_t i = 0; i < got.size(); ++i) {
        if (from + i >= want.samples.size()) return static_cast<long>(i);
        if (got[i] != static_cast<bus_sample_t>(want.samples[from + i] * scale))
            return static_cast<long>(i);
    }
    return -1;
}

// The PCM bytes of a WAVE file's data chunk.
std::vector<uint8_t> WaveData(const std::string& path) {
    const std::vector<uint8_t> b = ReadBytes(path);
    size_t at = 12;
    while (at + 8 <= b.size()) {
        uint32_t len = 0;
        std::memcpy(&len, &b[at + 4], 4);
        if (std::memcmp(&b[at], "data", 4) == 0)
            return std::vector<uint8_t>(b.begin() + at + 8,
                                        b.begin() + std::min(b.size(), at + 8 + len));
        at += 8 + len + (len & 1);
    }
    return {};
}

TEST_F(ApeTest, DecodesLosslesslyToTheSourceSamples) {
    for (const char* name : {"s16", "m16", "m8", "s24"}) {
        SCOPED_TRACE(name);
        const Fixture& fx = Get(name);
        const WaveSamples want = ReadWave(fx.wav);
        ASSERT_TRUE(want.ok);
        const int64_t frames = static_cast<int64_t>(want.samples.size() / fx.channels);

        CStreamFormat_APE* f = nullptr;
        ASSERT_EQ(Open(fx.encoded, &f), 0u);
        const SStreamFormatInfo info = Info(f);
        EXPECT_STREQ(f->GetName(), "FMT<ape>");
        // The stored format is the file's; 16-bit output stays integer,
        // the other widths become the build's float.
        EXPECT_EQ(info.stored.sampleKind, fx.bits == 8 ? kSampleKindUnsigned : kSampleKindSigned);
        EXPECT_EQ(info.stored.bitsPerSample, fx.bits);
        EXPECT_EQ(info.stored.blockAlign, fx.channels * fx.bits / 8);
        EXPECT_EQ(info.decoded.channels, fx.channels);
        EXPECT_EQ(info.decoded.sampleRate, fx.rate);
        EXPECT_EQ(info.decoded.channelMask, fx.channels == 1 ? 1u : 3u);
        EXPECT_EQ(info.decoded.totalFrames, frames);
        EXPECT_EQ(info.unitValue, kUnitValueCompressed);
        SStreamFormatStatus status = {};
        f->GetStatus(&status);
        EXPECT_EQ(status.totalFrames, frames);
        EXPECT_EQ(status.currentFrame, 0);

        // ffprobe's overall bit rate: the file's bits over its duration
        // (kept with the shared fixture, asked once for both passes).
        std::string probed;
        ASSERT_TRUE(kestrov::testing::RunCaptureOfFixtures(
            {"ffprobe", "-v", "error", "-show_entries", "format=bit_rate", "-of",
             "default=nw=1:nk=1", fx.encoded},
            probed));
        EXPECT_NEAR(info.bitRate, std::stod(probed), 1000.0);

        // Odd-sized requests: deliveries are whole frames.
        const ReadResult all = ReadAll(f, info.decoded.blockAlign * 1000 + 3);
        ASSERT_TRUE(all.ok);
        if (fx.bits == 16) {
            EXPECT_EQ(info.decoded.sampleKind, kSampleKindSigned);
            EXPECT_EQ(info.decoded.bitsPerSample, 16);
            EXPECT_TRUE(all.bytes == WaveData(fx.wav));
        } else {
            EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
            EXPECT_EQ(info.decoded.bitsPerSample, kBusSampleBits);
            EXPECT_EQ(info.decoded.blockAlign, fx.channels * sizeof(bus_sample_t));
            const std::vector<bus_sample_t> got = SamplesAs<bus_sample_t>(all.bytes);
            ASSERT_EQ(got.size(), want.samples.size());
            EXPECT_EQ(FirstMismatch(got, want, 0), -1);
        }
        f->GetStatus(&status);
        EXPECT_EQ(status.currentFrame, frames);

        // At the end: nothing more, the end flag, success.
        std::vector<uint8_t> buffer(64);
        SStreamReadRequest req = {buffer.data(), 64, nullptr, 0, 0};
        EXPECT_EQ(f->Read(&req), 1u);
        EXPECT_EQ(req.delivered, 0u);
        EXPECT_EQ(req.flags, kReadEnd);
    }
}

TEST_F(ApeTest, DescribeOnlyKeepsTheFileWidth) {
    const Fixture& fx = Get("s24");
    CStreamFormat_APE* f = nullptr;
    ASSERT_EQ(Open(fx.encoded, &f, kOpenDescribeOnly), 0u);
    const SStreamFormatInfo info = Info(f);
    EXPECT_EQ(info.decoded.sampleKind, kSampleKindSigned);
    EXPECT_EQ(info.decoded.bitsPerSample, 24);
    EXPECT_EQ(info.decoded.blockAlign, 6u);
    const ReadResult all = ReadAll(f, 6 * 777);
    ASSERT_TRUE(all.ok);
    EXPECT_TRUE(all.bytes == WaveData(fx.wav));

    // Converted: room for less than one float frame is no end of stream.
    CStreamFormat_APE* g = nullptr;
    ASSERT_EQ(Open(fx.encoded, &g), 0u);
    std::vector<uint8_t> buffer(64);
    SStreamReadRequest req = {buffer.data(), 2 * sizeof(bus_sample_t) - 1, nullptr, 0, 0};
    EXPECT_EQ(g->Read(&req), 1u);
    EXPECT_EQ(req.delivered, 0u);
    EXPECT_EQ(req.flags, kReadShort);
}

TEST_F(ApeTest, SeeksToTheExactFrame) {
    const Fixture& fx = Get("long");
    const WaveSamples want = ReadWave(fx.wav);
    ASSERT_TRUE(want.ok);
    const int64_t total = static_cast<int64_t>(want.samples.size());
    CStreamFormat_APE* f = nullptr;
    ASSERT_EQ(Open(fx.encoded, &f), 0u);
    const std::vector<uint8_t> pcm = WaveData(fx.wav);
    // Inside the first compressed frame, at and around frame boundaries of
    // the encoder's frame sizes, backwards, the last frame and the end.
    const int64_t targets[] = {100000, 73728, 294911,    294912, 294913,
                               589830, 5,     total - 1, total,  0};
    for (int64_t target : targets) {
        SCOPED_TRACE(target);
        f->SetPosition(target);
        std::vector<uint8_t> buffer(2 * 4096);
        SStreamReadRequest req = {buffer.data(), static_cast<uint32_t>(buffer.size()), nullptr, 0,
                                  0};
        ASSERT_EQ(f->Read(&req), 1u);
        SStreamFormatStatus status = {};
        f->GetStatus(&status);
        const int64_t expected = std::min<int64_t>(4096, total - target);
        ASSERT_EQ(req.delivered, expected * 2);
        EXPECT_EQ(status.currentFrame, target + expected);
        EXPECT_EQ(std::memcmp(buffer.data(), pcm.data() + target * 2, req.delivered), 0);
        if (expected == 0) {
            EXPECT_EQ(req.flags, kReadEnd);
        }
    }
}

// Appends an APEv2 tag (with header and footer) of text items.
void AppendApeTag(std::vector<uint8_t>& file,
                  const std::vector<std::pair<std::string, std::string>>& items) {
    std::vector<uint8_t> body;
    auto u32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
    };
    for (const auto& [key, value] : items) {
        u32(body, static_cast<uint32_t>(value.size()));
        u32(body, 0);
        body.insert(body.end(), key.begin(), key.end());
        body.push_back(0);
        body.insert(body.end(), value.begin(), value.end());
    }
    auto block = [&](bool header) {
        std::vector<uint8_t> b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        u32(b, 2000);
        u32(b, static_cast<uint32_t>(body.size() + 32));
        u32(b, static_cast<uint32_t>(items.size()));
        u32(b, 0x80000000u | (header ? 0x20000000u : 0));
        b.resize(32, 0);
        return b;
    };
    const std::vector<uint8_t> header = block(true), footer = block(false);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), body.begin(), body.end());
    file.insert(file.end(), footer.begin(), footer.end());
}

TEST_F(ApeTest, LoadsApeTagsUnlessAskedNotTo) {
    const ScopedLibrary tagParts;  // the format adds its tags through the engine
    ASSERT_TRUE(tagParts.ok());
    const Fixture& fx = Get("m16");
    std::vector<uint8_t> bytes = ReadBytes(fx.encoded);
    AppendApeTag(bytes, {{"Title", "Sine"},
                         {"Artist", "Maker"},
                         {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"},
                         {"REPLAYGAIN_ALBUM_GAIN", "+1.25 dB"}});
    const std::string tagged = dir_->File("tagged.ape");
    ASSERT_TRUE(WriteBytes(tagged, bytes));
    // FFmpeg's own reading of the tag agrees that it is well formed.
    std::string probed;
    ASSERT_TRUE(
        kestrov::testing::RunCapture({"ffprobe", "-v", "error", "-show_entries",
                                      "format_tags=title", "-of", "default=nw=1:nk=1", tagged},
                                     probed));
    EXPECT_EQ(probed, "Sine\n");

    CStreamFormat_APE* f = nullptr;
    ASSERT_EQ(Open(tagged, &f), 0u);
    EXPECT_EQ(TagText(f->GetTags(), "TNID__TITLE"), "Sine");
    ASSERT_NE(f->GetTags()->Find("TNID__ARTIST"), nullptr);
    const SStreamFormatInfo info = Info(f);
    EXPECT_EQ(info.gain.flags, kGainTrack | kGainAlbum);
    EXPECT_FLOAT_EQ(info.gain.track_gain, -6.5f);
    EXPECT_FLOAT_EQ(info.gain.album_gain, 1.25f);
    // The tag does not disturb the audio.
    const ReadResult all = ReadAll(f, 8192);
    ASSERT_TRUE(all.ok);
    EXPECT_TRUE(all.bytes == WaveData(fx.wav));

    CStreamFormat_APE* g = nullptr;
    ASSERT_EQ(Open(tagged, &g, kOpenNoTags), 0u);
    EXPECT_EQ(g->GetTags()->GetCount(), 0u);
    EXPECT_EQ(Info(g).gain.flags, 0u);

    // An ID3v2.4 tag before the stream: read, and skipped by the decoder.
    const std::string text = std::string(1, '\x03') + "Front";  // UTF-8
    std::vector<uint8_t> id3 = {'I', 'D', '3', 4,   0,   0, 0, 0, 0,
                                0,   'T', 'I', 'T', '2', 0, 0, 0, static_cast<uint8_t>(text.size()),
                                0,   0};
    id3.insert(id3.end(), text.begin(), text.end());
    id3[9] = static_cast<uint8_t>(id3.size() - 10);
    std::vector<uint8_t> front = ReadBytes(fx.encoded);
    front.insert(front.begin(), id3.begin(), id3.end());
    const std::string prefixed = dir_->File("prefixed.ape");
    ASSERT_TRUE(WriteBytes(prefixed, front));
    CStreamFormat_APE* h = nullptr;
    ASSERT_EQ(Open(prefixed, &h), 0u);
    EXPECT_EQ(TagText(h->GetTags(), "TNID__TITLE"), "Front");
    const ReadResult again = ReadAll(h, 8192);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.bytes == WaveData(fx.wav));
}

TEST_F(ApeTest, FormatChecksAndRefusals) {
    auto* f = new CStreamFormat_APE(&registry);
    formats_.push_back(f);
    ExpectReadFormats(f, 2, 96000,
                      {
                          {kSampleKindFloat, 32, 34, kSampleKindSigned, 24},
                          {kSampleKindFloat, 64, 34, kSampleKindSigned, 24},
                          {kSampleKindSigned, 20, 34, kSampleKindSigned, 16},
                          {kSampleKindSigned, 8, 34, kSampleKindUnsigned, 8},
                          {kSampleKindSigned, 24, 0, 0, 0},
                          {kSampleKindSigned, 16, 0, 0, 0},
                          {kSampleKindUnsigned, 8, 0, 0, 0},
                          {kSampleKindFloat, 16, 34, kSampleKindSigned, 16},
                          // |1 - 8/12| = |1 - 16/12|, but with the rounded reciprocal 16 is nearer.
                          {kSampleKindSigned, 12, 34, kSampleKindSigned, 16},
                          {kSampleKindSigned, 4, 34, kSampleKindUnsigned, 8},
                          {kSampleKindSigned, 0, 34, kSampleKindUnsigned, 8},
                      });
    ExpectReadOnlyRefusals(f);
    std::vector<uint8_t> buffer(64);
    SStreamReadRequest req = {buffer.data(), 64, nullptr, 0, 0};
    EXPECT_EQ(f->Read(&req), 0u);
    EXPECT_EQ(f->Open(nullptr, 72), 3u);

    // Not an APE stream, and a FLAC file: error 20, the caller's file back.
    const std::string junk = dir_->File("junk.ape");
    ASSERT_TRUE(WriteBytes(junk, std::vector<uint8_t>(5000, 0x4D)));
    const std::string flac = dir_->File("other.flac");
    ASSERT_TRUE(RunTool({"sox", "-R", "-n", "-r", "8000", flac, "synth", "0.5", "sine", "300"}));
    for (const std::string& path : {junk, flac}) {
        CStreamFormat_APE* g = nullptr;
        EXPECT_EQ(Open(path, &g), 20u);
        EXPECT_EQ(g->GetFile(), nullptr);
        EXPECT_EQ(g->Read(&req), 0u);
    }

    // A path through the registry's file source: the format's own file,
    // kept after a failed open.
    FakeRegistry withSource;
    withSource.source = new ovix::CFileFactory();
    CStreamFormat_APE* h = new CStreamFormat_APE(&withSource);
    SStreamFormatRequest r = {};
    r.source = kSourceFile;
    r.fileOrPath = junk.c_str();
    EXPECT_EQ(h->Open(&r, sizeof(r)), 20u);
    EXPECT_NE(h->GetFile(), nullptr);
    r.fileOrPath = Get("m8").encoded.c_str();
    EXPECT_EQ(h->Open(&r, sizeof(r)), 0u);
    EXPECT_EQ(static_cast<size_t>(Info(h).decoded.totalFrames),
              ReadWave(Get("m8").wav).samples.size());
    h->Release();
}

TEST_F(ApeTest, DamagedFilesEndInErrorsOnly) {
    std::mt19937 rng(7);
    // Flips within the header and seek table, or anywhere; refusals are 20,
    // and 34 for the sizes the header check finds damaged.
    const SDamagedReads run = {
        .rounds = 150,
        .headerBytes = 200,
        .maxFlips = 20,
        .refusal = 20,
        .firstBlocks = 4096,
        .seekTo = 30000,
        .laterBlocks = 1024,
        .maxReads = 400,
        .blockRequired = true,
        .damagedHeader = [](ovix::IFile* file) { return !plugin::ApeHeaderDamage(file).empty(); }};
    const int opened = ReadDamagedCopies(ReadBytes(Get("s16").encoded), rng, run,
                                         [&] { return new CStreamFormat_APE(&registry); });
    EXPECT_GT(opened, 10);
}

// Sizes of the descriptor that no whole file holds, set in encoder-made
// files: FFmpeg's demuxer places the first frame by the descriptor, header,
// seek table and WAV header sizes alone, so such a size once made a stream
// of no frames (past the second frame's start, or the only frame read from
// the wrong place). Each is refused at open as an unsupported format (34);
// a damaged first seek entry alone (the sizes right) still plays whole, and
// files cut short answer as they did (20 within the seek table; opened when
// cut inside the frames). The files as made decode to the WAVE samples.
TEST_F(ApeTest, DamagedDescriptorSizesAreRefused) {
    // "long" has frames of 73,728 blocks; "m16" one frame.
    struct Case {
        const char* fixture;
        size_t at;       // a 32-bit field (the descriptor's sizes at 8 to 20,
        uint32_t value;  // the first seek entry at 76)
        size_t cut;      // 0: whole
        uint32_t answer;
    };
    const Case cases[] = {
        {"long", 0, 0, 0, 0},
        {"long", 8, 0, 0, 34},            // descriptor size
        {"long", 12, 28, 0, 34},          // header size, 4 bytes more
        {"long", 12, 0x7FFFFFFF, 0, 34},  // past the second frame
        {"long", 16, 100000, 0, 34},      // seek table size
        {"long", 20, 0, 0, 34},           // WAV header size
        {"long", 0, 0, 80, 20},           // cut inside the seek table
        {"long", 0, 0, 30000, 0},         // cut inside the frames
        {"m16", 0, 0, 0, 0},
        {"m16", 12, 28, 0, 34},
        {"m16", 20, 1000000, 0, 34},
        {"m16", 76, 0, 0, 0},  // the first seek entry alone
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.fixture) + " @" + std::to_string(c.at) + "=" +
                                 std::to_string(c.value) + " cut " + std::to_string(c.cut);
        const Fixture& fx = Get(c.fixture);
        std::vector<uint8_t> bytes = ReadBytes(fx.encoded);
        ASSERT_GT(bytes.size(), 200u) << what;
        // The header as the encoder wrote it (version 3.99, one descriptor).
        ASSERT_EQ(std::memcmp(bytes.data(), "MAC ", 4), 0) << what;
        ASSERT_EQ(bytes[8], 52) << what;
        if (c.at != 0)
            for (int k = 0; k < 4; ++k) bytes[c.at + k] = static_cast<uint8_t>(c.value >> (8 * k));
        if (c.cut != 0) bytes.resize(c.cut);
        const std::string path = dir_->File("damaged.ape");
        ASSERT_TRUE(WriteBytes(path, bytes)) << what;
        CStreamFormat_APE* f = nullptr;
        const uint32_t answer = Open(path, &f);
        EXPECT_EQ(answer, c.answer) << what;
        if (answer != 0 || c.answer != 0 || c.cut != 0) continue;
        const ReadResult all = ReadAll(f, 8192);
        ASSERT_TRUE(all.ok) << what;
        EXPECT_TRUE(all.bytes == WaveData(fx.wav)) << what;
    }
}

TEST(ApeFileWrapper, MapsTheDecoderCallsOntoTheStreamFile) {
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    ovix::IFile* file = OpenMemory(bytes);
    ASSERT_NE(file, nullptr);
    APE::CFileWrapper io(file);
    EXPECT_EQ(io.GetSize(), 100);
    struct Case {
        int64_t position;
        int32_t method;
        int answer;
        int64_t at;
    };
    const Case cases[] = {{40, APE::kSeekFromBeginning, 0, 40},
                          {-10, APE::kSeekFromCurrent, 0, 30},
                          {-5, APE::kSeekFromEnd, 0, 95},
                          {7, 3, -1, 95},
                          {-1, -1, -1, 95}};
    for (const Case& c : cases) {
        EXPECT_EQ(io.Seek(c.position, c.method), c.answer);
        EXPECT_EQ(io.GetPosition(), c.at);
    }
    uint8_t buffer[8] = {};
    uint32_t got = 99;
    EXPECT_EQ(io.Read(buffer, 8, &got), 0);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(buffer[0], 95);
    EXPECT_EQ(io.Read(buffer, 8, nullptr), 0);
    EXPECT_EQ(io.Open("x"), -1);
    EXPECT_EQ(io.Create("x"), -1);
    EXPECT_EQ(io.Delete(), -1);
    EXPECT_EQ(io.SetEOF(), -1);
    EXPECT_EQ(io.GetName(nullptr), -1);
    EXPECT_EQ(io.Close(), 0);
    file->Release();

    int error = -1;
    EXPECT_EQ(APE::CreateIAPEDecompressEx(nullptr, &error), nullptr);
    EXPECT_NE(error, 0);
}

TEST(ApePlugin, RegistersTheExtensionAndKey) {
    ExpectPluginRegistration({&plugin::APEPlugin_Init,
                              &plugin::APEPlugin_Close,
                              {"extension:APE", "format:FMT<ape>"},
                              "  ++ audio format: APE (lossless)",
                              "   !! audio format: APE (lossless) failed",
                              "FMT<ape>",
                              true});
}

}  // namespace
}  // namespace format_test
