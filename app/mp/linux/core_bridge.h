// Starting and stopping the core: the only place the host hands the core its
// folders, identity and key, and takes it down again.
//
// Threads: the main thread, with g_platform_state set.
#pragma once

#include <string>

#include "linux/host_options.h"
#include "linux/platform_state.h"

namespace ovix::mp::host {

// Makes the WAV file of --audio file:OUT.wav (empty) and its path absolute,
// before the core is touched; false, with `error` saying why, when it cannot
// be written.
bool PrepareOutputFile(SHostOptions& options, std::string& error);

// Registers the callbacks, gathers the folders, device id, description,
// locale and value-cipher key, and starts the core. False when the key could
// not be had or the core did not start; the caller still shuts the core down,
// which releases whatever a failed start left.
bool MM_StartCore(SPlatformState& state);

// The host's own play of a start (and the one the library's first update
// asks for): a play as the platform sends it, but not a press of the user's,
// so it ends without the press's feedback (no vibration).
void SendStartPlay();

// Reports a shown surface gone, stops the core on this thread and takes back
// its output stream. False when a save at the stop failed.
bool MM_ShutdownCore(SPlatformState& state);

}  // namespace ovix::mp::host
