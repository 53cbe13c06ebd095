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

}  // namespace ovix::OVIX_SFX_NS
