// The modulator's loop with fused multiply-adds as instructions. Only the
// 32-bit build's loop has fused steps; the 64-bit build's takes the portable
// unit's. Kernels only: the portable unit (dsd_modulator.cpp) picks them where
// the processor has FMA.
//
// Everything the loop's header includes comes before the target switch, so
// only the loop itself (internal to this unit) is compiled for FMA; nothing
// shared with other units is.
#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#endif

#include "dsd/dsd_modulator.h"
#include "sfx/build.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && OVIX_SFX_BITS == 32
#pragma GCC push_options
#pragma GCC target("fma")

#include "dsd/dsd_modulator_kernel.h"

#pragma GCC pop_options

namespace ovix::OVIX_SFX_NS::dsd::detail {

const SModulatorKernels* FmaModulatorKernelTable() { return &kKernels; }

}  // namespace ovix::OVIX_SFX_NS::dsd::detail

#else

#include "dsd/dsd_modulator_kernel.h"

namespace ovix::OVIX_SFX_NS::dsd::detail {

const SModulatorKernels* FmaModulatorKernelTable() { return nullptr; }

}  // namespace ovix::OVIX_SFX_NS::dsd::detail

#endif
