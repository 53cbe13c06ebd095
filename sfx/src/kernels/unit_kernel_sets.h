// The instruction-set variants of the unit-step kernels. The portable set
// fuses through std::fma as the library gives it; the FMA set (x86-64
// processors with FMA) gives every fused multiply-add one instruction, and
// in the plain and gain modes one instruction per register of frames. A
// fused multiply-add rounds once either way, so both sets give bit-identical
// buses; the named kernels run the set picked once from the processor.
#pragma once

#include "kernels/unit_kernel_impl.h"

namespace ovix::OVIX_SFX_NS::unit {

const UnitKernelTable& PortableUnitKernels();
// Null where the processor or the compiler has no FMA set.
const UnitKernelTable* FmaUnitKernels();
// The set the named kernels use: FMA when the processor has it.
const UnitKernelTable& ActiveUnitKernels();

}  // namespace ovix::OVIX_SFX_NS::unit
