// The player's calls on the analysis workers (the DSP part keeps them) and
// the way of their results to the main thread.
#include <memory>

#include "analysis/normalize.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"

namespace ovix::mp {

// Each getter serves one mode and answers null for the other, so a caller with the wrong mode
// never receives a worker of the other kind.
CNormalize* CPlayerDsp::GetNormalizer(int32_t mode) {
    if (mode != CNormalize::kModeGain) return nullptr;
    return DspPart().Worker(mode);
}

CNormalize* CPlayerDsp::PeekNormalizer() const {
    return DspPart().PeekWorker(CNormalize::kModeGain);
}

CNormalize* CPlayerDsp::GetBpmAnalyzer(int32_t mode) {
    if (mode != CNormalize::kModeTempo) return nullptr;
    return DspPart().Worker(mode);
}

CNormalize* CPlayerDsp::PeekBpmAnalyzer() const {
    return DspPart().PeekWorker(CNormalize::kModeTempo);
}

// The caller owns the worker from here on. The mode is passed on unchecked, unlike in the two
// getters.
std::unique_ptr<CNormalize> CPlayerDsp::TakeAnalysisWorker(int32_t mode) {
    return DspPart().TakeWorker(mode);
}

void CPlayerDsp::StopAnalysisWorkers() { DspPart().StopWorkers(); }

void CPlayerDsp::NotifyAnalysisResult(uint64_t trackId, uint8_t kind, uint8_t analysed,
                                      float tempo) {
    DspPart().PostAnalysisResult(trackId, kind, analysed, tempo);
}

// Reduces both flags to 0 or 1 before the shared post, so a flag of 4 arrives as 1;
// NotifyAnalysisResult passes its bytes on as they are.
void CPlayerDsp::PostAnalysisResult(uint64_t trackId, bool gainFlag, int32_t flag, float bpm) {
    DspPart().PostAnalysisResult(trackId, gainFlag ? 1 : 0, flag != 0 ? 1 : 0, bpm);
}

}  // namespace ovix::mp
