#pragma once
// What every file of the database layer needs from its module: the counted start and stop
// (Initialize, Close in ovixsql/sql.h), the log sink, the module's copy of the temporary-file
// folder and the per-thread clean-up (OnThreadExit). The create entry (create_entry.cpp) sits
// on top of this and is the only file that knows every class.
//
// Initialize and Close may be called from any thread (the module mutex serialises them); Log
// and TempFolder from any thread at any time.

#include <cstdint>
#include <string>

#include "oxalib/debug.h"

namespace ovix::sql::module {

// Passes a line to the installed log callback (levels 0 to 2 and 4; level 3 and levels 5 and
// above are dropped). Any thread.
void Log(std::int32_t level, const char* format, ...) OXA_PRINTF_FORMAT(2, 3);

// The module's copy of the temporary-file folder; empty when none was given or it did not
// exist.
std::string TempFolder();

}  // namespace ovix::sql::module
