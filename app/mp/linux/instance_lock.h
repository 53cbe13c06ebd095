// One player at a time on a library. Two players on the same data folder each
// keep the settings, the presets and the play position in memory and write
// them back at their stop, so the one that stops last silently undoes what the
// other stored (a setting, a restore, a list). The first start holds a lock
// (flock) on a file in the data folder for its whole run; a later start waits
// for it, as a restart right after a stop needs, and then gives up.
//
// The kernel lets go of the lock when the holder's process ends, however it
// ends (a crash, SIGKILL), so no stale lock outlives a player. The file is
// opened close-on-exec: the tools the player starts never hold it.
//
// Threads: the start's, before the core starts.
#pragma once

#include <string>

#include "linux/unique_fd.h"

namespace ovix::mp::host {

class CHostLog;

// The lock's file in the folder that holds the Documents folder (the data
// folder: --base, or $XDG_DATA_HOME/kestrovpx).
std::string InstanceLockPath(const std::string& documents);

// "another kestrovpx (pid N)" for a holder's id, without it when empty.
std::string InstanceHolderText(const std::string& holder);

enum class EInstanceLock {
    kTaken,     // this process holds the lock
    kHeld,      // another process held it all the time waited
    kUnusable,  // the file could not be made or locked (a read-only folder)
};

// Takes the lock of `path`, trying again every 100 ms for up to `wait_ms`
// while another process holds it; `log` (when given) says once that it waits.
// With kTaken `held` owns the descriptor, which holds the lock until it is
// closed, and the file holds this process's id; with kHeld `holder` is the
// holder's id as its file tells it (empty when unknown); with kUnusable
// `holder` is why.
EInstanceLock TakeInstanceLock(const std::string& path, int wait_ms, CHostLog* log, CUniqueFd& held,
                               std::string& holder);

}  // namespace ovix::mp::host
