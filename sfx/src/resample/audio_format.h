// The engine's 32-byte audio-format record, as far as the resampler reads it.
//
// The record belongs to the engine core; it is defined here until the core
// publishes it, with the core's field order and sizes.
#pragma once

#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

struct SAudioFormat {
    int32_t sampleKind;      // -1 when unset
    uint32_t channels;
    uint16_t bitsPerSample;
    uint16_t validBits;      // 0 when equal to bitsPerSample
    uint32_t sampleRate;     // hertz
    uint32_t channelMask;
    uint32_t blockAlign;     // bits * channels / 8
    uint8_t reserved[8];
};
static_assert(sizeof(SAudioFormat) == 32);

}  // namespace ovix::OVIX_SFX_NS
