/*
 * Routes each G.711 conversion to the AVX2 loops when they are built, supported and usable, and to
 * the baseline loops otherwise. The choice is made once per call, not per sample, and needs no
 * start-up step.
 */
#include "codecs/g711_kernels.h"

#include "codecs/g711_rules.h"
#include "common/processor_features.h"

namespace ovix::sfx::codecs {
namespace {

// Filled by position: the two decoders share a signature, as do the encoders, so a swapped pair
// would still compile.
const G711KernelSet kPortable = {DecodeALawLoop, DecodeULawLoop, EncodeALawLoop, EncodeULawLoop};

const G711KernelSet& Active() {
    const G711KernelSet* avx2 = Avx2G711Kernels();
    return avx2 != nullptr && SimdKernelsUsable(oxa::os::cpu_avx2) ? *avx2 : kPortable;
}

}  // namespace

const G711KernelSet& PortableG711Kernels() { return kPortable; }

const G711KernelSet* Avx2G711Kernels() {
    return ProcessorHas(oxa::os::cpu_avx2) ? Avx2G711KernelTable() : nullptr;
}

void DecodeALaw(int16_t* out, const uint8_t* in, size_t count) {
    Active().decode_alaw(out, in, count);
}
void DecodeULaw(int16_t* out, const uint8_t* in, size_t count) {
    Active().decode_ulaw(out, in, count);
}
void EncodeALaw(uint8_t* out, const int16_t* in, size_t count) {
    Active().encode_alaw(out, in, count);
}
void EncodeULaw(uint8_t* out, const int16_t* in, size_t count) {
    Active().encode_ulaw(out, in, count);
}

}  // namespace ovix::sfx::codecs
