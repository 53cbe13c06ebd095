// The settings' lines in the application log (category "Settings").
//
// Threads: any thread.
#pragma once

#include <atomic>

#include "oxalib/debug.h"

namespace ovix::mp::settings {

// Level 0 information, 1 warning, 2 error; nothing while there is no logger.
void LogSettings(int level, const char* format, ...) OXA_PRINTF_FORMAT(2, 3);
// "<what>: not available", once per flag for the life of the process.
void LogNotAvailableOnce(std::atomic<bool>& logged, const char* what);

}  // namespace ovix::mp::settings
