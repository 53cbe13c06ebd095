// How a run of the program ends: the exit codes the program, the window's
// loop and the loop without a window share, and the core's own end, which
// each of those loops checks. Below every part that runs a loop, so that
// none of them reaches up to the program for these.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp::host {

class CHostLog;

inline constexpr int kExitOk = 0;
// A script's expect step found another colour, a picture could not be
// written, or a save at the stop failed.
inline constexpr int kExitCheckFailed = 1;
// Bad options, a flag not served yet, no folders, or the core did not start.
inline constexpr int kExitFailed = 2;

// True (and logged once) when the core marked itself as shutting down while
// it runs, as a declined privacy notice does: each run loop then stops as at
// a signal, and the program ends through the usual stop (saved, exit 0).
bool CoreEnding(CHostLog& log);

}  // namespace ovix::mp::host
