// The delta-sigma modulator's loop, as the units that compile it for one
// instruction set each include it (dsd_modulator.cpp for any processor,
// dsd_modulator_fma.cpp with fused multiply-adds as instructions). Every step
// is the same in both; only the fused steps are computed by an instruction
// instead of the C library's exact routine, so both give the same bits.
#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#if defined(__FMA__)
#include <immintrin.h>
#endif
#endif

#include "dsd/dsd_modulator.h"

namespace ovix::OVIX_SFX_NS::dsd {

namespace detail {

// The generators of one or two lanes.
struct SGenerators {
    uint32_t a[2];
    uint32_t b[2];
    int32_t previous[2];
};

// The loop over y (one or two lanes per sample) into DoP words.
using ModulatorFn = uint32_t (*)(const bus_sample_t* y, uint32_t frames, uint8_t* word,
                                 size_t frameBytes, uint32_t wordBytes, SIntegrators* const* states,
                                 uint8_t& marker, SGenerators& gen);

// One unit's loops: [without, with] dither, for one lane and for two.
struct SModulatorKernels {
    ModulatorFn one[2];
    ModulatorFn two[2];
};

// The loops built for fused multiply-add instructions, or null where the
// processor (or the target) has none.
const SModulatorKernels* FmaModulatorKernels();
// The FMA unit's own loops whatever the processor (null where the target has
// none): only for FmaModulatorKernels, which asks the processor first.
const SModulatorKernels* FmaModulatorKernelTable();
// The loops for any processor.
const SModulatorKernels* PortableModulatorKernels();

}  // namespace detail

namespace {

using T = bus_sample_t;
using detail::SGenerators;

// Loop weights of the integrators into the quantiser and the two local
// feedback terms; all are exact single-precision values.
constexpr T kC1 = static_cast<T>(0.7918823957443237);
constexpr T kC2 = static_cast<T>(0.3045453727245331);
constexpr T kC3 = static_cast<T>(0.06992965191602707);
constexpr T kC4 = static_cast<T>(0.009495721198618412);
constexpr T kC5 = static_cast<T>(0.0006068024085834622);
constexpr T kR1 = static_cast<T>(-0.0004959999932907522);
constexpr T kR2 = static_cast<T>(-0.0017890000017359853);
// 1 / (32 * 32767): the dither's sum of two 14-bit values scaled far below
// the quantiser's step.
constexpr T kDitherScale = static_cast<T>(9.537034211249123e-07);
// Past this the loop has left its stable range.
constexpr T kGuard = static_cast<T>(16);

constexpr uint32_t kGenMul = 196314165u;
constexpr uint32_t kGenAdd = 907633515u;

inline uint32_t Step(uint32_t g) { return g * kGenMul + kGenAdd; }
// The generator's top 14 bits as a signed value.
inline int32_t Top14(uint32_t g) { return static_cast<int32_t>(g) >> 18; }

inline void StoreWord(uint8_t* w, uint32_t wordBytes, uint8_t marker, uint32_t bits) {
    if (wordBytes == 3) {
        w[0] = static_cast<uint8_t>(bits);
        w[1] = static_cast<uint8_t>(bits >> 8);
        w[2] = marker;
    } else {
        w[0] = 0;
        w[1] = static_cast<uint8_t>(bits);
        w[2] = static_cast<uint8_t>(bits >> 8);
        w[3] = marker;
    }
}

// Two lanes of T. The output decision is made without a branch: the DSD bits
// are close to random, and a branch on them would be mispredicted half the
// time.
#if defined(__SSE2__)
template <class S>
struct Lanes;

template <>
struct Lanes<double> {
    using V = __m128d;
    static V Make(double a, double b) { return _mm_set_pd(b, a); }
    static V Splat(double a) { return _mm_set1_pd(a); }
    static V Add(V a, V b) { return _mm_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V Fma(V a, V b, V c) {
        return Make(std::fma(Lane(a, 0), Lane(b, 0), Lane(c, 0)),
                    std::fma(Lane(a, 1), Lane(b, 1), Lane(c, 1)));
    }
    // All bits set in the lanes where q >= 0 (not-a-number is not).
    static V NonNegative(V q) { return _mm_cmpge_pd(q, _mm_setzero_pd()); }
    static V Inside(V s, double limit) {
        return _mm_and_pd(_mm_cmpgt_pd(s, Splat(-limit)), _mm_cmplt_pd(s, Splat(limit)));
    }
    // +1 where the mask is set, else -1.
    static V Sign(V mask) { return _mm_xor_pd(Splat(-1.0), _mm_and_pd(mask, Splat(-0.0))); }
    static int Bits(V mask) { return _mm_movemask_pd(mask); }
    static double Lane(V v, int i) {
        alignas(16) double d[2];
        _mm_store_pd(d, v);
        return d[i];
    }
};

template <>
struct Lanes<float> {
    using V = __m128;
    static V Make(float a, float b) { return _mm_set_ps(0.0f, 0.0f, b, a); }
    static V Splat(float a) { return _mm_set1_ps(a); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
#if defined(__FMA__)
    static V Fma(V a, V b, V c) { return _mm_fmadd_ps(a, b, c); }
#else
    static V Fma(V a, V b, V c) {
        return Make(std::fma(Lane(a, 0), Lane(b, 0), Lane(c, 0)),
                    std::fma(Lane(a, 1), Lane(b, 1), Lane(c, 1)));
    }
#endif
    static V NonNegative(V q) { return _mm_cmpge_ps(q, _mm_setzero_ps()); }
    static V Inside(V s, float limit) {
        return _mm_and_ps(_mm_cmpgt_ps(s, Splat(-limit)), _mm_cmplt_ps(s, Splat(limit)));
    }
    static V Sign(V mask) { return _mm_xor_ps(Splat(-1.0f), _mm_and_ps(mask, Splat(-0.0f))); }
    static int Bits(V mask) { return _mm_movemask_ps(mask) & 3; }
    static float Lane(V v, int i) {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        return f[i];
    }
};
#else
template <class S>
struct Lanes {
    struct V {
        S v[2];
    };
    static V Make(S a, S b) { return {{a, b}}; }
    static V Splat(S a) { return {{a, a}}; }
    static V Add(V a, V b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1]}}; }
    static V Sub(V a, V b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1]}}; }
    static V Mul(V a, V b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
    static V Fma(V a, V b, V c) {
        return {{std::fma(a.v[0], b.v[0], c.v[0]), std::fma(a.v[1], b.v[1], c.v[1])}};
    }
    // Lanes hold 1 where q >= 0 (not-a-number is not), else 0.
    static V NonNegative(V q) { return {{S(q.v[0] >= 0), S(q.v[1] >= 0)}}; }
    static V Inside(V s, S limit) {
        return {{S(s.v[0] > -limit && s.v[0] < limit), S(s.v[1] > -limit && s.v[1] < limit)}};
    }
    static V Sign(V mask) {
        return {{mask.v[0] != 0 ? S(1) : S(-1), mask.v[1] != 0 ? S(1) : S(-1)}};
    }
    static int Bits(V mask) { return (mask.v[0] != 0 ? 1 : 0) | (mask.v[1] != 0 ? 2 : 0); }
    static S Lane(V v, int i) { return v.v[i]; }
};
#endif

using L = Lanes<T>;
using V = L::V;

// The loop on kLanes lanes (1: one channel, its value in both lanes; 2: left
// and right). y holds kLanes values per sample; frame f takes sample 16 f.
template <int kLanes, bool kDither>
uint32_t Kernel(const T* y, uint32_t frames, uint8_t* word, size_t frameBytes, uint32_t wordBytes,
                SIntegrators* const* states, uint8_t& marker, SGenerators& gen) {
    const SIntegrators& right = *states[kLanes - 1];
    V s[5];
    for (int i = 0; i < 5; ++i) s[i] = L::Make(states[0]->s[i], right.s[i]);
    const V c1 = L::Splat(kC1), c2 = L::Splat(kC2), c3 = L::Splat(kC3), c4 = L::Splat(kC4),
            c5 = L::Splat(kC5), r1 = L::Splat(kR1), r2 = L::Splat(kR2);
    const V zero = L::Splat(T(0));
    constexpr int kAllInside = kLanes == 2 ? 3 : 1;
    SGenerators g = gen;
    uint8_t m = marker;
    for (uint32_t f = 0; f < frames; ++f, word += frameBytes) {
        if ((L::Bits(L::Inside(s[0], kGuard)) & kAllInside) != kAllInside) {
            for (V& v : s) v = zero;
        }
        const T* xs = y + static_cast<size_t>(f) * 16 * kLanes;
        const V x = L::Make(xs[0], xs[kLanes - 1]);
        uint32_t bits[2] = {0, 0};
        for (int b = 15; b >= 0; --b) {
            // The quantiser input. The order of the sum only changes rounding;
            // this one adds first the integrators that are ready earliest in a
            // step and the first integrator, which waits for the last output
            // bit, at the very end, to keep the bit-to-bit chain short.
            V q;
            if constexpr (kWideBuild) {
                q = L::Add(L::Add(L::Add(L::Mul(c3, s[2]), L::Mul(c5, s[4])),
                                  L::Add(L::Mul(c2, s[1]), L::Mul(c4, s[3]))),
                           L::Mul(c1, s[0]));
            } else {
                // The 32-bit build sums in the written order, each further
                // product fused onto the sum.
                q = L::Fma(c5, s[4],
                           L::Fma(c4, s[3], L::Fma(c3, s[2], L::Fma(c2, s[1], L::Mul(c1, s[0])))));
            }
            if constexpr (kDither) {
                T d[2];
                for (int l = 0; l < kLanes; ++l) {
                    g.a[l] = Step(g.a[l]);
                    g.b[l] = Step(g.b[l]);
                    const int32_t r = Top14(g.a[l]) + Top14(g.b[l]);
                    d[l] = static_cast<T>(r - g.previous[l]) * kDitherScale;
                    g.previous[l] = r;
                }
                q = L::Add(q, L::Make(d[0], d[kLanes - 1]));
            }
            const V mask = L::NonNegative(q);
            const int set = L::Bits(mask);
            bits[0] |= static_cast<uint32_t>(set & 1) << b;
            bits[1] |= static_cast<uint32_t>((set >> 1) & 1) << b;
            const V v = L::Sign(mask);
            s[4] = L::Add(s[4], s[3]);
            if constexpr (kWideBuild) {
                s[3] = L::Add(L::Add(s[3], s[2]), L::Mul(r2, s[4]));
                s[2] = L::Add(s[2], s[1]);
                s[1] = L::Add(L::Add(s[1], s[0]), L::Mul(r1, s[2]));
                s[0] = L::Sub(L::Add(s[0], x), v);
            } else {
                s[3] = L::Fma(r2, s[4], L::Add(s[3], s[2]));
                s[2] = L::Add(s[2], s[1]);
                s[1] = L::Fma(r1, s[2], L::Add(s[1], s[0]));
                s[0] = L::Add(L::Sub(s[0], v), x);
            }
        }
        for (int l = 0; l < kLanes; ++l) StoreWord(word + l * wordBytes, wordBytes, m, bits[l]);
        m = static_cast<uint8_t>(~m);
    }
    for (int l = 0; l < kLanes; ++l) {
        for (int i = 0; i < 5; ++i) states[l]->s[i] = L::Lane(s[i], l);
    }
    gen = g;
    marker = m;
    return frames;
}

// This unit's four loops.
constexpr detail::SModulatorKernels kKernels = {
    {&Kernel<1, false>, &Kernel<1, true>},
    {&Kernel<2, false>, &Kernel<2, true>},
};

}  // namespace

}  // namespace ovix::OVIX_SFX_NS::dsd
