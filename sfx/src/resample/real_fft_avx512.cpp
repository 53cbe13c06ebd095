// The real DFT of two-channel pairs once more, built for AVX-512: the long
// runs of butterflies go four complex values of double pairs or eight of
// float pairs at a time in 512-bit vectors, the layouts and stages of the
// AVX2 unit twice as wide.
// Picked at run time by the portable unit before the AVX2 one; same
// results, bit for bit (built without contraction into fused operations, as
// every unit of the area is).
#include <type_traits>

#include "common/processor_features.h"
#include "oxalib/os.h"
#include "resample/real_fft_kernels.h"

namespace ovix::sfx::r8b {

namespace {

// Both pair types: four double values or eight float values a vector. With
// eight, a group (BlockedPair) is wider than the second stage's runs of
// four values, which has a stage of its own (SecondStageOfEights), and the
// last stage needs runs of eight: float pairs from 64 points up (below, the
// AVX2 kernels).
template <class T>
constexpr bool kHasAvx512Layout = true;

template <class T>
bool Avx512Takes(int32_t n) {
    return sizeof(lane_of_t<T>) == 8 || n >= 64;
}

template <class T>
using Avx512Layout = SplitComplexWith<T, WidePair<lane_of_t<T>, 32 / sizeof(lane_of_t<T>)>>;

}  // namespace

template <class T>
bool RealDFTPairAvx512(int32_t n, int32_t direction, T* a, int32_t* ip, const T* w, int32_t nw,
                       int32_t nc, T* scratch) {
#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__)
    if constexpr (kHasAvx512Layout<T>) {
        if (!Avx512Takes<T>(n) || !SimdKernelsUsable(oxa::os::cpu_avx512)) return false;
        RealDFTLayout<Avx512Layout<T>>(n, direction, AsLanes(a), ip, AsLanes(w), nw, nc,
                                       scratch != nullptr ? AsLanes(scratch) : nullptr);
        return true;
    }
#endif
    (void)n, (void)direction, (void)a, (void)ip, (void)w, (void)nw, (void)nc, (void)scratch;
    return false;
}

template <class T>
bool RealDFTProductInverseAvx512(int32_t n, T* a, const T* kernel, bool realKernel, bool doubled,
                                 int32_t* ip, const T* w, int32_t nw, int32_t nc, T* scratch) {
#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__)
    if constexpr (kHasAvx512Layout<T>) {
        if (!Avx512Takes<T>(n) || !SimdKernelsUsable(oxa::os::cpu_avx512)) return false;
        ProductInverseLayout<Avx512Layout<T>>(n, AsLanes(a), AsLanes(kernel), realKernel, doubled,
                                              ip, AsLanes(w), nw, nc,
                                              scratch != nullptr ? AsLanes(scratch) : nullptr);
        return true;
    }
#endif
    (void)n, (void)a, (void)kernel, (void)realKernel, (void)doubled, (void)ip, (void)w, (void)nw,
        (void)nc, (void)scratch;
    return false;
}

#define OVIX_R8B_PAIR_AVX512(T)                                                                    \
    template bool RealDFTPairAvx512<T>(int32_t, int32_t, T*, int32_t*, const T*, int32_t, int32_t, \
                                       T*);                                                        \
    template bool RealDFTProductInverseAvx512<T>(int32_t, T*, const T*, bool, bool, int32_t*,      \
                                                 const T*, int32_t, int32_t, T*);
OVIX_R8B_PAIR_AVX512(oxa::math::vfloat64_x2_t)
OVIX_R8B_PAIR_AVX512(oxa::math::vfloat_x2_t)
#undef OVIX_R8B_PAIR_AVX512

}  // namespace ovix::sfx::r8b
