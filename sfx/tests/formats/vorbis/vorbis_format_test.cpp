// The Ogg Vorbis stream format against oggenc, ffmpeg, ogginfo and
// vorbiscomment: decoded frames match ffmpeg's decoder in WAVE channel order, written
// files pass ogginfo with their comments and decode to the length written,
// and damaged files end in errors only.
#include "formats/vorbis/vorbis_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../base/format_test_support.h"
#include "../flac/stream_test_util.h"
#include "sfx/tag_item.h"

// libvorbisenc's vorbis_encode_setup_init loses one block of its own when it
// sets up a managed 6-channel 48000 Hz encoder, whatever the caller does
// afterwards (vorbis_info_clear does not reach it). The leak checker of the
// sanitizer build is told to pass over that block only.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_encode_setup_init\n"; }

namespace format_test {
namespace {

using plugin::CStreamFormat_OGG;

// Root mean square of each channel of interleaved 16-bit-scale samples.
std::vector<double> ChannelRms(const std::vector<double>& samples, uint32_t channels) {
    std::vector<double> sums(channels);
    for (size_t i = 0; i < samples.size(); ++i) sums[i % channels] += samples[i] * samples[i];
    for (auto& s : sums) s = std::sqrt(s / (samples.size() / channels));
    return sums;
}

class VorbisTest : public StreamFormatTest {
protected:
    TempDir dir;
    std::string Path(const std::string& name) { return dir.File(name); }

    uint32_t Open(const std::string& path, uint32_t selector, CStreamFormat_OGG** out) {
        *out = new CStreamFormat_OGG(&registry, 64);
        return OpenKept(*out, OpenPath(path), MakeRequest(nullptr, selector, 0));
    }
};

// Delivered floats in 16-bit steps.
std::vector<double> Samples(const SStreamFormatInfo& info, const std::vector<uint8_t>& bytes) {
    std::vector<double> v = FloatSamples(bytes, info.decoded.bitsPerSample);
    for (auto& s : v) s *= 32768.0;
    return v;
}

TEST_F(VorbisTest, DecodesAsTheReferenceInWaveOrder) {
    for (uint32_t channels : {2u, 6u}) {
        SCOPED_TRACE(channels);
        const uint32_t frames = 30000;
        const std::vector<int16_t> pcm = ChannelTones(frames, channels, 44100);
        const std::string wav = Path("in.wav"),
                          ogg = Path("in" + std::to_string(channels) + ".ogg");
        ASSERT_TRUE(WriteWave16(wav, pcm, channels, 44100));
        ASSERT_TRUE(
            RunTool({"oggenc", "-Q", "-q", "6", "-t", "Tone", "-a", "Maker", "-o", ogg, wav}));
        // ffmpeg's own decoder writes WAVE channel order (oggdec does not).
        const std::string ref = ogg + ".ref.wav";
        ASSERT_TRUE(RunTool({"ffmpeg", "-v", "error", "-y", "-i", ogg, ref}));
        const WaveSamples want = ReadWave(ref);
        ASSERT_TRUE(want.ok);
        ASSERT_EQ(want.channels, channels);

        for (uint32_t selector : {0u, 1u}) {
            CStreamFormat_OGG* f = nullptr;
            ASSERT_EQ(Open(ogg, selector, &f), 0u);
            const SStreamFormatInfo info = Info(f);
            EXPECT_STREQ(f->GetName(), "FMT<vorbis>");
            EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
            EXPECT_EQ(info.decoded.bitsPerSample, selector == 0 ? 64 : 32);
            EXPECT_EQ(info.decoded.totalFrames, frames);
            const ReadResult all = ReadAll(f, 4096 * info.decoded.blockAlign + 3);
            ASSERT_TRUE(all.ok);
            const std::vector<double> got = Samples(info, all.bytes);
            ASSERT_EQ(got.size(), want.samples.size());
            double worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::fabs(got[i] - want.samples[i]));
            EXPECT_LE(worst, 2.0);
            // Channel c was made with amplitude c + 1.
            const std::vector<double> rms = ChannelRms(got, channels);
            for (uint32_t c = 1; c < channels; ++c) EXPECT_GT(rms[c], rms[c - 1]);
            EXPECT_EQ(TagText(f->GetTags(), "TNID__TITLE"), "Tone");
            EXPECT_EQ(f->UpdateTags(), 5u);  // known length, tags loaded
        }
    }
}

TEST_F(VorbisTest, WrittenFilesPassOgginfoWithTheirComments) {
    struct Case {
        uint32_t mode, channels, bits, rate;
    };
    const Case cases[] = {{1, 2, 16, 44100}, {0, 6, 16, 48000}, {2, 1, 24, 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.channels << " channels");
        const uint32_t frames = 25001;
        const std::vector<int16_t> tones = ChannelTones(frames, c.channels, c.rate);
        std::vector<uint8_t> pcm;
        for (int16_t s : tones) {
            if (c.bits == 24) pcm.push_back(0);
            pcm.push_back(static_cast<uint8_t>(s));
            pcm.push_back(static_cast<uint8_t>(s >> 8));
        }
        const std::string out = Path("out" + std::to_string(c.mode) + ".ogg");
        ovix::IFile* file = OpenPath(out, "wb");
        ASSERT_NE(file, nullptr);
        auto* f = new CStreamFormat_OGG(&registry, 64);
        STagItem title = {"TNID__TITLE", ::ovix::sfx::kTagKindText, 0, "Written", 8, 0};
        ASSERT_EQ(f->GetTags()->Add(&title), 0u);
        SStreamFormatTarget target = {};
        MakeAudioFormat(&target.format, c.channels, c.bits, c.rate);
        target.format.sampleKind = kSampleKindSigned;
        NormalizeAudioFormat(&target.format, nullptr);
        target.bitRateMode = c.mode;
        target.minBitRate = 64000;
        target.maxBitRate = 192000;
        plugin::SOggEncodeParams params = {"fmt<VORBIS>", 0.5f, 0.0f};
        target.encoderParams = &params;
        target.encoderParamsSize = sizeof(params);
        const SStreamFormatRequest r = MakeRequest(file, 0, 0, nullptr, &target);
        ASSERT_EQ(f->Create(&r, sizeof(r)), 0u);
        const uint32_t frameBytes = target.format.blockAlign;
        // In pieces of whole frames; the last one is shorter.
        size_t at = 0;
        while (at < pcm.size()) {
            const size_t piece = std::min<size_t>(pcm.size() - at, frameBytes * 3001);
            ASSERT_EQ(f->Write(pcm.data() + at, static_cast<uint32_t>(piece)), piece);
            at += piece;
        }
        EXPECT_EQ(f->Finalize(), 0u);
        f->Release();  // and with it the file it took over

        EXPECT_TRUE(RunTool({"ogginfo", "-q", out}));
        const std::string list = Capture("vorbiscomment -l '" + out + "'", Path("c.txt"));
        EXPECT_NE(list.find("TITLE=Written"), std::string::npos) << list;
        // oggdec (libvorbis) gives the exact length; ffmpeg the WAVE order.
        const std::string ref = out + ".ref.wav", ordered = out + ".ff.wav";
        ASSERT_TRUE(RunTool({"oggdec", "-Q", "-o", ref, out}));
        const WaveSamples back = ReadWave(ref);
        ASSERT_TRUE(back.ok);
        ASSERT_EQ(back.samples.size(), size_t{frames} * c.channels);
        ASSERT_TRUE(RunTool({"ffmpeg", "-v", "error", "-y", "-i", out, ordered}));
        const WaveSamples order = ReadWave(ordered);
        ASSERT_TRUE(order.ok);
        std::vector<double> d(order.samples.begin(), order.samples.end());
        const std::vector<double> rms = ChannelRms(d, c.channels);
        for (uint32_t ch = 1; ch < c.channels; ++ch) EXPECT_GT(rms[ch], rms[ch - 1]);
    }
}

TEST_F(VorbisTest, RefusalsAndNearestFormats) {
    auto* f = new CStreamFormat_OGG(&registry, 64);
    formats_.push_back(f);
    SAudioFormat want = kUnsetAudioFormat;
    want.sampleKind = 0;
    want.bitsPerSample = 20;
    want.sampleRate = 44100;
    want.channels = 2;
    SAudioFormat nearest = {};
    EXPECT_EQ(f->CheckWriteFormat(&want, &nearest), 34u);
    EXPECT_EQ(nearest.bitsPerSample, 16);
    want.bitsPerSample = 16;
    want.sampleRate = 44000;
    want.channels = 10;
    EXPECT_EQ(f->CheckWriteFormat(&want, &nearest), 34u);
    EXPECT_EQ(nearest.sampleRate, 44100u);
    EXPECT_EQ(nearest.channels, 8u);
    want.bitsPerSample = 24;
    want.sampleRate = 48000;
    want.channels = 2;
    EXPECT_EQ(f->CheckReadFormat(&want, &nearest), 34u);
    EXPECT_EQ(nearest.bitsPerSample, 32);
    EXPECT_EQ(nearest.sampleKind, kSampleKindFloat);
    EXPECT_EQ(f->CheckWriteFormat(nullptr, nullptr), 3u);

    // Write of 1001 bytes of 16-bit stereo: 250 frames, the full count answered.
    ovix::IFile* file = OpenPath(Path("w.ogg"), "wb");  // f takes it over
    SStreamFormatTarget target = {};
    MakeAudioFormat(&target.format, 2, 16, 44100);
    NormalizeAudioFormat(&target.format, nullptr);
    target.bitRateMode = 1;
    const SStreamFormatRequest r = MakeRequest(file, 0, 0, nullptr, &target);
    ASSERT_EQ(f->Create(&r, sizeof(r)), 0u);
    std::vector<uint8_t> bytes(1001, 0);
    EXPECT_EQ(f->Write(bytes.data(), 1001), 1001u);
    SStreamFormatStatus st = {};
    f->GetStatus(&st);
    EXPECT_EQ(st.currentFrame, 250);
    EXPECT_EQ(f->Finalize(), 0u);

    auto* g = new CStreamFormat_OGG(&registry, 64);
    formats_.push_back(g);
    plugin::SOggEncodeParams params = {"FMT<flac>", 0.5f, 0.0f};
    target.encoderParams = &params;
    target.encoderParamsSize = sizeof(params);
    EXPECT_EQ(g->Create(&r, sizeof(r)), 3u);
    EXPECT_EQ(g->Finalize(), 9u);
}

TEST_F(VorbisTest, DamagedFilesEndInErrorsOnly) {
    const std::string wav = Path("fz.wav"), ogg = Path("fz.ogg");
    // Several audio pages: a copy whose every audio page is damaged holds
    // none and is refused at open.
    ASSERT_TRUE(WriteWave16(wav, ChannelTones(100000, 2, 44100), 2, 44100));
    ASSERT_TRUE(RunTool({"oggenc", "-Q", "-o", ogg, wav}));
    std::mt19937 rng(7);
    // Both selectors; reads of fixed sizes.
    const SDamagedReads run = {.rounds = 60,
                               .headerBytes = 4000,
                               .maxFlips = 30,
                               .alternateSelector = true,
                               .firstExtra = 8192,
                               .seekTo = 3000,
                               .laterExtra = 4096,
                               .maxReads = 20000};
    const int opened = ReadDamagedCopies(ReadBytes(ogg), rng, run,
                                         [&] { return new CStreamFormat_OGG(&registry, 64); });
    EXPECT_GT(opened, 0);
}

// A last granule position the file cannot hold (up to 2^63 - 1) never
// becomes the length: it is unknown, or the one vorbisfile finds instead.
// Setup headers changed in one to three bytes (the pages' checksums right,
// so libvorbis reads them): each file is refused at open, or it opens and
// decodes to its end; libvorbis decodes by no setup header the check finds
// unsound (which once ended the process with SIGFPE in its residue
// decoding). Files made by oggenc and by ffmpeg's own Vorbis encoder open.
TEST_F(VorbisTest, DamagedSetupHeadersAreRefusedOrDecode) {
    const std::string wav = Path("setup.wav"), ogg = Path("setup.ogg"), ff = Path("ff.ogg");
    ASSERT_TRUE(WriteWave16(wav, ChannelTones(44100, 2, 44100), 2, 44100));
    ASSERT_TRUE(RunTool({"oggenc", "-Q", "-q", "3", "-o", ogg, wav}));
    ASSERT_TRUE(
        RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "vorbis", "-strict", "-2", ff}));
    for (const std::string& path : {ogg, ff}) {
        CStreamFormat_OGG* f = nullptr;
        EXPECT_EQ(Open(path, 0, &f), 0u) << path;
    }
    const std::vector<uint8_t> original = ReadBytes(ogg);
    std::mt19937 rng(20261228);
    int refused = 0, decoded = 0, unsound = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> bytes = MutatedSetupHeader(original, rng);
        ASSERT_FALSE(bytes.empty());
        ovix::IFile* file = OpenMemory(bytes);
        ASSERT_NE(file, nullptr);
        auto* f = new CStreamFormat_OGG(&registry, 64);
        const uint32_t answer = OpenStream(f, "", 0, file);
        if (answer != 0) {
            ++refused;
            // The check's refusal is "unsupported format"; libvorbis's own
            // are its failures.
            if (answer == 34) ++unsound;
        } else if (ReadAll(f, 8192 * 8).ok) {
            ++decoded;
        }
        f->Release();
        file->Release();
    }
    EXPECT_EQ(refused + decoded, 150);
    EXPECT_GT(unsound, 30);
}

TEST_F(VorbisTest, LengthsTheFileCannotHoldAreUnknown) {
    const std::string wav = Path("far.wav"), ogg = Path("far.ogg");
    ASSERT_TRUE(WriteWave16(wav, ChannelTones(20000, 2, 44100), 2, 44100));
    ASSERT_TRUE(RunTool({"oggenc", "-Q", "-o", ogg, wav}));
    const std::vector<uint8_t> original = ReadBytes(ogg);
    for (const int64_t granule : {int64_t{1} << 62, INT64_MAX}) {
        SCOPED_TRACE(granule);
        std::vector<uint8_t> bytes = original;
        ASSERT_TRUE(SetLastGranule(bytes, granule));
        ovix::IFile* file = OpenMemory(bytes, true);
        auto* f = new CStreamFormat_OGG(&registry, 64);
        ASSERT_EQ(OpenKept(f, file, MakeRequest(nullptr, 64, 0)), 0u);
        const int64_t total = Info(f).decoded.totalFrames;
        EXPECT_TRUE(total == -1 || total <= static_cast<int64_t>(bytes.size()) * 8192) << total;
    }
}

// A file cut within its first audio page holds its headers only: ffmpeg
// decodes nothing of it, and it is refused at open (it would be a track of
// no length). Cut after that page, it opens with the frames the page holds.
TEST_F(VorbisTest, HeadersWithoutAudioAreRefused) {
    const std::string wav = Path("cut.wav"), ogg = Path("cut.ogg");
    ASSERT_TRUE(WriteWave16(wav, ChannelTones(220500, 2, 44100), 2, 44100));
    ASSERT_TRUE(RunTool({"oggenc", "-Q", "-o", ogg, wav}));
    const std::vector<uint8_t> whole = ReadBytes(ogg);
    // The end of each page: 27 bytes, the segment table, the segments.
    std::vector<size_t> ends;
    for (size_t at = 0; at + 27 <= whole.size();) {
        size_t size = 27 + whole[at + 26];
        if (at + size > whole.size()) break;
        for (size_t s = 0; s < whole[at + 26]; ++s) size += whole[at + 27 + s];
        at += size;
        ends.push_back(at);
    }
    // The identification header's page, then the comment and setup
    // headers' (oggenc puts both on one); the first audio page ends after.
    ASSERT_GE(ends.size(), 4u);
    const size_t headers = ends[1], firstAudio = ends[2];
    const struct {
        size_t bytes;
        bool audio;
    } cases[] = {{headers, false}, {(headers + firstAudio) / 2, false}, {firstAudio, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(c.bytes));
        const std::string path = Path("cut-" + std::to_string(c.bytes) + ".ogg");
        ASSERT_TRUE(WriteBytes(path, cut));
        const std::string frames =
            Capture("ffmpeg -v error -i '" + path + "' -f s16le - | wc -c", path + ".n");
        EXPECT_EQ(std::stoll(frames) > 0, c.audio) << frames;
        CStreamFormat_OGG* f = nullptr;
        const uint32_t answer = Open(path, 0, &f);
        if (c.audio) {
            ASSERT_EQ(answer, 0u);
            EXPECT_GT(Info(f).decoded.totalFrames, 0);
        } else {
            EXPECT_EQ(answer, 34u);
        }
    }
}

TEST(VorbisPlugin, RegistersExtensionsSignatureAndKey) {
    SPluginRegistration expected = {
        &plugin::OGGPlugin_Init,
        &plugin::OGGPlugin_Close,
        {"extension:OGG", "extension:OGA", "signature:5367674f", "format:FMT<vorbis>"},
        "  ++ audio format: OGG (compressed)",
        "   !! audio format: OGG (compressed) failed",
        "FMT<vorbis>"};
    expected.init_record.setup.widths[1] = 64;
    ExpectPluginRegistration(expected);
}

}  // namespace
}  // namespace format_test
