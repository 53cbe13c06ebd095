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

// The same four loops built for one instruction set. The functions above use
// the widest set the processor has; the results are identical in every set.
struct G711KernelSet {
    void (*decode_alaw)(int16_t* out, const uint8_t* in, size_t count);
    void (*decode_ulaw)(int16_t* out, const uint8_t* in, size_t count);
    void (*encode_alaw)(uint8_t* out, const int16_t* in, size_t count);
    void (*encode_ulaw)(uint8_t* out, const int16_t* in, size_t count);
};
// Always present: the build's baseline instructions.
const G711KernelSet& PortableG711Kernels();
// AVX2 (256-bit vectors); null where it is not built or the processor lacks it.
const G711KernelSet* Avx2G711Kernels();
// The AVX2 unit's table without the processor check; null where it is not built.
const G711KernelSet* Avx2G711KernelTable();

}  // namespace ovix::sfx::codecs
