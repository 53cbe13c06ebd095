// The 16-bit family's resampling kernels and the per-channel output step.
#include "kernels/resampled_kernels.h"

#include "kernels/resampled_kernel_impl.h"

namespace ovix::OVIX_SFX_NS {

void MixKernelAccumulate(const CResampleCoreR8BT::Processor_MC* processor, bus_sample_t* const* bus,
                         int32_t channels, int32_t busStart, int32_t outputOffset,
                         uint32_t frames) {
    for (int32_t c = 0; c < channels; ++c) {
        bus_sample_t* dst = bus[c] + busStart;
        const CResampleCoreR8BT::Sample* src = processor->outputs[c] + outputOffset;
        // Every element is one independent addition, so runs of any length
        // give the same sums; the compiler vectorises this loop.
        for (uint32_t i = 0; i < frames; ++i) {
            dst[i] = dst[i] + src[i];
        }
    }
}

namespace {
constexpr uint32_t kDirect = 0;
constexpr uint32_t kGainDirect = kMixModeGain;
constexpr uint32_t kFilterDirect = kMixModeFilter;
constexpr uint32_t kGainFilterDirect = kMixModeGain | kMixModeFilter;
constexpr uint32_t kMatrix = kMixModeMatrix;
constexpr uint32_t kGainMatrix = kMixModeGain | kMixModeMatrix;
constexpr uint32_t kFilterMatrix = kMixModeFilter | kMixModeMatrix;
constexpr uint32_t kGainFilterMatrix = kMixModeGain | kMixModeFilter | kMixModeMatrix;
}  // namespace

#define OVIX_RESAMPLED_KERNEL_DEF(Path, Step)                                               \
    int32_t MixKernelInt16##Path##_##Step(SMixBusBlock* render, const SMixParams* params,   \
                                          SSourceBlock* block, int32_t* position) {         \
        return resampled::MixKernelResampled<MixSampleInt16, k##Step, MixKernelPath::Path>( \
            render, params, block, position);                                               \
    }

OVIX_RESAMPLED_KERNEL_PATHS(OVIX_RESAMPLED_KERNEL_DEF)

#undef OVIX_RESAMPLED_KERNEL_DEF

}  // namespace ovix::OVIX_SFX_NS
