// A network track's MIME type, which chooses its decoder: from the path's
// extension when it names a known one (no request), else from the
// Content-Type of the server's answer to a HEAD request, else, for a server
// that never answered 200, "audio/" and the subtype the ICY probe finds.
//
// Threads: any thread; the caller waits for the answer (at most 30 s per
// request).
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::fs {

// Forbids the stream probe after the HEAD request.
inline constexpr uint32_t kMimeNoProbe = 1;

// True with the type (lower case, without parameters) in `out`; `out` is
// written only by the step that finds it.
bool ResolveMimeType(const std::string& url, std::string& out, uint32_t flags);

}  // namespace ovix::mp::fs
