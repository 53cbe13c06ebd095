// Decoding through the method record, compared with what ffmpeg decodes from the same files and
// with what ffprobe says about them.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/codec_desc.h>
}

#include "fixtures.h"
#include "test_support.h"

namespace codec_test {
namespace {

class DecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureLibrary(); }
    void SetUp() override { ASSERT_FALSE(Fixtures().empty()) << "fixtures could not be made"; }
};

double ExpectedDurationMs(const Fixture& f) {
    auto probe = f.probe;
    const std::string& ts = probe["duration_ts"];
    const std::string& tb = probe["time_base"];
    if (!ts.empty() && ts != "N/A" && !tb.empty()) {
        long long ticks = std::stoll(ts);
        size_t slash = tb.find('/');
        double num = std::stod(tb.substr(0, slash));
        double den = std::stod(tb.substr(slash + 1));
        return static_cast<double>(ticks) * 1000.0 * (num / den);
    }
    // No stream duration: the container's (Matroska states it in the track's DURATION tag too).
    return std::stod(probe["format.duration"]) * 1000.0;
}

// Every fixture: the info record agrees with ffprobe, and the delivered samples equal ffmpeg's
// decoding byte for byte, through a path and through caller callbacks.
TEST_F(DecodeTest, EveryFormatMatchesFfmpeg) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        Bytes reference;
        ASSERT_TRUE(ReadFile(f.reference, reference));
        ASSERT_FALSE(reference.empty());

        Decoder path_decoder;
        ASSERT_EQ(path_decoder.Open(const_cast<char*>(f.path.c_str())), 1);
        const xDecStreamInfo info = path_decoder.Info();
        auto probe = f.probe;
        const AVCodecDescriptor* desc =
            avcodec_descriptor_get(static_cast<AVCodecID>(info.codec_id));
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->name, probe["codec_name"]);
        EXPECT_EQ(std::to_string(info.sample_rate), probe["sample_rate"]);
        EXPECT_EQ(std::to_string(info.channels), probe["channels"]);
        EXPECT_STREQ(info.codec_name, f.decoder.c_str());
        EXPECT_EQ(RawFormatFor(info), f.raw);
        EXPECT_EQ(info.decoder_delay, f.decoder == "mp3float" ? 528 : 0);
        const double expected_ms = ExpectedDurationMs(f);
        EXPECT_NEAR(info.duration_ms, expected_ms, 1e-6 * expected_ms + 1e-9);

        Bytes decoded;
        ASSERT_TRUE(DecodeAll(path_decoder.handle, 4096, decoded));
        EXPECT_EQ(decoded.size(), reference.size());
        EXPECT_TRUE(decoded == reference);

        MemoryStream memory;
        ASSERT_TRUE(ReadFile(f.path, memory.data));
        xCodecIO io = MemoryStream::Callbacks(true);
        {
            Decoder callback_decoder(&io);
            ASSERT_EQ(callback_decoder.Open(&memory, f.mime.empty() ? nullptr : f.mime.c_str()), 1);
            Bytes via_callbacks;
            ASSERT_TRUE(DecodeAll(callback_decoder.handle, 4096, via_callbacks));
            EXPECT_TRUE(via_callbacks == reference);
            EXPECT_EQ(memory.close_calls, 0);
        }
        EXPECT_EQ(memory.close_calls, 1);
    }
}

Bytes ReferenceOf(const Fixture& f) {
    Bytes data;
    ReadFile(f.reference, data);
    return data;
}

size_t FrameBytes(const xDecStreamInfo& info) {
    return static_cast<size_t>(info.channels) * static_cast<size_t>(info.sample_bits / 8);
}

// Any split of the output into calls gives the same bytes: a frame larger than the buffer is
// handed out over several calls, starting each call where the last one stopped.
TEST_F(DecodeTest, BufferSizesDoNotChangeTheOutput) {
    for (const char* name : {"aac_m4a", "wav_s24", "alac_caf", "opus"}) {
        const Fixture& f = FixtureNamed(name);
        const Bytes reference = ReferenceOf(f);
        for (uint32_t chunk : {1u, 7u, 333u, 4096u, 1u << 20}) {
            SCOPED_TRACE(std::string(name) + " chunk " + std::to_string(chunk));
            Decoder d;
            ASSERT_EQ(d.Open(const_cast<char*>(f.path.c_str())), 1);
            Bytes out;
            ASSERT_TRUE(DecodeAll(d.handle, chunk, out));
            EXPECT_TRUE(out == reference);
        }
    }
    // The first call with a small buffer fills it exactly and answers 1.
    Decoder d;
    ASSERT_EQ(d.Open(const_cast<char*>(FixtureNamed("aac_m4a").path.c_str())), 1);
    uint8_t small[10];
    uint32_t got = 0;
    EXPECT_EQ(Methods().xCodecDecProcess(d.handle, small, sizeof(small), &got), 1);
    EXPECT_EQ(got, sizeof(small));
}

// Callback data without a seek function is streamed: FFmpeg reads it front to back, the
// samples are the same, and a seek is answered but cannot move (decoding goes on).
TEST_F(DecodeTest, StreamedCallbackData) {
    for (const char* name : {"flac", "mp3", "vorbis", "aac_adts", "wav_s16", "mka_pcm"}) {
        SCOPED_TRACE(name);
        const Fixture& f = FixtureNamed(name);
        MemoryStream memory;
        ASSERT_TRUE(ReadFile(f.path, memory.data));
        xCodecIO io = MemoryStream::Callbacks(false);
        Decoder d(&io);
        ASSERT_EQ(d.Open(&memory), 1);
        Bytes out;
        ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
        EXPECT_TRUE(out == ReferenceOf(f));
        EXPECT_EQ(Methods().xCodecDecSeek(d.handle, 2, 0.0), 1);
    }
    // Without a size FFmpeg cannot estimate an MP3's duration: unknown, and seeking then works
    // in FFmpeg's own time units (which the unseekable data refuses; decoding goes on).
    const Fixture& f = FixtureNamed("aac_adts");
    MemoryStream memory;
    ASSERT_TRUE(ReadFile(f.path, memory.data));
    xCodecIO io = MemoryStream::Callbacks(false);
    Decoder d(&io);
    ASSERT_EQ(d.Open(&memory), 1);
    EXPECT_EQ(d.Info().duration_ms, -1.0);
    Bytes first;
    uint8_t buffer[4096];
    uint32_t got = 0;
    ASSERT_EQ(Methods().xCodecDecProcess(d.handle, buffer, sizeof(buffer), &got), 1);
    EXPECT_EQ(Methods().xCodecDecSeek(d.handle, 2, 0.1), 1);
    Bytes rest;
    ASSERT_TRUE(DecodeAll(d.handle, 4096, rest));
    EXPECT_GT(rest.size(), 0u);
    EXPECT_LE(got + rest.size(), ReferenceOf(f).size());
}

// A read callback that fails ends the stream (answer 2) with what was decoded before.
TEST_F(DecodeTest, FailingReadEndsTheStream) {
    for (const char* name : {"flac", "wav_s16", "mp3"}) {
        SCOPED_TRACE(name);
        const Fixture& f = FixtureNamed(name);
        const Bytes reference = ReferenceOf(f);
        for (bool seekable : {true, false}) {
            MemoryStream memory;
            ASSERT_TRUE(ReadFile(f.path, memory.data));
            memory.fail_after = static_cast<int64_t>(memory.data.size() / 2);
            xCodecIO io = MemoryStream::Callbacks(seekable);
            Decoder d(&io);
            ASSERT_EQ(d.Open(&memory), 1);
            Bytes out;
            uint8_t buffer[4096];
            int32_t r = 1;
            for (int calls = 0; r == 1 && calls < 100000; ++calls) {
                uint32_t got = 0;
                r = Methods().xCodecDecProcess(d.handle, buffer, sizeof(buffer), &got);
                out.insert(out.end(), buffer, buffer + got);
            }
            EXPECT_EQ(r, 2);
            EXPECT_GT(out.size(), 0u);
            EXPECT_LT(out.size(), reference.size());
        }
    }
}

// Seeking by seconds: PCM lands on the exact frame; FLAC on the start of a coded block near it.
TEST_F(DecodeTest, SeekLandsWhereFfmpegDecodesTheSameSamples) {
    {
        const Fixture& f = FixtureNamed("wav_s16");
        const Bytes reference = ReferenceOf(f);
        Decoder d;
        ASSERT_EQ(d.Open(const_cast<char*>(f.path.c_str())), 1);
        ASSERT_EQ(Methods().xCodecDecSeek(d.handle, 2, 0.25), 1);
        Bytes out;
        ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
        const size_t offset = 11025 * FrameBytes(d.Info());
        ASSERT_EQ(out.size(), reference.size() - offset);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), reference.begin() + offset));
    }
    {
        const Fixture& f = FixtureNamed("flac");
        const Bytes reference = ReferenceOf(f);
        Decoder d;
        ASSERT_EQ(d.Open(const_cast<char*>(f.path.c_str())), 1);
        const size_t frame = FrameBytes(d.Info());
        ASSERT_EQ(Methods().xCodecDecSeek(d.handle, 2, 0.3), 1);
        Bytes out;
        ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
        ASSERT_LT(out.size(), reference.size());
        const size_t start = (reference.size() - out.size()) / frame;
        EXPECT_LE(start > 13230 ? start - 13230 : 13230 - start, 4608u);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), reference.end() - out.size()));
    }
}

// After the end, a seek to 0 starts over and the whole stream decodes again.
TEST_F(DecodeTest, SeekToStartAfterTheEndDecodesAgain) {
    for (const char* name : {"wav_s16", "flac", "alac_m4a", "aac_m4a", "wavpack"}) {
        SCOPED_TRACE(name);
        const Fixture& f = FixtureNamed(name);
        const Bytes reference = ReferenceOf(f);
        Decoder d;
        ASSERT_EQ(d.Open(const_cast<char*>(f.path.c_str())), 1);
        for (int pass = 0; pass < 2; ++pass) {
            Bytes out;
            ASSERT_TRUE(DecodeAll(d.handle, 5000, out));
            EXPECT_TRUE(out == reference) << "pass " << pass;
            uint32_t got = 1;
            uint8_t buffer[16];
            EXPECT_EQ(Methods().xCodecDecProcess(d.handle, buffer, sizeof(buffer), &got), 2);
            EXPECT_EQ(got, 0u);
            ASSERT_EQ(Methods().xCodecDecSeek(d.handle, 2, 0.0), 1);
        }
    }
}

// The 16-bit request reaches decoders that honour it; the others report what they deliver.
TEST_F(DecodeTest, SixteenBitConfiguration) {
    const Fixture& opus = FixtureNamed("opus");
    const TempDir& dir = FixtureDir();
    const std::string ref16 = dir.File("opus16.ref");
    ASSERT_TRUE(Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-request_sample_fmt",
                     "s16", "-c:a", "libopus", "-i", opus.path, "-f", "s16le", ref16}));
    Bytes reference;
    ASSERT_TRUE(ReadFile(ref16, reference));
    Decoder d(nullptr, 1);
    ASSERT_EQ(d.Open(const_cast<char*>(opus.path.c_str())), 1);
    EXPECT_EQ(d.Info().sample_type, 0);
    EXPECT_EQ(d.Info().sample_bits, 16);
    Bytes out;
    ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
    EXPECT_TRUE(out == reference);

    Decoder mp3(nullptr, 1);
    ASSERT_EQ(mp3.Open(const_cast<char*>(FixtureNamed("mp3").path.c_str())), 1);
    EXPECT_EQ(mp3.Info().sample_type, 2);
    EXPECT_EQ(mp3.Info().sample_bits, 32);
}

// "audio/<name>" picks the demuxer by name ("aacp" and "mpeg" by their usual demuxers); names
// the library does not use, and other top-level types, leave the choice to probing.
TEST_F(DecodeTest, MimeHintChoosesTheDemuxer) {
    struct Case {
        const char* fixture;
        const char* mime;
        int32_t opens;
    };
    const Case cases[] = {
        {"aac_adts", "audio/aacp", 1}, {"wav_s16", "audio/aacp", 0},
        {"wav_s16", "audio/AACP", 0},  {"mp3", "audio/MPEG", 1},
        {"wav_s16", "audio/flac", 0},  {"flac", "audio/flac", 1},
        {"wav_s16", "audio/x-none", 1}, {"wav_s16", "application/ogg", 1},
        {"wav_s16", "audio/w64", 1},   {"wav_s16", "audio/", 1},
        {"gsm", nullptr, 0},           {"gsm", "AUDIO/GSM", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + (c.mime ? c.mime : "(none)"));
        MemoryStream memory;
        ASSERT_TRUE(ReadFile(FixtureNamed(c.fixture).path, memory.data));
        xCodecIO io = MemoryStream::Callbacks(true);
        Decoder d(&io);
        EXPECT_EQ(d.Open(&memory, c.mime), c.opens);
        // A failed open has closed the data already; a good one closes with the handle.
        EXPECT_EQ(memory.close_calls, c.opens ? 0 : 1);
    }
    // Raw samples need the hint: "audio/s16le" reads them as FFmpeg's raw 16-bit input.
    MemoryStream raw;
    Bytes wav;
    ASSERT_TRUE(ReadFile(FixtureNamed("wav_s16").reference, raw.data));
    xCodecIO io = MemoryStream::Callbacks(true);
    Decoder d(&io);
    ASSERT_EQ(d.Open(&raw, "audio/s16le"), 1);
    Bytes out;
    ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
    EXPECT_TRUE(out == raw.data);
}

}  // namespace
}  // namespace codec_test
