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

// SEAM: GetNormalizer comes with the analysis worker; until then there is none.
CNormalize* CPlayerSeams::GetNormalizer(int32_t) {
    MP_SEAM("CPlayer::GetNormalizer");
    return {};
}

// SEAM: NotifyAnalysisResult comes with the analysis worker, which reports its results through it;
// until then nothing happens.
void CPlayerSeams::NotifyAnalysisResult(uint64_t, uint8_t, uint8_t, float) {
    MP_SEAM("CPlayer::NotifyAnalysisResult");
}

// SEAM: PeekBpmAnalyzer comes with the analysis worker; until then there is none.
CBpmDetector* CPlayerSeams::PeekBpmAnalyzer() const {
    MP_SEAM("CPlayer::PeekBpmAnalyzer");
    return {};
}

// SEAM: PeekNormalizer comes with the analysis worker; until then there is none.
CNormalize* CPlayerSeams::PeekNormalizer() const {
    MP_SEAM("CPlayer::PeekNormalizer");
    return {};
}

// SEAM: PostAnalysisResult comes with the analysis results dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::PostAnalysisResult(uint64_t, bool, int32_t, float) {
    MP_SEAM("CPlayer::PostAnalysisResult");
}

// SEAM: SetAutoGainAnalysis comes with the audio and recording settings menu, its only caller;
// until then nothing happens.
void CPlayerSeams::SetAutoGainAnalysis(bool) { MP_SEAM("CPlayer::SetAutoGainAnalysis"); }

}  // namespace ovix::mp
