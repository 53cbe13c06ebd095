// The player program: reads its options, starts the core, runs until a signal
// or the run time ends, and stops the core again.
//
// Threads: the main thread. SIGINT and SIGTERM are blocked on it from before
// the core starts its threads (which inherit the mask) until the end, and
// read from a signalfd; the previous mask is restored on return.
#pragma once

namespace ovix::mp::host {

class CHostLog;

inline constexpr int kExitOk = 0;
// A script's expect step found another colour, a picture could not be
// written, or a save at the stop failed.
inline constexpr int kExitCheckFailed = 1;
// Bad options, a flag not served yet, no folders, or the core did not start.
inline constexpr int kExitFailed = 2;

int RunHost(int argc, const char* const* argv);

// True (and logged once) when the core marked itself as shutting down while
// it runs, as a declined privacy notice does: each run loop then stops as at
// a signal, and the program ends through the usual stop (saved, exit 0).
bool CoreEnding(CHostLog& log);

}  // namespace ovix::mp::host
