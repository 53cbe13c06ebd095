// The posts of the tasks that keep the library views, play lists, ratings
// and library sources in step with the library database: work of other
// threads (the source jobs, the rating writer), dialogs and the platform
// reaches the main thread this way. Their bodies are the lists'
// (lists/library_task_bodies.cpp), their argument layouts the tasks' room's
// (tasks/library_task_args.h).
//
// Posts run on any thread (under the queue's mutex).
#include <string>

#include "player/core/core_part.h"
#include "player/core/task_body_helpers.h"
#include "player/tasks/library_task_args.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {

namespace {

using task_bodies::ReadArgs;
using task_bodies::WriteArgs;
using QueueLock = oxa::threads::unique_lock<oxa::threads::mutex>;

// Delays of the posts.
constexpr uint32_t kListsRefreshDelayMs = 2000;
// Leaves time for a second switch of the same source to overwrite the waiting task, so a quick off
// and on ends in one run with the last setting.
constexpr uint32_t kSourceEnableDelayMs = 1000;
constexpr uint32_t kMediaServerDelayMs = 1000;

}  // namespace

// Nothing is merged here, so each call queues its own task and DbUpdatedTask does the thinning:
// while a scan runs it only counts a report that is not quiet and drops a quiet one.
// LibraryJobDoneTask passes -1 as the source.
void CPlayerTasks::PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag) {
    STaskPayload<kTaskDbUpdated>* payload = nullptr;
    // The type in the template argument and the one used for the lookup must be the same, because
    // a body does nothing with a node of another type.
    oxautil::EventObject* task =
        MakeTaskOf<kTaskDbUpdated>(RegisteredTaskBody(kTaskDbUpdated), &payload);
    WriteArgs(payload, SDbUpdatedArgs{sourceId, static_cast<uint8_t>(quiet ? 1 : 0),
                                      static_cast<uint8_t>(openAllSongs ? 1 : 0),
                                      static_cast<uint8_t>(thirdFlag ? 1 : 0)});
    PostTask(task);
}

void CPlayerTasks::PostListsRefresh(bool, bool rebuildMainList, bool resetArt) {
    STaskPayload<kTaskListsRefresh>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskListsRefresh>(RegisteredTaskBody(kTaskListsRefresh), &payload);
    WriteArgs(payload, SListsRefreshArgs{static_cast<uint8_t>(rebuildMainList ? 1 : 0),
                                         static_cast<uint8_t>(resetArt ? 1 : 0)});
    task->delay = kListsRefreshDelayMs;
    // Noted before the task is queued, since ListsRefreshTask may skip the rebuild when the
    // browser was built after the last ask. Noted later, the body could run against an older ask.
    CorePorts().NoteListsRefreshAsk();
    // Asks that meet in the queue keep the wishes of both: a waiting {rebuildMainList 1, resetArt
    // 0} and a fresh {0, 1} become {1, 1}.
    TaskQueue().PostTaskMerge(task, [](oxautil::EventObject* queued, oxautil::EventObject* fresh) {
        auto* into = TaskPayload<STaskPayload<kTaskListsRefresh>>(queued);
        const auto* from = TaskPayload<STaskPayload<kTaskListsRefresh>>(fresh);
        if (into == nullptr || from == nullptr) return;
        auto merged = ReadArgs<kTaskListsRefresh, SListsRefreshArgs>(into);
        const auto added = ReadArgs<kTaskListsRefresh, SListsRefreshArgs>(from);
        merged.rebuildMainList |= added.rebuildMainList;
        merged.resetArt |= added.resetArt;
        // The flags were combined in a local copy, so the waiting task changes only with this
        // write.
        WriteArgs(into, merged);
    });
}

void CPlayerTasks::PostListRefresh(int32_t listKind, int32_t delayMs) {
    STaskPayload<kTaskListRefresh>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskListRefresh>(RegisteredTaskBody(kTaskListRefresh), &payload);
    WriteArgs(payload, SListKindArgs{listKind});
    // A negative delay counts as none. Cast directly, -1 would become 4294967295 ms, a wait of
    // about 49 days.
    task->delay = delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0;
    // Only a waiting refresh of the same kind matches, so asks for two different kinds do not
    // displace each other.
    TaskQueue().PostTaskReplaceMatching(task, [listKind](oxautil::EventObject* queued) {
        const auto* p = TaskPayload<STaskPayload<kTaskListRefresh>>(queued);
        return p != nullptr && ReadArgs<kTaskListRefresh, SListKindArgs>(p).kind == listKind;
    });
}

// The last call for a source wins while its task still waits. The flag turns round on the way:
// disable true is stored as enable 0, and SourceEnableTask switches on only for exactly 1.
void CPlayerTasks::PostSourceEnable(uint32_t source, bool disable, bool immediate) {
    const SSourceEnableArgs args{static_cast<int32_t>(source), disable ? 0 : 1,
                                 static_cast<uint8_t>(immediate ? 1 : 0)};
    {
        oxautil::EventQueue& queue = GetTaskQueue();
        // Held from the search to the rewrite, so the main thread cannot take a collected task out
        // of the queue while its arguments are being changed. The scope ends before the new task
        // is posted below.
        QueueLock lock(queue.mutex());
        oxautil::EventQueue::event_list queued;
        queue.collect(kTaskSourceEnable, queued);
        for (oxautil::EventObject* task : queued) {
            auto* p = TaskPayload<STaskPayload<kTaskSourceEnable>>(task);
            if (p == nullptr ||
                ReadArgs<kTaskSourceEnable, SSourceEnableArgs>(p).sourceId != args.sourceId)
                continue;
            WriteArgs(p, args);
            // Without immediate the waiting task keeps the delay it has: a disable followed 600 ms
            // later by an enable still runs about 1000 ms after the first call, now as an enable.
            if (immediate) queue.redelay(task, 0);
            return;
        }
    }
    STaskPayload<kTaskSourceEnable>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSourceEnable>(RegisteredTaskBody(kTaskSourceEnable), &payload);
    WriteArgs(payload, args);
    PostTaskDelayed(task, immediate ? 0 : static_cast<int32_t>(kSourceEnableDelayMs));
}

// The rating is passed on unchecked. SetRatingTask drops the request when rowValues.Rating is off
// at the time it runs.
void CPlayerTasks::PostSetRating(uint64_t trackId, int32_t rating) {
    STaskPayload<kTaskSetRating>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSetRating>(RegisteredTaskBody(kTaskSetRating), &payload);
    WriteArgs(payload, STrackRatingArgs{trackId, rating});
    PostTask(task);
}

// The task is built before the mutex is taken, which keeps the allocation out of the lock. It then
// has one of two ends: the queue takes it, or it is released here.
void CPlayerTasks::PostClearList(SListRef list) {
    const SClearListArgs args{list.kind, list.id};
    STaskPayload<kTaskClearList>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskClearList>(RegisteredTaskBody(kTaskClearList), &payload);
    WriteArgs(payload, args);
    {
        oxautil::EventQueue& queue = GetTaskQueue();
        QueueLock lock(queue.mutex());
        oxautil::EventQueue::event_list queued;
        queue.collect(kTaskClearList, queued);
        bool same = false;
        for (oxautil::EventObject* other : queued) {
            const auto* p = TaskPayload<STaskPayload<kTaskClearList>>(other);
            if (p == nullptr) continue;
            const auto waiting = ReadArgs<kTaskClearList, SClearListArgs>(p);
            // Kind and id must both agree, as lists of one kind share the kind and differ only in
            // the id.
            same = same || (waiting.kind == args.kind && waiting.id == args.id);
        }
        if (!same) {
            // Added under the same lock as the search, so two threads clearing one list cannot
            // both find the queue without it.
            queue.add(task);
            return;
        }
    }
    // One for the same list waits already.
    ovix::mp::ReleaseTask(task);
}

void CPlayerTasks::PostFolderAccess(const char* path, bool granted, bool addAsSource) {
    if (path == nullptr || *path == 0) return;
    STaskPayload<kTaskFolderAccess>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskFolderAccess>(RegisteredTaskBody(kTaskFolderAccess), &payload);
    // The task gets its own copy, because the body runs later on the main thread, when the
    // caller's buffer may be gone.
    payload->text = new std::string(path);
    WriteArgs(payload, SFolderAccessArgs{static_cast<uint8_t>(granted ? 1 : 0),
                                         static_cast<uint8_t>(addAsSource ? 1 : 0)});
    PostTask(task);
}

// A removal wins when both flags are set. Track 0 with nothing added has a meaning of its own:
// AnalysisResultTask then closes the tempo lists as a whole.
void CPlayerTasks::PostBpmListUpdate(uint64_t trackId, bool removed, bool added, int32_t tempoBpm) {
    STaskPayload<kTaskAnalysisResult>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskAnalysisResult>(RegisteredTaskBody(kTaskAnalysisResult), &payload);
    // Always a tempo result: a removal is one that is not added (the body
    // would take any other first byte for a normaliser result).
    WriteArgs(payload, SAnalysisResultArgs{
                           trackId, 0, static_cast<uint8_t>(added && !removed ? 1 : 0), tempoBpm});
    PostTask(task);
}

// A gain of 0 sends the body down the tempo path, where added and tempoBpm count. Any other value
// makes it a gain result, which is applied only if trackId is the current track.
void CPlayerTasks::PostAnalysisTask(uint64_t trackId, uint8_t gain, uint8_t added,
                                    int32_t tempoBpm) {
    STaskPayload<kTaskAnalysisResult>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskAnalysisResult>(RegisteredTaskBody(kTaskAnalysisResult), &payload);
    WriteArgs(payload, SAnalysisResultArgs{trackId, gain, added, tempoBpm});
    PostTask(task);
}

void CPlayerTasks::PostMediaServerUpdate() {
    oxautil::EventObject* task =
        MakeTaskOf<kTaskMediaServerUpdate>(RegisteredTaskBody(kTaskMediaServerUpdate));
    task->delay = kMediaServerDelayMs;
    PostTaskReplace(task);
}

bool CPlayerTasks::PostEqBindingRemoved(uint32_t category, uint64_t id) {
    STaskPayload<kTaskEqBindingRemoved>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskEqBindingRemoved>(RegisteredTaskBody(kTaskEqBindingRemoved), &payload);
    // Checked before the arguments are written, since payload would still be null without a task.
    if (task == nullptr) return false;
    WriteArgs(payload, SEqBindingArgs{static_cast<int32_t>(category), id, 1});
    return PostTask(task);
}

}  // namespace ovix::mp
