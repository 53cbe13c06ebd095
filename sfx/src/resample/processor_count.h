// The processor count by which the resampling and pitch code decide whether
// to run channels on worker pools: the device's, unless a test has set
// another to exercise the serial and the parallel paths on any machine.
#pragma once

#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::resample {

// oxa::os::cpu_count(), or the count a test set. Any thread.
uint32_t ProcessorCount();

// Test hook: from now on ProcessorCount() answers `count`; 0 returns to the
// device's count. Affects only pools made after the call.
void SetProcessorCountForTesting(uint32_t count);

}  // namespace ovix::OVIX_SFX_NS::resample
