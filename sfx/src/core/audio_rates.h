// Rate codes, the nearest supported rate code and the DSD rate rules: pure
// operations on numbers, beside the audio-format record they describe, so the
// resampler, the DSD converters and the formats all take them from below.
// No sample type: one body for both engine builds. Any thread.
#pragma once

#include <cstdint>

namespace ovix::sfx {

// Rate codes 1 to 26 (bit k of a supported-rate mask stands for code k); 0 is none.
inline constexpr uint32_t kRateCodeCount = 27;
// The rate of a code, 0 for code 0 or above 26.
uint32_t RateOfCode(uint32_t code);
// The first code of a rate, 0 when no code has it.
uint32_t CodeOfRate(uint32_t rate);

// Among the codes 1 to 20 set in `mask`, the one closest to `wanted` by
// |1 - code / wanted| (the lowest on a tie); 0 when the mask holds none.
uint32_t NearestRateCode(uint32_t wanted, uint32_t mask);

// Whether the output takes DSD of this multiple (64, 128, ... 2048) natively,
// by the open flags 0x40 (up to DSD64) to 0x800 (up to DSD2048).
bool IsNativeDsdRate(uint32_t openFlags, uint32_t multiple);
// multiple x 44,100 for 64, 128, 256, 512, 1024 and 2048, else 0.
uint32_t DsdRateOfMultiple(uint32_t multiple);

}  // namespace ovix::sfx
