// The real DFT of one-lane doubles once more, built for AVX2: the long runs
// of butterflies go four complex values at a time in 256-bit vectors. Picked
// at run time by the portable unit; same results, bit for bit.
#include "resample/processor_count.h"
#include "resample/real_fft_kernels.h"

namespace ovix::OVIX_SFX_NS::r8b {

bool RealDFTDoubleAvx2(int32_t n, int32_t direction, double* a, int32_t* ip, const double* w,
                       int32_t nw, int32_t nc) {
#if defined(__AVX2__)
    if (!resample::Avx2KernelsUsable()) return false;
    RealDFTLayout<PackedComplex<double, 4>>(n, direction, a, ip, w, nw, nc);
    return true;
#else
    (void)n, (void)direction, (void)a, (void)ip, (void)w, (void)nw, (void)nc;
    return false;
#endif
}

}  // namespace ovix::OVIX_SFX_NS::r8b
