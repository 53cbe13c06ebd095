// The player's settings rows: each area whose row reads or applies the
// player's options installs its writer and parser into the settings store's
// registry here, before the first load. The store keeps the frame (rows,
// versions, the changed-areas mask); the rows themselves live with the
// options they carry, which are the player's.
//
// Threads: installed on the thread that starts the player, before the load.
#pragma once

namespace ovix::mp {

// Puts every area's writer and parser the player owns into the registry.
// Called by the hosts' install; installing again is harmless.
void InstallPlayerSettingRows();

// "SETTING__MLIBRARY", "SETTING__OPT", "SETTING__AI" and
// "SETTING__OUTPUT_TO_AUTOCONNECT".
void InstallLibraryRows();

}  // namespace ovix::mp
