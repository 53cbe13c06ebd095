// The player's side of the song management dialog: the entry lookups, the
// closing and resuming of the playing track around a tag write, the media-
// source layer's file calls and the library's re-read after an edit.
//
// Threads: the main thread only.
#pragma once

namespace ovix::mp {

class CPlayerScreens;

// Installs the player's host for the dialog (null removes it).
void InstallSongDialogHost(CPlayerScreens* player);

}  // namespace ovix::mp
