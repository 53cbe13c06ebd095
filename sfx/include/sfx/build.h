// Which engine build a translation unit belongs to.
//
// Every file of the engine is compiled twice, once per build. A file opens
// its namespace as `namespace ovix::OVIX_SFX_NS { ... }` and uses
// `bus_sample_t` wherever the build's bus sample type is meant; a value or
// type that differs between the builds comes from `kWideBuild` or `ByBuild`
// below. Everything else is shared source.
//
// What is the same in both builds (records that cross to the player, tables,
// pure functions) is declared once, in `ovix::sfx`. A header that names such
// a thing in the build's namespace too writes `using ::ovix::sfx::Name;`
// inside `ovix::OVIX_SFX_NS`: in the 64-bit build that imports it, in the
// 32-bit build it only redeclares a member of the same namespace, which the
// language allows, so no build test is needed around it.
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

#include <type_traits>

namespace ovix::OVIX_SFX_NS {

// True in the build with 64-bit float buses. Code that differs between the
// builds only in a value or a type tests this (or uses ByBuild) instead of
// the macro, so one text serves both builds.
inline constexpr bool kWideBuild = OVIX_SFX_BITS == 64;

// The sample type of the mix buses of this build.
using bus_sample_t = std::conditional_t<kWideBuild, double, float>;

inline constexpr unsigned kBusSampleBits = OVIX_SFX_BITS;

// The one of two per-build values that belongs to this build: `wide` in the
// 64-bit build, `narrow` in the 32-bit one. Both are written where the value
// is used, so a reader sees the pair; the choice folds away at compile time.
template <class Wide, class Narrow>
constexpr std::common_type_t<Wide, Narrow> ByBuild(Wide wide, Narrow narrow) {
    if constexpr (kWideBuild)
        return wide;
    else
        return narrow;
}

// Answers the bit width of this build's buses; lets a test check which
// build it linked against.
unsigned BuildBusBits();

}  // namespace ovix::OVIX_SFX_NS
