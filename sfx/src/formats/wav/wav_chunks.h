// The RIFF WAVE chunk reader: walks the chunks of a WAVE file, keeps what the
// sample layout needs ("fmt ", "fact", where "data" lies) and adds the INFO
// list's texts and the tags of an embedded ID3 chunk to a tag collection.
// The WAV format reads its files with it; the multi-format stream walks DTS
// carried in WAVE with it to take the file's tags.
//
// Threads: one walk per state at a time; the file and the collection are
// borrowed for the call.
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/file.h"
#include "sfx/build.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_reader.h"

namespace ovix::OVIX_SFX_NS {

// Request flags of a walk (the stream-format open flags' bits).
inline constexpr uint32_t kWavWalkNoTags = 0x1;      // no INFO texts, no ID3 tags
inline constexpr uint32_t kWavWalkNoPictures = 0x2;  // ID3 pictures left out

// The largest "fmt " body the reader takes (18 bytes and a 16-bit extension).
inline constexpr uint32_t kWavMaxFormatBody = 18 + 65535;
// Unknown chunks skipped before the walk gives up.
inline constexpr uint32_t kWavMaxUnknownChunks = 64;

// A chunk identifier as the little-endian number it is read as.
constexpr uint32_t FourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// What the walk found. Owns the raw "fmt " body.
struct SWavChunkState {
    int32_t family = 0;       // 0 none, 1 plain or compressed, 2 extensible PCM or float
    uint8_t record[40] = {};  // the first 40 bytes of the last complete "fmt " body
    uint8_t* rawFormat = nullptr;
    uint32_t rawCapacity = 0;
    uint32_t rawLength = 0;
    uint64_t dataSize = 0;    // 0: no "data" chunk
    uint64_t dataOffset = 0;  // 0: none
    uint32_t factFrames = 0;

    SWavChunkState() = default;
    SWavChunkState(const SWavChunkState&) = delete;
    SWavChunkState& operator=(const SWavChunkState&) = delete;
    ~SWavChunkState();
};

// Walks the chunks from the file's position: at 0 the RIFF WAVE header is read
// and checked first. `tags` null reads no tags; `gain` (may be null) receives
// an ID3 chunk's ReplayGain values. Answers 0 when the walk ended normally
// (also at the first unreadable chunk header), 34 when the file is not RIFF
// WAVE or has too many unknown chunks, 12 on a short read, 2 without memory.
// The file is left where the walk stopped.
uint32_t ReadWavChunks(SWavChunkState* state, ovix::IFile* file, ITagCollection* tags,
                       uint32_t flags, STagGainInfo* gain);

// Why the walked "fmt " record cannot describe its data, as the text of the
// refusal; empty when it may. An ADPCM block opens with a header per channel
// (MS ADPCM 7 bytes, IMA ADPCM 4): a block align too small for them is a
// damaged field (often a PCM record whose format tag was hit, whose block
// align fits PCM frames), which decoders would take for blocks of no frames.
// A block align of 0 leaves the codec its own block size.
std::string WaveFormatDamage(const SWavChunkState& state);

// Sub-format GUID tests of the extensible "fmt " form.
bool IsWaveStandardGuid(const uint8_t* guid, uint16_t tag);
bool IsWaveAdpcmGuid(const uint8_t* guid);

// The INFO item id a tag key is written as ("INAM" for "TNID__TITLE"); null
// for keys without one.
const char* WavInfoIdOf(const char* key);

}  // namespace ovix::OVIX_SFX_NS
