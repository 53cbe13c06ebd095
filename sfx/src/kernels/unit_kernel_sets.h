// The instruction-set variants of the unit-step kernels. The portable set
// fuses through std::fma as the library gives it; the FMA set (x86-64
// processors with FMA) gives every fused multiply-add one instruction, and
// in the plain and gain modes one instruction per register of frames. A
// fused multiply-add rounds once either way, so both sets give bit-identical
// buses; the named kernels run the set the engine's processor-feature query
// (common/processor_features.h) allows at each call.
#pragma once

#include "kernels/unit_kernel_impl.h"

namespace ovix::OVIX_SFX_NS::unit {

const UnitKernelTable& PortableUnitKernels();
// Null where the processor or the compiler has no FMA set.
const UnitKernelTable* FmaUnitKernels();
// The FMA unit's own table whatever the processor (null where the compiler
// built none): only for FmaUnitKernels, which asks the processor first.
const UnitKernelTable* FmaUnitKernelTable();
// The set the named kernels use: FMA when the processor has it, unless the
// engine's switch asks for the portable kernels.
const UnitKernelTable& ActiveUnitKernels();

}  // namespace ovix::OVIX_SFX_NS::unit
