// The resampling kernels of the 64-bit float family.
#include "kernels/mix_kernel_defs.h"

namespace ovix::OVIX_SFX_NS {

OVIX_MIX_KERNEL_RESAMPLED(OVIX_RESAMPLED_KERNEL_DEF, Double)

}  // namespace ovix::OVIX_SFX_NS
