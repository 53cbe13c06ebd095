// The encoder parameters the WAV and AU formats read from a creation record
// (SStreamFormatTarget::encoderParams): at most 16 bytes are taken, laid over
// the format's defaults, so a shorter record sets only its first fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sfx/stream_format.h"

namespace ovix::OVIX_SFX_NS {

struct SStreamFormatOptions {
    const char* name;  // the format key ("FMT<wav>", "FMT<au>"), any ASCII case
    uint32_t coding;   // WAVE format tag / AU encoding to write; 0 chooses from the samples
    uint32_t quality;  // encoder quality 1..100 (WAV only)
};
static_assert(sizeof(SStreamFormatOptions) == 16);

// The defaults overlaid with up to 16 bytes of the record's parameters.
inline SStreamFormatOptions ReadFormatOptions(const SStreamFormatTarget& target,
                                              const char* defaultName) {
    SStreamFormatOptions options = {defaultName, 0, 70};
    if (target.encoderParams != nullptr) {
        const size_t n =
            target.encoderParamsSize < sizeof(options) ? target.encoderParamsSize : sizeof(options);
        std::memcpy(&options, target.encoderParams, n);
    }
    return options;
}

// ASCII case-insensitive equality of two texts; false when either is null.
inline bool SameKey(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace ovix::OVIX_SFX_NS
