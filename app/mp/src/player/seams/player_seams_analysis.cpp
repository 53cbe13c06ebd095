// Player operations not built yet (analysis and recording):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ApplySilenceDetection waits for its subsystem; nothing happens yet.
void CPlayer::ApplySilenceDetection() { MP_SEAM("CPlayer::ApplySilenceDetection"); }

// SEAM: AttachCaptureSound waits for its subsystem; nothing happens yet.
void CPlayer::AttachCaptureSound(uint32_t) { MP_SEAM("CPlayer::AttachCaptureSound"); }

// SEAM: GetBpmAnalyzer waits for its subsystem; nothing happens yet.
CBpmDetector* CPlayer::GetBpmAnalyzer(int32_t) {
    MP_SEAM("CPlayer::GetBpmAnalyzer");
    return {};
}

// SEAM: GetNormalizer waits for its subsystem; nothing happens yet.
CNormalize* CPlayer::GetNormalizer(int32_t) {
    MP_SEAM("CPlayer::GetNormalizer");
    return {};
}

// SEAM: NotifyAnalysisResult waits for its subsystem; nothing happens yet.
void CPlayer::NotifyAnalysisResult(uint64_t, uint8_t, uint8_t, float) {
    MP_SEAM("CPlayer::NotifyAnalysisResult");
}

// SEAM: PeekBpmAnalyzer waits for its subsystem; nothing happens yet.
CBpmDetector* CPlayer::PeekBpmAnalyzer() const {
    MP_SEAM("CPlayer::PeekBpmAnalyzer");
    return {};
}

// SEAM: PeekNormalizer waits for its subsystem; nothing happens yet.
CNormalize* CPlayer::PeekNormalizer() const {
    MP_SEAM("CPlayer::PeekNormalizer");
    return {};
}

// SEAM: PostAnalysisResult waits for its subsystem; nothing happens yet.
void CPlayer::PostAnalysisResult(uint64_t, bool, int32_t, float) {
    MP_SEAM("CPlayer::PostAnalysisResult");
}

// SEAM: SetAutoGainAnalysis waits for its subsystem; nothing happens yet.
void CPlayer::SetAutoGainAnalysis(bool) { MP_SEAM("CPlayer::SetAutoGainAnalysis"); }

// SEAM: SetRecordFile waits for its subsystem; nothing happens yet.
void CPlayer::SetRecordFile(ovix::IFile*) { MP_SEAM("CPlayer::SetRecordFile"); }

// SEAM: SetRecordMode waits for its subsystem; nothing happens yet.
int32_t CPlayer::SetRecordMode(bool) {
    MP_SEAM("CPlayer::SetRecordMode");
    return {};
}

// SEAM: SetSilenceDetection waits for its subsystem; nothing happens yet.
void CPlayer::SetSilenceDetection(float, int32_t, int32_t) {
    MP_SEAM("CPlayer::SetSilenceDetection");
}

}  // namespace ovix::mp
