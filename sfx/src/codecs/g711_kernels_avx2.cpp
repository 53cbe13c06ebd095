// The G.711 loops for AVX2: 16 samples per 256-bit step. This unit is
// compiled with AVX2 enabled on x86-64 only; elsewhere it offers nothing. It
// includes no header with shared inline code, so that no AVX2 copy of such
// code can stand in for the baseline one elsewhere.
#include "codecs/g711_kernels.h"

#if defined(__AVX2__)
#include "codecs/g711_rules.h"
#endif

namespace ovix::sfx::codecs {

#if defined(__AVX2__)
namespace {
const G711KernelSet kAvx2 = {DecodeALawLoop, DecodeULawLoop, EncodeALawLoop, EncodeULawLoop};
}  // namespace

const G711KernelSet* Avx2G711KernelTable() { return &kAvx2; }
#else
const G711KernelSet* Avx2G711KernelTable() { return nullptr; }
#endif

}  // namespace ovix::sfx::codecs
