// The kernel tables behind the cascade entry (internal to the equaliser).
#pragma once

#include <cstdint>

#include "filter/eq_kernels/eq_cache.h"

namespace ovix::sfx::filter::eq_detail {

// The kernels over channel buffers of sample type S: double for the 64-bit
// engine build, float for the 32-bit one (the cascade is double in both).
template <class S>
struct EqKernelTableOf {
    using Fn = void (*)(VFloatCache& cache, S* const* block, int32_t frames);
    // One kernel per channel count (1..8) and band count (1..60), each for a
    // cache laid out for its own channel count.
    Fn standard[kEqMaxChannels][kEqMaxBands];
    // One or two channels whose lanes sit in the first four-channel group (a
    // cache laid out for 4, 6 or 8 channels).
    Fn firstGroupNarrow[2][kEqMaxBands];
    // Five or six channels on a cache of two four-channel groups: the
    // four-channel kernel, then one or two lanes of the second group.
    Fn secondGroupNarrow[2][kEqMaxBands];
};

using EqKernelTable = EqKernelTableOf<double>;
using EqFloatKernelTable = EqKernelTableOf<float>;
using EqKernelFn = EqKernelTable::Fn;

// One kernel set: its tables for both sample types.
struct EqKernelSetTables {
    const EqKernelTable* doubles;
    const EqFloatKernelTable* floats;
};

// Always present.
EqKernelSetTables PortableEqKernels();
// Both null where the instructions cannot be built (not x86-64).
EqKernelSetTables FmaEqKernels();

}  // namespace ovix::sfx::filter::eq_detail
