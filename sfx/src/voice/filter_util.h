// Filter set-ups without a voice: the bodies of the library's four filter
// entries (set-up from a frequency band, coefficients, magnitude response,
// activity). They keep no state and may run on any thread at once; the
// rounding mode is changed only for the calling thread and restored.
#pragma once

#include <cstdint>

#include "sfx/build.h"
#include "sfx/voice.h"

namespace ovix::OVIX_SFX_NS {

uint32_t FilterSetupFromFrequencyRange(SFilterParams* setup, int32_t low, int32_t high);
uint32_t GetFilterCoefficients(const SFilterParams* setup, uint32_t rate, SFilterCoefficients* out);
uint32_t FilterFrequencyResponse(SFloatArray* results, const SFilterResponseRequest* request,
                                 uint32_t rate, const SFloatArray* frequencies, uint32_t add);
bool FilterIsActive(const SFilterParams* setup);

}  // namespace ovix::OVIX_SFX_NS
