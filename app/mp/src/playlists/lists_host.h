// What the play lists, the folder scan and the source jobs need of the player
// above them. The player installs its host at start-up; until then (and in
// tests that install none) the default answers as "no player": lists are
// destroyed at once, nothing is posted, no scan token is set.
//
// Threads: the installed host must outlive every call; it is installed on the
// main thread before other threads start. Each hook says which threads call it.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "util/text.h"

namespace ovix::mp {

class CDb;
class CPlayList;
struct PLEntry;
struct PLPosition;

// The main list view as the removal refreshes it: a fixed number of rows, each
// showing an entry of the shown list at its list position, or something else.
class IRemovalListView {
public:
    virtual ~IRemovalListView() = default;
    virtual uint32_t RowCount() = 0;
    // The entry row `row` shows (null when it shows none); `entry_row` tells
    // whether it is a play-list entry row, `at` is the entry's list position.
    virtual PLEntry* RowEntry(uint32_t row, bool& entry_row, PLPosition& at) = 0;
    // Fills every row again, from the list's current position.
    virtual void RefillFromCurrent(CPlayList& list) = 0;
    // Refreshes the rows from a list position (null: the current position).
    virtual void RefreshRowsFrom(CPlayList& list, const PLPosition* at) = 0;
    // Whether the rows glide on their own (a fling under no finger): a
    // refresh then does nothing, and one that must be made waits for them.
    virtual bool Coasting() { return false; }
};

// The player options the library tree follows.
struct STreeOptions {
    bool sortSourcesByName = false;     // `SortSources` is 1
    std::vector<uint32_t> sourceOrder;  // the source ids of `SrcOrder`
    bool trackNumbers = false;          // `TrListTrackNr`
    bool albumInAlbum = false;          // `TrListAlbumInAlbum`
    bool playlists = false;             // the "Playlist" widget option
    bool recentlyAdded = false;
    bool recentlyPlayed = false;
    bool mostPlayed = false;
};

class IListsHost {
public:
    virtual ~IListsHost() = default;

    // ---- The model.
    // Hands the list to the player's release (it leaves the map of open lists
    // and the active list, "DEVENT_TYPE__PLIST_INACTIVE" is announced, it is
    // destroyed). False when there is no player: the caller destroys it.
    // Main thread or under the global lock.
    virtual bool ReleasePlayList(CPlayList*) { return false; }
    // The library's display name of a category item (list kind, id); false
    // (and `out` untouched) when it has none or there is no library. The
    // thread that builds the list's title.
    virtual bool GetCategoryItemName(uint32_t kind, uint64_t id, WString& out) { return false; }
    // Rewrites a text holding right-to-left characters into display order, in
    // place. Without a player the text stays in logical order. Any thread.
    virtual void ReorderToVisual(WString& text) {}

    // ---- Shuffle and navigation.

    // ---- Entry texts and sort.
    // Main thread or under the global lock, or a loader's thread for a list
    // the player does not know yet. Texts handed out are borrowed from the
    // library's caches and live until the caches reload.
    //
    // The library option `DbNoPrefix`: text modes sort in natural order after
    // a leading article instead of by the plain folded comparison.
    virtual bool SortsAfterArticles() { return false; }
    // The option "FNameAsMeta": folder lists (kind 9) show file names.
    virtual bool FileNamesAsTexts() { return false; }
    // The stored sort setup of a list (kind, id), else that of the kind's id
    // 0, else the kind's built-in mode with flags 0; false (outputs unchanged)
    // when none is stored and the built-in mode is the default.
    virtual bool GetGroupSortOrder(uint32_t kind, uint64_t list_id, uint32_t& mode,
                                   uint32_t& flags);
    // The album's year text (null when it has none); false without a record.
    virtual bool FindAlbumYear(uint64_t album_id, const unsigned short*& year) { return false; }
    // The composer's name (null when it has none); false without a record.
    virtual bool FindComposerName(uint64_t composer_id, const unsigned short*& name) {
        return false;
    }
    // The track's tempo in beats per minute; false without a tempo record.
    virtual bool FindTrackTempo(uint64_t track_id, int32_t& bpm) { return false; }
    // The user's rating of a track; 0 when unrated.
    virtual int32_t GetTrackRating(uint64_t track_id) { return 0; }

    // ---- Loading by list kind.
    // The player's library database (the loaders read it, the scan and the
    // source jobs write it); null without a player. Any thread: the object
    // lives while the player runs.
    virtual CDb* LibraryDatabase() { return nullptr; }

    // The library tree: the media server's thread, or the main thread.
    // True while the player exists: the tree is walked only then.
    virtual bool PlayerRunning() { return false; }
    // The global player lock, held for a whole walk of the tree.
    virtual void LockPlayer() {}
    virtual void UnlockPlayer() {}
    // The browser's category indexes in display order; empty without a player.
    virtual std::vector<uint32_t> BrowserCategories() { return {}; }
    // The player's media folder (icon files); empty without a player.
    virtual std::string MediaFolder() { return {}; }
    // The player options the tree reads; all off without a player.
    virtual STreeOptions TreeOptions() { return {}; }

    // ---- Playlist files.
    // The player's library option words (the "Db..." switches and the tag
    // normalisation flags of "SETTING__MLIBRARY"), handed on to the tag
    // readers; none without a player. Any thread.
    virtual void GetLibraryOptionWords(uint32_t& library_flags, uint32_t& norm_flags) {
        library_flags = 0;
        norm_flags = 0;
    }

    // ---- The folder scan and the source jobs.
    // The player's scan token: the source whose scan may go on, 0 for none.
    // The source jobs exchange it around a scan; anybody changes it to stop
    // the scan, which reads it before every step. Any thread, atomically.
    // Without a player there is no token: it reads 0 and stays 0.
    virtual std::uint32_t GetScanToken() { return 0; }
    virtual std::uint32_t ExchangeScanToken(std::uint32_t source_id) { return 0; }
    // Adds the source to the player's map of sources being scanned (with the
    // refresh flag) or removes it, through player task 70. Any thread.
    virtual void PostSourceScanState(std::uint32_t source_id, bool refresh, bool on) {}
    // Updates the queued player task 65 (the path only when given) or posts a
    // new one: the main thread shows the scan's progress. Any thread.
    virtual void ReportScanProgress(std::int32_t source_id, std::int32_t files_added,
                                    std::int32_t folders_done, const char* path) {}
    // The library switches the scan reads (bits of "SETTING__MLIBRARY": 0
    // "DbNoTagWAV" to 8 "DbNoPrefix"), the tag normalisation bits ("TagNrmCap*")
    // and the player's "UPnPMetaFileFallback" option. Any thread, without the
    // global lock.
    struct SScanSettings {
        std::uint32_t scanFlags = 0;
        std::uint32_t capFlags = 0;
        bool upnpFileFallback = false;
    };
    virtual SScanSettings GetScanSettings() { return {}; }
    // True while the player marks the source as being scanned; `state`
    // (when given) receives the mark's state byte. Any thread.
    virtual bool GetSourceScanState(uint32_t /*sourceId*/, uint8_t* /*state*/) { return false; }
    // Withdraws the scan of the source (0: of every source) and drops its
    // queued scans and its place in a queued refresh batch. Any thread.
    virtual void StopSourceScan(uint32_t /*sourceId*/) {}
    // The player's task 71: the source was added or deleted (events, the
    // platform's "DB_SOURCE_MODIFIED"). Any thread.
    virtual void PostSourceModified(uint32_t /*sourceId*/, bool /*added*/, bool /*deleted*/) {}
    // The library changed for the source (the player's database-updated
    // task). Any thread.
    virtual void PostDbUpdated(int32_t /*sourceId*/, bool /*unchanged*/, bool /*newSource*/,
                               bool /*third*/) {}
    // A message to the platform ("DB_SOURCE_MODIFIED", "DB_SOURCE_UPDATED").
    virtual void PostPlatformMessage(const char* /*name*/) {}
    // The network-state check (forced: after 1000 ms). Any thread.
    virtual void PostNetStateCheck(bool /*forced*/, bool /*second*/, bool /*third*/) {}
    // The progress notice of a source job: kind 0 scan, 1 delete, with its
    // (localised) text. Any thread.
    virtual void ShowProgressNotice(int32_t /*kind*/, const char* /*text*/) {}
    virtual void HideProgressNotice(int32_t /*kind*/) {}
    // After a rating was stored or removed on the task thread (the player's
    // task 14). Any thread.
    virtual void PostRatingStored(uint64_t /*trackId*/, int32_t /*rating*/) {}
    // The own media server's content changed (its update id moves on).
    virtual void NotifyMediaServerContent() {}
    // Re-reads the library's external playlists and their counts, then the
    // player's library-job-done task. Task thread.
    virtual void RecountExternalPlaylists() {}

    // ---- Removing songs and entries.
    // Main thread, under the global lock. Without a player no list is open,
    // nothing is removed and nothing is shown.
    //
    // The player's open list of (kind, id), or null.
    virtual CPlayList* FindOpenList(uint32_t kind, uint64_t list_id) { return nullptr; }
    // Opens and fills a list through the player's open operation, registered
    // among the open lists when asked; null when nothing could be loaded.
    virtual CPlayList* LoadList(uint32_t kind, uint64_t list_id, bool register_list) {
        return nullptr;
    }
    // The standard queue when it is open (it is not loaded for this).
    virtual CPlayList* OpenQueue() { return nullptr; }
    // The player's assembled list, when it has one.
    virtual CPlayList* AssembledList() { return nullptr; }
    // The list the library browser's current layer shows, or null.
    virtual CPlayList* BrowserLayerList() { return nullptr; }
    // The player's entry removal (it looks after the playing entry, the view
    // and the statistics tables); true when an entry was removed.
    virtual bool RemoveListEntry(CPlayList*, uint64_t entry_id, bool no_view_refresh) {
        return false;
    }
    // The entry is about to go: when it plays, playback moves on.
    virtual void OnEntryRemoved(uint64_t entry_id) {}
    // A recording into the song's file stops as failed.
    virtual void StopRecordingTo(uint64_t song_id) {}
    // Asks the platform to delete the file.
    virtual void RequestFileDeletion(const std::string& path) {}
    virtual void BrowserBack() {}
    // Releases every open list whose key is not in the set (null: all).
    virtual void ReleaseOpenListsExcept(const std::set<uint64_t>* keep_keys) {}
    // Reads the stored queue settings again.
    virtual void ReloadQueueSettings() {}
    virtual void RefreshCategoryCount(int32_t category) {}
    virtual void RefreshAllCategoryCounts() {}
    virtual void SetDirtyFlag(uint32_t bit) {}
    virtual void SelectPlayList(CPlayList*) {}
    virtual void ShowCategory(uint32_t list_kind) {}
    virtual void PostListRefresh(uint32_t list_kind, int32_t delay_ms) {}
    // The open list's entries marked `describeLater` are described in slices
    // across the frames (CPlayList::DescribeSomeEntries), so that a large
    // playlist file's load keeps the window drawing. False when no frames
    // would run them (no player, no visible interface, a list the player has
    // not opened): the load describes them at once. Main thread.
    virtual bool DescribeEntriesLater(CPlayList& list) { return false; }
    // A playlist file's list was edited and could not be written back to its
    // file (a format the player only reads, such as XSPF; a read-only file; a
    // full disk): the listener is told, so that the edit is not taken for kept.
    virtual void ReportPlaylistNotSaved(const CPlayList& list) {}
    // A file the listener asked to delete cannot be (`why`: the system's
    // reason, such as a read-only folder): nothing was removed, and the
    // listener is told so.
    virtual void ReportNotDeleted(const std::string& path, const std::string& why) {}
    // Closes the main screen's bottom-controls widget when it is open.
    virtual void CloseBottomControls() {}
    // The main list view, null when there is none.
    virtual IRemovalListView* MainListView() { return nullptr; }
};

// The installed host (the default when none is); null restores the default.
IListsHost& ListsHost();
void SetListsHost(IListsHost* host);

}  // namespace ovix::mp
