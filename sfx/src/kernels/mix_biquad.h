// The per-source biquad of the mix kernels, held in locals for a run of
// frames; the state goes back to the filter object at the end.
#pragma once

#include <cmath>

#include "kernels/mix_job.h"

namespace ovix::OVIX_SFX_NS {

// One biquad step in transposed direct form II (feedback stored negated)
// with the engine's rounding points: y = fma(b0, u, s1);
// s1 = fma(f1, y, b1*u) + s2; s2 = fma(f2, y, b2*u). With kFusedState (a
// one-channel source of a family that asks for it) the first state is
// fma(f1, y, fma(b1, u, s2)) instead. T is the arithmetic type; Tag keeps
// the copies of units compiled for other instruction sets apart.
template <class T, class Tag = void>
struct MixBiQuad {
    T b0, b1, b2, f1, f2, s1, s2;

    void Load(const mix_filter_t& f) {
        b0 = static_cast<T>(f.b0);
        b1 = static_cast<T>(f.b1);
        b2 = static_cast<T>(f.b2);
        f1 = static_cast<T>(f.f1);
        f2 = static_cast<T>(f.f2);
        s1 = static_cast<T>(f.s1);
        s2 = static_cast<T>(f.s2);
    }
    // Back into the section's own type (a float section of the 32-bit build
    // keeps a wider T's state rounded to float).
    void Store(mix_filter_t& f) const {
        using S = decltype(f.s1);
        f.s1 = static_cast<S>(s1);
        f.s2 = static_cast<S>(s2);
    }
    template <bool kFusedState = false>
    T Step(T u) {
        const T y = std::fma(b0, u, s1);
        T n1;
        if constexpr (kFusedState) {
            n1 = std::fma(f1, y, std::fma(b1, u, s2));
        } else {
            const T t1 = b1 * u;
            n1 = std::fma(f1, y, t1) + s2;
        }
        const T t2 = b2 * u;
        s2 = std::fma(f2, y, t2);
        s1 = n1;
        return y;
    }
};

}  // namespace ovix::OVIX_SFX_NS
