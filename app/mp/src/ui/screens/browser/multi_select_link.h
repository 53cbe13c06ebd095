// The player's side of the multi-selection's management dialog: the
// browser's current list, the selection and its actions over the queue, the
// lists, the library's ratings and the platform's share.
//
// Threads: the main thread only.
#pragma once

namespace ovix::mp {

class CPlayerScreens;

// Installs the player's host for the dialog (null removes it).
void InstallMultiSelectHost(CPlayerScreens* player);

}  // namespace ovix::mp
