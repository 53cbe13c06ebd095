// The processor facts the resampling and pitch code decide by: the count
// (whether to run channels on worker pools) and whether the kernels built for
// AVX2 may run. Each is the device's, unless a test has set another to
// exercise the serial and the parallel paths, or the portable kernels, on any
// machine.
#pragma once

#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::resample {

// oxa::os::cpu_count(), or the count a test set. Any thread.
uint32_t ProcessorCount();

// Test hook: from now on ProcessorCount() answers `count`; 0 returns to the
// device's count. Affects only pools made after the call.
void SetProcessorCountForTesting(uint32_t count);

// True when the processor runs AVX2 and the build has kernels for it, unless
// a test turned them off. Any thread.
bool Avx2KernelsUsable();

// Test hook: `off` makes Avx2KernelsUsable() false from now on; false returns
// to the device's answer.
void DisableAvx2KernelsForTesting(bool off);

}  // namespace ovix::OVIX_SFX_NS::resample
