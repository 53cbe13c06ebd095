// Two small helpers of the play lists: appending a component to an 8-bit path
// (the playlist readers resolve entry paths against the list's folder with
// it), and the 64-bit key by which the library browser's multiple selection
// adds, removes and tests its selected rows.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>

#include "oxalib/fstring.h"
#include "util/selected_item.h"

namespace ovix::mp {

// Appends `component` to `path` with `separator` between them (0: "\" for an
// "smb://" path, "/" otherwise). An empty component changes nothing; an empty
// path becomes a copy of the component. After a path ending in "/" the
// component's leading "/" and "\" are skipped; otherwise it is appended whole.
// When the path cannot grow it becomes empty.
void AppendPathComponent(oxa::strings::fstring<char>& path,
                         const oxa::strings::fstring<char>& component, char separator);

// A selected row of the library browser: its list and its entry.
using SSelectedRow = SSelectedItem;

// High 32 bits: CRC-32 of the kind (4 bytes) and the list id (8 bytes); low 32
// bits: CRC-32 of the entry id (8 bytes); all little-endian.
uint64_t MakeSelectionKey(const SSelectedRow& row);

}  // namespace ovix::mp
