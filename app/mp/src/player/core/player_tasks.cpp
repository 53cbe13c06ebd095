// The player's task queue and event bus as the rest of the player reaches
// them: posting, running, releasing and removing tasks; subscribing to and
// dispatching events by their type names.
#include <exception>

#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/player.h"
#include "player/tasks/task_queue.h"
#include "playlists/play_list.h"
#include "services/app_log.h"

namespace ovix::mp {

namespace {

// Search results are play lists of this kind, one per result table.
constexpr int32_t kSearchListKind = 21;
constexpr int32_t kSearchListCount = 15;

// The track that plays from a search result goes on playing from the
// all-songs list, so that releasing the search list does not stop it.
void MoveActiveSearchToAllSongs(CPlayer& player) {
    const auto [kind, id] = GetFixedList(kListAllSongs);
    CPlayList* songs = player.FindPlayList(static_cast<int32_t>(kind), id);
    if (songs == nullptr)
        songs = player.OpenPlayList(static_cast<int32_t>(kind), id, true, nullptr);
    if (songs == nullptr) return;
    PLPosition at;
    if (!songs->FindEntryPos(at, static_cast<uint64_t>(player.GetCurrentTrackId()))) return;
    // The cursor moves; the sound goes on untouched.
    songs->SetCurrentPos(at);
    player.activeList = songs;
    // The held sound was kept for a start from the search list.
    player.ForgetHeldSound();
    if (player.IsPlaying()) player.Play(0);
    player.SetDirtyFlag(17);
    player.SetDirtyFlag(18);
}

}  // namespace

bool CPlayerTasks::PostTask(oxautil::EventObject* task) {
    if (task == nullptr) return false;
    taskQueue->PostTask(task);
    return true;
}

void CPlayerTasks::PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs) {
    if (task == nullptr) return;
    taskQueue->PostTaskDelayed(task, delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0);
}

void CPlayerTasks::PostTaskReplace(oxautil::EventObject* task) {
    if (task == nullptr) return;
    taskQueue->PostTaskReplace(task);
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

oxautil::EventQueue& CPlayerTasks::GetTaskQueue() { return taskQueue->GetTaskQueue(); }

void CPlayerTasks::DiscardAllTasks() { taskQueue->DiscardAllTasks(); }

void CPlayerTasks::DropQueuedTasks(int32_t taskType) {
    if (taskType >= 0) taskQueue->RemoveTasks(static_cast<uint32_t>(taskType));
}

void CPlayerTasks::CancelBrowserPositionSave() { taskQueue->RemoveTasks(kTaskSaveBrowserPosition); }

void CPlayerTasks::SubscribeOnBus(const char* typeName,
                                  void (*callback)(void* listener, const void* argument)) {
    if (eventBus == nullptr || typeName == nullptr || callback == nullptr) return;
    eventBus->Subscribe(this, EventTypeId(typeName), callback);
}

void CPlayerTasks::DispatchOnBus(const char* typeName, const void* argument) {
    if (eventBus == nullptr || typeName == nullptr) return;
    eventBus->Dispatch(EventTypeId(typeName), argument);
}

void CPlayerTasks::DestroyEventBus() { eventBus.reset(); }

void CPlayerTasks::OnBusEvent(void* listener, const void*) {
    auto* player = static_cast<CPlayer*>(listener);
    if (player == nullptr) return;
    for (int32_t id = 0; id < kSearchListCount; ++id) {
        CPlayList* list = player->FindPlayList(kSearchListKind, id);
        if (list == nullptr) continue;
        if (list == player->activeList && !player->closing) MoveActiveSearchToAllSongs(*player);
        player->ReleasePlayList(list, nullptr);
    }
}

}  // namespace ovix::mp
