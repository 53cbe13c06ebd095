// What the removal dialog asks of the player: the remembered choice, the
// entries, folders and playlist files it decides about, the multi-selection,
// and the removals themselves. The player installs its implementation when
// the dialogs are registered; tests install their own.
//
// Threads: the main thread only, under the player's global lock. The host
// outlives every dialog opened while it is installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/library/removal_rules.h"
#include "util/selected_item.h"

namespace ovix::mp {

// An entry of a list as the removal decides on it.
struct SRemovalEntry {
    std::string path;  // the full path as the library stores it
    std::string real;  // its local path; empty when the media-source layer cannot tell
    uint64_t cueId = 0;
};

// One item of the browser's multi-selection (entry 0: the whole list).
using SRemovalItem = SSelectedItem;

class IFileRemovalHost {
public:
    virtual ~IFileRemovalHost() = default;

    // The player's "IgnoreDefChoice"; storing it marks "SETTING__UI".
    virtual bool IgnoreByDefault() = 0;
    virtual void SetIgnoreByDefault(bool ignore) = 0;

    // The entry of a list, the list loaded when it is not open; false when
    // either is missing.
    virtual bool FindEntry(int32_t list_kind, uint64_t list_id, uint64_t entry_id,
                           SRemovalEntry& out) = 0;
    // The ids of the entries of the list's first group (the queue for kind
    // 7), in list order; empty when the list cannot be opened.
    virtual std::vector<uint64_t> ListEntryIds(int32_t list_kind, uint64_t list_id) = 0;
    // A folder's and a playlist file's path with their local paths; false
    // when the library has none.
    virtual bool FolderPath(uint64_t folder_id, SRemovalEntry& out) = 0;
    virtual bool PlaylistFilePath(uint64_t id, SRemovalEntry& out) = 0;
    // The folders never deleted nor any folder above them.
    virtual removal::SKeptFolders KeptFolders() = 0;

    virtual bool IsMultiSelectOn() = 0;
    virtual std::vector<SRemovalItem> Selection() = 0;
    virtual void EndMultiSelect() = 0;

    // The directory watches' checks wait `ms` (0xFFFFFFFF: until told again).
    virtual void PostponeWatches(uint64_t ms) = 0;
    // One track, with or without its file; removals of one Done form a
    // batch that FinishTracks ends. A cue track stays as it is.
    virtual void RemoveTrack(int32_t list_kind, uint64_t list_id, uint64_t entry_id,
                             bool delete_file) = 0;
    virtual void FinishTracks() = 0;
    virtual void RemovePlaylistFile(uint64_t id, bool delete_file) = 0;
    virtual void RemoveFolder(uint64_t folder_id, bool delete_folder) = 0;
    // The library refresh task, and the playlists category refreshed with
    // the playlist-file caches dropped.
    virtual void PostLibraryRefresh() = 0;
    virtual void RefreshPlaylists() = 0;
    virtual void ShowRemovalNotice() = 0;
};

void SetFileRemovalHost(IFileRemovalHost* host);
IFileRemovalHost* FileRemovalHost();

}  // namespace ovix::mp
