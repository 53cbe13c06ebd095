// Player operations not built yet (analysis and recording):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ApplySilenceDetection waits for its subsystem; nothing happens yet.
void CPlayerSeams::ApplySilenceDetection() { MP_SEAM("CPlayer::ApplySilenceDetection"); }

// SEAM: AttachCaptureSound waits for its subsystem; nothing happens yet.
void CPlayerSeams::AttachCaptureSound(uint32_t) { MP_SEAM("CPlayer::AttachCaptureSound"); }

// SEAM: GetBpmAnalyzer waits for its subsystem; nothing happens yet.
CBpmDetector* CPlayerSeams::GetBpmAnalyzer(int32_t) {
    MP_SEAM("CPlayer::GetBpmAnalyzer");
    return {};
}

// SEAM: GetNormalizer waits for its subsystem; nothing happens yet.
CNormalize* CPlayerSeams::GetNormalizer(int32_t) {
    MP_SEAM("CPlayer::GetNormalizer");
    return {};
}

// SEAM: NotifyAnalysisResult waits for its subsystem; nothing happens yet.
void CPlayerSeams::NotifyAnalysisResult(uint64_t, uint8_t, uint8_t, float) {
    MP_SEAM("CPlayer::NotifyAnalysisResult");
}

// SEAM: PeekBpmAnalyzer waits for its subsystem; nothing happens yet.
CBpmDetector* CPlayerSeams::PeekBpmAnalyzer() const {
    MP_SEAM("CPlayer::PeekBpmAnalyzer");
    return {};
}

// SEAM: PeekNormalizer waits for its subsystem; nothing happens yet.
CNormalize* CPlayerSeams::PeekNormalizer() const {
    MP_SEAM("CPlayer::PeekNormalizer");
    return {};
}

// SEAM: PostAnalysisResult waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostAnalysisResult(uint64_t, bool, int32_t, float) {
    MP_SEAM("CPlayer::PostAnalysisResult");
}

// SEAM: SetAutoGainAnalysis waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetAutoGainAnalysis(bool) { MP_SEAM("CPlayer::SetAutoGainAnalysis"); }

// SEAM: SetRecordFile waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetRecordFile(ovix::IFile*) { MP_SEAM("CPlayer::SetRecordFile"); }

// SEAM: SetRecordMode waits for its subsystem; nothing happens yet.
int32_t CPlayerSeams::SetRecordMode(bool) {
    MP_SEAM("CPlayer::SetRecordMode");
    return {};
}

// SEAM: SetSilenceDetection waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetSilenceDetection(float, int32_t, int32_t) {
    MP_SEAM("CPlayer::SetSilenceDetection");
}

}  // namespace ovix::mp
