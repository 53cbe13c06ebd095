// The resampling kernels of the 32-bit integer family.
#include "kernels/mix_kernel_defs.h"

namespace ovix::OVIX_SFX_NS {

OVIX_MIX_KERNEL_RESAMPLED(OVIX_RESAMPLED_KERNEL_DEF, Int32)

}  // namespace ovix::OVIX_SFX_NS
