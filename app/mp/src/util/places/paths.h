// Joining and cutting paths. Separators follow the path: "\" inside "smb://"
// paths, "/" everywhere else.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// '/' or '\\'.
bool IsPathSeparator(char c);
// One of the characters the player keeps out of the names it gives files and
// reads as ending a name's extension: " / : < > ? \ and |.
bool IsReservedNameChar(uint32_t c);
// A drive prefix: an ASCII letter and a colon at the start ("C:").
bool StartsWithDriveLetter(std::string_view path);
// True when one of the parts between '/' or '\\' separators is "..".
bool HasDotDotComponent(std::string_view path);

// How IsPathUnder compares the folder with the start of the path.
enum class EPathCase {
    kExact,       // byte for byte
    kFoldLatin1,  // each byte a Latin-1 character, folded to lower case
};

// True when `path` lies in `folder`: the folder is a prefix of the path that
// the path ends with or follows with one of `separators`, so "/mnt/card" is
// not a folder of "/mnt/cards/a". A folder ending with one of the separators
// matches every path it prefixes. An empty folder never matches.
bool IsPathUnder(std::string_view path, std::string_view folder, std::string_view separators,
                 EPathCase compare = EPathCase::kExact);

}  // namespace ovix::mp::util

namespace ovix::mp::fs {

// The program's rule for a folder path and a name: out = base joined to tail
// by JoinPath with the base's own separator; an empty base gives the tail, an
// empty tail the base. `out` may be `base` or `tail`.
void AppendPath(std::string& out, const std::string& base, const std::string& tail);

}  // namespace ovix::mp::fs
