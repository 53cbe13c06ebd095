// The equaliser kernels for x86-64 processors with AVX and FMA: a
// four-channel group is one 256-bit vector, a two-channel group one 128-bit
// vector, and every fused multiply-add is one instruction. The results are
// bit-identical to the portable kernels (a fused multiply-add is exact);
// the entry picks this set only when the processor reports both features.
//
// Everything this unit includes comes before the target switch, so only the
// kernel templates (instantiated with the local policy below) are compiled
// for AVX; nothing shared with other units is. (Built with GCC on x86-64;
// elsewhere only the portable set exists.)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "filter/eq_kernels/eq_kernel_table.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx,fma")

#include "filter/eq_kernels/eq_cascade_impl.h"

namespace ovix::sfx::filter::eq_detail {
namespace {

// The vector of W lanes (a trait rather than std::conditional, which would
// drop the vector types' attributes).
template <unsigned W>
struct FmaPack;
template <>
struct FmaPack<2> {
    using type = __m128d;
};
template <>
struct FmaPack<4> {
    using type = __m256d;
};

struct FmaMath {
    template <unsigned W>
    using Pack = typename FmaPack<W>::type;

    template <unsigned W>
    static Pack<W> Load(const double* p) {
        if constexpr (W == 2) {
            return _mm_loadu_pd(p);
        } else {
            return _mm256_loadu_pd(p);
        }
    }
    static void Store(double* p, __m128d v) { _mm_storeu_pd(p, v); }
    static void Store(double* p, __m256d v) { _mm256_storeu_pd(p, v); }

    static __m128d Mul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
    static __m256d Mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
    static __m128d Add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
    static __m256d Add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
    static __m128d Fma(__m128d a, __m128d b, __m128d c) { return _mm_fmadd_pd(a, b, c); }
    static __m256d Fma(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }

    template <unsigned W, int Live, class S>
    static Pack<W> LoadLanes(S* const* channels, int32_t i) {
        alignas(32) double lanes[W] = {};
        for (int l = 0; l < Live; ++l) lanes[l] = static_cast<double>(channels[l][i]);
        return Load<W>(lanes);
    }
    template <unsigned W, int Live, class S>
    static void StoreLanes(S* const* channels, int32_t i, Pack<W> x) {
        alignas(32) double lanes[W];
        Store(lanes, x);
        for (int l = 0; l < Live; ++l) channels[l][i] = static_cast<S>(lanes[l]);
    }
};

constexpr EqKernelTable kFmaKernels = MakeEqKernelTable<FmaMath, double>();
constexpr EqFloatKernelTable kFmaFloatKernels = MakeEqKernelTable<FmaMath, float>();

}  // namespace
}  // namespace ovix::sfx::filter::eq_detail

#pragma GCC pop_options

namespace ovix::sfx::filter::eq_detail {
EqKernelSetTables FmaEqKernels() { return {&kFmaKernels, &kFmaFloatKernels}; }
}  // namespace ovix::sfx::filter::eq_detail

#else

namespace ovix::sfx::filter::eq_detail {
EqKernelSetTables FmaEqKernels() { return {nullptr, nullptr}; }
}  // namespace ovix::sfx::filter::eq_detail

#endif
