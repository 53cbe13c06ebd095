// The resampler chain: converts one stream (or two channels in lock-step with
// a two-lane sample type) from a source rate to a destination rate through a
// cascade of block convolvers doing exact 2x steps and filtering, optionally
// followed by one fractional-delay interpolator for the remaining ratio. The
// chain adds no delay: the first output belongs to the first input.
//
// Threads: one thread at a time per instance. Construction and destruction
// take the kernel cache's and the transform pools' locks; Process and Clear
// take none and allocate nothing.
#pragma once

#include <cstdint>

#include "resample/block_convolver.h"
#include "resample/frac_interpolator.h"

namespace ovix::OVIX_SFX_NS::r8b {

template <class T, class Interpolator>
class CDSPResampler : public CDSPProcessor<T> {
public:
    static constexpr int32_t kMaxStages = 64;

    // Rates are positive; maxInputLength is the largest n ever passed to
    // Process; phase 0 linear, other values minimum phase; powerOfTwo allows
    // exact 2^k ratios to be done by convolvers alone; singleLaneKernels: a
    // two-lane chain whose lanes give a single chain's bits (the kernels
    // scaled as the single-lane ones, see CLowPassKernel).
    CDSPResampler(double sourceRate, double destinationRate, int32_t maxInputLength,
                  double transitionBand, double attenuation, int32_t phase, bool powerOfTwo,
                  bool singleLaneKernels = false);
    ~CDSPResampler() override;

    // False when memory for a stage, a kernel or a buffer could not be had;
    // such a chain must not be used.
    bool IsValid() const { return valid_; }

    int32_t GetLatency() const override { return 0; }
    double GetFractionalLatency() const override { return 0.0; }
    // The most outputs one Process call of n inputs gives (what the chain
    // sizes its own buffers from): each stage's bound applied in turn.
    int32_t GetMaxOutputLength(int32_t n) const override;
    void Clear() override;
    // Converts n samples of ip (which it may overwrite; it must hold the
    // maximum input length) and sets op to the outputs, which stay valid until
    // the next call; returns their number.
    int32_t Process(T* ip, int32_t n, T*& op) override;
    // The chains of one stage and an interpolator writing to a buffer of
    // their own (every usual conversion): the stage weaves the inputs into
    // its block, and each run of the interpolator's outputs is taken apart
    // while it is in the nearest cache. Others: -1 (see CDSPProcessor).
    int32_t ProcessApart(const lane_of_t<T>* left, const lane_of_t<T>* right, int32_t n,
                         lane_of_t<T>* outLeft, lane_of_t<T>* outRight, int32_t room) override;
    void ShareFractionalWeights(SFracWeightShare* share, bool recorder) override {
        if (interpolator_ != nullptr) interpolator_->ShareWeights(share, recorder);
    }

    // The structure; for tests.
    int32_t StageCount() const { return stageCount_; }
    CDSPBlockConvolver<T>* Stage(int32_t i) const { return stages_[i]; }
    const Interpolator* GetInterpolator() const { return interpolator_; }
    bool HasScratch(int32_t i) const { return scratch_[i] != nullptr; }
    bool InterpolatorWritesToInput() const {
        return interpolator_ != nullptr && interpolatorOutput_ == nullptr;
    }
    bool InterpolatorHasOwnBuffer() const { return interpolatorBuffer_ != nullptr; }

private:
    bool AddStage(int32_t phase, double cutoff, double transitionBand, double attenuation,
                  double gain, int32_t up, int32_t down, int32_t& length, double& fraction);

    CDSPBlockConvolver<T>* stages_[kMaxStages] = {};
    int32_t stageCount_ = 0;
    Interpolator* interpolator_ = nullptr;
    T* scratch_[2] = {nullptr, nullptr};
    T* interpolatorBuffer_ = nullptr;
    T* interpolatorOutput_ = nullptr;
    bool valid_ = true;
    bool singleLaneKernels_ = false;
};

namespace resample_chain_detail {
inline constexpr double kDsdTransitionBand = 4.0;
inline constexpr double kDsdAttenuation = 136.45;
}  // namespace resample_chain_detail

}  // namespace ovix::OVIX_SFX_NS::r8b

namespace ovix::OVIX_SFX_NS::resample {

// The chain with its parameters fixed for DSD work: 6-tap interpolator,
// transition band 4 %, 136.45 dB, linear phase, power-of-two shortcut on.
template <class T>
class DSDResampler16FastT : public r8b::CDSPResampler<T, r8b::CDSPFracInterpolator<T, 6, 11>> {
public:
    DSDResampler16FastT(double sourceRate, double destinationRate, int32_t maxInputLength)
        : r8b::CDSPResampler<T, r8b::CDSPFracInterpolator<T, 6, 11>>(
              sourceRate, destinationRate, maxInputLength,
              r8b::resample_chain_detail::kDsdTransitionBand,
              r8b::resample_chain_detail::kDsdAttenuation, 0, true) {}
};

}  // namespace ovix::OVIX_SFX_NS::resample

namespace ovix::OVIX_SFX_NS::r8b {

#define OVIX_R8B_EXTERN_CHAIN(T, L, P) \
    extern template class CDSPResampler<T, CDSPFracInterpolator<T, L, P>>;
OVIX_R8B_EXTERN_CHAIN(double, 6, 11)
OVIX_R8B_EXTERN_CHAIN(float, 6, 11)
OVIX_R8B_EXTERN_CHAIN(oxa::math::vfloat_x2_t, 6, 11)
OVIX_R8B_EXTERN_CHAIN(oxa::math::vfloat64_x2_t, 6, 11)
OVIX_R8B_EXTERN_CHAIN(double, 8, 17)
OVIX_R8B_EXTERN_CHAIN(float, 8, 17)
OVIX_R8B_EXTERN_CHAIN(oxa::math::vfloat_x2_t, 8, 17)
OVIX_R8B_EXTERN_CHAIN(oxa::math::vfloat64_x2_t, 8, 17)
OVIX_R8B_EXTERN_CHAIN(double, 14, 67)
OVIX_R8B_EXTERN_CHAIN(float, 14, 67)
OVIX_R8B_EXTERN_CHAIN(oxa::math::vfloat_x2_t, 14, 67)
OVIX_R8B_EXTERN_CHAIN(oxa::math::vfloat64_x2_t, 14, 67)
#undef OVIX_R8B_EXTERN_CHAIN

}  // namespace ovix::OVIX_SFX_NS::r8b
