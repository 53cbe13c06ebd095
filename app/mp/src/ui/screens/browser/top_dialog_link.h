// The player's side of the library browser's category dialogs: its display
// and sort options, the category lists it drops after a new order, the queue
// the songs category fills and the radio directories.
//
// Threads: the main thread only.
#pragma once

namespace ovix::mp {

class CPlayerScreens;

// Installs the player's host for the dialogs (null removes it).
void InstallTopDialogHost(CPlayerScreens* player);

}  // namespace ovix::mp
