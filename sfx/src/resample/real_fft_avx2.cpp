// The real DFT of one-lane doubles and of two-channel pairs once more, built
// for AVX2: the long runs of butterflies go four complex values (two of
// double pairs, four of float pairs) at a time in 256-bit vectors. Kernels
// only: the portable unit calls them where the processor has AVX2; same
// results, bit for bit.
#include <cstdlib>
#include <type_traits>

#include "resample/real_fft_kernels.h"

namespace ovix::sfx::r8b {

#if defined(__AVX2__)

// Expects the tables in w to be built already, as RealDFT does before it calls; w is const here,
// while ip stays writable. It runs the same layout template as the portable path, with runs of
// four in place of two.
void RealDFTDoubleAvx2(int32_t n, int32_t direction, double* a, int32_t* ip, const double* w,
                       int32_t nw, int32_t nc) {
    RealDFTLayout<PackedComplex<double, 4>>(n, direction, a, ip, w, nw, nc);
}

template <class T>
void RealDFTPairAvx2(int32_t n, int32_t direction, T* a, int32_t* ip, const T* w, int32_t nw,
                     int32_t nc, T* scratch) {
    using L = lane_of_t<T>;
    // As many values as fill a 256-bit vector with both channels.
    using P = SplitComplexWith<T, WidePair<L, 16 / sizeof(L)>>;
    // A null scratch is handed on as null and never goes through AsLanes.
    RealDFTLayout<P>(n, direction, AsLanes(a), ip, AsLanes(w), nw, nc,
                     scratch != nullptr ? AsLanes(scratch) : nullptr);
}

template <class T>
void RealDFTProductInverseAvx2(int32_t n, T* a, const T* kernel, bool realKernel, bool doubled,
                               int32_t* ip, const T* w, int32_t nw, int32_t nc, T* scratch) {
    // Plain doubles are already lanes, so they need no AsLanes, and their packed layout is given
    // no scratch array: the argument is ignored in this branch.
    if constexpr (std::is_same_v<T, double>) {
        ProductInverseLayout<PackedComplex<double, 4>>(n, a, kernel, realKernel, doubled, ip, w, nw,
                                                       nc);
    } else {
        static_assert(SampleTraits<T>::kLanes == 2, "one-lane doubles and pairs only");
        using L = lane_of_t<T>;
        using P = SplitComplexWith<T, WidePair<L, 16 / sizeof(L)>>;
        ProductInverseLayout<P>(n, AsLanes(a), AsLanes(kernel), realKernel, doubled, ip, AsLanes(w),
                                nw, nc, scratch != nullptr ? AsLanes(scratch) : nullptr);
    }
}

// Works in place on interleaved real and imaginary elements. One vector holds one part of 16 /
// sizeof(L) values for both channels: 2 values x 2 channels x 8 bytes, or 4 x 2 x 4, fill 32
// bytes.
template <class T>
void MultiplySpectrumAvx2(T* a, const T* kernel, int32_t count, bool realKernel) {
    static_assert(SampleTraits<T>::kLanes == 2, "pairs only");
    using L = lane_of_t<T>;
    using W = WidePair<L, 16 / sizeof(L)>;
    using E = typename W::E;
    E* x = AsLanes(a);
    const E* k = AsLanes(kernel);
    // Elements 0 and 1 are two separate real values, R[0] and R[n/2], not one complex value, so
    // they are left untouched here.
    int32_t i = 2;
    // Runs only while a whole vector fits below count. For float pairs, four values are 8
    // elements: with count 16 one pass takes elements 2 to 9, and the loop below takes 10 to 15.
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
        // Both parts are copied first because x[i] is overwritten before x[i + 1] is computed. The
        // products and their order match the vector loop's, so a result does not depend on which
        // loop handles it.
        const E re = x[i], im = x[i + 1];
        if (realKernel) {
            x[i] = re * k[i];
            x[i + 1] = im * k[i];
        } else {
            x[i] = re * k[i] - im * k[i + 1];
            x[i + 1] = re * k[i + 1] + im * k[i];
        }
    }
}

#else

// No AVX2 here (kVectorUnits is false): never called.
void RealDFTDoubleAvx2(int32_t, int32_t, double*, int32_t*, const double*, int32_t, int32_t) {
    std::abort();
}
// The portable unit names these templates in its own code, so builds without AVX2 still need
// definitions to link against.
template <class T>
void RealDFTPairAvx2(int32_t, int32_t, T*, int32_t*, const T*, int32_t, int32_t, T*) {
    std::abort();
}
template <class T>
void RealDFTProductInverseAvx2(int32_t, T*, const T*, bool, bool, int32_t*, const T*, int32_t,
                               int32_t, T*) {
    std::abort();
}
template <class T>
void MultiplySpectrumAvx2(T*, const T*, int32_t, bool) {
    std::abort();
}

#endif

// The template bodies are visible only in this unit, so each type used elsewhere has to be
// instantiated here. Plain double gets just the product inverse: its forward and inverse transform
// is an ordinary function, and the spectrum product accepts pairs only.
#define OVIX_R8B_PAIR_AVX2(T)                                                                    \
    template void RealDFTPairAvx2<T>(int32_t, int32_t, T*, int32_t*, const T*, int32_t, int32_t, \
                                     T*);                                                        \
    template void RealDFTProductInverseAvx2<T>(int32_t, T*, const T*, bool, bool, int32_t*,      \
                                               const T*, int32_t, int32_t, T*);                  \
    template void MultiplySpectrumAvx2<T>(T*, const T*, int32_t, bool);
OVIX_R8B_PAIR_AVX2(oxa::math::vfloat64_x2_t)
OVIX_R8B_PAIR_AVX2(oxa::math::vfloat_x2_t)
#undef OVIX_R8B_PAIR_AVX2
template void RealDFTProductInverseAvx2<double>(int32_t, double*, const double*, bool, bool,
                                                int32_t*, const double*, int32_t, int32_t, double*);

}  // namespace ovix::sfx::r8b
