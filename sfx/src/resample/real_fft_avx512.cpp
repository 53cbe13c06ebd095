// The real DFT of two-channel pairs once more, built for AVX-512: the long
// runs of butterflies go four complex values of double pairs or eight of
// float pairs at a time in 512-bit vectors, the layouts and stages of the
// AVX2 unit twice as wide. With eight, a group (BlockedPair) is wider than the
// second stage's runs of four values, which has a stage of its own
// (SecondStageOfEights), and the last stage needs runs of eight: the portable
// unit sends float pairs here from 64 points up only.
// Kernels only: the portable unit calls them where the processor and the
// system have AVX-512, before the AVX2 ones; same results, bit for bit (built
// without contraction into fused operations, as every unit of the area is).
#include <cstdlib>
#include <type_traits>

#if defined(__AVX512F__)
// GCC 12 takes the undefined upper lanes its own 512-bit broadcast intrinsic
// starts from for uninitialised values.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "resample/real_fft_kernels.h"

namespace ovix::sfx::r8b {

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__)

namespace {

template <class T>
using Avx512Layout = SplitComplexWith<T, WidePair<lane_of_t<T>, 32 / sizeof(lane_of_t<T>)>>;

}  // namespace

template <class T>
void RealDFTPairAvx512(int32_t n, int32_t direction, T* a, int32_t* ip, const T* w, int32_t nw,
                       int32_t nc, T* scratch) {
    RealDFTLayout<Avx512Layout<T>>(n, direction, AsLanes(a), ip, AsLanes(w), nw, nc,
                                   scratch != nullptr ? AsLanes(scratch) : nullptr);
}

template <class T>
void RealDFTProductInverseAvx512(int32_t n, T* a, const T* kernel, bool realKernel, bool doubled,
                                 int32_t* ip, const T* w, int32_t nw, int32_t nc, T* scratch) {
    ProductInverseLayout<Avx512Layout<T>>(n, AsLanes(a), AsLanes(kernel), realKernel, doubled, ip,
                                          AsLanes(w), nw, nc,
                                          scratch != nullptr ? AsLanes(scratch) : nullptr);
}

#else

// No AVX-512 here (kVectorUnits is false): never called.
template <class T>
void RealDFTPairAvx512(int32_t, int32_t, T*, int32_t*, const T*, int32_t, int32_t, T*) {
    std::abort();
}
template <class T>
void RealDFTProductInverseAvx512(int32_t, T*, const T*, bool, bool, int32_t*, const T*, int32_t,
                                 int32_t, T*) {
    std::abort();
}

#endif

#define OVIX_R8B_PAIR_AVX512(T)                                                                    \
    template void RealDFTPairAvx512<T>(int32_t, int32_t, T*, int32_t*, const T*, int32_t, int32_t, \
                                       T*);                                                        \
    template void RealDFTProductInverseAvx512<T>(int32_t, T*, const T*, bool, bool, int32_t*,      \
                                                 const T*, int32_t, int32_t, T*);
OVIX_R8B_PAIR_AVX512(oxa::math::vfloat64_x2_t)
OVIX_R8B_PAIR_AVX512(oxa::math::vfloat_x2_t)
#undef OVIX_R8B_PAIR_AVX512

}  // namespace ovix::sfx::r8b
