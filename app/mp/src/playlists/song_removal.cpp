// Deleting songs and removing entries: the library's rows go in one
// transaction, the open lists lose the entries through the player's entry
// removal, and the main list view is refreshed so that it keeps its place.
#include "playlists/song_removal.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "db/cache/library_cache.h"
#include "db/db_host.h"
#include "ovixsql/sql.h"
#include "playlists/list_loaders.h"
#include "playlists/lists_host.h"
#include "util/files/file_access.h"
#include "util/ids.h"

namespace ovix::mp {

namespace {

// The queue's browser category and the player's refresh-request bit for it.
constexpr int32_t kQueueCategory = 6;
constexpr uint32_t kQueueDirtyBit = 19;
// An entry's cue sheet id of a file that is no library song.
constexpr uint64_t kRemovalNoSheet = ~uint64_t{0};

bool IsSheetTrackEntry(const PLEntry& entry) {
    return entry.cueId != 0 && entry.cueId != kRemovalNoSheet;
}

// The entry of an id: `current` first, then the index.
PLEntry* FindRemovalEntry(CPlayList& list, uint64_t entry_id) {
    if (list.current != nullptr && list.current->id == entry_id) return list.current;
    const PLPosition* found = list.index.find(entry_id);
    if (found == nullptr) return nullptr;
    return list.EntryAt(*found);
}

// The calling thread's collecting transaction, ended once and synchronously:
// the caller must learn whether the block was committed or rolled back. The
// layer refuses the first begin after a failed block (and resets it), so a
// refusal is tried once more.
class CDeletionTransaction {
public:
    explicit CDeletionTransaction(sql::IDevice* connection)
        : connection_(connection), begun_(Begin(connection) || Begin(connection)) {}
    ~CDeletionTransaction() { End(); }
    bool Begun() const { return begun_; }
    CDeletionTransaction(const CDeletionTransaction&) = delete;
    CDeletionTransaction& operator=(const CDeletionTransaction&) = delete;

    // True when the statements were committed.
    bool End() {
        if (!begun_) return false;
        begun_ = false;
        return sql::EndStaticTransaction(connection_, false) == sql::result::ok;
    }

private:
    static bool Begin(sql::IDevice* connection) {
        return sql::BeginStaticTransaction(connection) == sql::result::ok;
    }
    sql::IDevice* connection_;
    bool begun_;
};

// The library's rows of the song: ignore-list row (when the file stays), its
// source memberships, its details and links, in one block.
bool DeleteSongRows(CDb& db, uint64_t song_id, const std::string& path, bool keep_file) {
    CDeletionTransaction transaction(db.GetConnection());
    if (!transaction.Begun()) return false;
    if (keep_file) db.SetIgnoredTrackPath(static_cast<int64_t>(song_id), path);
    db.RemoveTrackFromAllSources(song_id);
    db.DeleteTrackDetails(song_id, true, keep_file);
    return transaction.End();
}

// Removes every entry of the id through the player; true when the list still
// holds entries afterwards.
bool RemoveAllOf(CPlayList* list, uint64_t entry_id, bool no_view_refresh) {
    if (list == nullptr) return false;
    while (ListsHost().RemoveListEntry(list, entry_id, no_view_refresh)) {
    }
    return list->GetEntryCount() != 0;
}

CPlayList* FindOrLoadRemovalList(uint32_t kind, uint64_t list_id, bool& loaded) {
    loaded = false;
    if (CPlayList* open = ListsHost().FindOpenList(kind, list_id)) return open;
    CPlayList* list = ListsHost().LoadList(kind, list_id, true);
    loaded = list != nullptr;
    return list;
}

// Is the entry's song still in the library and shown? A cue track is while
// its sheet still has the track and the sheet's song is not hidden.
bool SongStillShown(CDb& db, const PLEntry& entry) {
    if (!IsSheetTrackEntry(entry)) {
        const CDb::SMusicProto* song = db.FindTrackDetails(entry.id);
        return song != nullptr && song->hidden == 0;
    }
    const CDb::SCueProto* sheet = db.FindCueSheet(entry.cueId);
    if (sheet == nullptr) return false;
    for (const CDb::SCueTrack& track : sheet->tracks) {
        if (track.trackNumber != entry.cueTrack) continue;
        const CDb::SCueTrackRef* ref = db.FindCueTrack(track.id);
        const CDb::SMusicProto* song =
            ref != nullptr ? db.FindTrackDetails(ref->audioTrack) : nullptr;
        return song != nullptr && song->hidden == 0;
    }
    return false;
}

// Whether this thread may unlink what others own in a sticky folder: the
// file-owner override (CAP_FOWNER) in its effective set, as root has.
bool OverridesStickyFolders() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// A sticky folder (/tmp's 1777, a shared drop folder) lets an entry go only
// for the entry's owner, the folder's owner or a holder of that override;
// the unlink refuses anyone else with EPERM, however writable the folder.
bool StickyFolderRefuses(const std::string& parent, const std::string& path) {
    struct stat folder {};
    struct stat entry {};
    if (::stat(parent.c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return false;
    if (::lstat(path.c_str(), &entry) != 0) return false;
    const uid_t me = ::geteuid();
    return entry.st_uid != me && folder.st_uid != me && !OverridesStickyFolders();
}

// Whether the unlink's own credentials may write and enter `path`; errno
// holds the reason when not.
bool MayWriteIn(const std::string& path) {
    const int why = util::EffectiveAccessRefusal(path, W_OK | X_OK);
    errno = why;
    return why == 0 || why == ENOENT;
}

}  // namespace

std::string NotDeletableWhy(const std::string& path, bool folder) {
    if (path.empty() || path[0] != '/') return {};
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!MayWriteIn(parent)) return std::strerror(errno);
    if (StickyFolderRefuses(parent, path)) return std::strerror(EPERM);
    // A folder's own entries go from it too.
    if (folder && !MayWriteIn(path)) return std::strerror(errno);
    return {};
}

uint64_t EntrySongId(const PLEntry& entry) {
    const std::string path = entry.FullPath();
    return util::Crc64Hash(path.data(), path.size());
}

// ---- song deletion ------------------------------------------------------------------

bool DeleteSong(SSongDeletion& batch, uint32_t kind, uint64_t list_id, uint64_t entry_id,
                bool keep_file, bool no_view_refresh) {
    bool loaded = false;
    batch.list.reset(FindOrLoadRemovalList(kind, list_id, loaded));
    CPlayList* list = batch.list.get();
    if (list == nullptr) return false;
    const PLEntry* entry = FindRemovalEntry(*list, entry_id);
    if (entry == nullptr || IsSheetTrackEntry(*entry)) return false;
    const std::string path = entry->FullPath();
    const uint64_t song_id = EntrySongId(*entry);
    CDb* db = LibraryDatabase();
    if (db == nullptr) return false;
    IListsHost& host = ListsHost();
    // A file that cannot go would stay on the disk while its rows, rating
    // and play counts went, and come back as a new song at the next scan.
    if (!keep_file) {
        const std::string why = NotDeletableWhy(path, false);
        if (!why.empty()) {
            host.ReportNotDeleted(path, why);
            return false;
        }
    }
    host.StopRecordingTo(song_id);
    // A transaction that did not commit deleted nothing: the lists and the
    // file stay as they are.
    if (!DeleteSongRows(*db, song_id, path, keep_file)) return false;
    batch.deletedIds.insert(song_id);

    CPlayList* queue = host.OpenQueue();
    CPlayList* assembled = host.AssembledList();
    CPlayList* shown = host.BrowserLayerList();
    for (CPlayList* changed : {queue, assembled, list}) {
        if (RemoveAllOf(changed, entry_id, no_view_refresh))
            batch.changedLists.insert(changed->key);
    }
    if (shown != nullptr && shown != queue && shown != assembled && shown != list &&
        RemoveAllOf(shown, entry_id, no_view_refresh))
        batch.changedLists.insert(shown->key);
    if (!keep_file) host.RequestFileDeletion(path);
    return true;
}

void FinishSongDeletion(SSongDeletion& batch) {
    if (batch.deletedIds.empty()) return;
    IListsHost& host = ListsHost();
    if (CDb* db = LibraryDatabase()) db->ClearLibraryCache();
    CPlayList* shown = host.BrowserLayerList();
    if (shown != nullptr && shown->GetEntryCount() == 0) {
        batch.changedLists.erase(shown->key);
        host.BrowserBack();
    }
    host.ReleaseOpenListsExcept(&batch.changedLists);
    host.ReloadQueueSettings();
    shown = host.BrowserLayerList();
    if (shown != nullptr && shown->GetEntryCount() != 0)
        shown->RefreshListViewAfterRemoval(batch.deletedIds);
    host.RefreshAllCategoryCounts();
}

// ---- the queue and one list -------------------------------------------------------------

void OpenQueueForRemoval(CPlayList*& out) { out = ListsHost().OpenQueue(); }

void RemoveFromQueue(CPlayList* queue, uint64_t entry_id) {
    if (queue == nullptr || FindRemovalEntry(*queue, entry_id) == nullptr) return;
    ListsHost().OnEntryRemoved(entry_id);
    if (queue->groups.empty()) return;
    PLEntryList& entries = queue->groups.front()->entries;
    auto node = std::find_if(entries.begin(), entries.end(),
                             [entry_id](const PLEntry* e) { return e->id == entry_id; });
    if (node != entries.end() && queue->RemoveAt(node)) queue->PurgeGroups();
    if (queue->GetEntryCount() != 0) queue->RefreshListViewAfterRemoval({entry_id});
}

void FinishQueueRemoval(CPlayList* queue) {
    if (queue == nullptr) return;
    IListsHost& host = ListsHost();
    if (queue->GetEntryCount() != 0) {
        host.RefreshCategoryCount(kQueueCategory);
        host.SetDirtyFlag(kQueueDirtyBit);
    } else {
        host.SelectPlayList(queue);
    }
}

void OpenListForRemoval(SListRemoval& record) {
    bool loaded = false;
    record.list = FindOrLoadRemovalList(record.kind, record.listId, loaded);
}

void RemoveFromList(SListRemoval& record, uint64_t entry_id) {
    if (record.list == nullptr) return;
    IListsHost& host = ListsHost();
    host.CloseBottomControls();
    while (host.RemoveListEntry(record.list, entry_id, false) && record.list->unique != 0) {
    }
}

void FinishListRemoval(SListRemoval& record) {
    CPlayList* list = record.list;
    if (list == nullptr) return;
    IListsHost& host = ListsHost();
    if (list->type == kListPlaylistFile && !list->SaveToPlaylistFile())
        host.ReportPlaylistNotSaved(*list);
    if (list->GetEntryCount() == 0) host.BrowserBack();
    host.ShowCategory(list->type);
    host.PostListRefresh(list->type, 0);
}

void CollectListEntryIds(uint32_t kind, uint64_t list_id, std::vector<uint64_t>& out) {
    IListsHost& host = ListsHost();
    CPlayList* list = host.FindOpenList(kind, list_id);
    const bool loaded = list == nullptr;
    if (loaded) list = host.LoadList(kind, list_id, false);
    if (list == nullptr) return;
    for (const PLGroup* section : list->groups)
        for (const PLEntry* entry : section->entries) out.push_back(entry->id);
    if (loaded) ReleasePlayList(list);
}

// ---- purge after a rescan ------------------------------------------------------------------

bool CPlayList::PurgeMissingSongs() {
    CDb* db = LibraryDatabase();
    if (groups.empty() || db == nullptr) return false;
    bool removed = false;
    for (bool found = true; found;) {
        found = false;
        for (PLGroup* section : groups) {
            auto gone = std::find_if(section->entries.begin(), section->entries.end(),
                                     [db](const PLEntry* e) { return !SongStillShown(*db, *e); });
            if (gone == section->entries.end()) continue;
            // Only the first section's entries can be removed; another
            // section's entry ends the purge.
            PLEntryList& first = groups.front()->entries;
            const uint64_t gone_id = (*gone)->id;
            auto node = std::find_if(first.begin(), first.end(),
                                     [gone_id](const PLEntry* e) { return e->id == gone_id; });
            if (node == first.end() || !RemoveAt(node)) return removed;
            PurgeGroups();
            removed = true;
            found = true;
            break;
        }
    }
    return removed;
}

// ---- the main list view ----------------------------------------------------------------------

void CPlayList::RefreshListViewAfterRemoval(const std::set<uint64_t>& removed_ids) {
    IRemovalListView* view = ListsHost().MainListView();
    if (view == nullptr || view->RowCount() == 0) return;
    const uint32_t rows = view->RowCount();
    if (GetEntryCount() <= rows) {
        view->RefillFromCurrent(*this);
        return;
    }
    bool passed_removed = false;
    bool met_entries = false;
    for (uint32_t row = 0; row < rows; ++row) {
        bool entry_row = false;
        PLPosition at{};
        const PLEntry* entry = view->RowEntry(row, entry_row, at);
        if (entry == nullptr) continue;
        met_entries = true;
        if (!entry_row) {
            view->RefillFromCurrent(*this);
            return;
        }
        if (removed_ids.count(entry->id) != 0) {
            passed_removed = true;
            continue;
        }
        view->RefreshRowsFrom(*this, passed_removed ? nullptr : &at);
        return;
    }
    if (met_entries) {
        view->RefreshRowsFrom(*this, nullptr);
    } else {
        view->RefillFromCurrent(*this);
    }
}

void CPlayList::RefreshListViewFromCurrent() {
    IRemovalListView* view = ListsHost().MainListView();
    if (view == nullptr || view->RowCount() == 0) return;
    const uint32_t rows = view->RowCount();
    if (GetEntryCount() <= rows + 1) {
        view->RefillFromCurrent(*this);
        return;
    }
    for (uint32_t row = 0; row < rows; ++row) {
        bool entry_row = false;
        PLPosition at{};
        if (view->RowEntry(row, entry_row, at) == nullptr) continue;
        if (entry_row) {
            view->RefreshRowsFrom(*this, nullptr);
        } else {
            view->RefillFromCurrent(*this);
        }
        return;
    }
    view->RefillFromCurrent(*this);
}

}  // namespace ovix::mp
