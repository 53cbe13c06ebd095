// How the filter set-up reaches the player's sound filter (the one filter
// the player puts on the playing sound): the record it edits and what each
// edit does, installed for the entries with the DSP dialogs.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

namespace ovix::mp::dspdialogs {

// Installs (true) or withdraws the access.
void InstallSoundFilterAccess(bool on);

}  // namespace ovix::mp::dspdialogs
