#pragma once
// What the module's parts share of the module state: its log output and its copy of the
// temporary-file folder.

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
