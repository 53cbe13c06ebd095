// The sample loop of the fractional-delay interpolator for one-lane doubles
// once more, built for AVX2: the taps of an output are evaluated and weighted
// four at a time. Picked at run time by the portable unit; same results, bit
// for bit.
#include "resample/frac_interpolator_kernels.h"
#include "resample/processor_count.h"

namespace ovix::OVIX_SFX_NS::r8b {

template <int32_t L, int32_t P>
bool InterpolateDoubleAvx2(SFracInterpolatorRun<double>& run, const double* rows, double* ring,
                           const double* ip, int32_t n, double* out, int32_t& count) {
#if defined(__AVX2__)
    if (!resample::Avx2KernelsUsable()) return false;
    count = InterpolateRun<double, L, P>(run, rows, ring, ip, n, out);
    return true;
#else
    (void)run, (void)rows, (void)ring, (void)ip, (void)n, (void)out, (void)count;
    return false;
#endif
}

template bool InterpolateDoubleAvx2<6, 11>(SFracInterpolatorRun<double>&, const double*, double*,
                                           const double*, int32_t, double*, int32_t&);
template bool InterpolateDoubleAvx2<8, 17>(SFracInterpolatorRun<double>&, const double*, double*,
                                           const double*, int32_t, double*, int32_t&);
template bool InterpolateDoubleAvx2<14, 67>(SFracInterpolatorRun<double>&, const double*, double*,
                                            const double*, int32_t, double*, int32_t&);

}  // namespace ovix::OVIX_SFX_NS::r8b
