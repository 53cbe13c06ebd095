// The player program: reads its options, starts the core, runs until a signal
// or the run time ends, and stops the core again.
//
// Threads: the main thread. SIGINT and SIGTERM are blocked on it from before
// the core starts its threads (which inherit the mask) until the end, and
// read from a signalfd; the previous mask is restored on return.
#pragma once

#include "linux/run_end.h"

namespace ovix::mp::host {

// One of the exit codes of run_end.h.
int RunHost(int argc, const char* const* argv);

}  // namespace ovix::mp::host
