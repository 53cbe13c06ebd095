/*
 * Holds a table of recording formats with their default encoder options, and a separate working
 * copy of the selected one. The constructor fills each record from the defaults and selects the
 * first; selecting, updating or changing the output rate or channel mask ends in CompleteCurrent,
 * which rewrites the derived fields of the working copy. The stored records therefore never
 * receive the output rate and mask from here. Option words are read and written behind a key
 * pointer that opens each block.
 */
#include "analysis/recorder/recording_formats.h"

#include <bit>

#include "oxalib/hash.h"
#include "oxalib/text.h"
#include "sfx/encoder_params.h"

namespace ovix::mp {

namespace {

// The key pointer at the head of every option block.
constexpr uint32_t kOptionsHead = sizeof(const char*);

struct SFormatDefaults {
    const char* key;
    const char* extension;
    uint32_t blockSize;
    SRecordBitrate bitrate;
};

constexpr SRecordBitrate kEncodedBitrate{1, 112000, 320000, 256000};

// The records' order: wav, flac, vorbis, speex, mpeg.
constexpr SFormatDefaults kDefaults[kRecordFormatCount] = {
    {kRecordWavKey, "wav", 16, {}},
    {kRecordFlacKey, "flac", 24, {}},
    {kRecordVorbisKey, "ogg", 16, kEncodedBitrate},
    {kRecordSpeexKey, "spx", 48, kEncodedBitrate},
    {kRecordMpegKey, "mp3", 112, kEncodedBitrate},
};

// The pointer test is a shortcut before the text comparison, which ignores case. The returned
// entry carries the constant itself, so InitFormatDefaults can tell formats apart by comparing
// pointers even when the caller passed another copy of the text.
const SFormatDefaults* DefaultsOf(const char* key) {
    if (key == nullptr) return nullptr;
    for (const SFormatDefaults& d : kDefaults)
        if (d.key == key || oxa::strings::equals_nocase(d.key, key)) return &d;
    return nullptr;
}

uint32_t BitCount(uint32_t mask) { return static_cast<uint32_t>(std::popcount(mask)); }

}  // namespace

// Indexes count 32-bit words after the key pointer: with 8-byte pointers, index 1 is at byte 12. A
// word that would end past the block reads as 0, and SetWord drops such a write. The memcpy avoids
// alignment and aliasing trouble in the byte array.
uint32_t SRecordingFormat::Word(uint32_t index) const {
    uint32_t value = 0;
    const uint32_t at = kOptionsHead + index * 4;
    if (at + 4 <= options.size()) std::memcpy(&value, options.data() + at, 4);
    return value;
}

void SRecordingFormat::SetWord(uint32_t index, uint32_t value) {
    const uint32_t at = kOptionsHead + index * 4;
    if (at + 4 <= options.size()) std::memcpy(options.data() + at, &value, 4);
}

// Reinterprets the stored bits as a float; the number is not converted.
float SRecordingFormat::RealWord(uint32_t index) const { return std::bit_cast<float>(Word(index)); }

void SRecordingFormat::SetRealWord(uint32_t index, float value) {
    SetWord(index, std::bit_cast<uint32_t>(value));
}

// The key pointer at the head counts too, so a block filled by InitFormatDefaults has options even
// if its words are all zero.
bool SRecordingFormat::HasOptions() const {
    for (uint8_t b : options)
        if (b != 0) return true;
    return false;
}

uint32_t RecordFormatId(const char* key) {
    if (key == nullptr) return 0;
    return oxa::hash::hash_bytes(key, static_cast<uint32_t>(std::strlen(key)));
}

const char* FormatExtension(const char* key) {
    const SFormatDefaults* d = DefaultsOf(key);
    return d != nullptr ? d->extension : nullptr;
}

const char* GetWavCodecName(uint32_t code) {
    switch (code) {
        case 0:
            return "PCM";
        case 17:
            return "ADPCM (IMA, G.726)";
        case 2:
            return "ADPCM (MS, G.726)";
        case 6:
            return "A-Law (G.711)";
        case 7:
            return "U-Law (G.711)";
        default:
            return nullptr;
    }
}

// An unknown or null key leaves the record untouched. Id, key and output format are not set here,
// only the options, their size and the bitrate.
void CRecordingFormats::InitFormatDefaults(const char* key, SRecordingFormat& record) {
    const SFormatDefaults* d = DefaultsOf(key);
    if (d == nullptr) return;
    // Clears what an earlier format left, since the writes below cover only part of the block.
    record.options.fill(0);
    if (d->key == kRecordMpegKey) {
        const sfx::SMpegEncoderSettings mpeg = sfx::MpegDefaultSettings();
        std::memcpy(record.options.data(), &mpeg, sizeof mpeg);
    } else {
        if (d->key == kRecordWavKey) record.SetWord(1, 70);
        if (d->key == kRecordFlacKey) record.SetWord(0, 2);
        if (d->key == kRecordVorbisKey) record.SetRealWord(0, 0.7f);
        if (d->key == kRecordSpeexKey) {
            record.SetRealWord(0, 10.0f);
            record.SetWord(1, 2);
            record.SetWord(2, 1);
        }
    }
    // Every block opens with the engine's own key text.
    const char* own = d->key;
    // Must come after the MPEG settings, which are copied from offset 0 and would overwrite the
    // pointer.
    std::memcpy(record.options.data(), &own, sizeof own);
    record.optionsSize = d->blockSize;
    record.bitrate = d->bitrate;
}

CRecordingFormats::CRecordingFormats() {
    for (uint32_t i = 0; i < kRecordFormatCount; ++i) {
        SRecordingFormat& r = records_[i];
        r.key = kDefaults[i].key;
        r.id = RecordFormatId(r.key);
        InitFormatDefaults(r.key, r);
    }
    // Comes last, because it copies a record that must already be filled.
    SelectFormat(records_[0].id);
}

SRecordingFormat* CRecordingFormats::FindFormat(const char* key) {
    if (key == nullptr) return nullptr;
    for (SRecordingFormat& r : records_)
        if (r.key == key || oxa::strings::equals_nocase(r.key, key)) return &r;
    return nullptr;
}

const SRecordingFormat* CRecordingFormats::FindFormat(const char* key) const {
    return const_cast<CRecordingFormats*>(this)->FindFormat(key);
}

// An id that matches no record falls back to the first, wav. The selection is a copy, so later
// changes to the record reach it only through UpdateFormat or a new selection.
void CRecordingFormats::SelectFormat(uint32_t id) {
    current_ = records_[0];
    for (const SRecordingFormat& r : records_) {
        if (r.id == id) {
            current_ = r;
            break;
        }
    }
    CompleteCurrent();
}

void CRecordingFormats::UpdateFormat(SRecordingFormat& target, const SRecordingFormat& source) {
    // Passing one record as both arguments skips the copy but still refreshes the selection below,
    // which suits a record edited in place.
    if (&target != &source) {
        target.id = source.id;
        target.key = source.key;
        target.output = source.output;
        target.bitrate = source.bitrate;
        target.options = source.options;
        target.optionsSize = source.optionsSize;
    }
    // The target has taken the source's id by now, so this tests the new id.
    if (target.id == current_.id) {
        current_.key = source.key;
        current_.output = source.output;
        current_.bitrate = source.bitrate;
        current_.options = source.options;
        current_.optionsSize = source.optionsSize;
        CompleteCurrent();
    }
}

void CRecordingFormats::SetOutFrequency(uint32_t rate) {
    outFrequency_ = rate;
    CompleteCurrent();
}

void CRecordingFormats::SetOutChannelMask(uint32_t mask) {
    outChannelMask_ = mask;
    CompleteCurrent();
}

void CRecordingFormats::CompleteCurrent() {
    sfx::SAudioFormat& f = current_.output;
    f.sampleRate = outFrequency_;
    f.channelMask = outChannelMask_;
    f.channels = BitCount(outChannelMask_);
    // For example, mask 3 gives 2 channels, and at 16 bits a block of 2 * 2 = 4 bytes.
    f.blockAlign = (f.bitsPerSample / 8u) * f.channels;
    if (!current_.HasOptions()) current_.optionsSize = 0;
}

}  // namespace ovix::mp
