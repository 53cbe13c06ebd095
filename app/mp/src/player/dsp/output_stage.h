// The output stage's rules that more than one operation applies, apart from
// the player that applies them: the phase inversion mask completed by channel
// pairs, the balance's rounding and channel gains, and the built-in presets of
// the stages (crossfeed, surround, crossover, compressor, automatic gain) the
// DSP's defaults and the playback's resets take. The switches that put them
// on the engine are the playback's (playback/output/output_stage_switches.cpp,
// playback/output/stereo_stage.cpp). Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/state/dsp_options.h"

namespace ovix::mp::dsp {

// The master mix's phase-inversion mask: 0 when off; otherwise the mask with
// each of the pairs 0x210, 0x420, 0x240 and 0x480 completed where the mask
// as given holds exactly one bit of it.
uint32_t PhaseInversionMask(bool on, uint32_t mask);

// The balance as stored: rounded to hundredths, halves away from zero; a
// value within 1e-6 of 0 is 0.
float RoundBalance(float value);

// The left and right gains of a rounded balance (-1 left .. 1 right).
struct SBalanceGains {
    float left = 1.0f;
    float right = 1.0f;
};
SBalanceGains BalanceGains(float balance);

// The built-in presets of the stages (index taken into the table: crossfeed
// 0-2, surround 0-7, crossover 0-2; the compressor's and the AGC's modulo 3).
SCrossfeedPreset BuiltInCrossfeedPreset(size_t index);
SSurroundPreset BuiltInSurroundPreset(size_t index);
SCrossoverPreset BuiltInCrossoverPreset(size_t index);
SCompressorPreset BuiltInCompressorPreset(size_t index);
SAgcPreset BuiltInAgcPreset(size_t index);

}  // namespace ovix::mp::dsp

namespace ovix::mp {

// The compressor's default preset of `index` modulo 3 (a slot of -1 passed
// as 4294967295 is slot 0): three records made on first use that live for
// the rest of the run. Also known as GetDefaultCompressorPreset. Any thread.
const SCompressorPreset* GetCompressorPresetDefaults(uint32_t index);

}  // namespace ovix::mp
