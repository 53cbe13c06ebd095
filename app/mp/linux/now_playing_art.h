// The now-playing picture as a desktop client can show it: a copy in the
// caches folder, named afresh for every new picture so that clients that
// keep pictures by address load the new one; the previous copy goes. The
// same picture again keeps its copy and address.
//
// Threads: the now-playing slots, one at a time.
#pragma once

#include <cstddef>
#include <string>

namespace ovix::mp::host {

// Copies the picture at `path` (a regular file) or the `count` bytes at
// `bytes` into `caches` and answers its file:// address; an empty text when
// there is no picture (no path and no bytes, a path that names no regular
// file, such as the player's own "LOGO", or a copy that failed).
std::string CopyNowPlayingArt(const std::string& caches, const char* path, const void* bytes,
                              size_t count);

}  // namespace ovix::mp::host
