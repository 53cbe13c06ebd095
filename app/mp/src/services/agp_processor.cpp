#include "services/agp_processor.h"

#include <cmath>

#include "oxalib/thread.h"
#include "services/dsp_analyser.h"
#include "services/seam_log.h"

namespace ovix::mp {

namespace {

constexpr int32_t kAgpWaitMs = 10;
constexpr int32_t kAgpPriority = 5;

// SEAM: the automatic gain's control step (the player's gain from the level) comes with the
// player's analysis logic.
void ApplyAutomaticGain(float) { MP_SEAM("automatic gain step"); }

}  // namespace

CAGPProcessor::CAGPProcessor() : CThread(kAgpWaitMs, "mp:agp") {}

CAGPProcessor::~CAGPProcessor() { Stop(); }

void CAGPProcessor::OnStart() {
    if (thread_worker* worker = GetWorker(); worker != nullptr && worker->owner() != nullptr)
        worker->owner()->set_priority(kAgpPriority, 0);
}

float CAGPProcessor::MeanSquareDb(float meanSquare) {
    const float twice = 2.0f * meanSquare;
    if (!(twice > 0.0f)) return kSilentDb;
    return std::fmax(kSilentDb, 10.0f * std::log10(twice));
}

bool CAGPProcessor::Step() {
    CDSPAsync* analyser = analyser_.load();
    if (analyser == nullptr) return false;
    const int32_t counter = analyser->GetLevelCounter();
    const bool fresh = counter != lastCounter_;
    if (fresh) {
        lastCounter_ = counter;
        level_.store(MeanSquareDb(analyser->GetLastMeanSquare()), std::memory_order_release);
    }
    analyser->Request(CDSPAsync::kRequestLevel);
    return fresh;
}

bool CAGPProcessor::RunOnce() {
    // Waits for the analyser's next result rather than polling the counter.
    if (Step()) {
        ApplyAutomaticGain(GetLevel());
    } else if (CDSPAsync* analyser = analyser_.load()) {
        analyser->WaitForResult(kAgpWaitMs);
    }
    return true;
}

}  // namespace ovix::mp
