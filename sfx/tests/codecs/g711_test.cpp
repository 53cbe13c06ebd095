// G.711 A-law and mu-law against sox and ffmpeg: every code decoded, every
// 16-bit input encoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_handles.h"
#include "codec_test_support.h"
#include "codecs/g711_kernels.h"
#include "kestrov/testing.h"

namespace codec_test {
namespace {

struct Law {
    const char* name;
    Kind kind;
    const char* sox_type;
    const char* ffmpeg_format;
};
constexpr Law kLaws[] = {{"A-law", Kind::kALaw, "al", "alaw"},
                         {"mu-law", Kind::kULaw, "ul", "mulaw"}};

TEST(G711Codec, EveryCodeDecodesAsSoxAndFfmpegDecodeIt) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
    const std::string path = dir.File("codes.raw");
    ASSERT_TRUE(WriteFile(path, codes));

    for (const Law& law : kLaws) {
        SCOPED_TRACE(law.name);
        CodecPtr codec = ReadyCodec(law.kind, MakeSetup(1, 0, false));
        ASSERT_TRUE(codec);
        std::vector<int16_t> ours(256);
        ASSERT_EQ(codec->Decode(ours.data(), codes.data(), 256), 512u);

        std::vector<int16_t> sox;
        ASSERT_TRUE(SoxToS16({"-t", law.sox_type, "-r", "8000", "-c", "1"}, path, sox));
        EXPECT_EQ(ours, sox);

        std::vector<uint8_t> out;
        ASSERT_TRUE(RunCapture(
            {"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-f", law.ffmpeg_format, "-ar",
             "8000", "-ac", "1", "-i", path, "-f", "s16le", "-"},
            out));
        EXPECT_EQ(ours, AsVector<int16_t>(out));
    }
}

// sox rounds its input to 13 bits (A-law) or 14 bits (mu-law) before coding,
// while the codecs truncate, and the mu-law codec takes a negative sample's
// magnitude as -x - 1 where sox takes -x. Handing sox inputs that are already
// exact at its resolution, chosen by the codecs' own truncation rule, must
// give every one of the 65536 codes.
TEST(G711Codec, EveryInputEncodesAsSoxWithTheTruncatingRule) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::vector<int16_t> sweep(65536);
    for (int i = 0; i < 65536; ++i) sweep[i] = static_cast<int16_t>(i - 32768);

    for (const Law& law : kLaws) {
        SCOPED_TRACE(law.name);
        CodecPtr codec = ReadyCodec(law.kind, MakeSetup(1, 0, true));
        ASSERT_TRUE(codec);
        std::vector<uint8_t> ours(65536);
        ASSERT_EQ(codec->Encode(ours.data(), sweep.data(), 65536), 65536u);

        std::vector<int16_t> exact(65536);
        std::vector<bool> negative_zero(65536, false);
        for (int i = 0; i < 65536; ++i) {
            const int x = sweep[i];
            if (law.kind == Kind::kALaw) {
                exact[i] = static_cast<int16_t>(x & ~7);  // a multiple of 8 at or below x
            } else if (x >= 0) {
                exact[i] = static_cast<int16_t>(x & ~3);
            } else {
                const int magnitude = (-x - 1) & ~3;
                exact[i] = static_cast<int16_t>(-magnitude);
                // -1 .. -4 truncate to a magnitude of 0 with the negative sign,
                // which sox cannot be asked for: it codes 0 as positive.
                negative_zero[i] = magnitude == 0;
            }
        }
        const std::string exact_path = dir.File(std::string(law.sox_type) + "_exact.raw");
        ASSERT_TRUE(WriteFile(exact_path, AsBytes(exact)));
        std::vector<uint8_t> sox;
        ASSERT_TRUE(RunCapture({"/usr/bin/sox", "-D", "-t", "s16", "-r", "8000", "-c", "1",
                                exact_path, "-t", law.sox_type, "-"},
                               sox));
        ASSERT_EQ(sox.size(), 65536u);
        int mismatches = 0;
        for (int i = 0; i < 65536; ++i) {
            const uint8_t expected = negative_zero[i] ? 0x7F : sox[i];
            if (ours[i] != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "input " << sweep[i] << ": ours 0x" << std::hex << int(ours[i])
                              << ", expected 0x" << int(expected);
            }
        }
        EXPECT_EQ(mismatches, 0);

        // How many codes differ from sox fed the plain sweep (its rounding,
        // and for mu-law the sign rule): recorded, not asserted.
        const std::string sweep_path = dir.File(std::string(law.sox_type) + "_sweep.raw");
        ASSERT_TRUE(WriteFile(sweep_path, AsBytes(sweep)));
        ASSERT_TRUE(RunCapture({"/usr/bin/sox", "-D", "-t", "s16", "-r", "8000", "-c", "1",
                                sweep_path, "-t", law.sox_type, "-"},
                               sox));
        ASSERT_EQ(sox.size(), 65536u);
        int differing = 0;
        for (int i = 0; i < 65536; ++i) differing += ours[i] != sox[i];
        RecordProperty(std::string(law.sox_type) + "_codes_differing_from_plain_sox", differing);
    }
}

TEST(G711Codec, DecodingThenEncodingGivesTheByteBack) {
    for (const Law& law : kLaws) {
        SCOPED_TRACE(law.name);
        CodecPtr codec = ReadyCodec(law.kind, MakeSetup(2, 0, true));
        ASSERT_TRUE(codec);
        std::vector<uint8_t> codes(256), again(256);
        for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
        std::vector<int16_t> pcm(256);
        codec->Decode(pcm.data(), codes.data(), 256);
        codec->Encode(again.data(), pcm.data(), 256);
        for (int i = 0; i < 256; ++i) {
            // mu-law 0x7F (negative zero) decodes to 0, which codes as 0xFF.
            const int expected = law.kind == Kind::kULaw && i == 0x7F ? 0xFF : i;
            EXPECT_EQ(again[i], expected) << "code " << i;
        }
    }
}

// The vector builds of the loops against the baseline one: every code and
// every input, at every alignment and with every tail length up to a few
// vectors. On a processor without AVX2 the baseline loops stand in for the
// vector ones (its run is recorded as the property "kernels").
TEST(G711Codec, EveryInstructionSetGivesTheSameResults) {
    namespace kernels = ::ovix::sfx::codecs;
    const kernels::G711KernelSet& portable = kernels::PortableG711Kernels();
    const kernels::G711KernelSet* avx2 = kernels::Avx2G711Kernels();
    RecordProperty("kernels", avx2 != nullptr ? "avx2 portable" : "portable");
    if (avx2 == nullptr) avx2 = &portable;

    std::vector<uint8_t> codes(256 * 4);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i * 37 + i / 256);
    std::vector<int16_t> sweep(65536 + 64);
    for (size_t i = 0; i < sweep.size(); ++i) sweep[i] = static_cast<int16_t>(i - 32768);

    for (size_t offset = 0; offset < 3; ++offset) {
        for (size_t count : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}, size_t{70},
                             codes.size() - offset}) {
            std::vector<int16_t> a(count), b(count);
            portable.decode_alaw(a.data(), codes.data() + offset, count);
            avx2->decode_alaw(b.data(), codes.data() + offset, count);
            ASSERT_EQ(a, b) << "A-law decoding, " << count;
            portable.decode_ulaw(a.data(), codes.data() + offset, count);
            avx2->decode_ulaw(b.data(), codes.data() + offset, count);
            ASSERT_EQ(a, b) << "mu-law decoding, " << count;
        }
        for (size_t count : {size_t{1}, size_t{31}, size_t{32}, size_t{47}, size_t{65536}}) {
            std::vector<uint8_t> a(count), b(count);
            portable.encode_alaw(a.data(), sweep.data() + offset, count);
            avx2->encode_alaw(b.data(), sweep.data() + offset, count);
            ASSERT_EQ(a, b) << "A-law encoding, " << count;
            portable.encode_ulaw(a.data(), sweep.data() + offset, count);
            avx2->encode_ulaw(b.data(), sweep.data() + offset, count);
            ASSERT_EQ(a, b) << "mu-law encoding, " << count;
        }
    }
}

}  // namespace
}  // namespace codec_test
