// Player operations not built yet (the DSP chain and its presets):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: PostBodePlotRefresh waits for the equaliser panel's plot; nothing happens yet.
void CPlayerSeams::PostBodePlotRefresh(bool) { MP_SEAM("CPlayer::PostBodePlotRefresh"); }

}  // namespace ovix::mp
