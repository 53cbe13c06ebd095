// The sample converter of the PCM stream formats (WAV, AU, WavPack): decides
// whether a source layout can be delivered as it is and, when not, turns the
// source samples into the build's float type.
//
// Delivered unchanged: 16-bit signed integers and 32-bit or 64-bit floats
// without separate valid bits. Everything else becomes bus_sample_t floats,
// each sample scaled by 2^-(b-1) for b bits. In the 32-bit build a 32-bit
// integer sample first loses its low 8 bits (an arithmetic shift, so it is
// rounded toward minus infinity to a multiple of 256): (s >> 8) x 2^-23.
//
// One record per stream, used by that stream's thread only.
#pragma once

#include <cstdint>

#include "sfx/audio_format.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// How the source samples sit in their containers.
enum class ESampleAlignment : uint8_t {
    // WAVE and AU: the significant bits are the container's most significant
    // ones; the whole container is scaled by its own width.
    kContainer,
    // WavPack: values right-justified in 32-bit containers, sign-extended from
    // the significant width and scaled by that width.
    kRightJustified32,
};

struct SSampleConverter {
    int32_t sourceKind = kSampleKindUnknown;
    uint32_t sourceBits = 0;           // significant bits (valid bits, else bits)
    uint32_t sourceContainerBits = 0;  // bits of one stored sample
    uint32_t sourceChannels = 0;
    int32_t targetKind = kSampleKindUnknown;
    uint32_t targetBits = 0;
    uint32_t targetChannels = 0;
    bool needed = false;
    ESampleAlignment alignment = ESampleAlignment::kContainer;
    void* buffer = nullptr;  // source-layout frames waiting for conversion (foundation allocator)
    uint32_t capacityFrames = 0;
    uint32_t sourceFrameBytes = 0;

    SSampleConverter() = default;
    SSampleConverter(const SSampleConverter&) = delete;
    SSampleConverter& operator=(const SSampleConverter&) = delete;
    ~SSampleConverter();
};

// True when the converter can read this layout: integer containers of 8, 16,
// 24, 32 or 64 bits, floats of 32 or 64 bits, at least one channel.
bool IsConvertibleLayout(const SAudioFormat& format);

// Fills the record from `delivered` and, when a conversion is needed, makes
// `delivered` the build's float format (normalised). Keeps the buffer.
void SetupConverter(SSampleConverter* converter, SAudioFormat* delivered,
                    ESampleAlignment alignment = ESampleAlignment::kContainer);

// Grows the buffer to hold `frames` source frames; false when it cannot
// (the old buffer stays). The buffer keeps its largest size.
bool GrowConverterBuffer(SSampleConverter* converter, uint32_t frames);

// Converts `frames` source frames at `source` into bus_sample_t samples at
// `destination`. The two must not overlap.
void ConvertSamples(const SSampleConverter& converter, bus_sample_t* destination,
                    const void* source, uint32_t frames);

}  // namespace ovix::OVIX_SFX_NS
