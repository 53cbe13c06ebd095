// The engine builds linked into this process, found by library name.
//
// Both builds are linked statically into the host; each one announces its
// export table and entry resolver here when its library code is part of the
// program (the target sfx_engines links both builds with it). A host then
// binds a build by name only, never by its C++ symbols.
#pragma once

#include <cstdint>

namespace ovix::sfx::core {

struct SEngineBuild {
    uint32_t bits;                       // 64 or 32: the sample width of the build's buses
    void* (*resolve)(const char* name);  // the build's entry lookup (exact, case-sensitive)
    const void* export_table;            // the build's table of {name, address} pairs
};

// Adds a build; false when a build of the same width is already there or the
// record is incomplete. Called from the builds' static initialisation.
bool RegisterEngineBuild(const SEngineBuild& build);

// The build a library name picks: the 64-bit build when the name begins with
// "_64" (ASCII case ignored), the 32-bit build otherwise (also for null); null
// when that build is not linked. Any thread.
const SEngineBuild* FindEngineBuild(const char* library_name);

// Shorthand: the named entry of the build that `library_name` picks, or null.
void* ResolveEngineEntry(const char* library_name, const char* entry_name);

}  // namespace ovix::sfx::core
