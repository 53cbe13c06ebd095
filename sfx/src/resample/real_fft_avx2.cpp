// The real DFT of one-lane doubles and of two-channel pairs once more, built
// for AVX2: the long runs of butterflies go four complex values (two of
// double pairs, four of float pairs) at a time in 256-bit vectors. Picked at
// run time by the portable unit; same results, bit for bit.
#include <type_traits>

#include "common/processor_features.h"
#include "oxalib/os.h"
#include "resample/real_fft_kernels.h"

namespace ovix::sfx::r8b {

bool RealDFTDoubleAvx2(int32_t n, int32_t direction, double* a, int32_t* ip, const double* w,
                       int32_t nw, int32_t nc) {
#if defined(__AVX2__)
    if (!SimdKernelsUsable(oxa::os::cpu_avx2)) return false;
    RealDFTLayout<PackedComplex<double, 4>>(n, direction, a, ip, w, nw, nc);
    return true;
#else
    (void)n, (void)direction, (void)a, (void)ip, (void)w, (void)nw, (void)nc;
    return false;
#endif
}

template <class T>
bool RealDFTPairAvx2(int32_t n, int32_t direction, T* a, int32_t* ip, const T* w, int32_t nw,
                     int32_t nc, T* scratch) {
#if defined(__AVX2__)
    if (!SimdKernelsUsable(oxa::os::cpu_avx2)) return false;
    using L = lane_of_t<T>;
    // As many values as fill a 256-bit vector with both channels.
    using P = SplitComplexWith<T, WidePair<L, 16 / sizeof(L)>>;
    RealDFTLayout<P>(n, direction, AsLanes(a), ip, AsLanes(w), nw, nc,
                     scratch != nullptr ? AsLanes(scratch) : nullptr);
    return true;
#else
    (void)n, (void)direction, (void)a, (void)ip, (void)w, (void)nw, (void)nc, (void)scratch;
    return false;
#endif
}

template <class T>
bool RealDFTProductInverseAvx2(int32_t n, T* a, const T* kernel, bool realKernel, bool doubled,
                               int32_t* ip, const T* w, int32_t nw, int32_t nc, T* scratch) {
#if defined(__AVX2__)
    if (!SimdKernelsUsable(oxa::os::cpu_avx2)) return false;
    if constexpr (std::is_same_v<T, double>) {
        ProductInverseLayout<PackedComplex<double, 4>>(n, a, kernel, realKernel, doubled, ip, w, nw,
                                                       nc);
        return true;
    } else if constexpr (SampleTraits<T>::kLanes == 2) {
        using L = lane_of_t<T>;
        using P = SplitComplexWith<T, WidePair<L, 16 / sizeof(L)>>;
        ProductInverseLayout<P>(n, AsLanes(a), AsLanes(kernel), realKernel, doubled, ip, AsLanes(w),
                                nw, nc, scratch != nullptr ? AsLanes(scratch) : nullptr);
        return true;
    }
#endif
    (void)n, (void)a, (void)kernel, (void)realKernel, (void)doubled, (void)ip, (void)w, (void)nw,
        (void)nc, (void)scratch;
    return false;
}

#define OVIX_R8B_PRODUCT_AVX2(T)                                                            \
    template bool RealDFTProductInverseAvx2<T>(int32_t, T*, const T*, bool, bool, int32_t*, \
                                               const T*, int32_t, int32_t, T*);
OVIX_R8B_FOR_EACH_SAMPLE_TYPE(OVIX_R8B_PRODUCT_AVX2)
#undef OVIX_R8B_PRODUCT_AVX2

template <class T>
bool MultiplySpectrumAvx2(T* a, const T* kernel, int32_t count, bool realKernel) {
#if defined(__AVX2__)
    if constexpr (SampleTraits<T>::kLanes == 2) {
        if (!SimdKernelsUsable(oxa::os::cpu_avx2)) return false;
        using L = lane_of_t<T>;
        using W = WidePair<L, 16 / sizeof(L)>;
        using E = typename W::E;
        E* x = AsLanes(a);
        const E* k = AsLanes(kernel);
        int32_t i = 2;
        for (; i + W::kStep <= count; i += W::kStep) {
            const auto v = W::Load(x, i);
            const auto h = W::Load(k, i);
            if (realKernel) {
                W::Store(x, i, {v.r * h.r, v.i * h.r});
            } else {
                W::Store(x, i, {v.r * h.r - v.i * h.i, v.r * h.i + v.i * h.r});
            }
        }
        for (; i < count; i += 2) {
            const E re = x[i], im = x[i + 1];
            if (realKernel) {
                x[i] = re * k[i];
                x[i + 1] = im * k[i];
            } else {
                x[i] = re * k[i] - im * k[i + 1];
                x[i + 1] = re * k[i + 1] + im * k[i];
            }
        }
        return true;
    }
#endif
    (void)a, (void)kernel, (void)count, (void)realKernel;
    return false;
}

#define OVIX_R8B_MULTIPLY_AVX2(T) \
    template bool MultiplySpectrumAvx2<T>(T*, const T*, int32_t, bool);
OVIX_R8B_FOR_EACH_SAMPLE_TYPE(OVIX_R8B_MULTIPLY_AVX2)
#undef OVIX_R8B_MULTIPLY_AVX2

template bool RealDFTPairAvx2<oxa::math::vfloat64_x2_t>(int32_t, int32_t, oxa::math::vfloat64_x2_t*,
                                                        int32_t*, const oxa::math::vfloat64_x2_t*,
                                                        int32_t, int32_t,
                                                        oxa::math::vfloat64_x2_t*);
template bool RealDFTPairAvx2<oxa::math::vfloat_x2_t>(int32_t, int32_t, oxa::math::vfloat_x2_t*,
                                                      int32_t*, const oxa::math::vfloat_x2_t*,
                                                      int32_t, int32_t, oxa::math::vfloat_x2_t*);

}  // namespace ovix::sfx::r8b
