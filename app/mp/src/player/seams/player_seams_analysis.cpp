// Player operations not built yet (analysis and recording):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: SetAutoGainAnalysis comes with the audio and recording settings menu, its only caller;
// until then nothing happens.
void CPlayerSeams::SetAutoGainAnalysis(bool) { MP_SEAM("CPlayer::SetAutoGainAnalysis"); }

}  // namespace ovix::mp
