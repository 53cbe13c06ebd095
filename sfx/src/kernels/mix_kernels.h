// The named mix kernels of every source sample family, reached only through
// the family's dispatcher (kernels/mix_select.h); each keeps the contract of
// kernels/mix_job.h.
//
// Names: MixKernel<family><path>_<step> with family Int16, Int24, Int32,
// Float or Double; path Unit, PerChannelWide, PerChannelNarrow, PairedWide or
// PairedNarrow; step Direct (mode 0), GainDirect (1), FilterDirect (2),
// GainFilterDirect (3), Matrix (4), GainMatrix (5), FilterMatrix (6) or
// GainFilterMatrix (7). The unit-step kernels of every family are instances
// of kernels/unit_kernel_impl.h, the resampling kernels instances of
// kernels/resampled_kernel_impl.h (the 16-bit family's are declared in
// kernels/resampled_kernels.h).
#pragma once

#include <cstdint>

#include "kernels/mix_job.h"
#include "kernels/resampled_kernels.h"

namespace ovix::OVIX_SFX_NS {

#define OVIX_MIX_KERNEL_DECL(Family, Path, Step)                                             \
    int32_t MixKernel##Family##Path##_##Step(SMixBusBlock* render, const SMixParams* params, \
                                             SSourceBlock* block, int32_t* position);

// X(Family, Path, Step) for the eight modes of one family and path, in mode order.
#define OVIX_MIX_KERNEL_MODES(X, Family, Path) \
    X(Family, Path, Direct)                    \
    X(Family, Path, GainDirect)                \
    X(Family, Path, FilterDirect)              \
    X(Family, Path, GainFilterDirect)          \
    X(Family, Path, Matrix)                    \
    X(Family, Path, GainMatrix)                \
    X(Family, Path, FilterMatrix)              \
    X(Family, Path, GainFilterMatrix)

#define OVIX_MIX_KERNEL_RESAMPLED(X, Family)           \
    OVIX_MIX_KERNEL_MODES(X, Family, PerChannelWide)   \
    OVIX_MIX_KERNEL_MODES(X, Family, PerChannelNarrow) \
    OVIX_MIX_KERNEL_MODES(X, Family, PairedWide)       \
    OVIX_MIX_KERNEL_MODES(X, Family, PairedNarrow)

OVIX_MIX_KERNEL_MODES(OVIX_MIX_KERNEL_DECL, Int16, Unit)
OVIX_MIX_KERNEL_MODES(OVIX_MIX_KERNEL_DECL, Int24, Unit)
OVIX_MIX_KERNEL_MODES(OVIX_MIX_KERNEL_DECL, Int32, Unit)
OVIX_MIX_KERNEL_MODES(OVIX_MIX_KERNEL_DECL, Float, Unit)
OVIX_MIX_KERNEL_MODES(OVIX_MIX_KERNEL_DECL, Double, Unit)
OVIX_MIX_KERNEL_RESAMPLED(OVIX_MIX_KERNEL_DECL, Int24)
OVIX_MIX_KERNEL_RESAMPLED(OVIX_MIX_KERNEL_DECL, Int32)
OVIX_MIX_KERNEL_RESAMPLED(OVIX_MIX_KERNEL_DECL, Float)
OVIX_MIX_KERNEL_RESAMPLED(OVIX_MIX_KERNEL_DECL, Double)

}  // namespace ovix::OVIX_SFX_NS
