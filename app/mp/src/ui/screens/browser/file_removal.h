// The player's side of the removal dialog: the entries, folders and
// playlist files it decides about, the multi-selection, and the removals
// themselves over the library, the open lists and storage.
//
// Threads: the main thread only.
#pragma once

namespace ovix::mp {

class CPlayerScreens;

// Installs the player's host for the dialog (null removes it).
void InstallFileRemovalHost(CPlayerScreens* player);

}  // namespace ovix::mp
