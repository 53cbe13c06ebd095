// Definitions of the named resampling kernels: each is one instance of the
// resampling template with the family's sample policy. Included by the
// kernel units only (one unit per family, so they build in parallel).
#pragma once

#include "kernels/mix_kernels.h"
#include "kernels/mix_samples.h"
#include "kernels/resampled_kernel_impl.h"

namespace ovix::OVIX_SFX_NS {
inline constexpr uint32_t kStepDirect = 0;
inline constexpr uint32_t kStepGainDirect = kMixModeGain;
inline constexpr uint32_t kStepFilterDirect = kMixModeFilter;
inline constexpr uint32_t kStepGainFilterDirect = kMixModeGain | kMixModeFilter;
inline constexpr uint32_t kStepMatrix = kMixModeMatrix;
inline constexpr uint32_t kStepGainMatrix = kMixModeGain | kMixModeMatrix;
inline constexpr uint32_t kStepFilterMatrix = kMixModeFilter | kMixModeMatrix;
inline constexpr uint32_t kStepGainFilterMatrix = kMixModeGain | kMixModeFilter | kMixModeMatrix;

#define OVIX_RESAMPLED_KERNEL_DEF(Family, Path, Step)                                              \
    int32_t MixKernel##Family##Path##_##Step(SMixBusBlock* render, const SMixParams* params,       \
                                             SSourceBlock* block, int32_t* position) {             \
        return resampled::MixKernelResampled<MixSample##Family, kStep##Step, MixKernelPath::Path>( \
            render, params, block, position);                                                      \
    }
}  // namespace ovix::OVIX_SFX_NS
