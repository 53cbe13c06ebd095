// The modulator's loop with fused multiply-adds as instructions, chosen at
// run time where the processor has them. Only the 32-bit build's loop has
// fused steps; the 64-bit build's takes the portable unit's.
#include <cstdint>

#include "common/processor_features.h"
#include "sfx/build.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && OVIX_SFX_BITS == 32
#pragma GCC push_options
#pragma GCC target("fma")

#include "dsd/dsd_modulator_kernel.h"

#pragma GCC pop_options

namespace ovix::OVIX_SFX_NS::dsd::detail {

const SModulatorKernels* FmaModulatorKernels() {
    return sfx::ProcessorHas(oxa::os::cpu_fma) ? &kKernels : nullptr;
}

}  // namespace ovix::OVIX_SFX_NS::dsd::detail

#else

#include "dsd/dsd_modulator_kernel.h"

namespace ovix::OVIX_SFX_NS::dsd::detail {

const SModulatorKernels* FmaModulatorKernels() { return nullptr; }

}  // namespace ovix::OVIX_SFX_NS::dsd::detail

#endif
