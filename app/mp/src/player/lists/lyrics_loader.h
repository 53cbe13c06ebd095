// What the lyrics loader (lyrics_loader.cpp) reads from the web: the lyrics
// file a track's lyrics tag names by its address.
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/file.h"

namespace ovix::mp::lyrics_loading {

// A lyrics file named by a tag comes whole within this time, or it is not
// read: a slow server does not hold the task processor's thread.
inline constexpr int64_t kTagUrlTimeLimitMs = 15000;

// The lyrics file at a tag's web address, read whole into memory (its first
// MiB), or null when it cannot be opened, its server cut it off, its reading
// runs past `time_limit_ms` or the program marks its stop meanwhile. The
// processor's thread.
ovix::IFile* ReadTagUrl(const std::string& url, int64_t time_limit_ms = kTagUrlTimeLimitMs);

}  // namespace ovix::mp::lyrics_loading
