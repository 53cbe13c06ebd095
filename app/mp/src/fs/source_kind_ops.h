// The file operations of each of the player's own source kinds, one table a
// kind, and their binding to the table of kinds (util/places/source_kinds.h): the
// file calls (fs/file_dispatch.h) reach every kind through it.
//
// Threads: any thread; the binding runs once, on whichever thread asks first.
#pragma once

#include "util/places/source_kinds.h"

namespace ovix::mp::fs {

// Binds the operations of the player's own kinds to their rows and adds the
// kinds the file layer serves beyond them; once, whatever the number of calls.
void BindSourceKinds();
// The operations of the device's file system: what a kind without a table
// of its own (the mail kind, an empty text) is handled by.
const SSourceKindOps& LocalKindOps();

}  // namespace ovix::mp::fs
