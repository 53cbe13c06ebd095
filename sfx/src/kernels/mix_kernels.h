// The named mix kernels of every source sample family, reached only through
// the family's dispatcher (kernels/mix_select.h); each keeps the contract of
// kernels/mix_job.h.
//
// Names: kernels/mix_kernel_names.h. The unit-step kernels of every family are instances
// of kernels/unit_kernel_impl.h, the resampling kernels instances of
// kernels/resampled_kernel_impl.h (the 16-bit family's are declared in
// kernels/resampled_kernels.h).
#pragma once

#include <cstdint>

#include "kernels/mix_job.h"
#include "kernels/mix_kernel_names.h"
#include "kernels/resampled_kernels.h"

namespace ovix::OVIX_SFX_NS {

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
