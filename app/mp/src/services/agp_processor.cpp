#include "services/agp_processor.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "services/app_log.h"
#include "services/dsp_analyser.h"

namespace ovix::mp {

namespace {

constexpr int32_t kAgpWaitMs = 10;
// The longest the thread waits for a result newer than the one it took:
// every result, a restart of the analysis, a pause and the stop wake it.
constexpr int32_t kAgpIdleWaitMs = 1000;
// The same while the analyser takes the steps: leaving that, it arms the
// step timer, so this is only the bound of a wait nothing ends.
constexpr int32_t kAgpStepsTakenWaitMs = 5000;
constexpr int32_t kAgpPriority = 5;
// Twice the mean square of a measurement past full scale.
constexpr float kOvershootPower = 1.01f;
// The longest a posted correction is waited for at the analyser: one the
// player did not take (a preamp ramp running) is posted again after it.
constexpr auto kAgpCorrectionWait = std::chrono::milliseconds(2000);
// A posted correction counts as played once the level fell by all of it but
// this (the level's jitter from block to block).
constexpr float kAgpSeenDb = 0.1f;
// The least rise judged again while a correction is on its way.
constexpr float kAgpRiseDb = 0.02f;

}  // namespace

CAGPProcessor::CAGPProcessor() : CThread(kAgpWaitMs, "mp:agp") {}

CAGPProcessor::~CAGPProcessor() { Stop(); }

void CAGPProcessor::OnStart() {
    timed_ = nullptr;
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
        const float meanSquare = analyser->GetLastMeanSquare();
        meanSquare_.store(meanSquare, std::memory_order_release);
        level_.store(MeanSquareDb(meanSquare), std::memory_order_release);
    }
    analyser->Request(CDSPAsync::kRequestLevel);
    return fresh;
}

void CAGPProcessor::ResetLevels() {
    level_.store(kSilentDb, std::memory_order_release);
    smoothed_.store(kSilentDb, std::memory_order_release);
    meanSquare_.store(0.0f, std::memory_order_release);
    std::lock_guard<std::mutex> step(stepMutex_);
    excessSmoothed_ = kSilentDb;
    postedDb_ = 0.0f;
}

bool CAGPProcessor::UpdateLevel(bool keepSmoothing, bool wait) {
    std::unique_lock<std::mutex> step(stepMutex_);
    if (!Step()) {
        step.unlock();
        // Waits for the analyser's next result rather than polling the counter.
        if (CDSPAsync* analyser = analyser_.load(); analyser != nullptr && wait)
            analyser->WaitForResult(kAgpWaitMs);
        return false;
    }
    const float level = GetLevel();
    // Once a run, for whoever follows it: the analyser's levels arrive.
    if (!levelsReported_.exchange(true)) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "automatic gain: levels from the analyser (%.1f dB)",
                             static_cast<double>(level));
    }
    if (keepSmoothing) return true;
    const float sensitivity = sensitivity_.load();
    float smoothed = GetSmoothedLevel();
    smoothed += (level - smoothed) * sensitivity;
    smoothed_.store(smoothed, std::memory_order_release);
    // The output plays a correction a latency after it is posted, and the
    // levels measured until then still have the old gain: the excess is
    // judged on the level as it will be once what was posted plays, the
    // part of it the level has not yet fallen by taken off, so that no
    // excess is corrected twice.
    float unseen = 0.0f;
    if (postedDb_ > 0.0f) {
        unseen = postedDb_ - std::clamp(postedFromLevel_ - level, 0.0f, postedDb_);
        const bool timedOut = std::chrono::steady_clock::now() - postedSince_ > kAgpCorrectionWait;
        // A correction the player did not take counts again.
        if (timedOut) excessSmoothed_ += unseen;
        if (timedOut || unseen < kAgpSeenDb) {
            postedDb_ = 0.0f;
            unseen = 0.0f;
        }
    }
    excessSmoothed_ += (level - unseen - excessSmoothed_) * sensitivity;
    const ExcessHook hook = hook_.load();
    // While a correction is on its way, a rise smaller than 0.02 dB over
    // what was posted is left as the level's jitter.
    const float floorDb = postedDb_ > 0.0f ? kAgpRiseDb : 0.0f;
    if (hook != nullptr && excessSmoothed_ > floorDb && 2.0f * GetMeanSquare() >= kOvershootPower) {
        const float excess = excessSmoothed_;
        if (postedDb_ <= 0.0f) {
            postedFromLevel_ = level;
            postedSince_ = std::chrono::steady_clock::now();
        }
        postedDb_ += excess;
        excessSmoothed_ -= excess;
        hook(hookUser_.load(), excess);
    }
    return true;
}

bool CAGPProcessor::RunOnce() {
    UpdateLevel(false, false);
    return true;
}

void CAGPProcessor::WaitForWork() {
    CDSPAsync* analyser = analyser_.load();
    if (analyser == nullptr) return;
    // The analyser arms its step timer at each result from here on; one
    // taken for the first time has nothing armed yet.
    const bool timed = analyser == timed_;
    if (!timed) {
        if (timed_ != nullptr) timed_->SetStepHook(nullptr, nullptr);
        analyser->SetStepDelay(kAgpWaitMs);
        analyser->SetStepHook(&CAGPProcessor::StepOnAnalyser, this);
        timed_ = analyser;
    }
    // A result that came during the step armed the timer; without it yet
    // the interval after this wait paces the step, as before the timer.
    if (!timed && analyser->GetLevelCounter() != lastCounter_) return;
    if (thread_worker* worker = GetWorker();
        worker == nullptr || worker->is_paused() || worker->is_stop_requested())
        return;
    // One sleep a result: the timer ends it the interval after the result,
    // so the step follows at once.
    const int32_t idle = analyser->StepsForConsumer() ? kAgpStepsTakenWaitMs : kAgpIdleWaitMs;
    if (!analyser->WaitForStepTime(idle)) return;
    if (thread_worker* worker = GetWorker(); worker != nullptr && !worker->is_paused())
        SkipNextInterval();
}

void CAGPProcessor::OnStop() {
    if (timed_ != nullptr) {
        // Once this returns no step of the analyser's runs for this thread.
        timed_->SetStepHook(nullptr, nullptr);
        timed_->SetStepDelay(0);
    }
    timed_ = nullptr;
}

void CAGPProcessor::StepOnAnalyser(void* self) {
    auto* agp = static_cast<CAGPProcessor*>(self);
    thread_worker* worker = agp->GetWorker();
    if (worker == nullptr || worker->is_paused() || worker->is_stop_requested()) return;
    agp->UpdateLevel(false, false);
}

void CAGPProcessor::WakeForWork() {
    if (CDSPAsync* analyser = analyser_.load()) analyser->WakeStepWaiter();
}

}  // namespace ovix::mp
