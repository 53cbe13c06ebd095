// Definitions of the named resampling kernels: each is one instance of the
// resampling template with the family's sample policy. Included by the
// kernel units only (one unit per family, so they build in parallel).
#pragma once

#include "kernels/mix_kernels.h"
#include "kernels/mix_samples.h"
#include "kernels/resampled_kernel_impl.h"

#define OVIX_RESAMPLED_KERNEL_DEF(Family, Path, Step)                                        \
    int32_t MixKernel##Family##Path##_##Step(SMixBusBlock* render, const SMixParams* params, \
                                             SSourceBlock* block, int32_t* position) {       \
        return resampled::MixKernelResampled<MixSample##Family, kMixStep##Step,              \
                                             MixKernelPath::Path>(render, params, block,     \
                                                                  position);                 \
    }
