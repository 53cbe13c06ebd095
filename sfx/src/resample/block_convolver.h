// FFT overlap-save convolution with one low-pass kernel, optionally raising
// the rate by a power-of-two factor (in the frequency domain) or lowering it
// by one (through a shorter inverse transform). The stage swallows its own
// whole-sample delay: its first output is the first sample of the filtered
// signal, and only a fraction of a sample is handed to the next stage.
//
// Threads: one thread at a time per instance; the kernel spectrum is shared
// read-only with other instances.
#pragma once

#include <cstdint>

#include "resample/dsp_processor.h"
#include "resample/lowpass_kernel.h"

namespace ovix::OVIX_SFX_NS::r8b {

template <class T>
class CDSPBlockConvolver : public CDSPProcessor<T> {
public:
    // Takes over a kernel acquired from the cache (users already counted).
    // `previousFraction` is the fractional delay of the stage before.
    CDSPBlockConvolver(CLowPassKernel<T>* kernel, int32_t up, int32_t down,
                       double previousFraction);
    ~CDSPBlockConvolver() override;

    // False when memory for the buffer or the transforms could not be had;
    // such a stage must not be used.
    bool IsValid() const {
        return buffer_ != nullptr && fwd_ && inv_ != nullptr && inv_->get() != nullptr;
    }

    int32_t GetLatency() const override { return 0; }
    double GetFractionalLatency() const override { return fractionalDelay_; }
    int32_t GetMaxOutputLength(int32_t n) const override {
        return (up_ * n + leadingZeros_ + down_ - 1) / down_;
    }
    void Clear() override;
    int32_t Process(T* ip, int32_t n, T*& op) override;

    // Receives the outputs of ProcessTo in order, in runs that point into the
    // stage's own block; a run stays valid only during the call.
    using Consumer = void (*)(void* context, const T* run, int32_t n);
    // As Process, but hands each run of outputs to `consumer` instead of
    // copying it out, so that the next processor can read it where it lies.
    // Returns the number of outputs.
    int32_t ProcessTo(T* ip, int32_t n, Consumer consumer, void* context);
    // As ProcessTo, with the n inputs two channels apart (for a two-lane T):
    // they are woven into the lanes as they are copied into the block, which
    // saves a pass of the caller's over a woven copy. The same outputs.
    int32_t ProcessToFrom(const lane_of_t<T>* left, const lane_of_t<T>* right, int32_t n,
                          Consumer consumer, void* context);

    // Figures of the construction; for tests.
    const CLowPassKernel<T>* Kernel() const { return kernel_; }
    int32_t UpFactor() const { return up_; }
    int32_t DownFactor() const { return down_; }
    int32_t TransformLength() const { return n_; }
    int32_t HistoryLength() const { return h_; }
    int32_t BlockLength() const { return b_; }
    int32_t Delay() const { return delay_; }
    int32_t LeadingZeros() const { return leadingZeros_; }
    int32_t ForwardLength() const { return fwd_ ? fwd_->n : 0; }
    int32_t InverseLength() const { return inv_ != nullptr && inv_->get() ? (*inv_)->n : 0; }

private:
    // Source: Take(T* to, int32_t count) copies its next count inputs to
    // `to`.
    template <class Source>
    int32_t Run(Source& source, int32_t n, T* out);
    void Emit(int32_t q, int32_t r, T*& out, int32_t& count);
    void Deliver(const T* run, int32_t n, T*& out, int32_t& count);
    void ExtendSpectrum(T* a);
    void MultiplyKernel(T* a);

    CLowPassKernel<T>* kernel_;
    CRealFFTHolder<T> fwd_;
    CRealFFTHolder<T> second_;
    CRealFFTHolder<T>* inv_ = nullptr;
    int32_t up_;
    int32_t down_;
    int32_t n_ = 0;
    int32_t kernelDelay_ = 0;
    int32_t h_ = 0;
    int32_t b_ = 0;
    int32_t delay_ = 0;
    double fractionalDelay_ = 0.0;
    int32_t upShift_ = 0;
    int32_t downShift_ = 0;
    int32_t leadingZeros_ = 0;
    T* buffer_ = nullptr;
    T* history_ = nullptr;
    T* inBlock_ = nullptr;
    T* outBlock_ = nullptr;
    int32_t spaceLeft_ = 0;
    int32_t delayLeft_ = 0;
    // Set only during ProcessTo.
    Consumer consumer_ = nullptr;
    void* context_ = nullptr;
};

#define OVIX_R8B_EXTERN_CONVOLVER(T) extern template class CDSPBlockConvolver<T>;
OVIX_R8B_FOR_EACH_SAMPLE_TYPE(OVIX_R8B_EXTERN_CONVOLVER)
#undef OVIX_R8B_EXTERN_CONVOLVER

}  // namespace ovix::OVIX_SFX_NS::r8b
