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
    // The library database the source jobs read and write; null without one
    // (the jobs then change nothing). Any thread; it outlives the jobs.
    virtual CDb* Database() { return nullptr; }
    // The scan token: the id of the source being scanned, 0 when none. A scan
    // goes on only while the token equals its source id; the player withdraws
    // it (exchange with 0) to stop a scan. Any thread, atomic reads and
    // exchanges. Without a player a process-wide token stands in, which
    // nothing but the source jobs change.
    virtual std::atomic<uint32_t>& ScanToken();
    // Marks the source as being scanned (on) or no longer, with the refresh
    // flag (the player's task 70: the mark changes on the main thread). Any
    // thread; nothing without a player.
    virtual void PostSourceScanState(uint32_t /*sourceId*/, bool /*refresh*/, bool /*on*/) {}
    // A scan's progress: merged into the player's queued progress task or
    // posted anew (task 65); the path only when one is given. Any thread.
    virtual void ReportScanProgress(uint32_t /*sourceId*/, int32_t /*filesAdded*/,
                                    int32_t /*foldersDone*/, const char* /*path*/) {}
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
