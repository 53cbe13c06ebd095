// The automatic gain's thread "mp:agp": it waits for each new level the
// analyser measures and keeps the latest level (decibels, 0 dB for a
// full-scale sine) for the gain step and the displays.
//
// Threads: RunOnce on its own thread; the levels are read from any thread.
#pragma once

#include <atomic>
#include <cstdint>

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

    // The analyser it reads (null: nothing to read). Main thread, while the
    // thread is paused or stopped.
    void SetAnalyser(CDSPAsync* analyser) { analyser_.store(analyser); }
    // One step: takes a new level when the analyser's counter moved (and
    // asks for the next one); true when a level was taken.
    bool Step();

    float GetLevel() const { return level_.load(std::memory_order_acquire); }

    // The level in dB of a mean square: 10 log10(2 m); silence below.
    static float MeanSquareDb(float meanSquare);

private:
    std::atomic<CDSPAsync*> analyser_{nullptr};
    int32_t lastCounter_ = 0;
    std::atomic<float> level_{kSilentDb};
};

}  // namespace ovix::mp
