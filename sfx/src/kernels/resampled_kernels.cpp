// The 16-bit family's resampling kernels and the per-channel output step.
#include "kernels/resampled_kernels.h"

#include "kernels/mix_kernel_defs.h"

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

OVIX_MIX_KERNEL_RESAMPLED(OVIX_RESAMPLED_KERNEL_DEF, Int16)

}  // namespace ovix::OVIX_SFX_NS
