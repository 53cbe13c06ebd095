// Sample codecs inside WAV and AU data: the records a stream format fills to
// set a codec up and gets back to describe it. The interfaces themselves
// (ICodec, ICodecFactory) live with the factory that registers them.
//
// A stream format looks a codec factory up by its container name ("WAV",
// "WAVE", "AU", compared without regard to case) and the container's number
// for the coding, creates a codec, sets it up with an SCodecSetup (size 48),
// fetches its SCodecInfo (size 72) once and then converts whole blocks between
// coded bytes and interleaved 16-bit PCM. A codec belongs to one stream and is
// used by one thread at a time; it has no lock.
//
// 16-bit PCM buffers handed to Decode and Encode hold native-endian samples
// aligned to 2 bytes; coded buffers have no alignment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sfx/build.h"
#include "sfx/factory.h"

namespace ovix::OVIX_SFX_NS {

// Filled by the stream format and passed with its size (48); host byte order.
struct SCodecSetup {
    uint32_t channels;        // channel count of the payload; codecs use the low 16 bits
    uint32_t blockAlign;      // bytes per coded block as the container states it; 0: default
    uint32_t framesPerBlock;  // frames per block as the container declares it; 0: none
    uint32_t reserved0;
    const char* container;  // "WAV" or "AU"; no codec reads it
    // The container's own format bytes, or null: for WAV the whole body of the
    // "fmt " chunk (when writing, the 18-byte header being built), for AU the
    // three header words from the encoding field on. Read during Setup only.
    const void* formatData;
    uint32_t formatDataSize;  // bytes at formatData
    uint8_t encode;           // 0: set up for decoding; nonzero: for encoding
    uint8_t reserved1[3];
    uint32_t quality;  // encoder quality 1..100 (only the Microsoft ADPCM encoder reads it)
    uint32_t reserved2;
};
static_assert(sizeof(SCodecSetup) == 48);
static_assert(offsetof(SCodecSetup, container) == 16);
static_assert(offsetof(SCodecSetup, formatData) == 24);
static_assert(offsetof(SCodecSetup, formatDataSize) == 32);
static_assert(offsetof(SCodecSetup, encode) == 36);
static_assert(offsetof(SCodecSetup, quality) == 40);

// What ICodec::GetInfo copies out (the stream formats pass 72). The pointers
// belong to the codec and stay valid while it lives.
struct SCodecInfo {
    const char* name;               // display name
    uint32_t decodeInBits;          // coded bits per sample that Decode reads
    uint32_t decodeOutBits;         // PCM bits per sample that Decode writes: 16
    uint32_t decodeHint;            // per-codec value the stream formats do not read
    uint32_t decodeFramesPerBlock;  // frames one coded block yields
    uint32_t decodeBlockBytes;      // bytes per coded block; reads and seeks use whole ones
    uint32_t reserved0;
    uint32_t encodeInBits;          // PCM bits per sample that Encode accepts: 16
    uint32_t encodeOutBits;         // coded bits per sample (the WAV header's bits per sample)
    uint32_t encodeBlockAlign;      // block align the writer stores in its header
    uint32_t encodeFramesPerBlock;  // frames per block when encoding
    uint32_t encodeBlockBytes;      // bytes Encode writes per block
    uint32_t reserved1;
    const void* extension;   // bytes the writer appends to its format header, or null
    uint32_t extensionSize;  // their count
    uint8_t wholeBlocks;     // 1: Encode must be handed whole blocks; 0: any number of frames
    uint8_t reserved2[3];
};
static_assert(sizeof(SCodecInfo) == 72);
static_assert(offsetof(SCodecInfo, decodeBlockBytes) == 24);
static_assert(offsetof(SCodecInfo, encodeInBits) == 32);
static_assert(offsetof(SCodecInfo, encodeBlockBytes) == 48);
static_assert(offsetof(SCodecInfo, extension) == 56);
static_assert(offsetof(SCodecInfo, extensionSize) == 64);
static_assert(offsetof(SCodecInfo, wholeBlocks) == 68);

// Codec numbers of the codings inside their containers: WAVE format tags and
// AU encoding numbers.
inline constexpr uint32_t kWaveCodecMsAdpcm = 2;
inline constexpr uint32_t kWaveCodecALaw = 6;
inline constexpr uint32_t kWaveCodecULaw = 7;
inline constexpr uint32_t kWaveCodecImaAdpcm = 17;
inline constexpr uint32_t kAuCodecULaw = 1;
inline constexpr uint32_t kAuCodecALaw = 27;

// Registers the four codec factories of WAVE data (Microsoft ADPCM 2, A-law 6,
// mu-law 7, IMA ADPCM 17) under `container` ("WAV" or "WAVE"), in that order.
// The WAV stream-format factory calls it once per container name. Answers 0,
// 3 for a null factory or name, 2 when a factory object cannot be made (those
// registered before stay registered), or the first failing registration's
// answer.
uint32_t RegisterWaveCodecs(IFactory* factory, const char* container);

// Registers the A-law (27) and mu-law (1) codec factories under "AU". Answers
// as RegisterWaveCodecs.
uint32_t RegisterAuCodecs(IFactory* factory);

}  // namespace ovix::OVIX_SFX_NS
