// The processor features the engine's SIMD kernels are picked by. Every
// dispatch point asks here, so the foundation's query is made once for the
// process and one switch sends every dispatch point to its portable kernels,
// which lets a test run both variants on any machine.
//
// Build-independent: both engine builds share the answer and the switch.
#pragma once

#include <cstdint>

#include "oxalib/os.h"

namespace ovix::sfx {

// True when the processor has every feature of `features` (bits of
// oxa::os::cpu_feature). For telling whether a variant can run at all, as
// the tests that compare variants do. Any thread.
bool ProcessorHas(uint32_t features);

// True when kernels built for `features` are to run: the processor has
// every one of them and the portable-kernels switch is off. The dispatch
// points ask this each time they pick, so the switch takes effect at the
// next pick. Any thread.
bool SimdKernelsUsable(uint32_t features);

// Test switch: true sends every dispatch point to its portable kernels from
// the next pick on; false returns them to the processor's answer. Any thread.
void UsePortableKernelsOnly(bool portableOnly);

// Test switch: the dispatch points take the features in `features` as
// missing from the next pick on (0 gives them back), so that a test can run
// the narrower variant on a processor that has the wider one. Any thread.
void WithholdSimdFeatures(uint32_t features);

}  // namespace ovix::sfx
