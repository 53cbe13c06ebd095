// The output analyser: keeps a copy of what the mixer renders, delayed by
// about the output latency (so meters follow what is heard), cuts it into
// 512-sample mono blocks, and on request measures a block's mean square (the
// automatic gain and the level displays) and/or its windowed 257-bin power
// spectrum (the spectrum display).
//
// Threads: PushSamplesFloat and PushSamplesDouble run on the engine's render
// thread (or the DoP converter's), never allocate (the delay rings are made
// by the set-up calls) and never wait: they only try the state spin lock,
// and a block that finds it taken (by the analyser thread for a few
// instructions, or by a set-up call) is left out.
// RunOnce runs on the analyser thread "mp:dsp_analyzer" (its step, while a
// file output tells its bursts' ends, on the writer's at EndBurst). The
// consumer calls (wanted bytes, requests, counters, the published spectrum
// and level, WaitForResult) come from the main thread and the automatic-gain
// thread. SetFormat, Reset, SetBlockFiller and the player values are set on
// the main thread while the render thread does not feed (the listener is
// off the bus) or the thread is paused.
//
// Hand-off producer to analyser: the producer writes ring data and the
// channel pointers, then sets the pending flag (release); the analyser's
// filler reads them only while it sees the flag set (acquire) and clears it;
// the producer writes nothing while it is set.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "oxalib/mutex.h"
#include "services/level_meter.h"
#include "services/worker_thread.h"

namespace ovix::mp {

class CDSPAsync final : public util::thread::CThread {
public:
    static constexpr int32_t kBlockSamples = 512;
    static constexpr int32_t kSpectrumValues = 257;  // bins 0 to 256
    static constexpr uint8_t kRequestLevel = 1;      // request bit 0
    static constexpr uint8_t kRequestSpectrum = 2;   // request bit 1

    CDSPAsync();
    ~CDSPAsync() override;

    // One analysis step; always true.
    bool RunOnce() override;
    // Between steps the thread sleeps until there is something to measure
    // (a window handed over with a request waiting for it, a request that
    // finds a window or the closed block) rather than at a fixed interval:
    // a render in bursts (a file output) leaves it idle in between.
    void WaitForWork() override;
    void WakeForWork() override;

    // Rate in Hz and channels (kept to 2). Unchanged values change nothing;
    // otherwise sizes the buffers, makes the level meter for the rate, builds
    // the window, makes new delay rings for the format and resets. Answers 1.
    int32_t SetFormat(int32_t rate, int32_t channels);
    // Which sample width the block filler reads: the producer's width (a
    // DoP carrier always reaches the analyser as float).
    void SetBlockFillerDouble(bool doubles);

    // The intake: planar channel pointers of one rendered buffer.
    void PushSamplesFloat(const float* const* channels, uint32_t frames);
    void PushSamplesDouble(const double* const* channels, uint32_t frames);

    // Zeroes the block, the spectra and the rings, resets the meter, the
    // last level and both counters; the block is closed, so the next request
    // measures the zeroed block at once.
    void Reset();
    // Pauses the thread when nothing is wanted, resumes it when something
    // is (a resume drops a stale pending window). Nothing before Start.
    void UpdateRunState();
    // Replaces the meter by the one for the current rate.
    void CreateLevelMeter();

    // Consumer side. The wanted bytes are set under the state lock (call
    // UpdateRunState after). A request asks for one result; the matching
    // counter moves once it is there.
    void SetSpectrumWanted(bool on);
    void SetLevelWanted(bool on);
    bool IsSpectrumWanted() const;
    bool IsLevelWanted() const;
    void Request(uint8_t bits);
    int32_t GetLevelCounter() const { return levelCounter_.load(std::memory_order_acquire); }
    int32_t GetSpectrumCounter() const { return spectrumCounter_.load(std::memory_order_acquire); }
    // The mean square of the last measured block (0 dB full-scale sine: 0.5).
    float GetLastMeanSquare() const { return lastMeanSquare_.load(std::memory_order_acquire); }
    // Copies the latest complete spectrum (257 squared magnitudes) under the
    // spectrum lock; false (nothing written) before the first one. Times the
    // window normalisation a value is the squared amplitude of a sinusoid
    // centred on that bin.
    bool CopySpectrum(float* out) const;
    float GetWindowNormalisation() const { return windowNorm_; }
    // Waits up to `ms` for the analyser's next result; true when one came.
    // Clears the wake-up byte.
    bool WaitForResult(int32_t ms);
    // Ends the waits of WaitForResult now, as a result would (a waiter's stop).
    void WakeResultWaiters();

    // The step timer, for the one consumer that takes each result a fixed
    // time after it came (the automatic gain, whose requests keep that
    // pace): each result and each WakeResultWaiters arm it to `ms` later,
    // unless it is armed already, so the consumer sleeps once a result
    // rather than waking for the result and again for the delay. 0 (the
    // default) arms nothing; a new delay drops a time already armed and a
    // wake not yet waited for.
    void SetStepDelay(int32_t ms);
    // Waits until the armed time has come, at most `idleMs`: true when it
    // came, false at the cap or after WakeStepWaiter.
    bool WaitForStepTime(int32_t idleMs);
    // Ends WaitForStepTime now (a pause or a stop of its consumer).
    void WakeStepWaiter();

    // The player's values the intake and the filler read: mono speaker
    // set-up (channel 0 only), the correction preset's linear gain (1
    // without one), the output period and the analysis delay in ms. The
    // set-up and the timings size the delay rings: a change makes new ones
    // on the calling thread, so the intake never allocates.
    void SetMonoOutput(bool mono);
    void SetCorrectionGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }
    void SetTimings(uint32_t outputMs, uint32_t delayMs);
    // The output renders ahead of time, a burst of blocks at each of its
    // wake-ups (a file output): a request that finds a window handed over in
    // the burst already measured, with nothing asked meanwhile, waits for
    // the window the render hands over next (the next burst's) instead of
    // waking the thread for a window of the same burst. The thread and the
    // consumer that paces its requests by the results then wake once a
    // burst rather than once for each window the burst had time to give.
    // Off by default: a render at the pace of a device hands its windows
    // over one by one, each after the request it answers.
    void SetRendersAhead(bool ahead);
    // The render thread, after the last push of a burst rendered ahead: the
    // next push is the next burst's. Once an output has said so, the window
    // a burst handed over for a request is measured here, on the calling
    // thread, rather than by waking the analyser's (which then only waits);
    // what is asked while a burst is rendered is asked at its end, so that
    // the next burst's first window answers it whenever it is asked; and
    // the step hook takes the consumer's step right after the result. Takes
    // the state lock and the step's (the writer of a file output has no
    // device to keep up with).
    void EndBurst();
    // The step the one pacing consumer (the automatic gain) takes after
    // each level result, run on the analyser's thread right after the
    // result while the output renders ahead and says where its bursts end,
    // in place of the step timer: the consumer then need not wake at all.
    // Null: none. Returns once a step running on the analyser's thread is
    // over, so that the consumer may go.
    using StepHook = void (*)(void* user);
    void SetStepHook(StepHook hook, void* user);
    // Whether the results' steps are taken by the hook (the consumer's wait
    // may then be long: leaving that, the analyser arms the step timer).
    bool StepsForConsumer() const;

    int32_t GetRate() const { return rate_; }
    int32_t GetChannels() const { return channels_; }
    bool IsPending() const { return pendingFlag_.load(std::memory_order_acquire) != 0; }
    // Bytes of a channel's delay ring (0 while it has none: no format yet, a
    // channel not taken).
    uint32_t GetRingSize(int32_t channel) const { return rings_[channel & 1].size; }

private:
    struct SRing {
        uint32_t size = 0;  // bytes
        uint32_t read = 0;
        uint32_t write = 0;
        uint32_t width = 0;         // bytes of a sample
        uint8_t* buffer = nullptr;  // 16-byte aligned, samples of the producer's width
    };
    struct SFftWork {
        std::vector<int32_t> indices;
        std::vector<float> table;
    };

    template <class T>
    void PushSamples(const T* const* channels, uint32_t frames);
    template <class T>
    void FillBlock();
    void ComputeSpectrum();
    // Request's body, under the state lock; true when the thread should wake.
    bool RequestLocked(uint8_t bits);
    // One analysis step (RunOnce's body), under the step lock.
    void Measure();
    // Guards the step's own state (the block, the spectra, the meter)
    // between the analyser's thread and a burst's end; the state lock and
    // the hook's are taken inside it.
    std::mutex stepMutex_;
    int32_t TakenChannels() const;
    void BuildRings();
    void FreeRings();

    int32_t rate_ = 0;
    int32_t channels_ = 0;
    int32_t fill_ = 0;  // 512: the block is closed
    uint8_t toggle_ = 0;
    std::vector<float> spectrumA_, spectrumB_, window_, block_;

    // Guards wakeByte_ (the analyser's results waking a consumer); a leaf.
    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    bool wakeByte_ = false;

    // Posted when a step has work: by the intake for a window a request
    // waits for (sem_post neither waits nor locks, so the render thread may)
    // and by a new request that finds a window or the closed block, both
    // decided under the state lock.
    util::thread::CWorkSignal work_;

    // The step timer (a timerfd; -1 when the system gave none, and then
    // WaitForStepTime waits for a result as WaitForResult does).
    void ArmStepTimer();
    int stepTimer_ = -1;
    std::atomic<int32_t> stepDelayMs_{0};
    std::atomic<bool> stepArmed_{false};
    std::atomic<bool> stepWoken_{false};

    std::atomic<float> lastMeanSquare_{0.0f};
    // Guards published_; a leaf.
    mutable oxa::threads::spin_lock spectrumLock_;
    const float* published_ = nullptr;

    // Guards the requests, the block state, the wanted bytes and the rings
    // (their buffers and positions). A leaf; the intake only tries it.
    mutable oxa::threads::spin_lock stateLock_;
    uint8_t requests_ = 0;
    uint8_t blockOpen_ = 0;
    uint8_t spectrumWanted_ = 0;
    uint8_t levelWanted_ = 0;
    uint8_t rendersAhead_ = 0;
    uint8_t burstEndsTold_ = 0;  // the output said where a burst ended
    uint8_t deferred_ = 0;       // requests asked during a burst, for its end
    // Set by each push, cleared by EndBurst: a burst is being rendered.
    std::atomic<uint8_t> burstOpen_{0};
    std::atomic<int32_t> levelCounter_{1};
    std::atomic<int32_t> spectrumCounter_{1};
    float windowNorm_ = 1.0f;
    std::unique_ptr<SFftWork> fft_;
    std::unique_ptr<rms::IRMS<float, float>> meter_;

    // Guards the hook's call against its change; taken inside the step lock,
    // the hook's own locks inside it.
    std::mutex hookMutex_;
    std::atomic<StepHook> hook_{nullptr};
    void* hookUser_ = nullptr;

    const void* input_[2] = {};
    uint32_t pendingCount_ = 0;
    int32_t accumulator_ = 0;  // samples written since the last window
    std::atomic<uint32_t> pendingFlag_{0};
    bool fillerDouble_ = false;
    SRing rings_[2];

    std::atomic<bool> mono_{false};
    std::atomic<float> gain_{1.0f};
    std::atomic<uint32_t> outputMs_{20};
    std::atomic<uint32_t> delayMs_{0};
};

}  // namespace ovix::mp
