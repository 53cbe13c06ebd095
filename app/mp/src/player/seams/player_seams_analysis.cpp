// Player operations not built yet (analysis and recording):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: AttachCaptureSound comes with the recorder control; until then nothing happens.
void CPlayerSeams::AttachCaptureSound(uint32_t) { MP_SEAM("CPlayer::AttachCaptureSound"); }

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

// SEAM: SetAutoGainAnalysis comes with the audio and recording settings menu, its only caller;
// until then nothing happens.
void CPlayerSeams::SetAutoGainAnalysis(bool) { MP_SEAM("CPlayer::SetAutoGainAnalysis"); }

// SEAM: SetRecordFile comes with the recorder control; until then nothing happens.
void CPlayerSeams::SetRecordFile(ovix::IFile*) { MP_SEAM("CPlayer::SetRecordFile"); }

// SEAM: SetRecordMode comes with the recorder control; until then it answers 0.
int32_t CPlayerSeams::SetRecordMode(bool) {
    MP_SEAM("CPlayer::SetRecordMode");
    return {};
}

}  // namespace ovix::mp
