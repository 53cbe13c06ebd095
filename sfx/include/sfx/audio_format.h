// The engine's audio-format record: how PCM (or a 1-bit DSD stream) is laid
// out, everywhere in the engine and in the player, with its normalisation and
// the default WAVE speaker masks.
//
// The record is plain data; the operations are pure and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// Sample kinds of SAudioFormat::sampleKind.
inline constexpr int32_t kSampleKindUnknown = -1;
inline constexpr int32_t kSampleKindSigned = 0;
inline constexpr int32_t kSampleKindUnsigned = 1;  // 8-bit samples as WAVE files store them
inline constexpr int32_t kSampleKindFloat = 2;     // IEEE float

struct SAudioFormat {
    int32_t sampleKind;      // kSampleKind*; -1 while not yet known
    uint32_t channels;       // channels per frame
    uint16_t bitsPerSample;  // bits of one sample container: 8, 16, 24, 32, 64; 1 for DSD
    uint16_t validBits;      // significant bits in the container; 0 means all of them
    uint32_t sampleRate;     // frames per second
    uint32_t channelMask;    // WAVE speaker bits
    uint32_t blockAlign;     // bytes per frame (or the byte size of a format's decoding unit)
    int64_t totalFrames;     // length in frames; -1 unknown
};
static_assert(sizeof(SAudioFormat) == 32);
static_assert(offsetof(SAudioFormat, channels) == 4);
static_assert(offsetof(SAudioFormat, bitsPerSample) == 8);
static_assert(offsetof(SAudioFormat, validBits) == 10);
static_assert(offsetof(SAudioFormat, sampleRate) == 12);
static_assert(offsetof(SAudioFormat, channelMask) == 16);
static_assert(offsetof(SAudioFormat, blockAlign) == 20);
static_assert(offsetof(SAudioFormat, totalFrames) == 24);

// The unset record: kind -1, every other field 0.
inline constexpr SAudioFormat kUnsetAudioFormat = {kSampleKindUnknown, 0, 0, 0, 0, 0, 0, 0};

// The default WAVE speaker mask of a channel count (0 for 0 or more than 10).
uint32_t DefaultChannelMask(uint32_t channels);

// Copies source into destination when both are given and differ, then
// normalises the destination in place: a mask whose bit count is not the
// channel count becomes the default mask, valid bits equal to bits become 0,
// and block align becomes channels x bits / 8. Returns destination (null
// when it is null).
SAudioFormat* NormalizeAudioFormat(SAudioFormat* destination, const SAudioFormat* source);

// Fills `out` with the unset record, then channels, rate, bits, the default
// mask and the kind from bits (8 unsigned, 16 and 24 signed, 32 float, any
// other width unknown). Valid bits, block align and total frames stay 0.
void MakeAudioFormat(SAudioFormat* out, uint32_t channels, uint32_t bits, uint32_t rate);

}  // namespace ovix::OVIX_SFX_NS
