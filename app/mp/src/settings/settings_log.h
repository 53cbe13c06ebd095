// The settings' lines in the application log (category "Settings").
//
// Threads: any thread.
#pragma once

#include "oxalib/debug.h"

namespace ovix::mp::settings {

// Level 0 information, 1 warning, 2 error; nothing while there is no logger.
void LogSettings(int level, const char* format, ...) OXA_PRINTF_FORMAT(2, 3);

}  // namespace ovix::mp::settings
