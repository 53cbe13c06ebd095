// The network shares' part of the player's network services: the SFTP
// source's connection map, started before the SMB client's global context
// (which brings the networking core up) and shut down after it.
//
// Threads: the main thread, at start-up.
#pragma once

namespace ovix::mp::shares {

// Installs the SFTP start and stop and the SMB context's start and stop into
// the network services' hooks, and the release of a thread's SFTP
// connections into the player's per-thread clean-up; the player core calls it
// before util::StartNetServices.
void InstallNetServiceHooks();

}  // namespace ovix::mp::shares
