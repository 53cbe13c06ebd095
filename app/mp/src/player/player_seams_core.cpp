// Player operations not built yet: each keeps its defaults, does nothing and
// logs its name once. Frame loop, task queue, commands, engine life and
// settings saving: the runtime's task queue, event bus and updater replace
// these in one place.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: AddUpdateTarget waits for its subsystem; nothing happens yet.
void CPlayer::AddUpdateTarget(IUpdateTarget*) { MP_SEAM("CPlayer::AddUpdateTarget"); }

// SEAM: AddUpdateTargetWithInterval waits for its subsystem; nothing happens yet.
void CPlayer::AddUpdateTargetWithInterval(IUpdateTarget*) {
    MP_SEAM("CPlayer::AddUpdateTargetWithInterval");
}

// SEAM: CanRestartEngineNow waits for its subsystem; nothing happens yet.
bool CPlayer::CanRestartEngineNow() const {
    MP_SEAM("CPlayer::CanRestartEngineNow");
    return {};
}

// SEAM: CancelFrameInterval waits for its subsystem; nothing happens yet.
void CPlayer::CancelFrameInterval(uint32_t) { MP_SEAM("CPlayer::CancelFrameInterval"); }

// SEAM: ChooseFrameInterval waits for its subsystem; nothing happens yet.
int32_t CPlayer::ChooseFrameInterval(int32_t) {
    MP_SEAM("CPlayer::ChooseFrameInterval");
    return {};
}

// SEAM: DiscardAllTasks waits for its subsystem; nothing happens yet.
void CPlayer::DiscardAllTasks() { MP_SEAM("CPlayer::DiscardAllTasks"); }

// SEAM: DropQueuedTasks waits for its subsystem; nothing happens yet.
void CPlayer::DropQueuedTasks(int32_t) { MP_SEAM("CPlayer::DropQueuedTasks"); }

// SEAM: GetFrameIntervalBackground waits for its subsystem; nothing happens yet.
int32_t CPlayer::GetFrameIntervalBackground() const {
    MP_SEAM("CPlayer::GetFrameIntervalBackground");
    return {};
}

// SEAM: OnFrame waits for its subsystem; nothing happens yet.
void CPlayer::OnFrame() { MP_SEAM("CPlayer::OnFrame"); }

// SEAM: PostEngineRestart waits for its subsystem; nothing happens yet.
void CPlayer::PostEngineRestart(bool, uint8_t) { MP_SEAM("CPlayer::PostEngineRestart"); }

// SEAM: PostTask waits for its subsystem; nothing happens yet.
bool CPlayer::PostTask(oxautil::EventObject*) {
    MP_SEAM("CPlayer::PostTask");
    return {};
}

// SEAM: PostTaskDelayed waits for its subsystem; nothing happens yet.
void CPlayer::PostTaskDelayed(oxautil::EventObject*, int32_t) {
    MP_SEAM("CPlayer::PostTaskDelayed");
}

// SEAM: GetTaskQueue waits for its subsystem; until the player holds its queue, an empty one.
oxautil::EventQueue& CPlayer::GetTaskQueue() {
    MP_SEAM("CPlayer::GetTaskQueue");
    static oxautil::EventQueue empty;
    return empty;
}

// SEAM: PostTaskReplace waits for its subsystem; nothing happens yet.
void CPlayer::PostTaskReplace(oxautil::EventObject*) { MP_SEAM("CPlayer::PostTaskReplace"); }

// SEAM: ReapplyEngineSettings waits for its subsystem; nothing happens yet.
void CPlayer::ReapplyEngineSettings() { MP_SEAM("CPlayer::ReapplyEngineSettings"); }

// SEAM: RearmFrameTimer waits for its subsystem; nothing happens yet.
void CPlayer::RearmFrameTimer() { MP_SEAM("CPlayer::RearmFrameTimer"); }

// SEAM: ReleaseTask waits for its subsystem; nothing happens yet.
void CPlayer::ReleaseTask(oxautil::EventObject*) { MP_SEAM("CPlayer::ReleaseTask"); }

// SEAM: RemoveUpdateTarget waits for its subsystem; nothing happens yet.
void CPlayer::RemoveUpdateTarget(IUpdateTarget*) { MP_SEAM("CPlayer::RemoveUpdateTarget"); }

// SEAM: RemoveUpdateTargetWithInterval waits for its subsystem; nothing happens yet.
void CPlayer::RemoveUpdateTargetWithInterval(IUpdateTarget*) {
    MP_SEAM("CPlayer::RemoveUpdateTargetWithInterval");
}

// SEAM: RequestFrameInterval waits for its subsystem; nothing happens yet.
void CPlayer::RequestFrameInterval(uint32_t, int32_t) { MP_SEAM("CPlayer::RequestFrameInterval"); }

// SEAM: RunCommandNow waits for its subsystem; nothing happens yet.
void CPlayer::RunCommandNow(int32_t, int32_t, int32_t) { MP_SEAM("CPlayer::RunCommandNow"); }

// SEAM: RunTask waits for its subsystem; nothing happens yet.
void CPlayer::RunTask(oxautil::EventObject*) { MP_SEAM("CPlayer::RunTask"); }

// SEAM: SaveSettings waits for its subsystem; nothing happens yet.
bool CPlayer::SaveSettings(bool) {
    MP_SEAM("CPlayer::SaveSettings");
    return {};
}

// SEAM: Set64BitEngine waits for its subsystem; nothing happens yet.
void CPlayer::Set64BitEngine(bool) { MP_SEAM("CPlayer::Set64BitEngine"); }

// SEAM: SetActiveFrameInterval waits for its subsystem; nothing happens yet.
void CPlayer::SetActiveFrameInterval(int32_t) { MP_SEAM("CPlayer::SetActiveFrameInterval"); }

// SEAM: StopEngineForRestart waits for its subsystem; nothing happens yet.
uint64_t CPlayer::StopEngineForRestart(int32_t) {
    MP_SEAM("CPlayer::StopEngineForRestart");
    return {};
}

// SEAM: CancelBrowserPositionSave waits for its subsystem; nothing happens yet.
void CPlayer::CancelBrowserPositionSave() { MP_SEAM("CPlayer::CancelBrowserPositionSave"); }

// SEAM: SubscribeOnBus waits for its subsystem; nothing happens yet.
void CPlayer::SubscribeOnBus(const char*, void (*)(void*, const void*)) {
    MP_SEAM("CPlayer::SubscribeOnBus");
}

// SEAM: DispatchOnBus waits for its subsystem; nothing happens yet.
void CPlayer::DispatchOnBus(const char*, const void*) { MP_SEAM("CPlayer::DispatchOnBus"); }

// SEAM: DestroyEventBus waits for its subsystem; nothing happens yet.
void CPlayer::DestroyEventBus() { MP_SEAM("CPlayer::DestroyEventBus"); }

// SEAM: OnBusEvent waits for its subsystem; nothing happens yet.
void CPlayer::OnBusEvent(void*, const void*) { MP_SEAM("CPlayer::OnBusEvent"); }

// SEAM: CreateServiceObjects waits for its subsystem; nothing happens yet.
void CPlayer::CreateServiceObjects() { MP_SEAM("CPlayer::CreateServiceObjects"); }

// SEAM: InitPlayListTables waits for its subsystem; nothing happens yet.
void CPlayer::InitPlayListTables() { MP_SEAM("CPlayer::InitPlayListTables"); }

// SEAM: SendUsbClosingRequest waits for its subsystem; nothing happens yet.
void CPlayer::SendUsbClosingRequest() { MP_SEAM("CPlayer::SendUsbClosingRequest"); }

// SEAM: StopRemoteConsole waits for its subsystem; nothing happens yet.
void CPlayer::StopRemoteConsole() { MP_SEAM("CPlayer::StopRemoteConsole"); }

// SEAM: StopServiceObjects waits for its subsystem; nothing happens yet.
void CPlayer::StopServiceObjects() { MP_SEAM("CPlayer::StopServiceObjects"); }

// SEAM: StopBackgroundServices waits for its subsystem; nothing happens yet.
void CPlayer::StopBackgroundServices() { MP_SEAM("CPlayer::StopBackgroundServices"); }

// SEAM: ReleaseRetiredSounds waits for its subsystem; nothing happens yet.
void CPlayer::ReleaseRetiredSounds() { MP_SEAM("CPlayer::ReleaseRetiredSounds"); }

// SEAM: ReleaseOutputObjects waits for its subsystem; nothing happens yet.
void CPlayer::ReleaseOutputObjects() { MP_SEAM("CPlayer::ReleaseOutputObjects"); }

// SEAM: ReleaseOutputDevice waits for its subsystem; nothing happens yet.
void CPlayer::ReleaseOutputDevice() { MP_SEAM("CPlayer::ReleaseOutputDevice"); }

// SEAM: CloseGuiWindows waits for its subsystem; nothing happens yet.
void CPlayer::CloseGuiWindows() { MP_SEAM("CPlayer::CloseGuiWindows"); }

// SEAM: ReleaseGuiObjects waits for its subsystem; nothing happens yet.
void CPlayer::ReleaseGuiObjects() { MP_SEAM("CPlayer::ReleaseGuiObjects"); }

}  // namespace ovix::mp
