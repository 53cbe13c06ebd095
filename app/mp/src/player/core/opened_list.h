// A play list read by the background open of a URL, handed to the player
// with the play request (task 5) so that the main thread plays its entries
// without reading the list from the network again; the request's release
// destroys it.
//
// Threads: read on the task processor's thread, used on the main thread.
#pragma once

#include <string>

#include "oxalib/file.h"
#include "oxalib/interfaces.h"
#include "tracks/playlist_record.h"

namespace ovix::mp {

struct SOpenedList final : ovix::IDestroyable {
    SOpenedList() = default;
    SOpenedList(const SOpenedList&) = delete;
    SOpenedList& operator=(const SOpenedList&) = delete;
    ~SOpenedList() override {
        if (held != nullptr) held->Release();
    }
    void Destroy() override { delete this; }
    CPlaylistFile file;
    // A share file's cue sheet comes with the file it was read from, as the
    // open holds it (its reference owned here until the player takes it),
    // and the file's URL: its first track is made of it, not downloaded
    // again.
    ovix::IFile* held = nullptr;
    std::string heldUrl;
};

}  // namespace ovix::mp
