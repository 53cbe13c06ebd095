// The player's task queue and event bus as the rest of the player reaches
// them: posting, running, releasing and removing tasks; subscribing to and
// dispatching events by their type names.
#include "player/core/core_part_data.h"
#include "player/core/tasks_part.h"
#include "player/tasks/task_queue.h"

namespace ovix::mp {

bool CPlayerTasks::PostTask(oxautil::EventObject* task) { return CorePart().Tasks().Post(task); }

void CPlayerTasks::PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs) {
    CorePart().Tasks().PostDelayed(task, delayMs);
}

// There is no delay parameter: the caller sets task->delay beforehand, as SendPost and
// PostEngineRestart do.
void CPlayerTasks::PostTaskReplace(oxautil::EventObject* task) {
    CorePart().Tasks().PostReplace(task);
}

// The leading :: is needed. A plain ReleaseTask would find this member first and call itself
// without end.
void CPlayerTasks::ReleaseTask(oxautil::EventObject* task) { ::ovix::mp::ReleaseTask(task); }

void CPlayerTasks::RunTask(oxautil::EventObject* task) { CorePart().RunTask(task); }

// Hands out the bare queue, whose mutex the caller has to hold while walking or unlinking, as the
// Take functions do. TaskQueue below returns the CTaskQueue, with the rules for merging and
// replacing.
oxautil::EventQueue& CPlayerTasks::GetTaskQueue() { return CorePart().Tasks().Queued(); }

void CPlayerTasks::DiscardAllTasks() { CorePart().Tasks().DiscardAll(); }

void CPlayerTasks::DropQueuedTasks(int32_t taskType) { CorePart().Tasks().Drop(taskType); }

void CPlayerTasks::CancelBrowserPositionSave() {
    CorePart().Tasks().Drop(kTaskSaveBrowserPosition);
}

// The listener is this object: the callback gets the pointer as void* and has to cast it back to
// the same type.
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
