// Kernel selection: the per-sound render calls SelectMixKernel once per block
// of source samples with the four arguments of the kernel contract
// (kernels/mix_job.h); it flushes subnormal filter state, picks the family's
// dispatcher from the source format, and the dispatcher calls one of the
// family's forty kernels by the 3-bit mode and the path. The kernel's result
// comes back unchanged: 1 bus not yet full (block used up), 0 bus full.
//
// Threads: the thread that renders the bus, under the bus's input lock and
// the sound's voice lock; nothing here locks or allocates.
//
// Preconditions (kept by the per-sound render): source and bus channel counts
// 1 to 8, 0 <= *position <= render->frames, `matrix` set, `filters` (when set)
// holding one distinct filter per source channel, and a resampler whenever
// the step is not the unit step.
#pragma once

#include <cstdint>

#include "kernels/mix_job.h"

namespace ovix::OVIX_SFX_NS {

// Flushes subnormal filter state, then runs the family's dispatcher. A
// format of no family (MixSampleFamilyOf gives None) is refused without
// touching the bus: *position 0, framesConsumed 0, framesLeft = frames,
// result 0. Such formats are converted before they reach the mixer.
int32_t SelectMixKernel(SMixBusBlock* render, const SMixParams* params, SSourceBlock* block,
                        int32_t* position);

// The family dispatchers: each passes its four arguments unchanged to
// exactly one kernel of its family and returns that kernel's result.
int32_t DispatchMixKernelInt16(SMixBusBlock* render, const SMixParams* params, SSourceBlock* block,
                               int32_t* position);
int32_t DispatchMixKernelInt24(SMixBusBlock* render, const SMixParams* params, SSourceBlock* block,
                               int32_t* position);
int32_t DispatchMixKernelInt32(SMixBusBlock* render, const SMixParams* params, SSourceBlock* block,
                               int32_t* position);
int32_t DispatchMixKernelFloat(SMixBusBlock* render, const SMixParams* params, SSourceBlock* block,
                               int32_t* position);
int32_t DispatchMixKernelDouble(SMixBusBlock* render, const SMixParams* params, SSourceBlock* block,
                                int32_t* position);

// The mode of a call: gain (unity 0) | filter (filters set) | matrix (the
// matrix is not direct).
uint32_t MixKernelModeOf(const SMixParams* params, const SSourceBlock* block);

// The path of a call: the unit step for step 1 / fraction 0; otherwise
// per-channel when the resampler holds a per-channel set, else paired, and
// wide when the bus has no more channels than the source (signed compare).
MixKernelPath MixKernelPathOf(const SMixBusBlock* render, const SMixParams* params,
                              const SSourceBlock* block);

// The kernel that SelectMixKernel would call for these records (null for a
// format of no family). Lets callers and tests see the choice without mixing.
MixKernelFn SelectedMixKernel(const SMixBusBlock* render, const SMixParams* params,
                              const SSourceBlock* block);

// Replaces every non-zero subnormal state word (either sign; subnormal in
// the state's own type, so a float's range in the 32-bit build) of the first
// `count` filters (at most 8) by +0.0; +0.0, -0.0, normal numbers,
// infinities and NaNs stay. Nothing for null filters or a count of 0. The
// selector runs it before every kernel call, so kernel loops need no test.
void FlushSubnormalFilterState(mix_filter_t* const* filters, uint32_t count);

}  // namespace ovix::OVIX_SFX_NS
