// Player operations not built yet: each keeps its defaults, does nothing and
// logs its name once. Frame loop, task queue, commands, engine life and
// settings saving: the runtime's task queue, event bus and updater replace
// these in one place.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: CanRestartEngineNow waits for its subsystem; nothing happens yet.
bool CPlayerSeams::CanRestartEngineNow() const {
    MP_SEAM("CPlayer::CanRestartEngineNow");
    return {};
}

// SEAM: ReapplyEngineSettings waits for its subsystem; nothing happens yet.
void CPlayerSeams::ReapplyEngineSettings() { MP_SEAM("CPlayer::ReapplyEngineSettings"); }

// SEAM: StopEngineForRestart waits for its subsystem; nothing happens yet.
uint64_t CPlayerSeams::StopEngineForRestart(int32_t) {
    MP_SEAM("CPlayer::StopEngineForRestart");
    return {};
}

// SEAM: CreateServiceObjects waits for its subsystem; nothing happens yet.
void CPlayerSeams::CreateServiceObjects() { MP_SEAM("CPlayer::CreateServiceObjects"); }

// SEAM: SendUsbClosingRequest waits for its subsystem; nothing happens yet.
void CPlayerSeams::SendUsbClosingRequest() { MP_SEAM("CPlayer::SendUsbClosingRequest"); }

// SEAM: StopRemoteConsole waits for its subsystem; nothing happens yet.
void CPlayerSeams::StopRemoteConsole() { MP_SEAM("CPlayer::StopRemoteConsole"); }

// SEAM: StopServiceObjects waits for its subsystem; nothing happens yet.
void CPlayerSeams::StopServiceObjects() { MP_SEAM("CPlayer::StopServiceObjects"); }

// SEAM: ReleaseOutputObjects waits for its subsystem; nothing happens yet.
void CPlayerSeams::ReleaseOutputObjects() { MP_SEAM("CPlayer::ReleaseOutputObjects"); }

// SEAM: ReleaseOutputDevice waits for its subsystem; nothing happens yet.
void CPlayerSeams::ReleaseOutputDevice() { MP_SEAM("CPlayer::ReleaseOutputDevice"); }

// SEAM: CloseGuiWindows waits for its subsystem; nothing happens yet.
void CPlayerSeams::CloseGuiWindows() { MP_SEAM("CPlayer::CloseGuiWindows"); }

// SEAM: ReleaseGuiObjects waits for its subsystem; nothing happens yet.
void CPlayerSeams::ReleaseGuiObjects() { MP_SEAM("CPlayer::ReleaseGuiObjects"); }

}  // namespace ovix::mp
