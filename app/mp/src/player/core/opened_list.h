// A play list read by the background open of a URL, handed to the player
// with the play request (task 5) so that the main thread plays its entries
// without reading the list from the network again; the request's release
// destroys it.
//
// Threads: read on the task processor's thread, used on the main thread.
#pragma once

#include "oxalib/interfaces.h"
#include "tracks/playlist_record.h"

namespace ovix::mp {

struct SOpenedList final : ovix::IDestroyable {
    void Destroy() override { delete this; }
    CPlaylistFile file;
};

}  // namespace ovix::mp
