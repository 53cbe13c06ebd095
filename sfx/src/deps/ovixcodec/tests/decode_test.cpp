// Decoding through the method record, compared with what ffmpeg decodes from the same files and
// with what ffprobe says about them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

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
};

double ExpectedDurationMs(std::map<std::string, std::string> probe) {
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

// The samples FFmpeg drops at the start by the container's own gapless information are reported
// as ffprobe shows them on the first audio packet, and none where the container has none.
TEST_F(DecodeTest, LibrarySkipIsTheFirstPacketsSkip) {
    const std::vector<std::string> names = {"aac_m4a", "mp3", "aac_adts", "flac"};
    Prepare(names, false);
    int skipping = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Fixture& f = FixtureNamed(name);
        ASSERT_FALSE(f.path.empty());
        std::string out;
        ASSERT_TRUE(kestrov::testing::RunCapture(
            {"/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_packets",
             "-read_intervals", "%+#1", "-show_entries", "packet_side_data=skip_samples", "-of",
             "default=nw=1", f.path},
            out));
        uint32_t expected = 0;
        const size_t at = out.find("skip_samples=");
        if (at != std::string::npos)
            expected = static_cast<uint32_t>(std::stoul(out.substr(at + 13)));
        if (expected != 0) ++skipping;
        Decoder decoder;
        ASSERT_EQ(decoder.Open(const_cast<char*>(f.path.c_str())), 1);
        EXPECT_EQ(decoder.Info().library_skip, expected);
    }
    EXPECT_EQ(skipping, 2);  // the MP4 edit list and the LAME header
}

// Every fixture: the samples equal ffmpeg's decoding byte for byte, through a path and through
// caller callbacks, with the decoder of the library's list. Containers and codecs with their own
// ways to a duration also agree with ffprobe on codec, rate, channels and duration.
TEST_F(DecodeTest, EveryFormatMatchesFfmpeg) {
    ASSERT_FALSE(Fixtures().empty()) << "fixtures could not be made";
    const auto probes =
        Probes({"flac", "alac_m4a", "aac_m4a", "aac_adts", "mp3", "mp2_ts", "eac3_mka", "opus",
                "wmav2", "wav_ima", "mka_pcm", "mpc8", "real144", "dts"});
    ASSERT_EQ(probes.size(), 14u);
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const Bytes& reference = ReferenceOf(f.name);
        ASSERT_FALSE(reference.empty());

        Decoder path_decoder;
        ASSERT_EQ(path_decoder.Open(const_cast<char*>(f.path.c_str())), 1);
        const xDecStreamInfo info = path_decoder.Info();
        EXPECT_STREQ(info.codec_name, f.decoder.c_str());
        EXPECT_EQ(RawFormatFor(info), f.raw);
        EXPECT_EQ(info.decoder_delay, f.decoder == "mp3float" ? 528 : 0);
        auto probe = probes.find(f.name);
        if (probe != probes.end()) {
            auto values = probe->second;
            const AVCodecDescriptor* desc =
                avcodec_descriptor_get(static_cast<AVCodecID>(info.codec_id));
            ASSERT_NE(desc, nullptr);
            EXPECT_EQ(desc->name, values["codec_name"]);
            EXPECT_EQ(std::to_string(info.sample_rate), values["sample_rate"]);
            EXPECT_EQ(std::to_string(info.channels), values["channels"]);
            const double expected_ms = ExpectedDurationMs(values);
            EXPECT_NEAR(info.duration_ms, expected_ms, 1e-6 * expected_ms + 1e-9);
        }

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

size_t FrameBytes(const xDecStreamInfo& info) {
    return static_cast<size_t>(info.channels) * static_cast<size_t>(info.sample_bits / 8);
}

// Any split of the output into calls gives the same bytes: a frame larger than the buffer is
// handed out over several calls, starting each call where the last one stopped.
TEST_F(DecodeTest, BufferSizesDoNotChangeTheOutput) {
    Prepare({"aac_m4a", "wav_s24", "alac_caf", "opus"}, true);
    for (const char* name : {"aac_m4a", "wav_s24", "alac_caf", "opus"}) {
        const Fixture& f = FixtureNamed(name);
        const Bytes& reference = ReferenceOf(name);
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
    const char* const names[] = {"flac", "mp3", "vorbis", "aac_adts", "wav_s16", "mka_pcm"};
    // The references: ffmpeg reading the same bytes from pipes (one run, one pipe each).
    Prepare(std::vector<std::string>(std::begin(names), std::end(names)), false);
    Command piped{{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"}, "", "", {}};
    std::vector<std::string> maps;
    for (const char* name : names) {
        const Fixture& f = FixtureNamed(name);
        const int fd = 3 + static_cast<int>(piped.extra_inputs.size());
        piped.argv.insert(piped.argv.end(), {"-request_sample_fmt", "flt", "-c:a", f.decoder, "-i",
                                             "pipe:" + std::to_string(fd)});
        maps.insert(maps.end(), {"-map", std::to_string(fd - 3) + ":a:0", "-f", f.raw,
                                 FixtureDir().File(std::string(name) + ".piped")});
        piped.extra_inputs.push_back(f.path);
    }
    piped.argv.insert(piped.argv.end(), maps.begin(), maps.end());
    ASSERT_TRUE(RunAll({piped}));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Fixture& f = FixtureNamed(name);
        MemoryStream memory;
        ASSERT_TRUE(ReadFile(f.path, memory.data));
        xCodecIO io = MemoryStream::Callbacks(false);
        Decoder d(&io);
        ASSERT_EQ(d.Open(&memory), 1);
        Bytes out;
        ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
        Bytes reference;
        ASSERT_TRUE(ReadFile(FixtureDir().File(std::string(name) + ".piped"), reference));
        EXPECT_TRUE(out == reference);
        EXPECT_EQ(Methods().xCodecDecSeek(d.handle, 2, 0.0), 1);
    }
    // Without a size FFmpeg cannot estimate a raw AAC stream's duration: unknown, and seeking
    // then works in FFmpeg's own time units (which the unseekable data refuses; decoding goes on).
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
    EXPECT_LE(got + rest.size(), ReferenceOf("aac_adts").size());
}

// A read callback that fails ends the stream (answer 2) with what was decoded before.
TEST_F(DecodeTest, FailingReadEndsTheStream) {
    Prepare({"flac", "wav_s16", "mp3"}, true);
    for (const char* name : {"flac", "wav_s16", "mp3"}) {
        SCOPED_TRACE(name);
        const Fixture& f = FixtureNamed(name);
        const Bytes& reference = ReferenceOf(f.name);
        for (bool seekable : {true, false}) {
            MemoryStream memory;
            ASSERT_TRUE(ReadFile(f.path, memory.data));
            memory.fail_after = static_cast<int64_t>(memory.data.size() / 2);
            xCodecIO io = MemoryStream::Callbacks(seekable);
            Decoder d(&io);
            ASSERT_EQ(d.Open(&memory), 1);
            // A packet cut by the failure may not decode (answer 0); the calls after it go on.
            Bytes out;
            uint8_t buffer[4096];
            int32_t r = 1;
            int failures = 0;
            for (int calls = 0; r != 2 && calls < 100000 && failures < 10; ++calls) {
                uint32_t got = 0;
                r = Methods().xCodecDecProcess(d.handle, buffer, sizeof(buffer), &got);
                out.insert(out.end(), buffer, buffer + got);
                if (r == 0) ++failures;
            }
            EXPECT_EQ(r, 2);
            EXPECT_LE(failures, 1);
            EXPECT_GT(out.size(), 0u);
            EXPECT_LT(out.size(), reference.size());
        }
    }
}

// Seeking by seconds: PCM lands on the exact frame; FLAC on the start of a coded block near it.
TEST_F(DecodeTest, SeekLandsWhereFfmpegDecodesTheSameSamples) {
    Prepare({"wav_s16", "flac"}, true);
    {
        const Fixture& f = FixtureNamed("wav_s16");
        const Bytes& reference = ReferenceOf(f.name);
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
        const Bytes& reference = ReferenceOf(f.name);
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
    Prepare({"wav_s16", "flac", "alac_m4a", "wavpack", "vorbis"}, true);
    for (const char* name : {"wav_s16", "flac", "alac_m4a", "wavpack", "vorbis"}) {
        SCOPED_TRACE(name);
        const Fixture& f = FixtureNamed(name);
        const Bytes& reference = ReferenceOf(f.name);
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

// A seek takes any number: positions past either end, and values that are no position at all,
// are answered and leave the stream decodable.
TEST_F(DecodeTest, SeekTakesAnyNumber) {
    const Fixture& f = FixtureNamed("flac");
    Decoder d;
    ASSERT_EQ(d.Open(const_cast<char*>(f.path.c_str())), 1);
    const double kInf = std::numeric_limits<double>::infinity();
    for (double seconds : {-5.0, 1e300, -1e300, 1e9, std::nan(""), kInf, -kInf, 0.3}) {
        EXPECT_EQ(Methods().xCodecDecSeek(d.handle, 2, seconds), 1) << seconds;
        uint8_t buffer[4096];
        uint32_t got = 0;
        int32_t r = Methods().xCodecDecProcess(d.handle, buffer, sizeof(buffer), &got);
        EXPECT_TRUE(r == 1 || r == 2) << seconds;
    }
    ASSERT_EQ(Methods().xCodecDecSeek(d.handle, 2, 0.0), 1);
    Bytes out;
    ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
    EXPECT_TRUE(out == ReferenceOf("flac"));
}

// The 16-bit request reaches decoders that honour it; the others report what they deliver.
TEST_F(DecodeTest, SixteenBitConfiguration) {
    Prepare({"opus", "mp3"}, false);
    const Fixture& opus = FixtureNamed("opus");
    const TempDir& dir = FixtureDir();
    const std::string ref16 = dir.File("opus16.ref");
    ASSERT_TRUE(
        codec_test::Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-request_sample_fmt",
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
    Prepare({"aac_adts", "wav_s16", "mp3", "flac", "gsm"}, false);
    struct Case {
        const char* fixture;
        const char* mime;
        int32_t opens;
    };
    const Case cases[] = {
        {"aac_adts", "audio/aacp", 1},
        {"wav_s16", "audio/aacp", 0},
        {"wav_s16", "audio/AACP", 0},
        {"mp3", "audio/MPEG", 1},
        {"wav_s16", "audio/flac", 0},
        {"flac", "audio/flac", 1},
        {"wav_s16", "audio/x-none", 1},
        {"wav_s16", "application/ogg", 1},
        {"wav_s16", "audio/w64", 1},
        {"wav_s16", "audio/", 1},
        {"gsm", nullptr, 0},
        {"gsm", "AUDIO/GSM", 1},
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
    raw.data = ReferenceOf("wav_s16");
    ASSERT_FALSE(raw.data.empty());
    xCodecIO io = MemoryStream::Callbacks(true);
    Decoder d(&io);
    ASSERT_EQ(d.Open(&raw, "audio/s16le"), 1);
    Bytes out;
    ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
    EXPECT_TRUE(out == raw.data);
}

}  // namespace
}  // namespace codec_test
