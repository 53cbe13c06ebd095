// Damaged input on every decoding path: truncated files, flipped bits and
// overwritten ranges, opened as seekable files (with frame counting and
// seeks) and as unseekable streams. Each must end in a result code: no
// crash (the sanitizer build watches memory), no endless decoding, and the
// source is closed at most once, never after a failed open.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "mpeg_test_support.h"

namespace {

using mpeg_test::MemorySource;

struct Base {
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<Base> MakeBases(const mpeg_test::TempDir& dir) {
    const std::string wav = dir.File("in.wav");
    const std::string stereo = dir.File("stereo.wav");
    EXPECT_TRUE(mpeg_test::Run({"/usr/bin/sox", "-R", "-r", "22050", "-c", "1", "-n", "-b", "16",
                                wav, "synth", "7000s", "sine", "200-5000"}));
    EXPECT_TRUE(mpeg_test::Run({"/usr/bin/sox", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16",
                                stereo, "synth", "12000s", "sine", "200-9000", "sine", "900"}));
    const struct {
        const char* name;
        std::vector<std::string> args;
    } kMakers[] = {
        {"lame_id3_cbr",
         {"/usr/bin/lame", "--quiet", "-b", "96", "--add-id3v2", "--tt", "T", "--ta", "A", stereo,
          dir.File("lame_id3_cbr.mp3")}},
        {"lame_vbr_mono",
         {"/usr/bin/lame", "--quiet", "-V", "4", wav, dir.File("lame_vbr_mono.mp3")}},
        {"no_header",
         {"/usr/bin/lame", "--quiet", "-t", "-b", "64", stereo, dir.File("no_header.mp3")}},
        {"layer2",
         {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", stereo, "-c:a", "mp2", "-b:a", "128k",
          "-f", "mp2", dir.File("layer2.mp3")}},
    };
    std::vector<Base> bases;
    for (const auto& maker : kMakers) {
        Base b{maker.name, {}};
        EXPECT_TRUE(mpeg_test::Run(maker.args)) << maker.name;
        EXPECT_TRUE(mpeg_test::ReadFile(dir.File(std::string(maker.name) + ".mp3"), b.data));
        bases.push_back(std::move(b));
    }
    bases.push_back({"layer1", mpeg_test::LayerOneFile(12)});
    return bases;
}

std::vector<std::vector<uint8_t>> Mutations(const std::vector<uint8_t>& data, std::mt19937& rng) {
    std::vector<std::vector<uint8_t>> out;
    const size_t n = data.size();
    auto pick = [&rng](size_t limit) { return limit == 0 ? 0 : rng() % limit; };
    // Truncations: every few bytes through the headers, then spread evenly.
    for (size_t len = 0; len < std::min<size_t>(n, 600); len += 23)
        out.emplace_back(data.begin(), data.begin() + len);
    for (int i = 1; i < 24; ++i) out.emplace_back(data.begin(), data.begin() + n * i / 24);
    // Flipped bits anywhere, and in the headers (ID3v2, frame header, LAME
    // header frame) where lengths and counts live.
    for (int i = 0; i < 60; ++i) {
        std::vector<uint8_t> v = data;
        const size_t region = i < 30 ? n : std::min<size_t>(n, 700);
        const int flips = 1 + static_cast<int>(pick(12));
        for (int f = 0; f < flips; ++f) v[pick(region)] ^= static_cast<uint8_t>(1u << pick(8));
        out.push_back(std::move(v));
    }
    // Overwritten ranges.
    for (int i = 0; i < 12; ++i) {
        std::vector<uint8_t> v = data;
        const size_t at = pick(n);
        const size_t len = std::min(n - at, 1 + pick(400));
        for (size_t k = 0; k < len; ++k) v[at + k] = static_cast<uint8_t>(rng());
        out.push_back(std::move(v));
    }
    return out;
}

// Decodes until the module reports the end or an error; false when it goes
// on past any sensible number of calls for the input's size.
bool DecodeToEnd(const mpeg_test::Module& m, xMpegDec* dec, std::vector<uint8_t>& buffer,
                 size_t input_size, int max_frames = -1) {
    const size_t limit = input_size + 64;  // every frame delivered costs input bytes
    for (size_t calls = 0; calls < limit; ++calls) {
        if (max_frames >= 0 && static_cast<int>(calls) >= max_frames) return true;
        uint32_t got = 0;
        const int r = m->xMpegDecProcess(dec, buffer.data(), buffer.size(), &got);
        if (got > buffer.size()) return false;
        if (r != 1) return true;
    }
    return false;
}

void RunVariant(const mpeg_test::Module& m, const std::vector<uint8_t>& data, bool stream,
                std::mt19937& rng) {
    MemorySource source;
    source.data = data;
    source.seekable = !stream;
    bool opened = false;
    {
        mpeg_test::Decoder dec(m);
        ASSERT_NE(dec.get(), nullptr);
        opened = dec.Open(source, /*scan=*/true, stream);
        if (!opened) {
            EXPECT_EQ(source.closes, 0);
            return;
        }
        const xMpegDecStreamInfo info = dec.Info();
        ASSERT_GE(info.channels, 1u);
        ASSERT_LE(info.channels, 2u);
        // The buffer the stream format gives: one 1152-sample block.
        std::vector<uint8_t> buffer(std::max<uint32_t>(info.block_bytes, 4));
        EXPECT_TRUE(DecodeToEnd(m, dec.get(), buffer, data.size())) << "decoding did not end";
        if (!stream) {
            const int64_t span = std::max<int64_t>(info.length, 1) * 2;
            for (int i = 0; i < 3; ++i) {
                const int64_t target = static_cast<int64_t>(rng() % span);
                m->xMpegDecSeek(dec.get(), target, xSEEK_SAMPLES);
                EXPECT_TRUE(DecodeToEnd(m, dec.get(), buffer, data.size(), 4));
            }
        }
    }
    EXPECT_LE(source.closes, 1);
}

TEST(MpegDecoderFuzz, DamagedInputEndsInResultCodes) {
    mpeg_test::Module m;
    mpeg_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(20240611);
    for (const Base& base : MakeBases(dir)) {
        SCOPED_TRACE(base.name);
        ASSERT_GT(base.data.size(), 1000u);
        const auto variants = Mutations(base.data, rng);
        for (size_t i = 0; i < variants.size(); ++i) {
            SCOPED_TRACE(i);
            RunVariant(m, variants[i], false, rng);
            RunVariant(m, variants[i], true, rng);
        }
    }
}

TEST(MpegDecoderFuzz, HostileHeadersAndNoise) {
    mpeg_test::Module m;
    std::mt19937 rng(77);
    std::vector<std::vector<uint8_t>> inputs;
    // An ID3v2 tag that claims 256 MiB, followed by a little audio-like data.
    std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f};
    id3.resize(4000, 0xff);
    inputs.push_back(id3);
    // Frame sync words everywhere, noise, and a single valid header with
    // nothing behind it.
    inputs.emplace_back(20000, 0xff);
    std::vector<uint8_t> noise(50000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    inputs.push_back(noise);
    inputs.push_back({0xff, 0xfb, 0x90, 0x64});
    std::vector<uint8_t> repeated;
    for (int i = 0; i < 500; ++i) repeated.insert(repeated.end(), {0xff, 0xfb, 0x90, 0x64});
    inputs.push_back(repeated);
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        RunVariant(m, inputs[i], false, rng);
        RunVariant(m, inputs[i], true, rng);
    }
}

}  // namespace
