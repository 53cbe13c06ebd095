// Player operations not built yet (the interface):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: CancelWakeTimer comes with the wake timer; until then nothing happens.
void CPlayerSeams::CancelWakeTimer(bool) { MP_SEAM("CPlayer::CancelWakeTimer"); }

// SEAM: CheckWakeTimer comes with the wake timer; until then nothing happens.
void CPlayerSeams::CheckWakeTimer() { MP_SEAM("CPlayer::CheckWakeTimer"); }

// SEAM: OnFolderAccessTask comes with the folder browser dialog; until then nothing happens.
void CPlayerSeams::OnFolderAccessTask() { MP_SEAM("CPlayer::OnFolderAccessTask"); }

}  // namespace ovix::mp
