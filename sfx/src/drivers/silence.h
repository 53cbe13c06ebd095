// Silence in a device format: zero bytes for signed and float samples, the
// middle value for unsigned ones. Used wherever a driver hands out a block
// that its source could not fill.
#pragma once

#include <cstdint>
#include <cstring>

#include "sfx/audio_format.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// Writes `bytes` bytes of silence for `format` at `destination`. Unsigned
// samples are taken as little-endian containers of bitsPerSample bits whose
// middle value has only the top bit set.
inline void FillSilence(void* destination, uint32_t bytes, const SAudioFormat& format) {
    if (destination == nullptr || bytes == 0) return;
    auto* out = static_cast<uint8_t*>(destination);
    const uint32_t sample_bytes = format.bitsPerSample / 8u;
    if (format.sampleKind != kSampleKindUnsigned || sample_bytes == 0) {
        std::memset(out, 0, bytes);
        return;
    }
    if (sample_bytes == 1) {
        std::memset(out, 0x80, bytes);
        return;
    }
    // The top bit of each container's last (most significant) byte; a tail
    // shorter than one sample continues the pattern.
    for (uint32_t i = 0; i < bytes; ++i)
        out[i] = (i % sample_bytes) == sample_bytes - 1 ? uint8_t{0x80} : uint8_t{0};
}

}  // namespace ovix::OVIX_SFX_NS
