// The recorder's five format records: their option blocks against the
// engine's own encoder records, the choice of the current format and its
// completion with the output rate and channel mask.
#include "analysis/recorder/recording_formats.h"

#include <gtest/gtest.h>

#include <cstring>

#include "oxalib/hash.h"
#include "sfx/encoder_params.h"

namespace ovix::mp {
namespace {

// What a freshly made CRecordingFormats must hold for one key. blockSize counts the key pointer at
// the head of the option block as well as the options after it.
struct SFormatCase {
    const char* key;
    const char* extension;
    uint32_t blockSize;
    SRecordBitrate bitrate;
};

TEST(RecordingFormats, EachRecordHasItsKeyExtensionBlockAndBitrate) {
    // Mode, minimum, maximum, nominal. The three lossy formats start with the same values, and WAV
    // and FLAC with an empty bitrate.
    const SRecordBitrate encoded{1, 112000, 320000, 256000};
    const SFormatCase cases[] = {
        {"FMT<wav>", "wav", 16, {}},         {"FMT<flac>", "flac", 24, {}},
        {"FMT<vorbis>", "ogg", 16, encoded}, {"FMT<speex>", "spx", 48, encoded},
        {"FMT<mpeg>", "mp3", 112, encoded},
    };
    CRecordingFormats formats;
    for (const SFormatCase& c : cases) {
        SCOPED_TRACE(c.key);
        const SRecordingFormat* r = formats.FindFormat(c.key);
        // Fatal, because the lines below dereference the record.
        ASSERT_NE(r, nullptr);
        // The id is the hash of the key's characters without the terminating zero, so changing a
        // key's spelling also changes the id that SelectFormat takes.
        EXPECT_EQ(r->id, oxa::hash::hash_bytes(c.key, static_cast<uint32_t>(std::strlen(c.key))));
        EXPECT_STREQ(FormatExtension(c.key), c.extension);
        EXPECT_EQ(r->optionsSize, c.blockSize);
        EXPECT_EQ(r->bitrate, c.bitrate);
        EXPECT_EQ(r->output.sampleKind, -1);
        // The block begins with a pointer to the key text. It is copied out with memcpy because
        // the options are raw bytes. In WAV's 16 bytes, an 8-byte pointer leaves room for two
        // 32-bit words, codec and quality.
        const char* head = nullptr;
        std::memcpy(&head, r->options.data(), sizeof head);
        EXPECT_STREQ(head, c.key);
    }
    // Comparing pointers shows that lookup ignores case and returns the one stored record, not a
    // copy.
    EXPECT_EQ(formats.FindFormat("fmt<FLAC>"), formats.FindFormat("FMT<flac>"));
    EXPECT_EQ(formats.FindFormat("FMT<opus>"), nullptr);
    EXPECT_EQ(FormatExtension("FMT<opus>"), nullptr);
    EXPECT_STREQ(FormatExtension("fmt<MPEG>"), "mp3");
}

TEST(RecordingFormats, OptionBlocksAreTheEnginesEncoderRecords) {
    CRecordingFormats formats;
    // MPEG: the engine's MP3 defaults as they are.
    const sfx::SMpegEncoderSettings mpeg = sfx::MpegDefaultSettings();
    const SRecordingFormat* m = formats.FindFormat("FMT<mpeg>");
    // The first 8 bytes are skipped because they hold the key pointer, whose address may differ
    // even where the text is equal. Everything after it must match byte for byte.
    EXPECT_EQ(std::memcmp(m->options.data() + 8, reinterpret_cast<const uint8_t*>(&mpeg) + 8,
                          sizeof mpeg - 8),
              0);
    EXPECT_EQ(m->Word(1), 2u);  // quality
    // FLAC: the engine's record with compression level 2.
    sfx::SFlacEncoderParams flac{};
    // Reading the block through the engine's own struct checks the offsets too: a shifted field
    // would put something other than 2 in compressionLevel.
    std::memcpy(&flac, formats.FindFormat("FMT<flac>")->options.data(), sizeof flac);
    EXPECT_STREQ(flac.key, sfx::kFlacFormatKey);
    EXPECT_EQ(flac.compressionLevel, 2u);
    EXPECT_EQ(flac.blockSize, 0u);
    // WAV codec PCM, quality 70; Vorbis 0.7; Speex 10 with complexity 2.
    EXPECT_EQ(formats.FindFormat("FMT<wav>")->Word(0), 0u);
    EXPECT_EQ(formats.FindFormat("FMT<wav>")->Word(1), 70u);
    EXPECT_FLOAT_EQ(formats.FindFormat("FMT<vorbis>")->RealWord(0), 0.7f);
    EXPECT_FLOAT_EQ(formats.FindFormat("FMT<speex>")->RealWord(0), 10.0f);
    EXPECT_EQ(formats.FindFormat("FMT<speex>")->Word(1), 2u);
    EXPECT_EQ(formats.FindFormat("FMT<speex>")->Word(2), 1u);
}

TEST(RecordingFormats, SelectFormatFallsBackToWavAndCompletesTheOutput) {
    CRecordingFormats formats;
    // WAV is current before anything is selected.
    EXPECT_STREQ(formats.Current().key, "FMT<wav>");
    // Rate and mask are set before SelectFormat, and the record selected afterwards must come out
    // completed with them.
    formats.SetOutFrequency(48000);
    formats.SetOutChannelMask(0x3F);  // 5.1
    SRecordingFormat flac = *formats.FindFormat("FMT<flac>");
    flac.output.sampleKind = 0;
    flac.output.bitsPerSample = 24;
    // WAV is still current here, so this changes only the stored FLAC record. The selection below
    // then picks up the 24 bits.
    formats.UpdateFormat(*formats.FindFormat("FMT<flac>"), flac);
    formats.SelectFormat(flac.id);
    EXPECT_STREQ(formats.Current().key, "FMT<flac>");
    EXPECT_EQ(formats.Current().output.sampleRate, 48000u);
    EXPECT_EQ(formats.Current().output.channels, 6u);
    // The mask 0x3F has six bits set, so 6 channels of 3 bytes (24 bits) give a frame of 18 bytes.
    EXPECT_EQ(formats.Current().output.blockAlign, 18u);
    // An id that matches no record selects WAV rather than keeping FLAC.
    formats.SelectFormat(12345);
    EXPECT_STREQ(formats.Current().key, "FMT<wav>");
}

TEST(RecordingFormats, UpdatingTheCurrentRecordUpdatesTheCurrentFormat) {
    CRecordingFormats formats;
    SRecordingFormat* vorbis = formats.FindFormat("FMT<vorbis>");
    formats.SelectFormat(vorbis->id);
    // The edit is made on a copy, since the pointer refers to the record inside `formats`. After
    // UpdateFormat the same pointer shows the new values.
    SRecordingFormat edited = *vorbis;
    edited.SetRealWord(0, 0.3f);
    edited.bitrate.mode = 0;
    formats.UpdateFormat(*vorbis, edited);
    EXPECT_FLOAT_EQ(vorbis->RealWord(0), 0.3f);
    // The current format follows without a second SelectFormat.
    EXPECT_FLOAT_EQ(formats.Current().RealWord(0), 0.3f);
    EXPECT_EQ(formats.Current().bitrate.mode, 0u);
    // Another record's change leaves the current format alone.
    SRecordingFormat* speex = formats.FindFormat("FMT<speex>");
    SRecordingFormat other = *speex;
    // Real word 0 holds the quality in both Speex and Vorbis, so an update reaching the wrong
    // record would show as 4.0 instead of 0.3.
    other.SetRealWord(0, 4.0f);
    formats.UpdateFormat(*speex, other);
    EXPECT_FLOAT_EQ(formats.Current().RealWord(0), 0.3f);
}

TEST(RecordingFormats, WavCodecNames) {
    // PCM is code 0. Codes 1 and 3 have no name and must give null, so a caller has to expect a
    // null result.
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {{0, "PCM"},           {17, "ADPCM (IMA, G.726)"}, {2, "ADPCM (MS, G.726)"},
                 {6, "A-Law (G.711)"}, {7, "U-Law (G.711)"},       {1, nullptr},
                 {3, nullptr}};
    for (const auto& c : cases) {
        if (c.name == nullptr)
            EXPECT_EQ(GetWavCodecName(c.code), nullptr) << c.code;
        else
            EXPECT_STREQ(GetWavCodecName(c.code), c.name) << c.code;
    }
}

}  // namespace
}  // namespace ovix::mp
