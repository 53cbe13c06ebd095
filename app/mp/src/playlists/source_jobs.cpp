// The background task processor's handlers of the library-source and library
// database tasks, and the jobs that run the source bodies on their own
// threads: "mp:task-new_src" creates a source, "mp:task-ref_src" rescans or
// refreshes one. Source work is serialised: a source task waits in 5000 ms
// steps while any source or network job runs.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "db/db.h"
#include "online/task_processor.h"
#include "playlists/lists_host.h"
#include "playlists/source_tasks.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

constexpr const char* kNewSourceJob = "mp:task-new_src";
constexpr const char* kRefreshSourceJob = "mp:task-ref_src";
// Priority levels of the jobs on the foundation's 0..12 scale.
constexpr int kScanJobPriority = 6;
constexpr int kUpdateJobPriority = 3;

// Notice kinds of the player's progress notices.
constexpr int32_t kScanNotice = 0;
constexpr int32_t kDeleteNotice = 1;

void ShowNotice(int32_t kind, const char* key) {
    const std::string text = util::Texts().GetLocalizedText(key) + " ...";
    ListsHost().ShowProgressNotice(kind, text.c_str());
}

template <class T>
T* Pointer(const oxa::threads::task_args& args, size_t index) {
    return CTaskProcessor::WordPointer<T>(args, index);
}

// While another source or network job runs, the task goes back into the
// queue unchanged (its owned fields move with it) for another 5000 ms.
template <class Record>
bool PostponedWhileBusy(CTaskProcessor& processor, Record& record, uint32_t type) {
    if (!processor.IsSourceJobRunning()) return false;
    if (oxautil::EventObject* again = NewTask(type, record, kSourceJobRetryMs)) {
        record = Record{};  // the new task owns what the payload owned
        processor.PostDelayed(again, kSourceJobRetryMs);
    }
    return true;
}

// ---- Jobs (their own threads) ----

// What the words of a new-source job own (name, folders), freed when a stop
// came before its body ran; the body frees them otherwise.
void ReleaseNewSourceWords(oxa::threads::task_args& args) {
    delete Pointer<std::string>(args, 0);
    delete Pointer<SourceFolderList>(args, 1);
}

// The same for a rescan job's folder list.
void ReleaseRescanWords(oxa::threads::task_args& args) {
    delete Pointer<SourceFolderList>(args, 1);
}

void NewSourceJob(CTaskProcessor&, oxa::threads::task_args& args) {
    std::unique_ptr<std::string> name(Pointer<std::string>(args, 0));
    std::unique_ptr<SourceFolderList> folders(Pointer<SourceFolderList>(args, 1));
    const bool notify = args[2] != 0;
    if (notify) ShowNotice(kScanNotice, "NOTIFY__SOURCE_SCAN_PROGRESS");
    const uint32_t id = CreateSource(folders.get(), notify, name ? name->c_str() : nullptr);
    if (notify) ListsHost().HideProgressNotice(kScanNotice);
    ListsHost().PostDbUpdated(static_cast<int32_t>(id), false, true, false);
    ListsHost().PostPlatformMessage("DB_SOURCE_MODIFIED");
}

void RescanSourceJob(CTaskProcessor&, oxa::threads::task_args& args) {
    const auto id = static_cast<uint32_t>(args[0]);
    std::unique_ptr<SourceFolderList> folders(Pointer<SourceFolderList>(args, 1));
    const bool notify = args[2] != 0;
    if (notify) ShowNotice(kScanNotice, "NOTIFY__SOURCE_SCAN_PROGRESS");
    RescanSource(id, folders.get(), notify);
    if (notify) ListsHost().HideProgressNotice(kScanNotice);
    ListsHost().PostDbUpdated(static_cast<int32_t>(id), false, false, false);
    ListsHost().PostPlatformMessage("DB_SOURCE_UPDATED");
}

void UpdateSourceJob(CTaskProcessor&, oxa::threads::task_args& args) {
    const auto id = static_cast<uint32_t>(args[0]);
    const bool changed = UpdateSource(id);
    ListsHost().PostDbUpdated(static_cast<int32_t>(id), !changed, false, false);
    ListsHost().PostPlatformMessage("DB_SOURCE_UPDATED");
}

}  // namespace

// ---- Handlers (the processor's thread) ----

void OnNewSource(CTaskProcessor& processor, oxautil::EventObject& task) {
    auto* record = TaskPayload<SNewSourceTask>(task, kBgNewSource);
    if (record == nullptr || PostponedWhileBusy(processor, *record, kBgNewSource)) return;
    if (record->folders == nullptr) return;
    if (processor.StartJobWith(&NewSourceJob,
                               {CTaskProcessor::Word(record->name),
                                CTaskProcessor::Word(record->folders), record->notify},
                               kNewSourceJob, kScanJobPriority, &ReleaseNewSourceWords)) {
        // The job owns them now.
        record->name = nullptr;
        record->folders = nullptr;
    }
}

void OnDeleteSource(CTaskProcessor&, oxautil::EventObject& task) {
    auto* record = TaskPayload<SDeleteSourceTask>(task, kBgDeleteSource);
    if (record == nullptr) return;
    IListsHost& host = ListsHost();
    const uint32_t id = record->sourceId;
    // A source being scanned goes once its scan has stopped.
    if (host.GetSourceScanState(id, nullptr)) {
        host.StopSourceScan(id);
        ScheduleSourceDelete(id, record->notify != 0, false);
        return;
    }
    if (record->notify) ShowNotice(kDeleteNotice, "NOTIFY__SOURCE_DEL_PROGRESS");
    host.StopSourceScan(id);
    if (CDb* db = host.LibraryDatabase()) db->RemovePlaylist(id, nullptr, true);
    if (record->notify) host.HideProgressNotice(kDeleteNotice);
    host.PostSourceModified(id, false, true);
}

void OnRefreshSources(CTaskProcessor&, oxautil::EventObject& task) {
    auto* batch = TaskPayload<SRefreshBatchTask>(task, kBgRefreshSources);
    if (batch == nullptr) return;
    if (batch->full == 0 && batch->allSources == 0 && batch->ids != nullptr) {
        for (uint32_t id : *batch->ids) {
            SSourceRecord record;
            if (GetSourceInfo(id, record, false) && record.AutoRefresh && !record.Ignore)
                ScheduleSourceScan(id, batch->option != 0, nullptr, false, 0);
        }
        return;
    }
    ScheduleAllSourcesScan(batch->full != 0, batch->option != 0, false);
    // A source asked for by name starts now, whatever else the batch holds:
    // its refresh, queued above for the next second, moves to now (a refresh
    // waits once per source). A full rescan has no such merge, and keeps the
    // one it queued.
    if (batch->option == 0 || batch->ids == nullptr) return;
    for (uint32_t id : *batch->ids) {
        SSourceRecord record;
        if (GetSourceInfo(id, record, false) && !record.Ignore &&
            (batch->full != 0 || record.AutoRefresh))
            ScheduleSourceScan(id, true, nullptr, false, 0);
    }
}

void OnRescanSource(CTaskProcessor& processor, oxautil::EventObject& task) {
    auto* record = TaskPayload<SRescanSourceTask>(task, kBgRescanSource);
    if (record == nullptr || PostponedWhileBusy(processor, *record, kBgRescanSource)) return;
    if (processor.StartJobWith(
            &RescanSourceJob,
            {record->sourceId, CTaskProcessor::Word(record->folders), record->notify},
            kRefreshSourceJob, kScanJobPriority, &ReleaseRescanWords))
        record->folders = nullptr;
}

void OnUpdateSource(CTaskProcessor& processor, oxautil::EventObject& task) {
    auto* record = TaskPayload<SUpdateSourceTask>(task, kBgUpdateSource);
    if (record == nullptr || PostponedWhileBusy(processor, *record, kBgUpdateSource)) return;
    // A refresh runs at once: its words own nothing a stop would have to
    // free, and the start's wait only made every refresh later.
    processor.StartJobWith(&UpdateSourceJob, {record->sourceId}, kRefreshSourceJob,
                           kUpdateJobPriority, nullptr, 0);
}

void OnSetRating(CTaskProcessor&, oxautil::EventObject& task) {
    auto* record = TaskPayload<SSetRatingTask>(task, kBgSetRating);
    CDb* db = ListsHost().LibraryDatabase();
    if (record == nullptr || db == nullptr) return;
    if (record->rating != 0)
        db->SetTrackRating(record->trackId, record->rating);
    else
        db->DeleteTrackRating(record->trackId);
    ListsHost().NotifyMediaServerContent();
    ListsHost().PostRatingStored(record->trackId, record->rating);
}

void OnStoreDuration(CTaskProcessor&, oxautil::EventObject& task) {
    auto* record = TaskPayload<SStoreDurationTask>(task, kBgStoreDuration);
    CDb* db = ListsHost().LibraryDatabase();
    if (record != nullptr && db != nullptr)
        db->SetTrackDuration(record->trackId, static_cast<int64_t>(record->duration));
}

void OnFirstRunCheck(CTaskProcessor&, oxautil::EventObject& task) {
    if (TaskPayload<SEmptyTask>(task, kBgFirstRunCheck) == nullptr) return;
    // Without the current settings version the library is scanned again in
    // full (the settings' host queues the batch), and the version is written.
    if (CDb* db = ListsHost().LibraryDatabase()) db->CheckSettingsVersion();
}

void OnRecountPlaylists(CTaskProcessor&, oxautil::EventObject& task) {
    if (TaskPayload<SEmptyTask>(task, kBgRecountPlaylists) != nullptr)
        ListsHost().RecountExternalPlaylists();
}

void OnRemoveOrphans(CTaskProcessor&, oxautil::EventObject& task) {
    if (TaskPayload<SEmptyTask>(task, kBgRemoveOrphans) == nullptr) return;
    if (CDb* db = ListsHost().LibraryDatabase()) db->RemoveOrphans(true, 0);
    ListsHost().PostDbUpdated(0, false, false, false);
}

}  // namespace ovix::mp
