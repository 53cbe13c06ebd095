// Filling the equaliser cache from the equaliser's band sections, and handing
// the running state back to them before a rebuild so that retuning never
// resets the filters.
//
// `sections` is the equaliser's table of band sections, 60 per channel,
// channel-major (channel c, band k at sections[60 * c + k - 1]); bands 1..N of
// each channel are the active ones. Called on the equaliser's own thread,
// never while a cascade call runs on the same cache.
#pragma once

#include <cstdint>

#include "filter/biquad.h"
#include "filter/eq_kernels/eq_cache.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::filter {

using ovix::sfx::filter::EqualiserCascade;
using ovix::sfx::filter::kEqMaxBands;
using ovix::sfx::filter::kEqMaxChannels;
using ovix::sfx::filter::VFloatCache;

// With bands = 0 empties all four tables. Otherwise sizes the tables for
// `channels` (at most 8), zeroes every row and writes b0, b1, b2, f1, f2, s1
// and s2 of bands 1..bands (at most 60) of every channel into its lane. A
// missing (null) section is written as a pass-through band with zero state.
// False, with the tables empty, when the pool has no room.
bool FillEqualiserCache(VFloatCache& cache, uint32_t bands,
                        ISoftwareFilter_BiQuadT<double>* const* sections, uint32_t channels);

// Copies s1 and s2 of bands 1..bands of every channel the cache holds (it was
// filled for `channels`) back into the channel's band sections. Nothing for
// bands = 0; channels or bands the tables do not hold and null sections are
// skipped.
void WriteBackEqualiserState(const VFloatCache& cache, uint32_t bands,
                             ISoftwareFilter_BiQuadT<double>* const* sections, uint32_t channels);

}  // namespace ovix::OVIX_SFX_NS::filter
