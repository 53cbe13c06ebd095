// The play lists' share of the player's start: the full playlist-file reader
// goes into the reader slot that the layers below read through.
//
// Threads: the main thread, before other threads start.
#pragma once

namespace ovix::mp::playlists {

// Installs the reader of every playlist-file kind; the player core calls it
// with the other installers. Installing again changes nothing.
void InstallPlaylistReader();

}  // namespace ovix::mp::playlists
