// Player operations not built yet (the interface):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: CancelWakeTimer waits for its subsystem; nothing happens yet.
void CPlayer::CancelWakeTimer(bool) { MP_SEAM("CPlayer::CancelWakeTimer"); }

// SEAM: CheckWakeTimer waits for its subsystem; nothing happens yet.
void CPlayer::CheckWakeTimer() { MP_SEAM("CPlayer::CheckWakeTimer"); }

// SEAM: ClearLayoutCache waits for its subsystem; nothing happens yet.
void CPlayer::ClearLayoutCache() { MP_SEAM("CPlayer::ClearLayoutCache"); }

// SEAM: OnScreenSnapDone waits for its subsystem; nothing happens yet.
void CPlayer::OnScreenSnapDone() { MP_SEAM("CPlayer::OnScreenSnapDone"); }

// SEAM: PostPendingDbNotice waits for its subsystem; nothing happens yet.
void CPlayer::PostPendingDbNotice() { MP_SEAM("CPlayer::PostPendingDbNotice"); }

// SEAM: SetInterfaceVisible waits for its subsystem; nothing happens yet.
void CPlayer::SetInterfaceVisible(bool) { MP_SEAM("CPlayer::SetInterfaceVisible"); }

// SEAM: SetPanelAlpha waits for its subsystem; nothing happens yet.
void CPlayer::SetPanelAlpha(bool, float) { MP_SEAM("CPlayer::SetPanelAlpha"); }

// SEAM: SetPanelColor waits for its subsystem; nothing happens yet.
void CPlayer::SetPanelColor(uint32_t) { MP_SEAM("CPlayer::SetPanelColor"); }

// SEAM: SetWakeTimer waits for its subsystem; nothing happens yet.
void CPlayer::SetWakeTimer(int32_t, bool, bool) { MP_SEAM("CPlayer::SetWakeTimer"); }

// SEAM: SetWidgetIntensity waits for its subsystem; nothing happens yet.
void CPlayer::SetWidgetIntensity(float, uint32_t) { MP_SEAM("CPlayer::SetWidgetIntensity"); }

// SEAM: ShowExplanation waits for its subsystem; nothing happens yet.
IDialogWindow* CPlayer::ShowExplanation(const char*, ovix::IDestroyable*) {
    MP_SEAM("CPlayer::ShowExplanation");
    return {};
}

// SEAM: ShowToastIcon waits for its subsystem; nothing happens yet.
void CPlayer::ShowToastIcon(int32_t, const char*) { MP_SEAM("CPlayer::ShowToastIcon"); }

// SEAM: OnFolderAccessTask waits for its subsystem; nothing happens yet.
void CPlayer::OnFolderAccessTask() { MP_SEAM("CPlayer::OnFolderAccessTask"); }

}  // namespace ovix::mp
