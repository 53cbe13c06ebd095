// Microsoft ADPCM and IMA ADPCM against sox: files made by sox and ffmpeg,
// random blocks and our own encoded blocks all decode exactly as sox decodes
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "codec_handles.h"
#include "codec_test_support.h"

namespace codec_test {
namespace {

struct Decoded {
    std::vector<int16_t> samples;
    uint32_t frames_per_block = 0;
};

// Sets a decoder up from a WAVE file's "fmt " body, as the WAV reader does,
// and decodes every whole block of its data.
bool DecodeWave(Kind kind, const WaveFile& wave, Decoded& out) {
    const uint32_t declared = wave.fmt.size() >= 20 ? wave.fmt[18] | (wave.fmt[19] << 8) : 0;
    const SCodecSetup setup = MakeSetup(wave.channels, wave.block_align, false, declared,
                                        wave.fmt.data(), static_cast<uint32_t>(wave.fmt.size()));
    CodecPtr codec = ReadyCodec(kind, setup);
    if (!codec) return false;
    const SCodecInfo info = InfoOf(*codec);
    const size_t blocks = wave.data.size() / info.decodeBlockBytes;
    out.frames_per_block = info.decodeFramesPerBlock;
    out.samples.assign(blocks * info.decodeFramesPerBlock * wave.channels, 0);
    const uint32_t written = codec->Decode(out.samples.data(), wave.data.data(),
                                           static_cast<uint32_t>(wave.data.size()));
    return written == out.samples.size() * 2;
}

// Our decoding of a file against sox's. sox stops at the length the file
// states, which may cut into the last block; it never runs past the blocks.
void ExpectDecodesAsSox(Kind kind, const std::string& path) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFile(path, bytes));
    WaveFile wave;
    ASSERT_TRUE(ParseWave(bytes, wave));
    Decoded ours;
    ASSERT_TRUE(DecodeWave(kind, wave, ours));
    std::vector<int16_t> sox;
    ASSERT_TRUE(SoxToS16({}, path, sox));
    ASSERT_LE(sox.size(), ours.samples.size());
    ASSERT_GT(sox.size() + ours.frames_per_block * wave.channels, ours.samples.size());
    ours.samples.resize(sox.size());
    EXPECT_EQ(ours.samples, sox);
}

struct CodingCase {
    const char* name;
    Kind kind;
    const char* sox_encoding;
    const char* ffmpeg_codec;
    uint16_t tag;
};
constexpr CodingCase kCodings[] = {
    {"MS ADPCM", Kind::kMsAdpcm, "ms-adpcm", "adpcm_ms", 2},
    {"IMA ADPCM", Kind::kImaAdpcm, "ima-adpcm", "adpcm_ima_wav", 17},
};

TEST(AdpcmCodec, FilesFromSoxAndFfmpegDecodeAsSoxDecodesThem) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    for (uint32_t channels : {1u, 2u}) {
        // Loud enough to clip, so the clamps are exercised too.
        const std::vector<int16_t> pcm = TestSignal(20000, channels, 36000.0, 7 + channels);
        const std::string raw = dir.File("in" + std::to_string(channels) + ".raw");
        ASSERT_TRUE(WriteFile(raw, AsBytes(pcm)));
        for (const CodingCase& coding : kCodings) {
            SCOPED_TRACE(::testing::Message() << coding.name << ", channels " << channels);
            const std::string from_sox =
                dir.File(std::string(coding.sox_encoding) + std::to_string(channels) + ".wav");
            std::vector<uint8_t> unused;
            ASSERT_TRUE(
                RunCapture({"/usr/bin/sox", "-D", "-t", "s16", "-r", "44100", "-c",
                            std::to_string(channels), raw, "-e", coding.sox_encoding, from_sox},
                           unused));
            ExpectDecodesAsSox(coding.kind, from_sox);

            // A full-scale square wave drives the Microsoft ADPCM delta past 16 bits.
            const std::string square =
                dir.File(std::string(coding.sox_encoding) + std::to_string(channels) + "sq.wav");
            ASSERT_TRUE(RunCapture(
                {"/usr/bin/sox", "-D", "-n", "-r", "44100", "-c", std::to_string(channels), "-e",
                 coding.sox_encoding, square, "synth", "0.3", "square", "50"},
                unused));
            ExpectDecodesAsSox(coding.kind, square);

            // ffmpeg writes other block sizes.
            for (const char* block_size : {"512", "1024"}) {
                const std::string from_ffmpeg =
                    dir.File(std::string(coding.ffmpeg_codec) + std::to_string(channels) + "_" +
                             block_size + ".wav");
                ASSERT_TRUE(
                    RunCapture({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-f", "s16le",
                                "-ar", "44100", "-ac", std::to_string(channels), "-i", raw, "-c:a",
                                coding.ffmpeg_codec, "-block_size", block_size, "-y", from_ffmpeg},
                               unused));
                ExpectDecodesAsSox(coding.kind, from_ffmpeg);
            }
        }
    }
}

std::vector<uint8_t> MsExtension(uint32_t frames) {
    CodecPtr encoder = ReadyCodec(Kind::kMsAdpcm, MakeSetup(1, 0, true));
    const SCodecInfo info = InfoOf(*encoder);
    const auto* p = static_cast<const uint8_t*>(info.extension);
    std::vector<uint8_t> extension(p, p + info.extensionSize);
    extension[0] = static_cast<uint8_t>(frames);
    extension[1] = static_cast<uint8_t>(frames >> 8);
    return extension;
}

std::vector<uint8_t> ImaExtension(uint32_t frames) {
    return {static_cast<uint8_t>(frames), static_cast<uint8_t>(frames >> 8)};
}

uint32_t FramesOf(Kind kind, uint32_t block_align, uint32_t channels) {
    return kind == Kind::kMsAdpcm ? (block_align - 7 * channels) * 2 / channels + 2
                                  : (2 * block_align - 8 * channels) / channels + 1;
}

// Random headers (any delta, any samples, valid predictors and step indices)
// and random codes reach every wrap, clamp and adaptation rule.
TEST(AdpcmCodec, RandomBlocksDecodeAsSoxDecodesThem) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(20240611);
    for (const CodingCase& coding : kCodings) {
        for (uint32_t channels : {1u, 2u}) {
            const uint32_t block_align = channels == 1 ? 68 : 72;
            const uint32_t frames = FramesOf(coding.kind, block_align, channels);
            const uint32_t blocks = 400;
            std::vector<uint8_t> data(block_align * blocks);
            for (auto& b : data) b = static_cast<uint8_t>(rng());
            for (uint32_t k = 0; k < blocks; ++k) {
                uint8_t* block = data.data() + k * block_align;
                for (uint32_t c = 0; c < channels; ++c) {
                    if (coding.kind == Kind::kMsAdpcm) {
                        block[c] = static_cast<uint8_t>(rng() % 7);
                    } else {
                        block[4 * c + 2] = static_cast<uint8_t>(rng() % 89);
                    }
                }
            }
            const std::vector<uint8_t> extension =
                coding.kind == Kind::kMsAdpcm ? MsExtension(frames) : ImaExtension(frames);
            const std::string path =
                dir.File("random" + std::to_string(coding.tag) + std::to_string(channels) + ".wav");
            ASSERT_TRUE(WriteFile(path, BuildWave(coding.tag, static_cast<uint16_t>(channels), 8000,
                                                  static_cast<uint16_t>(block_align), 4, extension,
                                                  data, frames * blocks)));
            ExpectDecodesAsSox(coding.kind, path);
        }
    }
}

// Our encoder's blocks, in a WAVE file with the header the codec describes,
// decode in sox exactly as in our decoder, and stay close to the input.
TEST(AdpcmCodec, EncodedBlocksDecodeInSoxAsInOurDecoder) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    for (const CodingCase& coding : kCodings) {
        for (uint32_t channels : {1u, 2u}) {
            for (uint32_t quality : {1u, 70u, 100u}) {
                if (coding.kind == Kind::kImaAdpcm && quality != 70) continue;
                SCOPED_TRACE(::testing::Message() << coding.name << ", channels " << channels
                                                  << ", quality " << quality);
                CodecPtr encoder =
                    ReadyCodec(coding.kind, MakeSetup(channels, 0, true, 0, nullptr, 0, quality));
                ASSERT_TRUE(encoder);
                const SCodecInfo info = InfoOf(*encoder);
                const uint32_t blocks = coding.kind == Kind::kMsAdpcm && channels == 1 ? 12 : 40;
                const std::vector<int16_t> pcm =
                    TestSignal(blocks * info.encodeFramesPerBlock, channels, 30000.0, quality);
                std::vector<uint8_t> coded(blocks * info.encodeBlockBytes);
                ASSERT_EQ(
                    encoder->Encode(coded.data(), pcm.data(), static_cast<uint32_t>(coded.size())),
                    coded.size());

                const auto* ext = static_cast<const uint8_t*>(info.extension);
                const std::string path = dir.File("ours.wav");
                ASSERT_TRUE(
                    WriteFile(path, BuildWave(coding.tag, static_cast<uint16_t>(channels), 44100,
                                              static_cast<uint16_t>(info.encodeBlockAlign),
                                              static_cast<uint16_t>(info.encodeOutBits),
                                              std::vector<uint8_t>(ext, ext + info.extensionSize),
                                              coded, blocks * info.encodeFramesPerBlock)));
                ExpectDecodesAsSox(coding.kind, path);

                std::vector<int16_t> sox;
                ASSERT_TRUE(SoxToS16({}, path, sox));
                ASSERT_EQ(sox.size(), pcm.size());
                double signal = 0, noise = 0;
                for (size_t i = 0; i < pcm.size(); ++i) {
                    signal += double(pcm[i]) * pcm[i];
                    noise += (double(pcm[i]) - sox[i]) * (double(pcm[i]) - sox[i]);
                }
                EXPECT_GT(10 * std::log10(signal / noise), 20.0);
            }
        }
    }
}

// Decoding a block with a header value changed to `altered` gives what the
// block gives with `reference` there.
void ExpectSameDecoding(Kind kind, uint32_t channels, uint32_t block_align, size_t offset,
                        uint8_t altered, uint8_t reference) {
    std::mt19937 rng(99);
    std::vector<uint8_t> block(block_align);
    for (auto& b : block) b = static_cast<uint8_t>(rng());
    CodecPtr codec = ReadyCodec(kind, MakeSetup(channels, block_align, false));
    ASSERT_TRUE(codec);
    const size_t samples = FramesOf(kind, block_align, channels) * channels;
    std::vector<int16_t> a(samples), b(samples);
    block[offset] = altered;
    ASSERT_EQ(codec->Decode(a.data(), block.data(), block_align), samples * 2);
    block[offset] = reference;
    ASSERT_EQ(codec->Decode(b.data(), block.data(), block_align), samples * 2);
    EXPECT_EQ(a, b);
}

TEST(AdpcmCodec, OutOfRangeHeaderValuesAreLimited) {
    // A predictor index past the table takes its last pair.
    ExpectSameDecoding(Kind::kMsAdpcm, 1, 256, 0, 9, 6);
    ExpectSameDecoding(Kind::kMsAdpcm, 2, 256, 1, 255, 6);
    // A step index above 88 is taken as 88.
    ExpectSameDecoding(Kind::kImaAdpcm, 1, 256, 2, 200, 88);
    ExpectSameDecoding(Kind::kImaAdpcm, 2, 256, 6, 89, 88);

    // With a one-pair table from the file every index takes that pair.
    uint8_t body[28] = {};
    body[20] = 1;
    body[23] = 2;  // (512, 0)
    std::vector<uint8_t> block(64, 0x17);
    block[0] = 5;
    std::vector<int16_t> one_pair((64 - 7) * 2 + 2), doubled(one_pair.size());
    CodecPtr custom = ReadyCodec(Kind::kMsAdpcm, MakeSetup(1, 64, false, 0, body, sizeof(body)));
    ASSERT_TRUE(custom);
    custom->Decode(one_pair.data(), block.data(), 64);
    std::vector<uint8_t> body7(22 + 28, 0);
    for (int i = 0; i < 7; ++i) body7[22 + 4 * i + 1] = 2;
    body7[20] = 7;
    CodecPtr seven = ReadyCodec(Kind::kMsAdpcm, MakeSetup(1, 64, false, 0, body7.data(), 50));
    ASSERT_TRUE(seven);
    seven->Decode(doubled.data(), block.data(), 64);
    EXPECT_EQ(one_pair, doubled);
}

TEST(AdpcmCodec, DecodeAndEncodeTakeWholeBlocksOnly) {
    for (const CodingCase& coding : kCodings) {
        SCOPED_TRACE(coding.name);
        CodecPtr codec = ReadyCodec(coding.kind, MakeSetup(2, 256, false));
        ASSERT_TRUE(codec);
        const SCodecInfo info = InfoOf(*codec);
        const size_t block_samples = info.decodeFramesPerBlock * 2;
        std::vector<uint8_t> coded(640, 0x5A);
        // Exactly as much room as two blocks yield: anything more is an overrun.
        std::vector<int16_t> pcm(2 * block_samples);
        EXPECT_EQ(codec->Decode(pcm.data(), coded.data(), 255), 0u);
        EXPECT_EQ(codec->Decode(pcm.data(), coded.data(), 640), 4 * block_samples);
        std::vector<uint8_t> out(2 * 256 + 100);
        EXPECT_EQ(codec->Encode(out.data(), pcm.data(), 255), 0u);
        EXPECT_EQ(codec->Encode(out.data(), pcm.data(), 2 * 256 + 100), 512u);

        CodecPtr never_set_up = MakeCodec(coding.kind);
        EXPECT_EQ(never_set_up->Decode(pcm.data(), coded.data(), 640), 0u);
        EXPECT_EQ(never_set_up->Encode(out.data(), pcm.data(), 640), 0u);
    }
    // Three mono IMA blocks take exactly 3 x 505 samples.
    CodecPtr ima = ReadyCodec(Kind::kImaAdpcm, MakeSetup(1, 0, true));
    std::vector<int16_t> input = TestSignal(1515, 1, 20000.0, 3);
    std::vector<uint8_t> coded(768);
    EXPECT_EQ(ima->Encode(coded.data(), input.data(), 768), 768u);
}

TEST(MsAdpcmEncoder, ChoosesPredictorAndDeltaFromTheBlock) {
    // A silent block: predictor 0, delta 16, all codes 0.
    CodecPtr mono = ReadyCodec(Kind::kMsAdpcm, MakeSetup(1, 0, true, 0, nullptr, 0, 70));
    std::vector<int16_t> silence(4084, 0);
    std::vector<uint8_t> block(2048, 0xEE);
    ASSERT_EQ(mono->Encode(block.data(), silence.data(), 2048), 2048u);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 7),
              (std::vector<uint8_t>{0, 16, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::count(block.begin() + 7, block.end(), 0), 2048 - 7);

    // Quality sets how many frames the analysis looks at: 40 for quality 1
    // (the quiet start only), all of them for quality 100.
    std::vector<int16_t> quiet_start = TestSignal(4084, 1, 30000.0, 5);
    for (int k = 0; k < 42; ++k) quiet_start[k] = 100;
    for (uint32_t quality : {1u, 100u}) {
        CodecPtr codec = ReadyCodec(Kind::kMsAdpcm, MakeSetup(1, 0, true, 0, nullptr, 0, quality));
        ASSERT_EQ(codec->Encode(block.data(), quiet_start.data(), 2048), 2048u);
        const int delta = block[1] | (block[2] << 8);
        if (quality == 1) {
            EXPECT_EQ(block[0], 0);
            EXPECT_EQ(delta, 16);
        } else {
            EXPECT_GT(delta, 16);
        }
    }

    // A jump from 0 to 20000 against delta 16 saturates the code to 7.
    std::vector<int16_t> jump(4084, 20000);
    for (int k = 0; k < 5; ++k) jump[k] = 0;
    CodecPtr short_analysis = ReadyCodec(Kind::kMsAdpcm, MakeSetup(1, 0, true, 0, nullptr, 0, 0));
    ASSERT_EQ(short_analysis->Encode(block.data(), jump.data(), 2048), 2048u);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1] | (block[2] << 8), 16);
    EXPECT_EQ(block[8] & 0x0F, 7);  // frame 5

    // Stereo channels are analysed apart: a silent left channel keeps
    // predictor 0 and delta 16 while the right one gets what it would get alone.
    const std::vector<int16_t> loud = TestSignal(128, 1, 30000.0, 11);
    std::vector<int16_t> mixed(256), both(256);
    for (int k = 0; k < 128; ++k) {
        mixed[2 * k] = 0;
        mixed[2 * k + 1] = loud[k];
        both[2 * k] = both[2 * k + 1] = loud[k];
    }
    CodecPtr stereo = ReadyCodec(Kind::kMsAdpcm, MakeSetup(2, 0, true, 0, nullptr, 0, 70));
    std::vector<uint8_t> mixed_block(140), both_block(140);
    ASSERT_EQ(stereo->Encode(mixed_block.data(), mixed.data(), 140), 140u);
    ASSERT_EQ(stereo->Encode(both_block.data(), both.data(), 140), 140u);
    EXPECT_EQ(mixed_block[0], 0);
    EXPECT_EQ(mixed_block[2] | (mixed_block[3] << 8), 16);
    EXPECT_EQ(mixed_block[1], both_block[0]);
    EXPECT_EQ(mixed_block[4] | (mixed_block[5] << 8), both_block[2] | (both_block[3] << 8));
    EXPECT_GT(mixed_block[4] | (mixed_block[5] << 8), 16);
}

TEST(ImaAdpcmEncoder, CarriesTheStepIndexAndComparesStrictly) {
    // A difference equal to the step (index 0: step 7) leaves bit 2 clear:
    // 7 - 0 gives bits 1 and 0 (code 3), not bit 2 alone.
    std::vector<int16_t> pcm(505, 0);
    pcm[1] = 7;
    CodecPtr fresh = ReadyCodec(Kind::kImaAdpcm, MakeSetup(1, 0, true));
    std::vector<uint8_t> block(256);
    ASSERT_EQ(fresh->Encode(block.data(), pcm.data(), 256), 256u);
    EXPECT_EQ(block[2], 0);  // a new codec starts at index 0
    EXPECT_EQ(block[4] & 0x0F, 3);

    // The index runs on from block to block and from call to call.
    const std::vector<int16_t> loud = TestSignal(2 * 505, 1, 30000.0, 13);
    CodecPtr at_once = ReadyCodec(Kind::kImaAdpcm, MakeSetup(1, 0, true));
    CodecPtr in_two = ReadyCodec(Kind::kImaAdpcm, MakeSetup(1, 0, true));
    std::vector<uint8_t> once(512), twice(512);
    ASSERT_EQ(at_once->Encode(once.data(), loud.data(), 512), 512u);
    ASSERT_EQ(in_two->Encode(twice.data(), loud.data(), 256), 256u);
    ASSERT_EQ(in_two->Encode(twice.data() + 256, loud.data() + 505, 256), 256u);
    EXPECT_EQ(once, twice);
    EXPECT_EQ(once[2], 0);
    EXPECT_GT(once[256 + 2], 0);
}

}  // namespace
}  // namespace codec_test
