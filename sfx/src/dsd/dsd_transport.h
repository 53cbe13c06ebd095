// The rates of PCM-to-DSD output: the DSD rate a master mix's open flags ask
// for, whether a driver's format can carry DSD over PCM (DoP), and the bus
// rate that goes with a DSD rate. Plain functions, callable from any thread.
#pragma once

#include <cstdint>

#include "sfx/audio_format.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// The DSD rate of a master mix's open flags: bit 9 DSD2048 (90,316,800 Hz)
// down to bit 4 DSD64 (2,822,400 Hz), the highest set bit first; 0 when none
// is set.
uint32_t DsdRateFromFlags(uint32_t flags);

// Whether a device format can carry DoP: a rate of 176,400, 352,800, 705,600,
// 1,411,200, 2,822,400 or 5,644,800 Hz, containers of at least 24 bits and
// more than 23 valid bits (valid bits of 0 count as the full width).
bool IsDsdTransportFormat(const SAudioFormat& format);

// The bus rate for a DSD rate: 88,200 Hz per 2,822,400 Hz, in whole steps
// (integer arithmetic).
uint32_t BusRateForDsdRate(uint32_t dsdRate);

}  // namespace ovix::OVIX_SFX_NS
