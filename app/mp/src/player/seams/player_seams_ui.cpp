// Player operations not built yet (the interface):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: CancelWakeTimer waits for its subsystem; nothing happens yet.
void CPlayerSeams::CancelWakeTimer(bool) { MP_SEAM("CPlayer::CancelWakeTimer"); }

// SEAM: CheckWakeTimer waits for its subsystem; nothing happens yet.
void CPlayerSeams::CheckWakeTimer() { MP_SEAM("CPlayer::CheckWakeTimer"); }

// SEAM: ClearLayoutCache waits for its subsystem; nothing happens yet.
void CPlayerSeams::ClearLayoutCache() { MP_SEAM("CPlayer::ClearLayoutCache"); }

// SEAM: PostPendingDbNotice waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostPendingDbNotice() { MP_SEAM("CPlayer::PostPendingDbNotice"); }

// SEAM: SetInterfaceVisible waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetInterfaceVisible(bool) { MP_SEAM("CPlayer::SetInterfaceVisible"); }

// SEAM: SetPanelAlpha waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetPanelAlpha(bool, float) { MP_SEAM("CPlayer::SetPanelAlpha"); }

// SEAM: SetPanelColor waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetPanelColor(uint32_t) { MP_SEAM("CPlayer::SetPanelColor"); }

// SEAM: SetWakeTimer waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetWakeTimer(int32_t, bool, bool) { MP_SEAM("CPlayer::SetWakeTimer"); }

// SEAM: SetWidgetIntensity waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetWidgetIntensity(float, uint32_t) { MP_SEAM("CPlayer::SetWidgetIntensity"); }

// SEAM: ShowExplanation waits for its subsystem; nothing happens yet.
IDialogWindow* CPlayerSeams::ShowExplanation(const char*, ovix::IDestroyable*) {
    MP_SEAM("CPlayer::ShowExplanation");
    return {};
}

// SEAM: OnFolderAccessTask waits for its subsystem; nothing happens yet.
void CPlayerSeams::OnFolderAccessTask() { MP_SEAM("CPlayer::OnFolderAccessTask"); }

}  // namespace ovix::mp
