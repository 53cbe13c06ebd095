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
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_encode_setup_init\n";
}

namespace format_test {
namespace {

using plugin::CStreamFormat_OGG;

// Channel c is a sine of its own amplitude, so the order can be told apart;
// the frequency is low enough for the band-limited LFE channel.
std::vector<int16_t> Tones(uint32_t frames, uint32_t channels, uint32_t rate) {
    std::vector<int16_t> pcm(size_t{frames} * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            pcm[size_t{i} * channels + c] = static_cast<int16_t>(
                std::lround(3000.0 * (c + 1) * std::sin(2 * M_PI * 60.0 * i / rate)));
    return pcm;
}

void WriteWav(const std::string& path, const std::vector<int16_t>& pcm, uint32_t channels,
              uint32_t rate) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto u16 = [&](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
    const bool ext = channels > 2;
    const uint32_t fmtLen = ext ? 40 : 16;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    u32(20 + fmtLen + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(fmtLen);
    u16(ext ? 0xFFFE : 1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    if (ext) {
        u16(22);
        u16(16);
        u32(DefaultChannelMask(channels));
        const uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
        b.insert(b.end(), guid, guid + 16);
    }
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(data);
    const auto* p = reinterpret_cast<const uint8_t*>(pcm.data());
    b.insert(b.end(), p, p + data);
    ASSERT_TRUE(WriteBytes(path, b));
}

// Root mean square of each channel of interleaved 16-bit-scale samples.
std::vector<double> ChannelRms(const std::vector<double>& samples, uint32_t channels) {
    std::vector<double> sums(channels);
    for (size_t i = 0; i < samples.size(); ++i) sums[i % channels] += samples[i] * samples[i];
    for (auto& s : sums) s = std::sqrt(s / (samples.size() / channels));
    return sums;
}

class VorbisTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeRegistry registry;
    std::string Path(const std::string& name) { return dir.File(name); }

    uint32_t Open(const std::string& path, uint32_t selector, CStreamFormat_OGG** out) {
        ovix::IFile* file = OpenPath(path);
        EXPECT_NE(file, nullptr);
        *out = new CStreamFormat_OGG(&registry, 64);
        formats_.push_back(*out);
        const SStreamFormatRequest r = MakeRequest(file, selector, 0);
        // The test keeps a reference of its own: an opened format takes
        // over one, a failed Open gives it back.
        const uint32_t answer = (*out)->Open(&r, sizeof(r));
        if (answer == 0) file->AddRef();
        files_.push_back(file);
        return answer;
    }
    void TearDown() override {
        for (auto* f : formats_) f->Release();
        for (auto* f : files_) f->Release();
    }
    std::vector<CStreamFormat_OGG*> formats_;
    std::vector<ovix::IFile*> files_;
};

SStreamFormatInfo Info(IStreamFormat* f) {
    SStreamFormatInfo info = {};
    f->GetFormat(&info, kInfoAll);
    return info;
}

std::vector<double> Samples(const SStreamFormatInfo& info, const std::vector<uint8_t>& bytes) {
    std::vector<double> v;
    if (info.decoded.bitsPerSample == 64) {
        v.resize(bytes.size() / 8);
        std::memcpy(v.data(), bytes.data(), v.size() * 8);
    } else {
        std::vector<float> f(bytes.size() / 4);
        std::memcpy(f.data(), bytes.data(), f.size() * 4);
        v.assign(f.begin(), f.end());
    }
    for (auto& s : v) s *= 32768.0;
    return v;
}

TEST_F(VorbisTest, DecodesAsTheReferenceInWaveOrder) {
    for (uint32_t channels : {2u, 6u}) {
        SCOPED_TRACE(channels);
        const uint32_t frames = 30000;
        const std::vector<int16_t> pcm = Tones(frames, channels, 44100);
        const std::string wav = Path("in.wav"),
                          ogg = Path("in" + std::to_string(channels) + ".ogg");
        WriteWav(wav, pcm, channels, 44100);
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
            const STagItem* title = f->GetTags()->Find("TNID__TITLE");
            ASSERT_NE(title, nullptr);
            EXPECT_STREQ(static_cast<const char*>(title->data), "Tone");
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
        const std::vector<int16_t> tones = Tones(frames, c.channels, c.rate);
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
    WriteWav(wav, Tones(20000, 2, 44100), 2, 44100);
    ASSERT_TRUE(RunTool({"oggenc", "-Q", "-o", ogg, wav}));
    const std::vector<uint8_t> original = ReadBytes(ogg);
    std::mt19937 rng(7);
    int opened = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> bytes = original;
        if (round % 3 == 0) {
            bytes.resize(rng() % bytes.size());
        } else {
            const size_t limit =
                round % 3 == 1 ? std::min<size_t>(bytes.size(), 4000) : bytes.size();
            for (int k = 1 + static_cast<int>(rng() % 30); k > 0; --k)
                bytes[rng() % limit] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        ovix::IFile* file = OpenMemory(bytes);
        ASSERT_NE(file, nullptr);
        auto* f = new CStreamFormat_OGG(&registry, 64);
        const SStreamFormatRequest r = MakeRequest(file, round & 1, 0);
        const bool ok = f->Open(&r, sizeof(r)) == 0;
        if (ok) {
            ++opened;
            (void)ReadAll(f, 8192, 20000);
            f->SetPosition(3000);
            (void)ReadAll(f, 4096, 20000);
        }
        f->Release();
        if (!ok) file->Release();
    }
    EXPECT_GT(opened, 0);
}

TEST(VorbisPlugin, RegistersExtensionsSignatureAndKey) {
    FakeRegistry registry;
    SPluginInit init = {};
    init.factory = &registry;
    init.setup.widths[1] = 64;
    ASSERT_EQ(plugin::OGGPlugin_Init(&init, sizeof(init)), 0u);
    std::vector<std::string> keys;
    for (const auto& c : registry.calls) keys.push_back(c.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"OGG", "OGA", "5367674f", "FMT<vorbis>"}));
    EXPECT_EQ(registry.lines.back().text, "  ++ audio format: OGG (compressed)");
    plugin::OGGPlugin_Close();
}

}  // namespace
}  // namespace format_test
