// The unit-step kernels of the five sample families: the portable set, the
// choice of the active set, and the named kernels that run it.
#include "common/processor_features.h"
#include "kernels/mix_kernels.h"
#include "kernels/unit_kernel_sets.h"

namespace ovix::OVIX_SFX_NS {
namespace unit {
namespace {
// An empty tag: it supplies none of the lane functions that IsaFma has, and being its own type it
// keeps these template instances apart from the FMA unit's.
struct IsaPortable {};
constexpr UnitKernelTable kPortable = OVIX_UNIT_KERNEL_TABLE(IsaPortable);
}  // namespace

const UnitKernelTable& PortableUnitKernels() { return kPortable; }

// Null has two causes: the processor lacks FMA, or this build holds no FMA table.
const UnitKernelTable* FmaUnitKernels() {
    return sfx::ProcessorHas(oxa::os::cpu_fma) ? FmaUnitKernelTable() : nullptr;
}

// Runs on every unit-step kernel call. The null test must stay first, since it guards the
// dereference.
const UnitKernelTable& ActiveUnitKernels() {
    const UnitKernelTable* fma = FmaUnitKernels();
    return fma != nullptr && sfx::SimdKernelsUsable(oxa::os::cpu_fma) ? *fma : kPortable;
}

}  // namespace unit

// Rows start at Int16, which is family 1, hence the minus 1: Double, family 5, reads row 4.
// GainMatrix reads column 1 | 4 = 5.
#define OVIX_UNIT_KERNEL_DEF(Family, Path, Step)                                             \
    int32_t MixKernel##Family##Path##_##Step(SMixBusBlock* render, const SMixParams* params, \
                                             SSourceBlock* block, int32_t* position) {       \
        return unit::ActiveUnitKernels()[static_cast<uint32_t>(MixSampleFamily::Family) - 1] \
                                        [kMixStep##Step](render, params, block, position);   \
    }

OVIX_MIX_KERNEL_MODES(OVIX_UNIT_KERNEL_DEF, Int16, Unit)
OVIX_MIX_KERNEL_MODES(OVIX_UNIT_KERNEL_DEF, Int24, Unit)
OVIX_MIX_KERNEL_MODES(OVIX_UNIT_KERNEL_DEF, Int32, Unit)
OVIX_MIX_KERNEL_MODES(OVIX_UNIT_KERNEL_DEF, Float, Unit)
OVIX_MIX_KERNEL_MODES(OVIX_UNIT_KERNEL_DEF, Double, Unit)

#undef OVIX_UNIT_KERNEL_DEF

}  // namespace ovix::OVIX_SFX_NS
