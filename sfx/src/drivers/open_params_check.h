// The first check of every driver's Open: the caller's record is whole and says something.
#pragma once

#include <cstdint>
#include <cstring>

#include "sfx/driver.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

// kBadArgument for a missing record, a record of another size, the empty record
// (MakeEmptyDriverOpenParams) and a record whose format is all unset; else kOk. What each
// driver needs beyond that (a rate, a callback) it checks itself.
inline uint32_t CheckDriverOpenParams(const SDriverOpenParams* params, uint32_t size) {
    if (params == nullptr || size != sizeof(SDriverOpenParams)) return result::kBadArgument;
    const SDriverOpenParams empty = MakeEmptyDriverOpenParams();
    if (std::memcmp(params, &empty, sizeof(empty)) == 0) return result::kBadArgument;
    const SAudioFormat& f = params->format;
    if (f.sampleKind == kSampleKindUnknown && f.bitsPerSample == 0 && f.validBits == 0 &&
        f.sampleRate == 0 && f.channelMask == 0 && f.blockAlign == 0)
        return result::kBadArgument;
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
