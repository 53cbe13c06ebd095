// Library sources: creating, rescanning, refreshing and deleting them as
// typed tasks of the background task processor, the batch that collects
// refresh requests, the small setters of a source's options, and the bodies
// that the source jobs run on their own threads.
//
// Threads: the scheduling operations run on any thread and touch only the
// processor's queue, under its mutex; without a processor they do nothing.
// The Run… bodies run on a job thread ("mp:task-new_src", "mp:task-ref_src")
// and reach the player only through the lists host (posted tasks and the
// atomic scan token), the library only through SQL.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace oxautil {
class EventObject;
class EventQueue;
}  // namespace oxautil

namespace ovix::mp {

class CTaskProcessor;
struct SSourceRecord;

// The top folders of a library source, as paths or URLs (the payloads' type).
using SourceFolderList = std::vector<std::string>;

// How long a source task waits while another source or network job runs,
// and a delete while its source is being scanned.
inline constexpr uint32_t kSourceJobRetryMs = 5000;
// The delay of each source that ScheduleAllSourcesScan queues.
inline constexpr uint32_t kAllSourcesScanDelayMs = 1000;

// ---- Scheduling (any thread) ----

// Queues a type 1 task at once; the task owns the folders from now on (they
// are freed when it cannot be queued). False when nothing was queued.
bool ScheduleNewSource(SourceFolderList* folders, bool notify, const char* name);
// Queues a type 2 task, at once or after kSourceJobRetryMs.
bool ScheduleSourceDelete(uint32_t sourceId, bool notify, bool now);
// Refresh: re-arms the delay of a refresh of the source already queued, else
// queues a type 5 task. Rescan: queues a type 4 task (owning the folders,
// null for the stored ones). Answers the id; the folders are freed when
// nothing was queued.
uint32_t ScheduleSourceScan(uint32_t sourceId, bool refresh, SourceFolderList* folders, bool notify,
                            uint32_t delayMs);
// Every source that is not ignored (with `all`), or not ignored and marked
// for automatic refresh, with kAllSourcesScanDelayMs.
void ScheduleAllSourcesScan(bool all, bool refresh, bool notify);
// Merges a request into the queued refresh batch (type 3) or queues a new
// one, then wakes the processor. `sourceId` 0 asks for every source.
void ScheduleSourceRefreshBatch(bool full, uint32_t sourceId, bool option, uint32_t delayMs);
// Under the queue's mutex: a task of the type is queued.
bool IsTaskQueued(oxautil::EventQueue& queue, uint32_t type);
// Withdraws the scan token when it names the source (0: always) and drops
// the queued scans of the source (types 4 and 5) and its place in a queued
// batch; for 0 every queued scan and the whole batch.
void StopSourceScans(std::atomic<uint32_t>& token, uint32_t sourceId);
// The first-run check (type 14), replacing a queued one.
void ScheduleFirstRunCheck();
// True when the stored record says a scan of the source began and did not
// finish, and the source is not switched off: the scan is to be done again.
bool IsScanUnfinished(const SSourceRecord& record);
// A start's look at its sources: a rescan (type 4, at once, with notices) of
// each one whose scan did not finish. For the start-up pass only, before
// the processor runs a source job of this start: an open scan found then
// was left by an earlier run, not one under way. Answers how many it asked
// for; a library whose scans all finished costs one read of its sources.
uint32_t ScheduleUnfinishedScans();

// ---- A source's record ----

// The record (with its name when asked); false when the source does not exist.
bool GetSourceInfo(uint32_t sourceId, SSourceRecord& out, bool withName);
// While a scan of the source is open, the value is kept for when it finishes.
void SetSourceAutoRefresh(uint32_t sourceId, bool value);
void SetSourceMetaFilename(uint32_t sourceId, bool value);
void SetSourceIgnore(uint32_t sourceId, bool ignore, bool ignoreUser);

// ---- Sources on media servers ----

// Appends the ids of the sources whose first top folder lies on the server
// of that UDN ("upnp://UDN/..."; the UDN compared byte for byte); answers
// how many it appended.
uint32_t FindServerSources(const std::string& udn, std::vector<uint32_t>& out);
// The sources on media servers: high 32 bits those ignored without the
// user's asking (their server is away), low 32 bits those not ignored.
uint64_t CountServerSources();

// ---- Bodies (job threads) ----

// The bodies keep a scan open in the source's record (AutoRefreshAfterScan)
// from its start until it finishes: a new source's scan and a rescan that do
// not get through stay open; a refresh gives back the record it found.

// Creates the source and scans its folders; the new id, 0 when none was made.
uint32_t RunNewSource(const SourceFolderList* folders, bool notify, const char* name);
// Scans the source again from scratch (null folders: the stored ones).
void RunSourceRescan(uint32_t sourceId, const SourceFolderList* folders, bool notify);
// Takes out what is gone and adds what is new; true when the library changed.
bool RunSourceRefresh(uint32_t sourceId);

// Other names the callers use.
inline uint32_t CreateSource(const SourceFolderList* folders, bool notify, const char* name) {
    return RunNewSource(folders, notify, name);
}
inline void RescanSource(uint32_t sourceId, const SourceFolderList* folders, bool notify) {
    RunSourceRescan(sourceId, folders, notify);
}
inline bool UpdateSource(uint32_t sourceId) { return RunSourceRefresh(sourceId); }

// ---- Handlers of the processor (its thread) ----

void OnNewSource(CTaskProcessor& processor, oxautil::EventObject& task);
void OnDeleteSource(CTaskProcessor& processor, oxautil::EventObject& task);
void OnRefreshSources(CTaskProcessor& processor, oxautil::EventObject& task);
void OnRescanSource(CTaskProcessor& processor, oxautil::EventObject& task);
void OnUpdateSource(CTaskProcessor& processor, oxautil::EventObject& task);
void OnSetRating(CTaskProcessor& processor, oxautil::EventObject& task);
void OnFirstRunCheck(CTaskProcessor& processor, oxautil::EventObject& task);
void OnRecountPlaylists(CTaskProcessor& processor, oxautil::EventObject& task);
void OnRemoveOrphans(CTaskProcessor& processor, oxautil::EventObject& task);
void OnStoreDuration(CTaskProcessor& processor, oxautil::EventObject& task);

}  // namespace ovix::mp
