// Decoding through the module's table, checked against the reference
// decoders: ffmpeg (an independent float decoder, with its own gapless
// trimming from the LAME header) and the mpg123 player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "mpeg_test_support.h"

namespace {

using mpeg_test::Decoder;
using mpeg_test::MemorySource;
using mpeg_test::Module;

// ffmpeg's float decoder and libmpg123 take different float paths (they
// differ by about 1e-5 on layer III; ffmpeg's layer II decoder rounds to 16
// bits). Two steps of 16-bit audio cover that, while a shift of the signal by
// one sample or a wrong cut would show as errors of 1e-2 and more.
constexpr double kFfmpegTolerance = 2.0 / 32768;
// The mpg123 player runs the same decoding library.
constexpr double kMpg123Tolerance = 1e-6;

struct LameCase {
    const char* name;
    int rate;
    int channels;
    int samples;  // per channel, on purpose no multiple of a frame
    std::vector<std::string> lame_args;
    uint32_t samples_per_frame;
};

const LameCase kLameCases[] = {
    {"cbr128_stereo_44k", 44100, 2, 44223, {"-b", "128"}, 1152},
    {"vbr_stereo_48k_tagged",
     48000,
     2,
     48777,
     {"-V", "2", "--add-id3v2", "--tt", "Title", "--ta", "Artist"},
     1152},
    {"abr_joint_32k", 32000, 2, 33001, {"--abr", "96", "-m", "j"}, 1152},
    {"vbr_mono_22k", 22050, 1, 22150, {"-V", "5"}, 576},
    {"cbr_mono_8k", 8000, 1, 8033, {"-b", "32"}, 576},
};

// Sweeps, so that a shift by even one sample changes the result.
bool MakeWav(const std::string& path, int rate, int channels, int samples) {
    // Rate and channels belong to the null input, so that the synthesised
    // length is counted at the file's own rate.
    // clang-format off
    std::vector<std::string> args = {"/usr/bin/sox", "-R", "-r", std::to_string(rate),
        "-c", std::to_string(channels), "-n", "-b", "16", path,
        "synth", std::to_string(samples) + "s", "sine", "100-" + std::to_string(rate * 2 / 5)};
    // clang-format on
    if (channels == 2) {
        args.push_back("sine");
        args.push_back("3000-200");
    }
    args.push_back("gain");
    args.push_back("-4");
    return mpeg_test::Run(args);
}

class MpegDecoder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new mpeg_test::TempDir(); }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // The fixture file of that name, made on first use.
    static std::string Path(const std::string& name) {
        const std::string path = dir_->File(name + ".mp3");
        if (!made_.insert(name).second) return path;
        for (const LameCase& c : kLameCases) {
            if (name != c.name) continue;
            const std::string wav = dir_->File(name + ".wav");
            EXPECT_TRUE(MakeWav(wav, c.rate, c.channels, c.samples)) << name;
            std::vector<std::string> args = {"/usr/bin/lame", "--quiet"};
            args.insert(args.end(), c.lame_args.begin(), c.lame_args.end());
            args.push_back(wav);
            args.push_back(path);
            EXPECT_TRUE(mpeg_test::Run(args)) << name;
            return path;
        }
        const std::string wav = dir_->File("plain.wav");
        if (made_.insert("plain.wav").second) {
            EXPECT_TRUE(MakeWav(wav, 44100, 2, 30000));
        }
        std::vector<std::string> args;
        // clang-format off
        if (name == "no_header")  // without the LAME header frame
            args = {"/usr/bin/lame", "--quiet", "-t", "-b", "160", wav, path};
        else if (name == "layer2")  // from an independent encoder
            args = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", wav,
                    "-c:a", "mp2", "-b:a", "192k", "-f", "mp2", path};
        else if (name == "stereo32")  // 32 kbit/s stereo, kept at 44.1 kHz
            args = {"/usr/bin/lame", "--quiet", "-b", "32", "-m", "s", "--resample", "44.1",
                    wav, path};
        else if (name == "mono32")
            args = {"/usr/bin/lame", "--quiet", "-b", "32", "-m", "m", "--resample", "44.1",
                    wav, path};
        // clang-format on
        EXPECT_FALSE(args.empty()) << name;
        if (!args.empty()) {
            EXPECT_TRUE(mpeg_test::Run(args)) << name;
        }
        return path;
    }
    static MemorySource Source(const std::string& name, bool seekable = true) {
        MemorySource s;
        EXPECT_TRUE(mpeg_test::ReadFile(Path(name), s.data)) << name;
        s.seekable = seekable;
        return s;
    }

    Module m_;
    static mpeg_test::TempDir* dir_;
    static std::set<std::string> made_;
};

mpeg_test::TempDir* MpegDecoder::dir_ = nullptr;
std::set<std::string> MpegDecoder::made_;

// N samples through lame come back as exactly N after cutting the decoder
// and encoder delay at the start and the padding less the decoder delay at
// the end, and they match both reference decoders.
TEST_F(MpegDecoder, LameFilesMatchReferencesAfterGaplessTrimming) {
    for (const LameCase& c : kLameCases) {
        SCOPED_TRACE(c.name);
        MemorySource source = Source(c.name);
        Decoder dec(m_);
        ASSERT_TRUE(dec.Open(source));
        const xMpegDecStreamInfo info = dec.Info();
        EXPECT_EQ(info.layer, 3u);
        EXPECT_EQ(info.channels, static_cast<uint32_t>(c.channels));
        EXPECT_EQ(info.sample_rate, static_cast<uint32_t>(c.rate));
        EXPECT_EQ(info.sample_type, static_cast<uint32_t>(xDEC_CFG_ST_FLOAT));
        EXPECT_EQ(info.bytes_per_sample, 4u);
        EXPECT_EQ(info.block_bytes, 4u * c.channels * 1152);
        EXPECT_EQ(info.decoder_delay, 529u);
        EXPECT_GT(info.encoder_delay, 0u);
        EXPECT_GT(info.bitrate, 0u);
        ASSERT_GT(info.frame_samples, 0);
        EXPECT_EQ(info.frame_samples % c.samples_per_frame, 0);
        EXPECT_EQ(info.length, info.frame_samples);

        std::vector<float> decoded;
        EXPECT_EQ(dec.DecodeAll(decoded), 2);
        const int64_t frames = static_cast<int64_t>(decoded.size()) / c.channels;
        EXPECT_EQ(frames, info.frame_samples);

        // The cuts a gapless player makes from the stream information.
        const int64_t start = info.decoder_delay + info.encoder_delay;
        const int64_t end = static_cast<int64_t>(info.encoder_padding) - info.decoder_delay;
        ASSERT_GE(end, 0);
        EXPECT_EQ(info.frame_samples - start - end, c.samples);

        std::vector<float> ffmpeg;
        ASSERT_TRUE(mpeg_test::FfmpegF32(Path(c.name), ffmpeg));
        ASSERT_EQ(ffmpeg.size(), static_cast<size_t>(c.samples) * c.channels);
        const float* trimmed = decoded.data() + start * c.channels;
        EXPECT_LE(mpeg_test::MaxAbsDiff(trimmed, ffmpeg.data(), ffmpeg.size()), kFfmpegTolerance);

        std::vector<float> player;
        ASSERT_TRUE(mpeg_test::Mpg123F32(Path(c.name), true, player));
        ASSERT_EQ(player.size(), ffmpeg.size());
        EXPECT_LE(mpeg_test::MaxAbsDiff(trimmed, player.data(), player.size()), kMpg123Tolerance);
    }
}

// Layer II from ffmpeg's encoder and a file without LAME header: no delays
// are known, the frame count only by scanning, and the whole decoded stream
// equals the player's untrimmed output.
TEST_F(MpegDecoder, StreamsWithoutLameHeader) {
    const struct {
        const char* name;
        uint32_t layer;
    } kCases[] = {{"layer2", 2}, {"no_header", 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> player;
        ASSERT_TRUE(mpeg_test::Mpg123F32(Path(c.name), false, player));
        for (bool scan : {false, true}) {
            MemorySource source = Source(c.name);
            Decoder dec(m_);
            ASSERT_TRUE(dec.Open(source, scan));
            const xMpegDecStreamInfo info = dec.Info();
            EXPECT_EQ(info.layer, c.layer);
            EXPECT_EQ(info.encoder_delay, 0u);
            EXPECT_EQ(info.encoder_padding, 0u);
            EXPECT_EQ(info.decoder_delay, 529u);
            EXPECT_GT(info.length, 0);  // an estimate from the file size
            std::vector<float> decoded;
            EXPECT_EQ(dec.DecodeAll(decoded), 2);
            ASSERT_EQ(decoded.size(), player.size());
            EXPECT_LE(mpeg_test::MaxAbsDiff(decoded.data(), player.data(), player.size()),
                      kMpg123Tolerance);
            const int64_t frames = static_cast<int64_t>(decoded.size()) / 2;
            EXPECT_EQ(info.frame_samples, scan ? frames : 0);
        }
    }
    // ffmpeg agrees on the layer II samples too; its layer II decoder
    // delivers 16-bit samples, clipped at full scale.
    std::vector<float> ffmpeg;
    ASSERT_TRUE(mpeg_test::FfmpegF32(Path("layer2"), ffmpeg));
    MemorySource source = Source("layer2");
    Decoder dec(m_);
    ASSERT_TRUE(dec.Open(source));
    std::vector<float> decoded;
    dec.DecodeAll(decoded);
    ASSERT_EQ(decoded.size(), ffmpeg.size());
    for (float& f : decoded) f = std::clamp(f, -1.0f, 1.0f);
    EXPECT_LE(mpeg_test::MaxAbsDiff(decoded.data(), ffmpeg.data(), ffmpeg.size()),
              kFfmpegTolerance);
}

TEST_F(MpegDecoder, LayerOneIsDecodedAndReportedAsLayerOne) {
    MemorySource source;
    source.data = mpeg_test::LayerOneFile(30);
    const std::string path = dir_->File("layer1.mp1");
    ASSERT_TRUE(mpeg_test::WriteFile(path, source.data));
    std::vector<float> player;
    ASSERT_TRUE(mpeg_test::Mpg123F32(path, false, player));
    ASSERT_EQ(player.size(), 30u * 384);

    Decoder dec(m_);
    ASSERT_TRUE(dec.Open(source));
    const xMpegDecStreamInfo info = dec.Info();
    EXPECT_EQ(info.layer, 1u);
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.channel_mode, 3);
    EXPECT_EQ(info.bitrate, 384000u);
    std::vector<float> decoded;
    EXPECT_EQ(dec.DecodeAll(decoded), 2);
    ASSERT_EQ(decoded.size(), player.size());
    EXPECT_LE(mpeg_test::MaxAbsDiff(decoded.data(), player.data(), player.size()),
              kMpg123Tolerance);
}

TEST_F(MpegDecoder, BitrateOfStereo32kFirstFrameIsReportedAs160k) {
    const struct {
        const char* name;
        uint32_t reported;
    } kCases[] = {{"stereo32", 160000}, {"mono32", 32000}, {"cbr128_stereo_44k", 128000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MemorySource source = Source(c.name);
        Decoder dec(m_);
        ASSERT_TRUE(dec.Open(source));
        EXPECT_EQ(dec.Info().bitrate, c.reported);
        EXPECT_EQ(dec.Info().sample_rate, 44100u);
        // The current frame's rate is reported as it is.
        std::vector<uint8_t> buffer(dec.Info().block_bytes);
        uint32_t got = 0;
        ASSERT_EQ(m_->xMpegDecProcess(dec.get(), buffer.data(), buffer.size(), &got), 1);
        uint32_t bps = 0;
        ASSERT_EQ(m_->xMpegDecGetInfo(dec.get(), &bps, sizeof(bps), xDEC_INFO_BITRATE), 1);
        EXPECT_EQ(bps, c.reported == 160000 ? 32000u : c.reported);
    }
}

TEST_F(MpegDecoder, InformationQueries) {
    MemorySource source = Source("cbr128_stereo_44k");
    Decoder dec(m_);
    xMpegDecConfig config{};
    config.output = xDEC_CFG_FLOAT;
    config.scan = 1;
    config.keep_resync_limit = 1;
    ASSERT_EQ(m_->xMpegDecConfigure(dec.get(), &config), 1);
    ASSERT_EQ(m_->xMpegDecCreateFd(dec.get(), source.user(), 0, 0), 1);

    uint8_t buffer[128];
    EXPECT_EQ(m_->xMpegDecGetInfo(dec.get(), buffer, 71, xDEC_INFO_STREAM), 0);
    EXPECT_EQ(m_->xMpegDecGetInfo(dec.get(), buffer, 72, xDEC_INFO_STREAM), 1);
    EXPECT_EQ(m_->xMpegDecGetInfo(dec.get(), buffer, sizeof(buffer), xDEC_INFO_TAG), 0);
    EXPECT_EQ(m_->xMpegDecGetInfo(dec.get(), buffer, 0, xDEC_INFO_STREAM), 0);
    EXPECT_EQ(m_->xMpegDecGetInfo(dec.get(), buffer, sizeof(buffer), 9), 0);
    EXPECT_EQ(m_->xMpegDecGetInfo(dec.get(), nullptr, sizeof(buffer), xDEC_INFO_STREAM), 0);
    EXPECT_EQ(m_->xMpegDecGetInfo(dec.get(), buffer, 3, xDEC_INFO_BITRATE), 0);
    EXPECT_EQ(m_->xMpegDecGetInfo(dec.get(), buffer, 11, xDEC_INFO_CONFIG), 0);
    // The configuration area holds the last configuration given.
    ASSERT_EQ(m_->xMpegDecGetInfo(dec.get(), buffer, 12, xDEC_INFO_CONFIG), 1);
    xMpegDecConfig back;
    std::memcpy(&back, buffer, sizeof(back));
    EXPECT_EQ(back.output, config.output);
    EXPECT_EQ(back.scan, 1);
    EXPECT_EQ(back.keep_resync_limit, 1);
    EXPECT_EQ(back.stream, 0);
}

// The last frame comes with result 2, and a further call answers 2 with
// nothing; a buffer smaller than a frame is refused without losing data.
TEST_F(MpegDecoder, EndOfStreamAndBufferRoom) {
    MemorySource source = Source("cbr128_stereo_44k");
    Decoder dec(m_);
    ASSERT_TRUE(dec.Open(source));
    const xMpegDecStreamInfo info = dec.Info();
    std::vector<uint8_t> small(info.block_bytes - 4);
    uint32_t got = 99;
    EXPECT_EQ(m_->xMpegDecProcess(dec.get(), small.data(), small.size(), &got), 0);
    EXPECT_EQ(got, 0u);

    // Exactly one block, so that any write past it is caught by the sanitizer.
    auto block = std::make_unique<uint8_t[]>(info.block_bytes);
    std::vector<float> decoded;
    int result = 1;
    while (result == 1) {
        result = m_->xMpegDecProcess(dec.get(), block.get(), info.block_bytes, &got);
        if (result == 1) {
            EXPECT_EQ(got, info.block_bytes);
        }
        const float* f = reinterpret_cast<const float*>(block.get());
        decoded.insert(decoded.end(), f, f + got / 4);
    }
    EXPECT_EQ(result, 2);
    EXPECT_EQ(got, info.block_bytes);  // the last frame comes with the end
    EXPECT_EQ(static_cast<int64_t>(decoded.size()), info.frame_samples * 2);
    EXPECT_EQ(m_->xMpegDecProcess(dec.get(), block.get(), info.block_bytes, &got), 2);
    EXPECT_EQ(got, 0u);

    // Same samples as decoding with a large buffer.
    MemorySource again = Source("cbr128_stereo_44k");
    Decoder other(m_);
    ASSERT_TRUE(other.Open(again));
    std::vector<float> reference;
    other.DecodeAll(reference, 1 << 20);
    ASSERT_EQ(reference.size(), decoded.size());
    EXPECT_EQ(std::memcmp(reference.data(), decoded.data(), decoded.size() * 4), 0);
}

TEST_F(MpegDecoder, SeekBySamples) {
    for (const char* name : {"cbr128_stereo_44k", "vbr_mono_22k"}) {
        SCOPED_TRACE(name);
        MemorySource full_source = Source(name);
        Decoder full(m_);
        ASSERT_TRUE(full.Open(full_source));
        std::vector<float> all;
        full.DecodeAll(all);
        const int channels = static_cast<int>(full.Info().channels);
        const int64_t total = static_cast<int64_t>(all.size()) / channels;

        MemorySource source = Source(name);
        Decoder dec(m_);
        ASSERT_TRUE(dec.Open(source));
        // Other units are not served and leave the stream where it was.
        EXPECT_EQ(m_->xMpegDecSeek(dec.get(), 5000, xSEEK_BYTES), -1);
        EXPECT_EQ(m_->xMpegDecSeek(dec.get(), 1, xSEEK_SECONDS), -1);
        std::vector<uint8_t> buffer(1 << 16);
        uint32_t got = 0;
        ASSERT_EQ(m_->xMpegDecProcess(dec.get(), buffer.data(), buffer.size(), &got), 1);
        ASSERT_GT(got, 0u);
        EXPECT_EQ(std::memcmp(buffer.data(), all.data(), got), 0);

        for (int64_t target :
             {int64_t{12345}, int64_t{1}, int64_t{1152}, int64_t{0}, int64_t{20000}, total - 700}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(m_->xMpegDecSeek(dec.get(), target, xSEEK_SAMPLES), target);
            std::vector<float> after;
            int r = 1;
            while (r == 1 && static_cast<int64_t>(after.size()) < 3000 * channels) {
                r = m_->xMpegDecProcess(dec.get(), buffer.data(), buffer.size(), &got);
                const float* f = reinterpret_cast<const float*>(buffer.data());
                after.insert(after.end(), f, f + got / 4);
            }
            const size_t n = std::min<size_t>(after.size(), all.size() - target * channels);
            ASSERT_GT(n, 0u);
            EXPECT_LE(mpeg_test::MaxAbsDiff(after.data(), all.data() + target * channels, n),
                      kMpg123Tolerance);
        }
    }
}

// A network stream: nothing is seekable, the header's frame count is not
// trusted, and the samples are those of the file.
TEST_F(MpegDecoder, StreamModeOnUnseekableSource) {
    MemorySource file_source = Source("vbr_stereo_48k_tagged");
    Decoder file(m_);
    ASSERT_TRUE(file.Open(file_source));
    std::vector<float> reference;
    file.DecodeAll(reference);

    MemorySource source = Source("vbr_stereo_48k_tagged", false);
    Decoder dec(m_);
    ASSERT_TRUE(dec.Open(source, /*scan=*/true, /*stream=*/true));
    const xMpegDecStreamInfo info = dec.Info();
    EXPECT_EQ(info.frame_samples, 0);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.sample_rate, 48000u);
    std::vector<float> decoded;
    EXPECT_EQ(dec.DecodeAll(decoded), 2);
    ASSERT_EQ(decoded.size(), reference.size());
    EXPECT_EQ(std::memcmp(decoded.data(), reference.data(), decoded.size() * 4), 0);
}

// The close function runs once for an opened value: on reset, on destroy,
// or when another stream is opened. A failed open leaves the value alone.
TEST_F(MpegDecoder, SourceOwnership) {
    MemorySource a = Source("cbr128_stereo_44k");
    MemorySource b = Source("vbr_mono_22k");
    {
        Decoder dec(m_);
        ASSERT_TRUE(dec.Open(a));
        EXPECT_EQ(m_->xMpegDecReset(dec.get()), 1);
        EXPECT_EQ(a.closes, 1);
        EXPECT_EQ(m_->xMpegDecReset(dec.get()), 1);
        EXPECT_EQ(a.closes, 1);
        ASSERT_EQ(m_->xMpegDecCreateFd(dec.get(), b.user(), 0, 0), 1);
        EXPECT_EQ(dec.Info().channels, 1u);
        a.pos = 0;
        ASSERT_EQ(m_->xMpegDecCreateFd(dec.get(), a.user(), 0, 0), 1);
        EXPECT_EQ(b.closes, 1);
        std::vector<float> decoded;
        EXPECT_EQ(dec.DecodeAll(decoded), 2);
        EXPECT_EQ(static_cast<int64_t>(decoded.size()), dec.Info().frame_samples * 2);
    }
    EXPECT_EQ(a.closes, 2);
    EXPECT_EQ(b.closes, 1);

    MemorySource garbage;
    garbage.data.assign(5000, 0x5a);
    {
        Decoder dec(m_);
        EXPECT_FALSE(dec.Open(garbage));
        EXPECT_EQ(garbage.closes, 0);
        uint32_t got = 1;
        std::vector<uint8_t> buffer(1 << 15);
        EXPECT_EQ(m_->xMpegDecProcess(dec.get(), buffer.data(), buffer.size(), &got), 0);
        EXPECT_EQ(got, 0u);
        xMpegDecStreamInfo info;
        ASSERT_EQ(m_->xMpegDecGetInfo(dec.get(), &info, sizeof(info), xDEC_INFO_STREAM), 1);
        EXPECT_EQ(info.channels, 0u);
    }
    EXPECT_EQ(garbage.closes, 0);
}

// A mono stream followed by a stereo one: the change of format ends
// decoding with an error, and seeking across it with a buffer sized for the
// mono frames writes nothing past that buffer.
TEST_F(MpegDecoder, FormatChangeInMidStream) {
    MemorySource source = Source("mono32");
    MemorySource stereo = Source("no_header");
    const size_t mono_bytes = source.data.size();
    source.data.insert(source.data.end(), stereo.data.begin(), stereo.data.end());
    Decoder dec(m_);
    ASSERT_TRUE(dec.Open(source));
    const xMpegDecStreamInfo info = dec.Info();
    ASSERT_EQ(info.channels, 1u);
    auto block = std::make_unique<uint8_t[]>(info.block_bytes);
    uint32_t got = 0;
    int result = 1;
    int calls = 0;
    while (result == 1 && ++calls < 10000)
        result = m_->xMpegDecProcess(dec.get(), block.get(), info.block_bytes, &got);
    EXPECT_EQ(result, 0);
    ASSERT_LT(source.pos, source.data.size());
    ASSERT_GT(source.pos, mono_bytes / 2);

    for (int64_t target : {int64_t{40000}, int64_t{45000}, int64_t{60000}}) {
        if (m_->xMpegDecSeek(dec.get(), target, xSEEK_SAMPLES) < 0) continue;
        for (int i = 0; i < 4; ++i)
            if (m_->xMpegDecProcess(dec.get(), block.get(), info.block_bytes, &got) != 1) break;
    }
}

}  // namespace
