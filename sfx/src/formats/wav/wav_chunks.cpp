// The RIFF WAVE chunk reader.
#include "formats/wav/wav_chunks.h"

#include <cstdio>
#include <cstring>

#include "codecs/ima_adpcm_kernels.h"
#include "codecs/ms_adpcm_kernels.h"
#include "formats/pcm/pcm_content.h"
#include "formats/wav/pcm_format_options.h"
#include "formats/wav/pcm_reader.h"
#include "oxalib/byte_order.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "sfx/codec.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Walks the chunks of a RIFF WAVE stream and records the format record, its family, the place and
// size of the sample data and the fact count in a SWavChunkState, passing tags to the collection
// on the way. ReadWavChunks runs the loop and hands LIST bodies to ReadList, which checks each
// item's size against both the list and the stream. One name table serves both directions, from
// item id to tag key when reading and back in WavInfoIdOf. WaveFormatDamage works on the record a
// walk has left behind.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// {89896454-A38A-4B32-9516-D8D82515BA1C}: read as Microsoft ADPCM.
constexpr uint8_t kGuidMsAdpcmAlt[16] = {0x54, 0x64, 0x89, 0x89, 0x8A, 0xA3, 0x32, 0x4B,
                                         0x95, 0x16, 0xD8, 0xD8, 0x25, 0x15, 0xBA, 0x1C};

struct SInfoName {
    // Four characters and a terminator, so WavInfoIdOf can hand the id out as a C string.
    char id[5];
    const char* key;
};
// Order matters for the way back: IPRD and ISBJ share a key, and WavInfoIdOf returns the first
// match, IPRD.
constexpr SInfoName kInfoNames[] = {
    {"IART", "TNID__ARTIST"}, {"ICMT", "TNID__DESCRIPTION"}, {"ICOP", "TNID__COPYRIGHT"},
    {"ICRD", "TNID__DATE"},   {"IGNR", "TNID__GENRE"},       {"INAM", "TNID__TITLE"},
    {"IPRD", "TNID__ALBUM"},  {"ISBJ", "TNID__ALBUM"},       {"ITRK", "TNID__TRACKNUMBER"},
    {"IRTD", "TNID__RATING"},
};

const char* InfoKeyOf(const uint8_t* id) {
    for (const SInfoName& n : kInfoNames) {
        bool same = true;
        for (int i = 0; i < 4 && same; ++i) {
            unsigned char a = id[i], b = static_cast<unsigned char>(n.id[i]);
            // Only the file's id is raised to upper case, so "iart" matches IART; the table's ids
            // must be upper case themselves.
            if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
            same = a == b;
        }
        if (same) return n.key;
    }
    return nullptr;
}

// Bytes left in the stream from `position`; all when the size is unknown.
uint64_t BytesLeft(ovix::IFile* file, int64_t position) {
    const int64_t size = file->GetSize();
    // UINT64_MAX stands for an unknown size; the data chunk case tests for this very value.
    if (size < 0 || position < 0) return UINT64_MAX;
    return size > position ? static_cast<uint64_t>(size - position) : 0;
}

// The items of a LIST chunk of `size` bytes whose type is INFO (or exif).
uint32_t ReadList(ovix::IFile* file, ITagCollection* tags, uint32_t size, uint64_t streamLeft) {
    uint8_t type[4];
    if (file->Read(type, 4) != 4) return result::kInvalidFile;
    const bool items = std::memcmp(type, "INFO", 4) == 0 || std::memcmp(type, "exif", 4) == 0;
    // Another list type is no error: the caller seeks past the whole chunk.
    if (!items || size < 5) return result::kOk;
    // Every size below is checked against what is left of the list and of
    // the stream before anything is allocated or read.
    uint64_t consumed = 4;
    while (consumed < size) {
        uint8_t header[8];
        if (file->Read(header, 8) != 8) return result::kInvalidFile;
        const uint64_t itemSize = oxa::os::load_le32(header + 4);
        // Items are padded to an even length: a 5-byte text occupies 6 bytes, 14 with its header.
        const uint64_t even = (itemSize + 1) & ~uint64_t{1};
        // An empty item, or one running past the list, ends the list quietly and keeps the tags
        // read so far. One that fits the list but not the stream is an invalid file instead.
        if (itemSize < 1 || itemSize > size || even >= size || consumed + 8 + even > size) break;
        if (consumed + 8 + even > streamLeft) return result::kInvalidFile;  // a short read
        auto* block =
            static_cast<char*>(tags->ReallocData(nullptr, static_cast<uint32_t>(even + 1)));
        if (block == nullptr) return result::kNoMemory;
        if (file->Read(block, static_cast<uint32_t>(even)) != even) {
            tags->ReallocData(block, 0);
            return result::kInvalidFile;
        }
        // The block has one byte more than was read, so text stored without a terminator still
        // ends.
        block[even] = '\0';
        consumed += 8 + even;
        const char* key = InfoKeyOf(header);
        bool added;
        if (key != nullptr) {
            // The key points into the static table and may be borrowed. The id in the other branch
            // is a local array, so there the borrowed flag is left out.
            added = TagAddStringC(tags, key, block, 0, kTagNameBorrowed | kTagDataHandedOver);
        } else {
            char id[5] = {};
            std::memcpy(id, header, 4);
            added = TagAddStringC(tags, id, block, 0, kTagDataHandedOver);
        }
        // An empty text or key is not taken: the block is still ours.
        if (!added) tags->ReallocData(block, 0);
    }
    return result::kOk;
}

}  // namespace

SWavChunkState::~SWavChunkState() { oxa::memory::aligned_free(rawFormat); }

// The first two bytes hold the format tag in little-endian order, the other 14 the fixed tail.
// `guid` must point at 16 readable bytes.
bool IsWaveStandardGuid(const uint8_t* guid, uint16_t tag) {
    return oxa::os::load_le16(guid) == tag && guid[2] == 0 && guid[3] == 0 &&
           std::memcmp(guid + 2, kGuidTail, sizeof(kGuidTail)) == 0;
}

bool IsWaveAdpcmGuid(const uint8_t* guid) {
    return IsWaveStandardGuid(guid, 2) || std::memcmp(guid, kGuidMsAdpcmAlt, 16) == 0;
}

std::string WaveFormatDamage(const SWavChunkState& state) {
    // The fields read below reach up to byte 15, hence the minimum of 16. An empty string means
    // there is nothing to report.
    if (state.family != 1 || state.rawLength < 16) return {};
    const uint16_t tag = oxa::os::load_le16(state.record);
    const uint32_t channels = oxa::os::load_le16(state.record + 2);
    const uint32_t blockAlign = oxa::os::load_le16(state.record + 12);
    const uint32_t bits = oxa::os::load_le16(state.record + 14);
    // Extensible records of family 1 carry an MS ADPCM sub-format.
    const bool msAdpcm = tag == kWaveCodecMsAdpcm || tag == kWaveFormatExtensible;
    const char* codec = msAdpcm ? "MS ADPCM" : "IMA ADPCM";
    uint32_t header;
    if (msAdpcm)
        header = ::ovix::sfx::codecs::kMsAdpcmHeaderBytes;
    else if (tag == kWaveCodecImaAdpcm)
        header = ::ovix::sfx::codecs::kImaAdpcmHeaderBytes;
    else
        return {};
    // Each channel needs its own block header: with a 4-byte header and 2 channels, a block align
    // of 7 is reported and 8 is not. A block align of 0 is not reported here.
    if (blockAlign == 0 || blockAlign >= header * channels) return {};
    char text[192];
    std::snprintf(text, sizeof(text),
                  "format tag 0x%X (%s) with a block align of %u bytes, %u bits per sample: "
                  "less than a %u-byte block header for each of %u channels",
                  tag, codec, blockAlign, bits, header, channels);
    return text;
}

const char* WavInfoIdOf(const char* key) {
    // ISFT is not in the table, so ReadList files such an item under its own id rather than under
    // either of these keys.
    if (oxa::strings::equals_nocase(key, "VENDOR") || oxa::strings::equals_nocase(key, "ENCODER"))
        return "ISFT";
    for (const SInfoName& n : kInfoNames)
        if (oxa::strings::equals_nocase(key, n.key)) return n.id;
    return nullptr;
}

uint32_t ReadWavChunks(SWavChunkState* state, ovix::IFile* file, ITagCollection* tags,
                       uint32_t flags, STagGainInfo* gain) {
    if (state == nullptr || file == nullptr) return result::kBadArgument;
    // Dropping the collection here makes the ID3 and LIST cases skip their bodies; `gain` then
    // stays untouched too.
    if ((flags & kWavWalkNoTags) != 0) tags = nullptr;
    // Only a walk from the very start expects the RIFF header. From any other position the file
    // must already stand on a chunk header.
    if (file->Tell() == 0) {
        uint8_t riff[12];
        if (file->Read(riff, 12) != 12) return result::kInvalidFile;
        if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
            return result::kUnsupportedFormat;
    }
    uint32_t unknown = 0;
    for (;;) {
        uint8_t header[8];
        // Running out of chunk headers is the normal end, not an error; an id of 0 ends the walk
        // the same way.
        if (file->Read(header, 8) != 8) return result::kOk;
        const uint32_t id = oxa::os::load_le32(header);
        const uint32_t size = oxa::os::load_le32(header + 4);
        if (id == 0) return result::kOk;
        const int64_t body = file->Tell();
        const uint64_t left = BytesLeft(file, body);
        switch (id) {
            case FourCC("ID3 "):
            case FourCC("id3 "):
                if (tags != nullptr) {
                    // Replace mode covers this one call and is switched off again, so LIST items
                    // are not added under it.
                    tags->SetReplaceOnAdd(true);
                    STagGaplessInfo gapless = {};
                    STagGainInfo found = {};
                    ReadTagsAt(tags, file, body, 0, (flags & kWavWalkNoPictures) != 0, &found,
                               &gapless, nullptr);
                    tags->SetReplaceOnAdd(false);
                    if (gain != nullptr) *gain = found;
                }
                if (!file->Seek(size, ovix::kSeekCurrent)) return result::kInvalidFile;
                break;
            case FourCC("fmt "): {
                // A body larger than any format record, or than the stream
                // holds, counts as a short read: it is skipped.
                bool complete = size <= kWavMaxFormatBody && size <= left &&
                                GrowBuffer(&state->rawFormat, &state->rawCapacity, size);
                if (complete) complete = file->Read(state->rawFormat, size) == size;
                if (!complete) {
                    // The seek counts from the body's start because a short read may have moved
                    // the file by any amount. Length, record and family keep what an earlier
                    // format chunk gave them.
                    file->Seek(body + int64_t{size}, ovix::kSeekBegin);
                    break;
                }
                state->rawLength = size;
                std::memcpy(state->record, state->rawFormat,
                            size < sizeof(state->record) ? size : sizeof(state->record));
                const uint16_t tag = oxa::os::load_le16(state->record);
                // The sub-format GUID starts at byte 24, after 16 bytes of basic format, 2 of
                // extension size, 2 of valid bits and 4 of channel mask. A tag of 0 leaves the
                // family as it was.
                if (tag == kWaveFormatExtensible)
                    state->family = IsWaveAdpcmGuid(state->record + 24) ? 1 : 2;
                else if (tag != 0)
                    state->family = 1;
                break;
            }
            case FourCC("JUNK"):
                // JUNK has its own case so that filler does not count towards
                // kWavMaxUnknownChunks.
                file->Seek(size, ovix::kSeekCurrent);
                break;
            case FourCC("LIST"): {
                if (tags != nullptr) {
                    const uint32_t answer = ReadList(file, tags, size, left);
                    if (answer != result::kOk) return answer;
                }
                // ReadList may stop partway through the list, so the next chunk is found from the
                // body's start.
                file->Seek(body + int64_t{size}, ovix::kSeekBegin);
                break;
            }
            case FourCC("data"):
                state->dataSize = size;
                state->dataOffset = static_cast<uint64_t>(body);
                // Tags may follow the samples, so the walk goes on only if it can seek and
                // something lies behind them. With 1000 bytes left, a size of 1000 or more stops
                // here, with the file at the first sample byte; after a longer walk the caller
                // needs dataOffset to get back.
                if (!file->IsSeekable() || left == UINT64_MAX || size >= left) return result::kOk;
                if (!file->Seek(size, ovix::kSeekCurrent)) return result::kOk;
                break;
            case FourCC("fact"): {
                uint8_t value[4] = {};
                const uint32_t got = file->Read(value, 4);
                state->factFrames = oxa::os::load_le32(value);
                // A 12-byte body yields 4 bytes here, which differs from 12, and the walk ends as
                // invalid with factFrames already set.
                if (got != size) return result::kInvalidFile;
                break;
            }
            default:
                // The limit keeps a stream of garbage from being walked chunk by chunk to its end.
                if (++unknown > kWavMaxUnknownChunks) return result::kUnsupportedFormat;
                if (!file->Seek(size, ovix::kSeekCurrent)) return result::kInvalidFile;
                break;
        }
        if ((size & 1) != 0) {
            uint8_t pad;
            if (file->Read(&pad, 1) != 1) return result::kInvalidFile;
            // Odd bodies are followed by a zero pad byte, but some streams lack it. A non-zero
            // byte is taken as the first letter of the next chunk's id and given back.
            if (pad != 0 && !file->Seek(-1, ovix::kSeekCurrent)) return result::kInvalidFile;
        }
    }
}

}  // namespace ovix::OVIX_SFX_NS
