// Player operations not built yet (analysis and recording):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: GetBpmAnalyzer comes with the analysis worker; until then there is none.
CBpmDetector* CPlayerSeams::GetBpmAnalyzer(int32_t) {
    MP_SEAM("CPlayer::GetBpmAnalyzer");
    return {};
}

// SEAM: PeekBpmAnalyzer comes with the analysis worker; until then there is none.
CBpmDetector* CPlayerSeams::PeekBpmAnalyzer() const {
    MP_SEAM("CPlayer::PeekBpmAnalyzer");
    return {};
}

}  // namespace ovix::mp
