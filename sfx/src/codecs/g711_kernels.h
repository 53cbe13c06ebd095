// G.711 A-law and mu-law sample conversions, computed arithmetically, one
// coded byte per 16-bit sample. The same for both engine builds.
//
// Decoding and encoding are pure functions of each sample: any range of a
// stream converts on its own. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovix::sfx::codecs {

// `count` coded bytes to `count` samples.
void DecodeALaw(int16_t* out, const uint8_t* in, size_t count);
void DecodeULaw(int16_t* out, const uint8_t* in, size_t count);

// `count` samples to `count` coded bytes. A negative sample's magnitude is its
// ones' complement (-x - 1), and both laws truncate: there is no rounding.
void EncodeALaw(uint8_t* out, const int16_t* in, size_t count);
void EncodeULaw(uint8_t* out, const int16_t* in, size_t count);

}  // namespace ovix::sfx::codecs
