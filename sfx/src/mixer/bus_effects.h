// What a bus block needs of the effects: running a sub-mix's effect chain
// over its buffers and the master bus's equaliser. Kept apart from the bus
// block itself so that the effect records and the mix-job records are never
// seen by one translation unit.
//
// Called on the rendering thread under the master mix's lock (the equaliser
// set-up also from the option setters under the same lock).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sfx/build.h"
#include "sfx/voice.h"

namespace ovix::OVIX_SFX_NS {

// Runs the enabled entries in order over the bus channels: `bufferCount`
// buffers of `frames` samples, the first effect's input carrying
// min(formatChannels, bufferCount) channels. An effect output of the wrong
// size is reported (34) and discarded.
void RunBusEffectChain(const SEffectChainEntry* entries, size_t count,
                       bus_sample_t* const* channels, uint32_t bufferCount, uint32_t frames,
                       uint32_t formatChannels, uint8_t effectFlag);

class CBusEqualiser;

// params: the 1216 bytes that follow the 8-byte head of an equaliser
// parameter block. Null without memory.
CBusEqualiser* CreateBusEqualiser(const void* params, uint32_t channels, uint32_t rate);
// New parameters, then the filter memory starts from silence.
void UpdateBusEqualiser(CBusEqualiser* eq, const void* params);
void ProcessBusEqualiser(CBusEqualiser* eq, bus_sample_t** channels, uint32_t frames,
                         uint32_t channelCount);
void DestroyBusEqualiser(CBusEqualiser* eq);

}  // namespace ovix::OVIX_SFX_NS
