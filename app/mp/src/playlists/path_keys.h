// A small helper of the play lists: appending a component to an 8-bit path
// (the playlist readers resolve entry paths against the list's folder with
// it).
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>

#include "oxalib/fstring.h"

namespace ovix::mp {

// Appends `component` to `path` with `separator` between them (0: "\" for an
// "smb://" path, "/" otherwise). An empty component changes nothing; an empty
// path becomes a copy of the component. After a path ending in "/" the
// component's leading "/" and "\" are skipped; otherwise it is appended whole.
// When the path cannot grow it becomes empty.
void AppendPathComponent(oxa::strings::fstring<char>& path,
                         const oxa::strings::fstring<char>& component, char separator);

}  // namespace ovix::mp
