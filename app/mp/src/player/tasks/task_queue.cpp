/*
 * Keeps posted tasks in a ready and a delayed list under the queue's own mutex and wakes the
 * background updater after each post. A task belongs to the queue from the post until PopReady, a
 * replace, a removal or the discard takes it out. Taken tasks are released only after the mutex is
 * dropped, because releasing runs code of the payload's objects, which may take time or post
 * again.
 */
#include "player/tasks/task_queue.h"

#include <algorithm>
#include <limits>

#include "oxalib/oxalcp/log.h"
#include "player/tasks/background_updater.h"
#include "services/app_log.h"

namespace ovix::mp {

CTaskQueue::~CTaskQueue() { DiscardAllTasks(); }

void CTaskQueue::NotePosted() { WakeBackgroundFrames(); }

void CTaskQueue::PostTask(oxautil::EventObject* task) {
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue_.mutex());
        queue_.add(task);
    }
    NotePosted();
}

// The delay is written before the node is shared, so it needs no lock; queue_.add then picks the
// list from it.
void CTaskQueue::PostTaskDelayed(oxautil::EventObject* task, uint32_t delay_ms) {
    task->delay = delay_ms;
    PostTask(task);
}

void CTaskQueue::PostTaskReplace(oxautil::EventObject* task) {
    oxautil::EventQueue::event_list displaced;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue_.mutex());
        queue_.replace(task, &displaced);
    }
    // A type that is also posted plainly may have had several queued.
    for (oxautil::EventObject* old : displaced) ReleaseTask(old);
    NotePosted();
}

// With nothing ready and delays of 400 and 150 left, the answer is 150. UINT32_MAX for an empty
// queue is cut to the rest interval by BackgroundPlayingInterval.
uint32_t CTaskQueue::NextDueMs() {
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue_.mutex());
    if (!queue_.ready().empty()) return 0;
    uint32_t least = std::numeric_limits<uint32_t>::max();
    for (const oxa::lists::dlist_node* node = queue_.delayed().first; node != nullptr;
         node = node->next)
        least = std::min(least, static_cast<const oxautil::EventObject*>(node)->delay);
    return least;
}

void CTaskQueue::PostTaskReplaceDelayed(oxautil::EventObject* task, uint32_t delay_ms) {
    task->delay = delay_ms;
    PostTaskReplace(task);
}

uint32_t CTaskQueue::RemoveTasks(uint32_t type) {
    oxautil::EventQueue::event_list removed;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue_.mutex());
        while (oxautil::EventObject* task = queue_.remove(type)) removed.push_back(task);
    }
    for (oxautil::EventObject* task : removed) ReleaseTask(task);
    return static_cast<uint32_t>(removed.size());
}

oxautil::EventObject* CTaskQueue::PopReady() {
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue_.mutex());
    return queue_.pop_ready();
}

void CTaskQueue::DiscardAllTasks() {
    while (oxautil::EventObject* task = PopReady()) ReleaseTask(task);
    // PopReady sees ready tasks only, so the delayed ones are unlinked here. Each round locks
    // afresh and starts at the first node, so no iterator outlives an unlocked release.
    for (;;) {
        oxautil::EventObject* task;
        {
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue_.mutex());
            task = oxautil::EventQueue::iterator(queue_).first();
            if (task != nullptr) queue_.unlink(task);
        }
        if (task == nullptr) break;
        ReleaseTask(task);
    }
}

// The range test comes first because it guards the array index; exchange returns the old flag, so
// of several callers only the first goes on to log.
void CTaskQueue::NoteMissingBody(uint32_t type) {
    // A type no body is registered for arrives here (a post the player does not
    // run); one line per type is enough.
    if (type < kTaskTypeLimit && missing_body_logged_[type].exchange(true)) return;
    if (oxalcp::CLog* log = util::GetLogger())
        log->warning("MP", "task type %u has no body; released unrun", type);
}

void CTaskQueue::NoteFailedBody(uint32_t type, const char* what) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->error("MP", "task type %u failed: %s", type, what);
}

}  // namespace ovix::mp
