// Joining and cutting paths. Separators follow the path: "\" inside "smb://"
// paths, "/" everywhere else.
//
// Threads: stateless; any thread.
#pragma once

#include <string>

#include "util/text.h"

namespace ovix::mp::util {

// out = base; then, unless the tail is empty, the separator (0: the path's
// own; not doubled) and the tail, whose leading separators are skipped after
// a "/". An empty out takes the tail alone.
void JoinPath(std::string& out, const std::string& base, const std::string& tail,
              char separator = 0);
// Keeps the part after the last separator (0: the path's own, then the other
// one). False, and no change, for an empty text, a text without separator or
// one that ends with the separator.
bool StripDirectory(WString& text, unsigned short separator = 0);

}  // namespace ovix::mp::util

namespace ovix::mp::fs {

// The program's rule for a folder path and a name: out = base joined to tail
// by JoinPath with the base's own separator; an empty base gives the tail, an
// empty tail the base. `out` may be `base` or `tail`.
void AppendPath(std::string& out, const std::string& base, const std::string& tail);

}  // namespace ovix::mp::fs
