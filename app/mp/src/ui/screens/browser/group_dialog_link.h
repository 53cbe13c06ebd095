// The player's side of the group dialogs (a group's management and set-up,
// a radio entry's management): its options, the queue additions and
// removals of a whole group, the equaliser bindings, the browser's refresh
// and the notices.
//
// Threads: the main thread only.
#pragma once

namespace ovix::mp {

class CPlayerScreens;

// Installs the player's host for the dialogs (null removes it).
void InstallGroupDialogsHost(CPlayerScreens* player);

}  // namespace ovix::mp
