// The names of the mix kernels and the mode each step name stands for: the
// one list that the declarations, the definitions and the tables of every
// family expand, so the eight modes are written once.
//
// Names: MixKernel<family><path>_<step> with family Int16, Int24, Int32,
// Float or Double; path Unit, PerChannelWide, PerChannelNarrow, PairedWide or
// PairedNarrow; step Direct (mode 0), GainDirect (1), FilterDirect (2),
// GainFilterDirect (3), Matrix (4), GainMatrix (5), FilterMatrix (6) or
// GainFilterMatrix (7).
#pragma once

#include <cstdint>

#include "kernels/mix_job.h"

namespace ovix::OVIX_SFX_NS {

// The mode bits of each step name (kernels/mix_job.h: MixKernelMode).
inline constexpr uint32_t kMixStepDirect = 0;
inline constexpr uint32_t kMixStepGainDirect = kMixModeGain;
inline constexpr uint32_t kMixStepFilterDirect = kMixModeFilter;
inline constexpr uint32_t kMixStepGainFilterDirect = kMixModeGain | kMixModeFilter;
inline constexpr uint32_t kMixStepMatrix = kMixModeMatrix;
inline constexpr uint32_t kMixStepGainMatrix = kMixModeGain | kMixModeMatrix;
inline constexpr uint32_t kMixStepFilterMatrix = kMixModeFilter | kMixModeMatrix;
inline constexpr uint32_t kMixStepGainFilterMatrix = kMixModeGain | kMixModeFilter | kMixModeMatrix;

}  // namespace ovix::OVIX_SFX_NS

// X(Family, Path, Step) for the eight modes of one family and path, in mode
// order (kMixStep##Step is the mode). The unit-step tables pass a sample
// policy and an instruction set as Family and Path.
#define OVIX_MIX_KERNEL_MODES(X, Family, Path) \
    X(Family, Path, Direct)                    \
    X(Family, Path, GainDirect)                \
    X(Family, Path, FilterDirect)              \
    X(Family, Path, GainFilterDirect)          \
    X(Family, Path, Matrix)                    \
    X(Family, Path, GainMatrix)                \
    X(Family, Path, FilterMatrix)              \
    X(Family, Path, GainFilterMatrix)

// The same for the four resampling paths of one family.
#define OVIX_MIX_KERNEL_RESAMPLED(X, Family)           \
    OVIX_MIX_KERNEL_MODES(X, Family, PerChannelWide)   \
    OVIX_MIX_KERNEL_MODES(X, Family, PerChannelNarrow) \
    OVIX_MIX_KERNEL_MODES(X, Family, PairedWide)       \
    OVIX_MIX_KERNEL_MODES(X, Family, PairedNarrow)

// The declaration of one named kernel.
#define OVIX_MIX_KERNEL_DECL(Family, Path, Step)                                             \
    int32_t MixKernel##Family##Path##_##Step(SMixBusBlock* render, const SMixParams* params, \
                                             SSourceBlock* block, int32_t* position);
