// The player's task queue: work that reaches the player from other threads,
// GUI callbacks and entry points, run later on the main thread inside the
// frame by the drain.
//
// Threads: every thread may post; only the main thread drains, runs and
// discards. The queue's mutex is held for list operations only, never while a
// body runs, so bodies post further tasks freely. A task handed to the queue
// belongs to it until the drain (or a removal) takes it out again.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <utility>

#include "oxautil/eventobject.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {

class CTaskQueue : public oxa::noncopyable {
public:
    CTaskQueue() = default;
    // Releases every task still queued, unrun.
    ~CTaskQueue();

    // The queue with its mutex, for code that finds, collects or removes queued
    // tasks by type itself (holding the mutex meanwhile).
    oxautil::EventQueue& GetTaskQueue() noexcept { return queue_; }

    // Appends the task: to the ready list when its delay is 0, else to the delayed list.
    void PostTask(oxautil::EventObject* task);
    void PostTaskDelayed(oxautil::EventObject* task, uint32_t delay_ms);
    // Replaces every queued task of the type with this one; the displaced ones
    // are released unrun.
    void PostTaskReplace(oxautil::EventObject* task);
    void PostTaskReplaceDelayed(oxautil::EventObject* task, uint32_t delay_ms);

    // The merge rule: under the queue mutex, when a queued task of the type
    // satisfies `match`, `merge(queued, task)` updates it and the new task is
    // released unposted; otherwise the task is posted. True when merged.
    // `match` and `merge` run under the mutex: they must not post.
    template <class Match, class Merge>
    bool PostTaskMerge(oxautil::EventObject* task, Match&& match, Merge&& merge);
    template <class Merge>
    bool PostTaskMerge(oxautil::EventObject* task, Merge&& merge) {
        return PostTaskMerge(
            task, [](oxautil::EventObject*) { return true; }, std::forward<Merge>(merge));
    }
    // Replacing by key: removes the queued tasks of the type that satisfy
    // `match` (under the mutex), posts the task, releases the removed ones.
    template <class Match>
    void PostTaskReplaceMatching(oxautil::EventObject* task, Match&& match);

    // Removes every queued task of the type and releases it unrun; the count.
    uint32_t RemoveTasks(uint32_t type);

    // The drain, once per frame: counts the delays down by the frame's
    // elapsed ms, then takes the ready tasks one by one and hands each that has
    // a payload to `invoke` (without the mutex), then releases it. Tasks posted
    // ready meanwhile run in the same drain. `invoke(task)` answers false when
    // the task has no body; such a type is logged once. An exception leaving a
    // body is logged and the task released.
    template <class Invoke>
    void RunPendingTasks(uint32_t elapsed_ms, Invoke&& invoke);

    // At shut-down: releases every ready task, then every delayed one, unrun.
    void DiscardAllTasks();

    // Milliseconds until the next drain has work: 0 while a task is ready,
    // else the shortest delay left, UINT32_MAX with nothing queued.
    uint32_t NextDueMs();

private:
    // A task was queued: a background frame waiting for its interval ends
    // its wait, so that the task does not wait for a frame nobody asked for.
    static void NotePosted();
    // The next ready task, taken out under the mutex; null when none.
    oxautil::EventObject* PopReady();
    // Logs once per type that a task of it had no body.
    void NoteMissingBody(uint32_t type);
    void NoteFailedBody(uint32_t type, const char* what);

    oxautil::EventQueue queue_;  // its own mutex guards both lists
    std::atomic<bool> missing_body_logged_[kTaskTypeLimit] = {};
};

// Calls a task's body on the player; false when it has none.
template <class Player>
bool InvokeTaskBody(Player& player, oxautil::EventObject* task) {
    auto* header = static_cast<STaskHeader*>(task->event_data);
    if (header == nullptr || header->body == nullptr) return false;
    header->body(player, task);
    return true;
}

template <class Match, class Merge>
bool CTaskQueue::PostTaskMerge(oxautil::EventObject* task, Match&& match, Merge&& merge) {
    bool merged = false;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue_.mutex());
        oxautil::EventQueue::iterator it(queue_);
        for (oxautil::EventObject* queued = it.first(); queued != nullptr; queued = it.next()) {
            if (queued->event_type == task->event_type && match(queued)) {
                merge(queued, task);
                merged = true;
                break;
            }
        }
        if (!merged) queue_.add(task);
    }
    if (merged) ReleaseTask(task);
    NotePosted();
    return merged;
}

template <class Match>
void CTaskQueue::PostTaskReplaceMatching(oxautil::EventObject* task, Match&& match) {
    oxautil::EventQueue::event_list matching;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue_.mutex());
        oxautil::EventQueue::event_list same_type;
        queue_.collect(task->event_type, same_type);
        for (oxautil::EventObject* queued : same_type) {
            if (match(queued)) {
                queue_.unlink(queued);
                matching.push_back(queued);
            }
        }
        queue_.add(task);
    }
    for (oxautil::EventObject* removed : matching) ReleaseTask(removed);
    NotePosted();
}

template <class Invoke>
void CTaskQueue::RunPendingTasks(uint32_t elapsed_ms, Invoke&& invoke) {
    queue_.tick(elapsed_ms);
    while (oxautil::EventObject* task = PopReady()) {
        if (task->event_data != nullptr) {
            try {
                if (!invoke(task)) NoteMissingBody(task->event_type);
            } catch (const std::exception& e) {
                NoteFailedBody(task->event_type, e.what());
            } catch (...) {
                NoteFailedBody(task->event_type, "unknown exception");
            }
        }
        ReleaseTask(task);
    }
}

}  // namespace ovix::mp
