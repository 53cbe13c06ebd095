// Removing songs from the library and entries from lists: the song and list
// dialogs delete a song (with or without its file) from the library and from
// every open list that shows it, take an entry out of the queue or out of one
// list, and refresh the main list view afterwards.
//
// Threads: the main thread, inside dialog callbacks or player tasks, under
// the global player lock.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "oxalib/reference_counted.h"
#include "playlists/play_list.h"

namespace ovix::mp {

// A series of song deletions of one dialog action.
struct SSongDeletion {
    // The list the dialog acted on; null when it could not be opened.
    oxa::pointers::reference_ptr<CPlayList> list;
    // Keys of open lists updated in place that still hold entries: they stay
    // open when the batch ends.
    std::set<uint64_t> changedLists;
    // Library ids of the songs deleted in this batch.
    std::set<uint64_t> deletedIds;
};

// A list an entry is taken out of.
struct SListRemoval {
    uint32_t kind = 0;
    uint64_t listId = 0;
    CPlayList* list = nullptr;  // the player's; found or loaded by OpenListForRemoval
};

// Why this user cannot delete the local file or folder at `path` (its
// folder, or for a folder itself, shuts them out: a read-only folder or
// disk, a sticky folder and a file of another user), as the unlink would say
// it; empty when they can, or when the path is no local one.
std::string NotDeletableWhy(const std::string& path, bool folder);

// Deletes the song of an entry from the library (adding it to the ignore list
// when the file is kept) and from the open lists; unless kept, the platform
// deletes the file. False, with lists and file left alone, when the list or
// entry is missing, the entry is a cue track, or the library's transaction
// failed, or when the file is to go and cannot (NotDeletableWhy; the
// listener is told).
bool DeleteSong(SSongDeletion& batch, uint32_t kind, uint64_t list_id, uint64_t entry_id,
                bool keep_file, bool no_view_refresh);
// The name other parts use for DeleteSong.
inline bool DeleteTrackEntry(SSongDeletion& batch, uint32_t kind, uint64_t list_id,
                             uint64_t entry_id, bool keep_file, bool no_view_refresh) {
    return DeleteSong(batch, kind, list_id, entry_id, keep_file, no_view_refresh);
}
// After a batch: drops the library caches, releases the lists that were not
// updated in place, refreshes the browser and the view.
void FinishSongDeletion(SSongDeletion& batch);

// The standard queue when it is open, else null.
void OpenQueueForRemoval(CPlayList*& out);
void RemoveFromQueue(CPlayList* queue, uint64_t entry_id);
void FinishQueueRemoval(CPlayList* queue);

void OpenListForRemoval(SListRemoval& record);
// One entry in a list that allows duplicates, every entry of the id in a
// `unique` one.
void RemoveFromList(SListRemoval& record, uint64_t entry_id);
void FinishListRemoval(SListRemoval& record);

// Appends the id of every entry of the list (kind, id), in list order.
void CollectListEntryIds(uint32_t kind, uint64_t list_id, std::vector<uint64_t>& out);

// The library id of an entry's song: the CRC-64 of its full path.
uint64_t EntrySongId(const PLEntry& entry);

}  // namespace ovix::mp
