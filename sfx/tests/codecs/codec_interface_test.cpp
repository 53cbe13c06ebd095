// The codec interface as the stream formats use it: set-up answers, the
// description, the encodable-format check and registration in the engine
// factory. Compiled for both engine builds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_handles.h"
#include "core/cfactory.h"
#include "sfx/audio_format.h"

namespace codec_test {
namespace {

// Drives the four codecs through the calls a stream reader or writer makes: a record goes into
// Setup, the result is read back with InfoOf, and formats and factory lookups are checked by their
// answer codes. In these tests 0 means accepted, 3 a bad argument and 34 a refused set-up or
// format. Each test makes its own codecs and shares no state with the others, so they can run in
// any order. Most are tables of cases walked by one loop, where a new rule usually needs just a
// new row.
constexpr Kind kAllKinds[] = {Kind::kALaw, Kind::kULaw, Kind::kMsAdpcm, Kind::kImaAdpcm};

// The record itself is good and leaves block align at 0, which suits all four kinds, so only the
// null pointer or the size can cause a refusal. The accepted call comes last on the same object,
// showing that earlier refusals leave the codec usable.
TEST(CodecInterface, SetupRefusesABadRecord) {
    const SCodecSetup setup = MakeSetup(1, 0, false);
    for (Kind kind : kAllKinds) {
        CodecPtr codec = MakeCodec(kind);
        EXPECT_EQ(codec->Setup(nullptr, 48), 3u);
        EXPECT_EQ(codec->Setup(&setup, 47), 3u);
        EXPECT_EQ(codec->Setup(&setup, 72), 3u);
        EXPECT_EQ(codec->Setup(&setup, 48), 0u);
    }
}

// Rows fill this by position, so the field order must not change. In a refused row the last two
// values are fillers that are not compared.
struct SetupCase {
    Kind kind;
    uint32_t channels;
    uint32_t block_align;
    bool encode;
    uint32_t frames_declared;
    uint32_t answer;
    uint32_t block_bytes;  // expected when accepted
    uint32_t frames;
};

// Microsoft ADPCM blocks spend 7 header bytes per channel, which already carry 2 frames, and then
// pack two samples to a byte. Mono 256 gives (256 - 7) * 2 + 2 = 500 frames, so a declared 500
// passes and 501 is refused. Stereo 140 gives (140 - 14) + 2 = 128.
TEST(CodecInterface, SetupDerivesBlocksOrRefuses) {
    // IMA blocks spend 4 header bytes per channel, which carry 1 frame. Mono 256 gives (256 - 4) *
    // 2 + 1 = 505 and stereo 2048 gives (2048 - 8) + 1 = 2041. Mono 32771 reaches exactly 65535
    // frames; one more byte would make 65537. Stereo data after the header must be a multiple of
    // 8, so 2049 (2041 left) and 12 (4 left) are refused.
    const SetupCase cases[] = {
        // G.711: one frame per block, block align defaulting to the channels.
        {Kind::kALaw, 1, 0, false, 0, 0, 1, 1},
        {Kind::kULaw, 2, 0, false, 0, 0, 2, 1},
        {Kind::kULaw, 2, 4, false, 0, 34, 0, 0},
        {Kind::kALaw, 2, 3, false, 0, 34, 0, 0},       // more than one frame per block
        {Kind::kALaw, 2, 0x10000, false, 0, 0, 2, 1},  // only the low 16 bits count
        {Kind::kALaw, 0x10001, 0, true, 0, 0, 1, 1},
        {Kind::kALaw, 3, 0, false, 0, 34, 0, 0},
        {Kind::kULaw, 3, 0, true, 0, 34, 0, 0},
        {Kind::kULaw, 0, 0, true, 0, 34, 0, 0},  // a zero-byte block is refused
        {Kind::kALaw, 0, 1, false, 0, 34, 0, 0},
        // Microsoft ADPCM.
        {Kind::kMsAdpcm, 1, 512, true, 77, 0, 2048, 4084},  // encoder ignores what is stated
        {Kind::kMsAdpcm, 2, 0, true, 0, 0, 140, 128},
        {Kind::kMsAdpcm, 1, 0, false, 0, 0, 2048, 4084},
        {Kind::kMsAdpcm, 1, 256, false, 500, 0, 256, 500},
        {Kind::kMsAdpcm, 1, 256, false, 501, 34, 0, 0},
        {Kind::kMsAdpcm, 2, 14, false, 0, 0, 14, 2},  // headers only
        {Kind::kMsAdpcm, 1, 7, false, 0, 0, 7, 2},
        {Kind::kMsAdpcm, 2, 13, false, 0, 34, 0, 0},  // smaller than the headers
        {Kind::kMsAdpcm, 1, 6, false, 0, 34, 0, 0},
        {Kind::kMsAdpcm, 1, 0x10000, false, 0, 34, 0, 0},  // does not fit 16 bits
        {Kind::kMsAdpcm, 3, 0, false, 0, 34, 0, 0},
        {Kind::kMsAdpcm, 0, 0, true, 0, 34, 0, 0},
        // IMA ADPCM.
        {Kind::kImaAdpcm, 1, 1024, true, 3, 0, 256, 505},
        {Kind::kImaAdpcm, 2, 0, true, 0, 0, 2048, 2041},
        {Kind::kImaAdpcm, 2, 1024, false, 1017, 0, 1024, 1017},
        {Kind::kImaAdpcm, 2, 1024, false, 1018, 34, 0, 0},
        {Kind::kImaAdpcm, 1, 4, false, 0, 0, 4, 1},
        {Kind::kImaAdpcm, 2, 8, false, 0, 0, 8, 1},
        {Kind::kImaAdpcm, 1, 3, false, 0, 34, 0, 0},  // smaller than the header
        {Kind::kImaAdpcm, 2, 7, false, 0, 34, 0, 0},
        {Kind::kImaAdpcm, 2, 2049, false, 0, 34, 0, 0},  // not whole 8-byte groups
        {Kind::kImaAdpcm, 2, 12, false, 0, 34, 0, 0},
        {Kind::kImaAdpcm, 1, 32771, false, 0, 0, 32771, 65535},
        {Kind::kImaAdpcm, 1, 32772, false, 0, 34, 0, 0},  // frames do not fit 16 bits
        {Kind::kImaAdpcm, 3, 0, true, 0, 34, 0, 0},
        {Kind::kImaAdpcm, 0, 0, false, 0, 34, 0, 0},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " channels " << c.channels
                                          << " block align " << c.block_align << " encode "
                                          << c.encode << " declared " << c.frames_declared);
        CodecPtr codec = MakeCodec(c.kind);
        const SCodecSetup setup = MakeSetup(c.channels, c.block_align, c.encode, c.frames_declared);
        // A wrong answer ends the whole test, because the block sizes below mean nothing without
        // it.
        ASSERT_EQ(codec->Setup(&setup, sizeof(setup)), c.answer);
        if (c.answer != 0) continue;
        const SCodecInfo info = InfoOf(*codec);
        // Both directions must report the same block, whichever one the codec was set up for.
        EXPECT_EQ(info.decodeBlockBytes, c.block_bytes);
        EXPECT_EQ(info.encodeBlockAlign, c.block_bytes);
        EXPECT_EQ(info.encodeBlockBytes, c.block_bytes);
        EXPECT_EQ(info.decodeFramesPerBlock, c.frames);
        EXPECT_EQ(info.encodeFramesPerBlock, c.frames);
    }
}

// The "fmt " body of a Microsoft ADPCM file: 18-byte header, frames per block,
// coefficient count and the pairs.
std::vector<uint8_t> MsFormatBody(uint16_t count, uint32_t pairs_present) {
    // 22 is the 18-byte header plus two 16-bit fields. Frames per block stays 0, and the count is
    // independent of the pairs really present, so a body can claim more than it holds.
    std::vector<uint8_t> body(22 + 4 * pairs_present, 0);
    body[20] = static_cast<uint8_t>(count);
    body[21] = static_cast<uint8_t>(count >> 8);
    for (uint32_t i = 0; i < pairs_present; ++i) body[22 + 4 * i + 1] = 1;  // first = 256
    return body;
}

// A table of n pairs ends at byte 22 + 4 * n. Seven pairs need 50 bytes, so the full body passes
// and 49 is refused; a count of 8 needs 54. A count below the pairs present is fine, but 0 is not.
// For 0xFFFF the end is 262162, which would wrap to 18 in 16-bit arithmetic and wrongly seem to
// fit.
TEST(CodecInterface, MsAdpcmCoefficientsMustLieInsideTheFormatData) {
    struct Case {
        uint16_t count;
        uint32_t pairs_present;
        uint32_t size_given;  // 0: the whole body
        uint32_t answer;
    } cases[] = {
        {7, 7, 0, 0},       {1, 2, 0, 0},  {0, 7, 0, 34}, {8, 7, 0, 34},
        {7, 7, 49, 34},     {7, 7, 27, 0},  // too short to hold a table: the standard pairs
        {0xFFFF, 7, 0, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << " size " << c.size_given);
        const std::vector<uint8_t> body = MsFormatBody(c.count, c.pairs_present);
        // A given size only shortens what the codec is told; the buffer keeps its full length.
        const uint32_t size = c.size_given != 0 ? c.size_given : static_cast<uint32_t>(body.size());
        CodecPtr codec = MakeCodec(Kind::kMsAdpcm);
        const SCodecSetup setup = MakeSetup(1, 256, false, 0, body.data(), size);
        EXPECT_EQ(codec->Setup(&setup, sizeof(setup)), c.answer);
    }
}

TEST(CodecInterface, DescriptionsOfTheFourCodecs) {
    CodecPtr alaw = ReadyCodec(Kind::kALaw, MakeSetup(2, 0, false));
    SCodecInfo info = InfoOf(*alaw);
    EXPECT_STREQ(info.name, "G.711 A-Law");
    EXPECT_EQ(info.decodeInBits, 8u);
    EXPECT_EQ(info.decodeOutBits, 16u);
    EXPECT_EQ(info.decodeHint, 16u);
    EXPECT_EQ(info.encodeInBits, 16u);
    EXPECT_EQ(info.encodeOutBits, 8u);
    EXPECT_EQ(info.extension, nullptr);
    EXPECT_EQ(info.extensionSize, 0u);
    EXPECT_EQ(info.wholeBlocks, 0u);
    // The temporary codec lives until the end of the statement, so the name is compared before
    // Destroy runs.
    EXPECT_STREQ(InfoOf(*MakeCodec(Kind::kULaw)).name, "G.711 U-Law");
    EXPECT_EQ(InfoOf(*MakeCodec(Kind::kULaw)).decodeBlockBytes, 0u);  // before Setup

    // Quality 70 leaves the block as it is with quality 0: still 4084 frames.
    CodecPtr ms = ReadyCodec(Kind::kMsAdpcm, MakeSetup(1, 0, true, 0, nullptr, 0, 70));
    info = InfoOf(*ms);
    EXPECT_STREQ(info.name, "Microsoft ADPCM");
    EXPECT_EQ(info.decodeInBits, 4u);
    EXPECT_EQ(info.encodeOutBits, 4u);
    // The hint is twice the frames per block and does not grow with the channels: 8168 here for
    // mono, 4082 for stereo IMA below.
    EXPECT_EQ(info.decodeHint, 2u * 4084);
    EXPECT_EQ(info.wholeBlocks, 1u);
    // Must stop the test on a mismatch, since memcmp below reads 32 bytes.
    ASSERT_EQ(info.extensionSize, 32u);
    // Starts with the frames per block, low byte first: 0x0FF4 is 4084. Then come the count 7 and
    // seven 4-byte pairs, 2 + 2 + 28 = 32 bytes.
    const uint8_t expected_extension[32] = {
        0xF4, 0x0F, 7,    0, 0,    1, 0, 0, 0,    2, 0,    0xFF, 0,    0, 0,    0,
        0xC0, 0,    0x40, 0, 0xF0, 0, 0, 0, 0xCC, 1, 0x30, 0xFF, 0x88, 1, 0x18, 0xFF};
    EXPECT_EQ(std::memcmp(info.extension, expected_extension, 32), 0);
    CodecPtr ms_stereo = ReadyCodec(Kind::kMsAdpcm, MakeSetup(2, 0, true));
    // Stereo blocks hold 128 frames, which fits in the low byte.
    EXPECT_EQ(static_cast<const uint8_t*>(InfoOf(*ms_stereo).extension)[0], 128);
    // A codec set up for decoding offers no extension.
    CodecPtr ms_reader = ReadyCodec(Kind::kMsAdpcm, MakeSetup(1, 0, false));
    EXPECT_EQ(InfoOf(*ms_reader).extension, nullptr);
    EXPECT_EQ(InfoOf(*ms_reader).extensionSize, 0u);

    CodecPtr ima = ReadyCodec(Kind::kImaAdpcm, MakeSetup(2, 0, true));
    info = InfoOf(*ima);
    EXPECT_STREQ(info.name, "IMA4 ADPCM");
    EXPECT_EQ(info.decodeHint, 2u * 2041);
    EXPECT_EQ(info.wholeBlocks, 1u);
    ASSERT_EQ(info.extensionSize, 2u);
    const auto* word = static_cast<const uint8_t*>(info.extension);
    EXPECT_EQ(word[0] | (word[1] << 8), 2041);

    // A short copy stops at the given size.
    SCodecInfo partial;
    // The fill pattern shows which bytes GetInfo wrote. Sixteen bytes cover the name and the two
    // bit counts, so decodeHint must keep the pattern; a field added ahead of it would break this
    // check.
    std::memset(&partial, 0xAB, sizeof(partial));
    EXPECT_EQ(ima->GetInfo(&partial, 16), 0u);
    EXPECT_STREQ(partial.name, "IMA4 ADPCM");
    EXPECT_EQ(partial.decodeInBits, 4u);
    EXPECT_EQ(partial.decodeOutBits, 16u);
    EXPECT_EQ(partial.decodeHint, 0xABABABABu);
}

// blockAlign stays 0, even in the formats that must be accepted.
SAudioFormat Pcm(int32_t kind, uint32_t channels, uint16_t bits, uint32_t mask) {
    SAudioFormat f;
    std::memset(&f, 0, sizeof(f));
    f.sampleKind = kind;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.sampleRate = 44100;
    f.channelMask = mask;
    return f;
}

// A refused format gets a 16-bit suggestion with its channels brought into 1 to 2: 0 becomes 1,
// while 3 and 6 become 2. The mask follows the new count, not the one asked for.
TEST(CodecInterface, EncodableFormatIsSixteenBitIntegerInOneOrTwoChannels) {
    struct Case {
        SAudioFormat pcm;
        uint32_t answer;
        uint32_t channels;  // of the suggestion
        uint32_t mask;
    } cases[] = {
        {Pcm(0, 1, 16, 1), 0, 0, 0},    {Pcm(0, 2, 16, 3), 0, 0, 0},
        {Pcm(2, 2, 32, 3), 34, 2, 0x3}, {Pcm(0, 6, 16, 0x60F), 34, 2, 0x3},
        {Pcm(1, 1, 16, 1), 34, 1, 0x1}, {Pcm(0, 1, 24, 0), 34, 1, 0x1},
        {Pcm(0, 0, 16, 0), 34, 1, 0x1}, {Pcm(0, 3, 16, 0xB), 34, 2, 0x3},
    };
    for (Kind kind : kAllKinds) {
        CodecPtr codec = MakeCodec(kind);  // no Setup: the writer's check
        EXPECT_EQ(codec->IsFormatSupported(nullptr, nullptr), 3u);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "kind " << int(kind) << " pcm " << c.pcm.sampleKind << "/"
                         << c.pcm.channels << "/" << c.pcm.bitsPerSample);
            // Values no suggestion would hold, so a field left unwritten shows up.
            SAudioFormat closest = Pcm(-1, 99, 99, 99);
            ASSERT_EQ(codec->IsFormatSupported(&c.pcm, &closest), c.answer);
            // The suggestion is optional; leaving it out must not change the answer.
            EXPECT_EQ(codec->IsFormatSupported(&c.pcm, nullptr), c.answer);
            if (c.answer == 0) {
                EXPECT_EQ(closest.channels, 99u);  // untouched
                continue;
            }
            EXPECT_EQ(closest.sampleKind, 0);
            EXPECT_EQ(closest.bitsPerSample, 16);
            EXPECT_EQ(closest.channels, c.channels);
            EXPECT_EQ(closest.channelMask, c.mask);
            // Two bytes per sample, so 4 for stereo.
            EXPECT_EQ(closest.blockAlign, 2 * c.channels);
            EXPECT_EQ(closest.sampleRate, 44100u);
        }
    }
}

// A codec number has meaning only together with its container: A-Law is 6 in WAV but 27 in AU, and
// AU 6 must find nothing. Containers match without regard to case, yet WAV and WAVE are separate
// names and each needs its own registration.
TEST(CodecInterface, FactoriesRegisterByContainerAndNumber) {
    CFactory factory("");
    EXPECT_EQ(RegisterWaveCodecs(nullptr, "WAV"), 3u);
    EXPECT_EQ(RegisterWaveCodecs(&factory, nullptr), 3u);
    EXPECT_EQ(RegisterAuCodecs(nullptr), 3u);
    ASSERT_EQ(RegisterWaveCodecs(&factory, "WAV"), 0u);
    ASSERT_EQ(RegisterWaveCodecs(&factory, "WAVE"), 0u);
    ASSERT_EQ(RegisterAuCodecs(&factory), 0u);

    struct Case {
        const char* container;
        uint32_t number;
        const char* codec;  // null: nothing registered
    } cases[] = {
        {"WAV", 2, "Microsoft ADPCM"},
        {"wave", 6, "G.711 A-Law"},
        {"Wav", 7, "G.711 U-Law"},
        {"WAVE", 17, "IMA4 ADPCM"},
        {"au", 27, "G.711 A-Law"},
        {"AU", 1, "G.711 U-Law"},
        {"AU", 6, nullptr},
        {"WAV", 1, nullptr},
        {"AIFF", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.container << " " << c.number);
        // Held as a plain pointer and not released here; only the codec it creates is owned.
        ICodecFactory* codec_factory = factory.FindCodec(c.container, c.number);
        if (c.codec == nullptr) {
            EXPECT_EQ(codec_factory, nullptr);
            continue;
        }
        ASSERT_NE(codec_factory, nullptr);
        // Ignores case because the lookup may be spelled differently from the registration, as
        // "wave" is for "WAVE".
        EXPECT_STRCASEEQ(codec_factory->GetContainer(), c.container);
        EXPECT_EQ(codec_factory->GetCodecId(), c.number);
        // The handle takes ownership, so the codec is destroyed at the end of each pass. No Setup
        // is needed to read its name.
        CodecPtr codec(codec_factory->CreateCodec());
        ASSERT_TRUE(codec);
        EXPECT_STREQ(InfoOf(*codec).name, c.codec);
    }

    // Opening through the factory: a refused set-up gives no codec.
    const SCodecSetup good = MakeSetup(2, 0, false);
    // Three channels, which Setup refuses.
    const SCodecSetup bad = MakeSetup(3, 0, false);
    // Here the factory runs Setup itself, so the codec comes back ready, with the default stereo
    // block of 2048 bytes.
    CodecPtr opened(factory.CreateCodec("WAV", 17, &good));
    ASSERT_TRUE(opened);
    EXPECT_EQ(InfoOf(*opened).decodeBlockBytes, 2048u);
    // The caller sees only null, not the code Setup answered.
    EXPECT_EQ(factory.CreateCodec("WAV", 17, &bad), nullptr);
}

}  // namespace
}  // namespace codec_test
