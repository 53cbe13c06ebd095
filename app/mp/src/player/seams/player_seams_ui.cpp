// Player operations not built yet (the interface):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: SetPanelAlpha comes with the appearance settings, its only caller; until then nothing
// happens.
void CPlayerSeams::SetPanelAlpha(bool, float) { MP_SEAM("CPlayer::SetPanelAlpha"); }

// SEAM: SetPanelColor comes with the appearance settings, its only caller; until then nothing
// happens.
void CPlayerSeams::SetPanelColor(uint32_t) { MP_SEAM("CPlayer::SetPanelColor"); }

// SEAM: SetWidgetIntensity comes with the interface set-up dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::SetWidgetIntensity(float, uint32_t) { MP_SEAM("CPlayer::SetWidgetIntensity"); }

// SEAM: OnFolderAccessTask comes with the folder browser dialog; until then nothing happens.
void CPlayerSeams::OnFolderAccessTask() { MP_SEAM("CPlayer::OnFolderAccessTask"); }

}  // namespace ovix::mp
