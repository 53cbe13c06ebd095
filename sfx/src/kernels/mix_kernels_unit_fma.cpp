// The unit-step kernels compiled for x86-64 processors with FMA: every fused
// multiply-add is one instruction instead of a library call. Results are
// bit-identical to the portable set (one rounding either way).
//
// Everything this unit includes comes before the target switch, so only the
// kernel templates, instantiated under this unit's own tag, are compiled for
// FMA; nothing shared with other units is. (GCC on x86-64; elsewhere there is
// no FMA set.)
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernels/mix_job.h"
#include "kernels/mix_samples.h"
#include "oxalib/os.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#pragma GCC push_options
#pragma GCC target("fma")

#include "kernels/unit_kernel_sets.h"

namespace ovix::OVIX_SFX_NS::unit {
namespace {
struct IsaFma {};
constexpr UnitKernelTable kFma = OVIX_UNIT_KERNEL_TABLE(IsaFma);
}  // namespace
}  // namespace ovix::OVIX_SFX_NS::unit

#pragma GCC pop_options

namespace ovix::OVIX_SFX_NS::unit {
const UnitKernelTable* FmaUnitKernels() {
    static const bool usable = oxa::os::has_cpu_feature(oxa::os::cpu_fma);
    return usable ? &kFma : nullptr;
}
}  // namespace ovix::OVIX_SFX_NS::unit

#else

#include "kernels/unit_kernel_sets.h"

namespace ovix::OVIX_SFX_NS::unit {
const UnitKernelTable* FmaUnitKernels() { return nullptr; }
}  // namespace ovix::OVIX_SFX_NS::unit

#endif
