// Small posts of the player's own task types and of the background task
// processor whose bodies belong elsewhere: the progress update, which merges
// into a queued one, and the hand-over of an address to the platform.
//
// Threads: any thread may post; the payload is built before the queue's
// mutex is taken, and only the insertion (or the merge) runs under it.
#include <memory>
#include <string>

#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "player/core/task_body_helpers.h"
#include "player/core/tasks_part.h"
#include "player/ports/platform_callbacks.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {

namespace {

using ProgressLock = oxa::threads::unique_lock<oxa::threads::mutex>;

// The arguments of task 65 after its text: which progress, how far, of how much.
struct SProgressArgs {
    int32_t id;
    int32_t position;
    int32_t total;
};

void OpenExternalUrlHandler(CTaskProcessor&, oxautil::EventObject& task) {
    auto* record = TaskPayload<SOpenExternalUrlTask>(task, kBgOpenExternalUrl);
    if (record != nullptr && record->url != nullptr) platform::OpenUrl(record->url->c_str());
}

}  // namespace

void CPlayerTasks::PostProgressUpdate(int32_t kind, float value, int32_t total, const char* text) {
    const SProgressArgs args{kind, static_cast<int32_t>(value), total};
    // Built before the lock: most updates find a queued one and only need
    // the text moved in.
    std::unique_ptr<std::string> copy(text != nullptr ? new std::string(text) : nullptr);
    {
        oxautil::EventQueue& queue = GetTaskQueue();
        ProgressLock lock(queue.mutex());
        if (oxautil::EventObject* queued = queue.find(kTaskProgressUpdate)) {
            if (auto* payload = TaskPayload<STaskPayload<kTaskProgressUpdate>>(queued)) {
                task_bodies::WriteArgs(payload, args);
                // Without a new text the queued one's stays.
                if (copy != nullptr) {
                    delete payload->text;
                    payload->text = copy.release();
                }
                return;
            }
        }
    }
    STaskPayload<kTaskProgressUpdate>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskProgressUpdate>(RegisteredTaskBody(kTaskProgressUpdate), &payload);
    if (payload == nullptr) {
        ReleaseTask(task);
        return;
    }
    task_bodies::WriteArgs(payload, args);
    payload->text = copy.release();
    PostTask(task);
}

void CPlayerTasks::OpenExternalUrl(const char* url) {
    if (url == nullptr || *url == 0) return;
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    SOpenExternalUrlTask record;
    record.head.handler = &OpenExternalUrlHandler;
    oxautil::EventObject* task =
        NewTaskWithText(kBgOpenExternalUrl, record, &SOpenExternalUrlTask::url, url);
    if (task == nullptr) return;
    processor->Post(task);
}

}  // namespace ovix::mp
