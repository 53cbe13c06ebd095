// The player's task queue and event bus as the rest of the player reaches
// them: posting, running, releasing and removing tasks; subscribing to and
// dispatching events by their type names.
#include <exception>

#include "oxalib/oxalcp/log.h"
#include "player/core/core_part_data.h"
#include "player/core/tasks_part.h"
#include "player/tasks/task_queue.h"
#include "services/app_log.h"

namespace ovix::mp {

bool CPlayerTasks::PostTask(oxautil::EventObject* task) {
    if (task == nullptr) return false;
    TaskQueue().PostTask(task);
    return true;
}

void CPlayerTasks::PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs) {
    if (task == nullptr) return;
    TaskQueue().PostTaskDelayed(task, delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0);
}

void CPlayerTasks::PostTaskReplace(oxautil::EventObject* task) {
    if (task == nullptr) return;
    TaskQueue().PostTaskReplace(task);
}

void CPlayerTasks::ReleaseTask(oxautil::EventObject* task) { ::ovix::mp::ReleaseTask(task); }

void CPlayerTasks::RunTask(oxautil::EventObject* task) {
    if (task == nullptr || task->event_data == nullptr) return;
    try {
        CorePorts().RunTaskBody(task);
    } catch (const std::exception& e) {
        // A synchronous caller must not see a body's exception.
        if (oxalcp::CLog* log = util::GetLogger())
            log->error("MP", "task type %u failed: %s", task->event_type, e.what());
    } catch (...) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->error("MP", "task type %u failed", task->event_type);
    }
}

oxautil::EventQueue& CPlayerTasks::GetTaskQueue() { return TaskQueue().GetTaskQueue(); }

void CPlayerTasks::DiscardAllTasks() { TaskQueue().DiscardAllTasks(); }

void CPlayerTasks::DropQueuedTasks(int32_t taskType) {
    if (taskType >= 0) TaskQueue().RemoveTasks(static_cast<uint32_t>(taskType));
}

void CPlayerTasks::CancelBrowserPositionSave() {
    TaskQueue().RemoveTasks(kTaskSaveBrowserPosition);
}

void CPlayerTasks::SubscribeOnBus(const char* typeName,
                                  void (*callback)(void* listener, const void* argument)) {
    CorePart().Tasks().Subscribe(this, typeName, callback);
}

void CPlayerTasks::DispatchOnBus(const char* typeName, const void* argument) {
    CorePart().Tasks().Dispatch(typeName, argument);
}

void CPlayerTasks::DestroyEventBus() { CorePart().Tasks().DestroyEventBus(); }

CTaskQueue& CPlayerTasks::TaskQueue() const { return CorePart().Tasks().Queue(); }

CEventBus* CPlayerTasks::EventBus() const { return CorePart().Tasks().EventBus(); }

}  // namespace ovix::mp
