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

    // ---- Shuffle and navigation.

    // ---- Entry texts and sort.

    // ---- Loading by list kind.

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
};

// The installed host (the default when none is); null restores the default.
IListsHost& ListsHost();
void SetListsHost(IListsHost* host);

}  // namespace ovix::mp
