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
#include <string>

#include "util/text.h"

namespace ovix::mp {

class CDb;
class CPlayList;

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

    // ---- Loading by list kind.
    // The player's library database; null without a player. Any thread: the
    // object lives while the player runs.
    virtual CDb* LibraryDatabase() { return nullptr; }
    // The library settings' capitalisation switches for cue-sheet texts
    // ("TagNrmCapArt", "TagNrmCapAlb", "TagNrmCapTit") as the tag reader's
    // normalisation flags; none without a player. Any thread.
    virtual uint32_t CueCapitalisation() { return 0; }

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
    // The library database the scan writes into; null without a player.
    virtual CDb* GetLibraryDatabase() { return nullptr; }

    // ---- Removing songs and entries.
};

// The installed host (the default when none is); null restores the default.
IListsHost& ListsHost();
void SetListsHost(IListsHost* host);

}  // namespace ovix::mp
