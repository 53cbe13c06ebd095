// The sample loop of the fractional-delay interpolator for one-lane doubles
// once more, built for AVX2: the taps of an output are evaluated and weighted
// four at a time. Picked at run time by the portable unit; same results, bit
// for bit.
//
// The unit is also built with FMA instructions, which serve the 32-bit
// build's single-precision loop: its fused steps become one instruction each
// instead of a library call. Nothing is contracted (-ffp-contract=off), so
// the double loop is unchanged.
#include "oxalib/os.h"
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

template <class T, int32_t L, int32_t P>
bool InterpolateSingleFma(SFracInterpolatorRun<float>& run, const float* rows, T* ring, const T* ip,
                          int32_t n, T* out, int32_t& count) {
#if defined(__AVX2__) && defined(__FMA__)
    static const bool fma = oxa::os::has_cpu_feature(oxa::os::cpu_fma);
    if (!fma || !resample::Avx2KernelsUsable()) return false;
    count = InterpolateRun<T, L, P>(run, rows, ring, ip, n, out);
    return true;
#else
    (void)run, (void)rows, (void)ring, (void)ip, (void)n, (void)out, (void)count;
    return false;
#endif
}

#define OVIX_R8B_SINGLE_FMA(T, L, P)                                                            \
    template bool InterpolateSingleFma<T, L, P>(SFracInterpolatorRun<float>&, const float*, T*, \
                                                const T*, int32_t, T*, int32_t&);
OVIX_R8B_SINGLE_FMA(float, 6, 11)
OVIX_R8B_SINGLE_FMA(float, 8, 17)
OVIX_R8B_SINGLE_FMA(float, 14, 67)
OVIX_R8B_SINGLE_FMA(oxa::math::vfloat_x2_t, 6, 11)
OVIX_R8B_SINGLE_FMA(oxa::math::vfloat_x2_t, 8, 17)
OVIX_R8B_SINGLE_FMA(oxa::math::vfloat_x2_t, 14, 67)
#undef OVIX_R8B_SINGLE_FMA

template bool InterpolateDoubleAvx2<6, 11>(SFracInterpolatorRun<double>&, const double*, double*,
                                           const double*, int32_t, double*, int32_t&);
template bool InterpolateDoubleAvx2<8, 17>(SFracInterpolatorRun<double>&, const double*, double*,
                                           const double*, int32_t, double*, int32_t&);
template bool InterpolateDoubleAvx2<14, 67>(SFracInterpolatorRun<double>&, const double*, double*,
                                            const double*, int32_t, double*, int32_t&);

}  // namespace ovix::OVIX_SFX_NS::r8b
