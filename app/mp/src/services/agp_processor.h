// The automatic gain's thread "mp:agp": it waits for each new level the
// analyser measures and keeps the latest level (decibels, 0 dB for a
// full-scale sine) and the level smoothed by the sensitivity, L += (level -
// L) x sensitivity, for the gain step and the displays. While the smoothed
// level stands above 0 dB and the measurement went past full scale (twice
// its mean square 1.01 or more), a step hands the excess to the excess hook,
// with which the player posts its correction of the preamp. The excess is
// judged on the level as it will be once the corrections posted play (the
// output plays one a latency later), so each excess is handed over once.
//
// Threads: RunOnce on its own thread; the levels are read from any thread;
// the hook runs on the thread of the step. The first level taken is logged.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "services/worker_thread.h"

namespace ovix::mp {

class CDSPAsync;

class CAGPProcessor final : public util::thread::CThread {
public:
    // Decibels of a silent measurement.
    static constexpr float kSilentDb = -120.0f;

    CAGPProcessor();
    ~CAGPProcessor() override;

    bool RunOnce() override;
    void OnStart() override;
    void OnStop() override;
    // After each step the thread waits for a result newer than the one it
    // took (results come with the rendered sound) and steps the interval
    // after it: the analyser's step timer ends the wait then, so a result
    // costs the thread one wake-up. While the output renders ahead and says
    // where its bursts end, the analyser takes the step on its own thread
    // right after each result, and this thread only waits.
    void WaitForWork() override;
    void WakeForWork() override;

    // The analyser it reads (null: nothing to read). Main thread, while the
    // thread is paused or stopped.
    void SetAnalyser(CDSPAsync* analyser) { analyser_.store(analyser); }
    // One step: takes a new level when the analyser's counter moved (and
    // asks for the next one); true when a level was taken.
    bool Step();
    // The gain's level step: Step, then (unless `keepSmoothing`) the smoothed
    // level and the excess hook; without a new level and with `wait`, waits
    // up to 10 ms for the analyser's next one. True when a level was taken.
    bool UpdateLevel(bool keepSmoothing, bool wait);

    // The hook and its user data (null: none). Main thread, while the thread
    // is paused or stopped.
    using ExcessHook = void (*)(void* user, float excessDb);
    void SetExcessHook(ExcessHook hook, void* user) {
        hookUser_.store(user);
        hook_.store(hook);
    }
    // The smoothing factor, 0.01 to 1 (the "AGPSens" setting). Any thread.
    void SetSensitivity(float sensitivity) { sensitivity_.store(sensitivity); }
    // Both levels back to silence (a restart of the analysis).
    void ResetLevels();

    float GetLevel() const { return level_.load(std::memory_order_acquire); }
    float GetSmoothedLevel() const { return smoothed_.load(std::memory_order_acquire); }
    // The mean square of the last level taken.
    float GetMeanSquare() const { return meanSquare_.load(std::memory_order_acquire); }

    // The level in dB of a mean square: 10 log10(2 m); silence below.
    static float MeanSquareDb(float meanSquare);

private:
    // The analyser's step hook: the gain's step, unless the thread is
    // paused or stopping.
    static void StepOnAnalyser(void* self);
    // Guards the step's own state (the counter taken, the smoothed level)
    // between this thread and the analyser's; a leaf.
    std::mutex stepMutex_;
    std::atomic<CDSPAsync*> analyser_{nullptr};
    std::atomic<int32_t> lastCounter_{0};  // the analyser's counter at the level taken last
    CDSPAsync* timed_ = nullptr;           // the analyser whose step timer the thread set; its own
    std::atomic<float> level_{kSilentDb};
    std::atomic<float> smoothed_{kSilentDb};
    std::atomic<float> meanSquare_{0.0f};
    std::atomic<float> sensitivity_{1.0f};
    std::atomic<ExcessHook> hook_{nullptr};
    std::atomic<void*> hookUser_{nullptr};
    std::atomic<bool> levelsReported_{false};
    // Under stepMutex_: the level smoothed as it will be once the
    // corrections posted play, which the excess is judged on; the posted
    // correction the levels have not yet shown in full (dB), the level when
    // the first of it was posted, and when.
    float excessSmoothed_ = kSilentDb;
    float postedDb_ = 0.0f;
    float postedFromLevel_ = kSilentDb;
    std::chrono::steady_clock::time_point postedSince_{};
};

}  // namespace ovix::mp
