// The resampling kernels of the packed 24-bit family.
#include "kernels/mix_kernel_defs.h"

namespace ovix::OVIX_SFX_NS {

OVIX_MIX_KERNEL_RESAMPLED(OVIX_RESAMPLED_KERNEL_DEF, Int24)

}  // namespace ovix::OVIX_SFX_NS
