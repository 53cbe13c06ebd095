// Which engine build a translation unit belongs to.
//
// Every file of the engine is compiled twice, once per build. A file opens
// its namespace as `namespace ovix::OVIX_SFX_NS { ... }` and uses
// `bus_sample_t` wherever the build's bus sample type is meant; everything
// else is shared source.
#pragma once

#ifndef OVIX_SFX_BITS
#error "OVIX_SFX_BITS must be 64 or 32: this header belongs to an engine build"
#endif

#if OVIX_SFX_BITS == 64
#define OVIX_SFX_NS sfx64
#elif OVIX_SFX_BITS == 32
#define OVIX_SFX_NS sfx
#else
#error "OVIX_SFX_BITS must be 64 or 32"
#endif

namespace ovix::OVIX_SFX_NS {

// The sample type of the mix buses of this build.
#if OVIX_SFX_BITS == 64
using bus_sample_t = double;
#else
using bus_sample_t = float;
#endif

inline constexpr unsigned kBusSampleBits = OVIX_SFX_BITS;

// Answers the bit width of this build's buses; lets a test check which
// build it linked against.
unsigned BuildBusBits();

}  // namespace ovix::OVIX_SFX_NS
