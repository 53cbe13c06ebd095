// Every codec against damaged input: random set-up records and format data,
// truncated and corrupted blocks. Set-up answers a code, and Decode and Encode
// stay inside buffers sized exactly for what they say they write (run under
// the address sanitizer to see every stray byte).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec_handles.h"

namespace codec_test {
namespace {

uint32_t Pick(std::mt19937& rng, std::initializer_list<uint32_t> choices) {
    return *(choices.begin() + rng() % choices.size());
}

TEST(CodecFuzz, DamagedSetupsAndBlocksNeverOverrun) {
    std::mt19937 rng(0xC0DEC5);
    const Kind kinds[] = {Kind::kALaw, Kind::kULaw, Kind::kMsAdpcm, Kind::kImaAdpcm};
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        const Kind kind = kinds[rng() % 4];
        const uint32_t channels = Pick(rng, {1, 2, 2, 1, 0, 3, static_cast<uint32_t>(rng())});
        uint32_t block_align = 0;
        switch (rng() % 4) {
            case 0:
                block_align = 0;
                break;
            case 1:
                block_align = rng() % 48;
                break;
            case 2:
                block_align = rng() % 2200;
                break;
            default:
                block_align = rng() % 70000;
                break;
        }
        const uint32_t declared = rng() % 3 == 0 ? rng() % 5000 : 0;
        // Format data of any size, its coefficient count small or wild.
        std::vector<uint8_t> format(rng() % 90);
        for (auto& b : format) b = static_cast<uint8_t>(rng());
        if (format.size() > 21 && rng() % 2 == 0) {
            format[20] = static_cast<uint8_t>(rng() % 12);
            format[21] = 0;
        }
        const bool encode = rng() % 4 == 0;
        const SCodecSetup setup = MakeSetup(channels, block_align, encode, declared,
                                            format.empty() ? nullptr : format.data(),
                                            static_cast<uint32_t>(format.size()), rng() % 120);
        CodecPtr codec = MakeCodec(kind);
        const uint32_t answer = codec->Setup(&setup, sizeof(setup));
        ASSERT_TRUE(answer == 0 || answer == 34) << answer;
        if (answer != 0) continue;
        ++accepted;

        const SCodecInfo info = InfoOf(*codec);
        ASSERT_GT(info.decodeBlockBytes, 0u);
        ASSERT_GT(info.decodeFramesPerBlock, 0u);
        const uint32_t used_channels = channels & 0xFFFF;
        const uint32_t block = info.decodeBlockBytes;
        const size_t block_samples = size_t{info.decodeFramesPerBlock} * used_channels;

        // Truncated input: up to three and a half blocks of random bytes.
        const uint32_t coded_bytes = static_cast<uint32_t>(rng() % (block * 7 / 2 + 2));
        std::vector<uint8_t> coded(coded_bytes);
        for (auto& b : coded) b = static_cast<uint8_t>(rng());
        // G.711 converts every byte; the block codecs whole blocks only.
        const bool g711 = kind == Kind::kALaw || kind == Kind::kULaw;
        const size_t blocks = coded_bytes / block;
        std::vector<int16_t> pcm(g711 ? coded_bytes : blocks * block_samples);
        ASSERT_EQ(codec->Decode(pcm.data(), coded.data(), coded_bytes), pcm.size() * 2);

        // Encoding into exactly the room asked for, from exactly the input needed.
        std::vector<uint8_t> out(coded_bytes);
        ASSERT_EQ(codec->Encode(out.data(), pcm.data(), coded_bytes),
                  g711 ? coded_bytes : blocks * block);
    }
    // The random set-ups must reach the decoders often enough to mean something.
    EXPECT_GT(accepted, 400);
}

}  // namespace
}  // namespace codec_test
