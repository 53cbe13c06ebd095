// The DoP-to-PCM converter: when the output carries DSD over PCM, the bus
// samples are packed DSD bits, not audio. The render thread hands each block
// of carrier samples over; this thread takes the two DSD bytes every sample
// carries, runs them through a 96-tap FIR by table look-up and a biquad
// low-pass, and decimates the result to mono 44100 Hz PCM for the analyser.
//
// Threads: InputFloat and InputDouble run on the render thread and never
// wait or allocate (Configure makes room for the largest block); RunOnce and
// Convert on the converter thread "mp:dsp_dop-pcm". Configure runs on the
// main thread while the listener is off the bus and the thread is stopped or
// idle. The ready byte is the only hand-over: the producer writes the block
// before clearing it (release), the converter reads the block only while it
// is clear (acquire) and sets it again after.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "services/worker_thread.h"

namespace ovix::mp {

class CDSPAsync;

class CDopToPcmConverter final : public util::thread::CThread {
public:
    static constexpr int32_t kOutputRate = 44100;
    static constexpr uint8_t kSilence = 0x69;  // the DSD idle pattern

    // The analyser the converted samples go to (may be null in tests).
    explicit CDopToPcmConverter(CDSPAsync* analyser);
    ~CDopToPcmConverter() override;

    bool RunOnce() override;
    void OnStart() override;

    // Carrier rate (the bus rate), channels (kept to 2), sample width (32
    // or 64) and the most frames a block brings; makes the buffers for such a
    // block, resets the history and designs the low-pass for twice the rate.
    // False for another width.
    bool Configure(int32_t rate, int32_t channels, int32_t bits, uint32_t maxFrames);
    // Stops the thread and empties the buffers (PCM output).
    void Shutdown();

    // The render thread's intake: dropped while the previous block waits,
    // and when it is longer than Configure made room for.
    void InputFloat(const float* const* channels, uint32_t frames);
    void InputDouble(const double* const* channels, uint32_t frames);

    // Converts the pending block into Output(); false when none was pending.
    bool Convert();
    const std::vector<float>& Output() const { return output_; }
    uint32_t OutputCount() const { return outputCount_; }
    const std::vector<float>& Filtered() const { return work_; }

    bool IsReady() const { return ready_.load(std::memory_order_acquire) != 0; }
    // Filter look-up table t (0 outermost taps, 5 centre taps), entry e.
    float Table(int32_t t, int32_t e) const { return tables_[t][e]; }
    // The low-pass coefficients b0, b1, b2, f1, f2 (f1, f2 the negated
    // feedback coefficients).
    void LowPass(float out[5]) const;

private:
    template <class T>
    void Input(const T* const* channels, uint32_t frames);
    template <class T, bool kStereo>
    void Kernel(uint32_t frames);
    void DesignLowPass();

    std::vector<uint8_t> input_[2];
    std::vector<float> work_;
    std::vector<float> output_;
    uint32_t outputCount_ = 0;
    float tables_[6][256] = {};
    uint8_t fifo_[2][16] = {};
    uint32_t fifoPos_ = 0;
    float b0_ = 1.0f, b1_ = 0.0f, b2_ = 0.0f, f1_ = 0.0f, f2_ = 0.0f;
    float z1_ = 0.0f, z2_ = 0.0f;
    std::atomic<uint8_t> ready_{1};
    uint32_t pendingFrames_ = 0;
    int32_t bits_ = 32;
    int32_t channels_ = 1;
    int32_t rate_ = 0;
    CDSPAsync* analyser_;
};

}  // namespace ovix::mp
