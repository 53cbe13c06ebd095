// The kernel tables behind the cascade entry (internal to the equaliser).
#pragma once

#include <cstdint>

#include "filter/eq_kernels/eq_cache.h"

namespace ovix::sfx::filter::eq_detail {

using EqKernelFn = void (*)(VFloatCache& cache, double* const* block, int32_t frames);

struct EqKernelTable {
    // One kernel per channel count (1..8) and band count (1..60), each for a
    // cache laid out for its own channel count.
    EqKernelFn standard[kEqMaxChannels][kEqMaxBands];
    // One or two channels whose lanes sit in the first four-channel group (a
    // cache laid out for 4, 6 or 8 channels).
    EqKernelFn firstGroupNarrow[2][kEqMaxBands];
    // Five or six channels on a cache of two four-channel groups: the
    // four-channel kernel, then one or two lanes of the second group.
    EqKernelFn secondGroupNarrow[2][kEqMaxBands];
};

// Always present.
const EqKernelTable& PortableEqKernels();
// Null where the instructions cannot be built (not x86-64).
const EqKernelTable* FmaEqKernels();

}  // namespace ovix::sfx::filter::eq_detail
