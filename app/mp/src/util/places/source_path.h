// A path or URL with the kind of source it names, classified once where the
// path is first met and carried beside it: the layers it passes through read
// the kind instead of testing the text's scheme again.
//
// The kind is the classifier's (ClassifyUrl): a kind's scheme test on the
// text (IsSmbUrl, IsUpnpUrl, IsWebOrStreamUrl, ...) answers the same as the
// carried kind's comparison, since no scheme of one kind begins another's.
// Whoever changes `path` classifies again (Assign), or the kind is stale.
//
// Threads: a value; any thread.
#pragma once

#include <string>
#include <utility>

#include "util/places/source_kinds.h"

namespace ovix::mp::fs {

struct SSourcePath {
    std::string path;
    ESourceKind kind = kSourceNone;  // an empty path's

    SSourcePath() = default;
    explicit SSourcePath(std::string text) { Assign(std::move(text)); }

    void Assign(std::string text) {
        path = std::move(text);
        kind = ClassifyUrl(path.c_str());
    }

    bool Is(int other) const { return kind == other; }
    bool IsNetwork() const { return IsNetworkKind(kind); }
    // As IsLocalUrl: an empty path is taken for one of this device.
    bool IsLocal() const { return IsLocalKind(kind == kSourceNone ? kSourceLocal : kind); }
    bool IsScheme() const { return IsSchemeKind(kind); }
    bool IsShare() const { return IsShareKind(kind); }
    // As GetPathSeparator: '\' for a share's "smb://" paths, '/' for all others.
    char Separator() const { return kind == kSourceSmb ? '\\' : '/'; }
    const char* c_str() const { return path.c_str(); }
};

}  // namespace ovix::mp::fs
