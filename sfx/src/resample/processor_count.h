// The processor facts the resampling and pitch code decide by: the count
// (whether to run channels on worker pools) and whether the kernels built for
// AVX2 may run. Each is the device's, unless a test has set another to
// exercise the serial and the parallel paths (here), or the portable kernels
// (the engine's one switch, UsePortableKernelsOnly), on any machine.
#pragma once

#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::resample {

// oxa::os::cpu_count(), or the count a test set. Any thread.
uint32_t ProcessorCount();

// Test hook: from now on ProcessorCount() answers `count`; 0 returns to the
// device's count. Affects only pools made after the call.
void SetProcessorCountForTesting(uint32_t count);

// True when the build has kernels for AVX2 and the engine's processor-feature
// query lets them run (common/processor_features.h: the processor has AVX2
// and no test sent the dispatch to the portable kernels). Any thread.
bool Avx2KernelsUsable();

// The same for the kernels built for AVX-512 (F, DQ and VL, with AVX2).
bool Avx512KernelsUsable();

}  // namespace ovix::OVIX_SFX_NS::resample
