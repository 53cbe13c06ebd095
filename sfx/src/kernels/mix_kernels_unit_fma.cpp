// The unit-step kernels compiled for x86-64 processors with FMA: every fused
// multiply-add is one instruction instead of a library call. Results are
// bit-identical to the portable set (one rounding either way). Kernels only:
// the portable unit (mix_kernels_unit.cpp) picks this set where the
// processor has FMA.
//
// Everything this unit includes comes before the target switch, so only the
// kernel templates, instantiated under this unit's own tag, are compiled for
// FMA; nothing shared with other units is. (GCC on x86-64; elsewhere there is
// no FMA set.)
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernels/mix_biquad.h"
#include "kernels/mix_job.h"
#include "kernels/mix_kernel_names.h"
#include "kernels/mix_samples.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#pragma GCC push_options
#pragma GCC target("fma")

#include "kernels/unit_kernel_sets.h"

namespace ovix::OVIX_SFX_NS::unit {
namespace {
struct IsaFma {
    // bus[l] = fma(v[l], k, bus[l]) for the kDirectLanes lanes in one
    // instruction: each lane rounds once, as the scalar fma does.
    static void FuseLanes(double* bus, const double* v, double k) {
        const __m256d x = _mm256_set_pd(v[3], v[2], v[1], v[0]);
        _mm256_storeu_pd(bus, _mm256_fmadd_pd(x, _mm256_set1_pd(k), _mm256_loadu_pd(bus)));
    }
    // The same on integer samples, widened in one instruction (exactly, or
    // rounded to nearest as the scalar conversion is).
    static void FuseIntLanes(double* bus, const int32_t* w, double k) {
        const __m256d x = _mm256_cvtepi32_pd(_mm_set_epi32(w[3], w[2], w[1], w[0]));
        _mm256_storeu_pd(bus, _mm256_fmadd_pd(x, _mm256_set1_pd(k), _mm256_loadu_pd(bus)));
    }
    static void FuseIntLanes(float* bus, const int32_t* w, float k) {
        const __m256 x =
            _mm256_cvtepi32_ps(_mm256_set_epi32(w[7], w[6], w[5], w[4], w[3], w[2], w[1], w[0]));
        _mm256_storeu_ps(bus, _mm256_fmadd_ps(x, _mm256_set1_ps(k), _mm256_loadu_ps(bus)));
    }
    static void FuseLanes(float* bus, const float* v, float k) {
        const __m256 x = _mm256_set_ps(v[7], v[6], v[5], v[4], v[3], v[2], v[1], v[0]);
        _mm256_storeu_ps(bus, _mm256_fmadd_ps(x, _mm256_set1_ps(k), _mm256_loadu_ps(bus)));
    }
    // Four stereo frames of 32-bit floats, parted into their channels (the
    // widening to double is exact), then fused into the two buses.
    static void FusePairLanes(double* bus0, double* bus1, const uint8_t* src, double k0,
                              double k1) {
        const __m256 frames = _mm256_loadu_ps(reinterpret_cast<const float*>(src));
        const __m128 low = _mm256_castps256_ps128(frames);
        const __m128 high = _mm256_extractf128_ps(frames, 1);
        const __m256d left = _mm256_cvtps_pd(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256d right = _mm256_cvtps_pd(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm256_storeu_pd(bus0, _mm256_fmadd_pd(left, _mm256_set1_pd(k0), _mm256_loadu_pd(bus0)));
        _mm256_storeu_pd(bus1, _mm256_fmadd_pd(right, _mm256_set1_pd(k1), _mm256_loadu_pd(bus1)));
    }
    // Eight stereo frames: the two registers' halves regrouped so that each
    // 128-bit lane holds four whole frames, then each lane's lefts and rights.
    static void FusePairLanes(float* bus0, float* bus1, const uint8_t* src, float k0, float k1) {
        const float* p = reinterpret_cast<const float*>(src);
        const __m256 a = _mm256_loadu_ps(p);                       // L0 R0 L1 R1 | L2 R2 L3 R3
        const __m256 b = _mm256_loadu_ps(p + 8);                   // L4 R4 L5 R5 | L6 R6 L7 R7
        const __m256 first = _mm256_permute2f128_ps(a, b, 0x20);   // frames 0, 1 | 4, 5
        const __m256 second = _mm256_permute2f128_ps(a, b, 0x31);  // frames 2, 3 | 6, 7
        const __m256 left = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 right = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        _mm256_storeu_ps(bus0, _mm256_fmadd_ps(left, _mm256_set1_ps(k0), _mm256_loadu_ps(bus0)));
        _mm256_storeu_ps(bus1, _mm256_fmadd_ps(right, _mm256_set1_ps(k1), _mm256_loadu_ps(bus1)));
    }
};
constexpr UnitKernelTable kFma = OVIX_UNIT_KERNEL_TABLE(IsaFma);
}  // namespace
}  // namespace ovix::OVIX_SFX_NS::unit

#pragma GCC pop_options

namespace ovix::OVIX_SFX_NS::unit {
const UnitKernelTable* FmaUnitKernelTable() { return &kFma; }
}  // namespace ovix::OVIX_SFX_NS::unit

#else

#include "kernels/unit_kernel_sets.h"

namespace ovix::OVIX_SFX_NS::unit {
const UnitKernelTable* FmaUnitKernelTable() { return nullptr; }
}  // namespace ovix::OVIX_SFX_NS::unit

#endif
