// The butterflies and stages of the real DFT (real_fft.h), as templates over
// the layout of the complex values, for the translation units that compile
// them: the portable one and the ones built for AVX2 and AVX-512.
//
// Everything here has internal linkage on purpose: each unit keeps its own
// copies, compiled with its own instruction set, and the linker can never
// hand one unit's copy to another.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "resample/lane_vector.h"

#if defined(__AVX512DQ__)
#include <immintrin.h>
#endif

namespace ovix::sfx::r8b {

// The kernels of the units built for AVX2 (real_fft_avx2.cpp) and AVX-512
// (real_fft_avx512.cpp). They test nothing and always run: the portable unit
// (real_fft.cpp) calls one only where the processor has its instructions
// (RealFFTAvx2Usable, RealFFTAvx512Usable), since a unit built for other
// instructions may use them anywhere, the start of a function included.
// Same results as the portable kernels, bit for bit.

// True where this build holds those units' kernels: their instruction-set
// flags are given on x86-64 only, and not in a build that asks for the
// portable kernels alone (OVIX_R8B_PORTABLE_ONLY, CMakeLists.txt); elsewhere
// the units are empty and never called.
inline constexpr bool kVectorUnits =
#if defined(__x86_64__) && !defined(OVIX_R8B_PORTABLE_ONLY)
    true;
#else
    false;
#endif

// The transform of a one-lane double array in the layouts built for AVX2.
void RealDFTDoubleAvx2(int32_t n, int32_t direction, double* a, int32_t* ip, const double* w,
                       int32_t nw, int32_t nc);

// The same for the two-channel pairs (double or float lanes): their long runs
// of butterflies go several complex values of both channels at a time.
// scratch: null, or n values the transform may use (to save the pass of the
// bit reversal).
template <class T>
void RealDFTPairAvx2(int32_t n, int32_t direction, T* a, int32_t* ip, const T* w, int32_t nw,
                     int32_t nc, T* scratch);

// The inverse of a spectrum (doubled or not) times a kernel
// (RealDFTDoubledInverse and RealDFTProductInverse in real_fft.h) in the
// layouts built for AVX2, for one-lane doubles and pairs.
template <class T>
void RealDFTProductInverseAvx2(int32_t n, T* a, const T* kernel, bool realKernel, bool doubled,
                               int32_t* ip, const T* w, int32_t nw, int32_t nc, T* scratch);

// The same two for the pairs in the layouts built for AVX-512, tried before
// the AVX2 ones (for float pairs from 64 points up: real_fft.cpp).
template <class T>
void RealDFTPairAvx512(int32_t n, int32_t direction, T* a, int32_t* ip, const T* w, int32_t nw,
                       int32_t nc, T* scratch);
template <class T>
void RealDFTProductInverseAvx512(int32_t n, T* a, const T* kernel, bool realKernel, bool doubled,
                                 int32_t* ip, const T* w, int32_t nw, int32_t nc, T* scratch);

namespace {

// ---------------------------------------------------------------------------
// Complex values of the butterflies in the layouts the transform meets.
//
// SplitComplex<T>: the real and the imaginary part are two elements of the
// array, each a lane view of T (a scalar, or the register of a pair holding
// two channels).
// PackedComplex<L, N>: a one-lane type keeps (re, im) side by side in one
// two-element compiler vector, so that a complex sum is one vector
// instruction where the split form needs two scalar ones; its long runs go
// N values at a time in WideComplex<L, N>.
// WideComplex<L, N>: N neighbouring complex values of a one-lane array at
// once, their real parts in one N-element vector and their imaginary parts
// in another (the split layout across N values), for the stages whose
// butterflies come in runs of N or more.
//
// The butterflies below are written once over these operations. Every part of
// every result comes from the same IEEE operations on the same operands in
// every layout (sign changes are exact multiplications by -1, and a + (-b) is
// a - b), so a pair's lanes keep the bits of two one-lane transforms, and the
// layouts agree bit for bit.

// Plain compiler vectors of N lane values and their shuffle selectors.
template <class L, int N>
struct PlainVector {
    typedef L type __attribute__((vector_size(N * sizeof(L))));
};
template <class L, int N>
struct PlainMask {
    using lane = std::conditional_t<sizeof(L) == 8, int64_t, int32_t>;
    typedef lane type __attribute__((vector_size(N * sizeof(L))));
};

// The lanes of (v, u) the selector m names (v's lanes first). g++ shuffles by a
// selector vector; clang has only constant lane numbers, so there the lanes are
// picked one by one (the selectors here are constants after inlining).
template <class V, class M>
inline V Shuffle(const V& v, const V& u, const M& m) {
#if defined(__clang__)
    constexpr int kLanes = sizeof(V) / sizeof(v[0]);
    V r;
    for (int k = 0; k < kLanes; ++k) r[k] = m[k] < kLanes ? v[m[k]] : u[m[k] - kLanes];
    return r;
#else
    return __builtin_shuffle(v, u, m);
#endif
}
template <class V, class M>
inline V Shuffle(const V& v, const M& m) {
#if defined(__clang__)
    return Shuffle(v, v, m);
#else
    return __builtin_shuffle(v, m);
#endif
}

// The arithmetic of the split layout over the vector type H::type.
template <class H>
struct SplitOps {
    using V = typename H::type;
    using S = V;  // real factor
    struct C {
        V r, i;
    };
    static C Make(S re, S im) { return {re, im}; }
    static S Re(const C& c) { return c.r; }
    static S Im(const C& c) { return c.i; }
    static C Add(const C& x, const C& y) { return {x.r + y.r, x.i + y.i}; }
    static C Sub(const C& x, const C& y) { return {x.r - y.r, x.i - y.i}; }
    // x + iy and x - iy.
    static C AddI(const C& x, const C& y) { return {x.r - y.i, x.i + y.r}; }
    static C SubI(const C& x, const C& y) { return {x.r + y.i, x.i - y.r}; }
    static C MulI(const C& y) { return {-y.i, y.r}; }
    static C Conj(const C& y) { return {y.r, -y.i}; }
    static C Mul(const C& w, const C& y) { return {w.r * y.r - w.i * y.i, w.r * y.i + w.i * y.r}; }
    // s (1 + i) y and s (i - 1) y for a real s.
    static C MulOnePlusI(S s, const C& y) { return {s * (y.r - y.i), s * (y.r + y.i)}; }
    static C MulIMinusOne(S s, const C& y) { return {s * -(y.r + y.i), s * (y.r - y.i)}; }
};

template <class L, int N>
struct WideComplex : SplitOps<PlainVector<L, N>> {
    using Ops = SplitOps<PlainVector<L, N>>;
    using typename Ops::C;
    using typename Ops::S;
    using typename Ops::V;
    using M = typename PlainMask<L, N>::type;
    using E = L;  // array element
    using Wide = WideComplex;
    static constexpr int32_t kStep = 2 * N;  // array elements per Load
    // Interleaved (re, im) pairs to parts and back; with four lanes the
    // values sit in the order 0 2 1 3, which Store undoes.
    static M Low() {
        if constexpr (N == 2) {
            return M{0, 2};
        } else {
            return M{0, 4, 2, 6};
        }
    }
    static M High() { return Low() + 1; }
    static C Load(const E* a, int32_t j) {
        V v, u;
        std::memcpy(&v, a + j, sizeof v);
        std::memcpy(&u, a + j + N, sizeof u);
        return {Shuffle(v, u, Low()), Shuffle(v, u, High())};
    }
    static void Store(E* a, int32_t j, const C& c) {
        const V v = Shuffle(c.r, c.i, Low());
        const V u = Shuffle(c.r, c.i, High());
        std::memcpy(a + j, &v, sizeof v);
        std::memcpy(a + j + N, &u, sizeof u);
    }
    static S Real(E v) {
        V r;
        for (int i = 0; i < N; ++i) r[i] = v;
        return r;
    }
    static C LoadTwiddle(const E* w, int32_t j) { return {Real(w[j]), Real(w[j + 1])}; }
};

template <class T>
struct SplitComplex : SplitOps<LaneVector<T>> {
    using Ops = SplitOps<LaneVector<T>>;
    using typename Ops::C;
    using typename Ops::S;
    using E = typename Ops::V;
    using Wide = SplitComplex;  // no wider layout
    static constexpr int32_t kStep = 2;
    static C Load(const E* a, int32_t j) { return {a[j], a[j + 1]}; }
    static void Store(E* a, int32_t j, const C& c) {
        a[j] = c.r;
        a[j + 1] = c.i;
    }
    static S Real(E v) { return v; }
    static C LoadTwiddle(const E* w, int32_t j) { return Load(w, j); }
};

// WidePair<L, N>: N neighbouring complex values of a two-channel pair array
// at once: the real parts of both channels of the N values in one vector of
// 2N lanes and the imaginary parts in another (the split layout across N
// values). Each lane sees the operations of SplitComplex on its channel.
// With four float values they sit in the order 0 2 1 3 (a 64-bit pair as
// the unit), which Store undoes.
template <class L, int N>
struct WidePair : SplitOps<PlainVector<L, 2 * N>> {
    using Ops = SplitOps<PlainVector<L, 2 * N>>;
    using typename Ops::C;
    using typename Ops::S;
    using typename Ops::V;
    using E = typename PlainVector<L, 2>::type;  // one pair, the array element
    using Wide = WidePair;
    using Lane = L;
    static constexpr int32_t kStep = 2 * N;  // array elements per Load
    // The vector as 64-bit units (float pairs).
    using Units = typename PlainVector<double, N>::type;
    using UnitMask = typename PlainMask<double, N>::type;
    using M = typename PlainMask<L, 2 * N>::type;
    // Two complex values of each of two vectors (double lanes, N = 2) or
    // the four 64-bit pairs of each (float lanes, N = 4) into the first and
    // the second of each: from array order to parts and back alike.
    static void Parts(const V& u, const V& v, V& first, V& second) {
        if constexpr (sizeof(L) == 8) {
            first = Shuffle(u, v, M{0, 1, 4, 5});
            second = Shuffle(u, v, M{2, 3, 6, 7});
        } else {
            Units a, b;
            std::memcpy(&a, &u, sizeof a);
            std::memcpy(&b, &v, sizeof b);
            const Units lo = Shuffle(a, b, UnitMask{0, 4, 2, 6});
            const Units hi = Shuffle(a, b, UnitMask{1, 5, 3, 7});
            std::memcpy(&first, &lo, sizeof first);
            std::memcpy(&second, &hi, sizeof second);
        }
    }
    // Four double values in 512-bit vectors keep their natural order; array
    // order (re, im of a value, then the next) to parts is no longer its own
    // inverse there.
    static constexpr bool kWideDoubles = sizeof(L) == 8 && N == 4;
    // Eight float values (512-bit vectors) keep their natural order too, a
    // pair as a 64-bit unit.
    static constexpr bool kWideFloats = sizeof(L) == 4 && N == 8;
    static Units AsUnits(const V& v) {
        Units u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    }
    static V FromUnits(const Units& u) {
        V v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
    static void ToParts(const V& u, const V& v, V& r, V& i) {
        if constexpr (kWideFloats) {
            const Units a = AsUnits(u), b = AsUnits(v);
            r = FromUnits(Shuffle(a, b, UnitMask{0, 2, 4, 6, 8, 10, 12, 14}));
            i = FromUnits(Shuffle(a, b, UnitMask{1, 3, 5, 7, 9, 11, 13, 15}));
        } else if constexpr (kWideDoubles) {
            r = Shuffle(u, v, M{0, 1, 4, 5, 8, 9, 12, 13});
            i = Shuffle(u, v, M{2, 3, 6, 7, 10, 11, 14, 15});
        } else {
            Parts(u, v, r, i);
        }
    }
    static void FromParts(const V& r, const V& i, V& u, V& v) {
        if constexpr (kWideFloats) {
            const Units a = AsUnits(r), b = AsUnits(i);
            u = FromUnits(Shuffle(a, b, UnitMask{0, 8, 1, 9, 2, 10, 3, 11}));
            v = FromUnits(Shuffle(a, b, UnitMask{4, 12, 5, 13, 6, 14, 7, 15}));
        } else if constexpr (kWideDoubles) {
            u = Shuffle(r, i, M{0, 1, 8, 9, 2, 3, 10, 11});
            v = Shuffle(r, i, M{4, 5, 12, 13, 6, 7, 14, 15});
        } else {
            Parts(r, i, u, v);
        }
    }
    static C Load(const E* a, int32_t j) {
        V u, v;
        std::memcpy(&u, a + j, sizeof u);
        std::memcpy(&v, a + j + N, sizeof v);
        C c;
        ToParts(u, v, c.r, c.i);
        return c;
    }
    static void Store(E* a, int32_t j, const C& c) {
        V u, v;
        FromParts(c.r, c.i, u, v);
        std::memcpy(a + j, &u, sizeof u);
        std::memcpy(a + j + N, &v, sizeof v);
    }
    static S Real(E v) {
        if constexpr (kWideDoubles) {
            // One broadcast: lane by lane the compiler would build the vector
            // on the stack and load it back whole, past store forwarding.
#if defined(__AVX512DQ__)
            return reinterpret_cast<V>(_mm512_broadcast_f64x2(reinterpret_cast<__m128d>(v)));
#else
            return __builtin_shufflevector(v, v, 0, 1, 0, 1, 0, 1, 0, 1);
#endif
        } else if constexpr (sizeof(L) == 4) {
            // The pair as one 64-bit unit in every unit: a broadcast (the
            // lanes one by one went through four stores on the stack and one
            // wide load of them, which store forwarding cannot serve).
            double unit;
            std::memcpy(&unit, &v, sizeof unit);
            const Units units = [unit]<size_t... k>(std::index_sequence<k...>) {
                return Units{(static_cast<void>(k), unit)...};
            }
            (std::make_index_sequence<N>());
            V r;
            std::memcpy(&r, &units, sizeof r);
            return r;
        } else {
            V r;
            for (int k = 0; k < N; ++k) {
                r[2 * k] = v[0];
                r[2 * k + 1] = v[1];
            }
            return r;
        }
    }
    static C LoadTwiddle(const E* w, int32_t j) { return {Real(w[j]), Real(w[j + 1])}; }

    // For the real split, which walks one run up and one down.
    static constexpr bool kPairs = true;
    // The values in the opposite order.
    static V Reverse(const V& v) {
        if constexpr (kWideFloats) {
            return FromUnits(Shuffle(AsUnits(v), UnitMask{7, 6, 5, 4, 3, 2, 1, 0}));
        } else if constexpr (kWideDoubles) {
            return Shuffle(v, M{6, 7, 4, 5, 2, 3, 0, 1});
        } else if constexpr (sizeof(L) == 8) {
            return Shuffle(v, M{2, 3, 0, 1});
        } else {
            return Shuffle(v, M{6, 7, 4, 5, 2, 3, 0, 1});
        }
    }
    static C Turn(const C& c) { return {Reverse(c.r), Reverse(c.i)}; }
    // Turn(Load(a, j)) and Store(a, j, Turn(c)); with double lanes the
    // turning goes into the rearranging (same lanes, fewer shuffles).
    static C LoadTurned(const E* a, int32_t j) {
        if constexpr (kWideDoubles) {
            V u, v;
            std::memcpy(&u, a + j, sizeof u);
            std::memcpy(&v, a + j + N, sizeof v);
            return {Shuffle(u, v, M{12, 13, 8, 9, 4, 5, 0, 1}),
                    Shuffle(u, v, M{14, 15, 10, 11, 6, 7, 2, 3})};
        } else if constexpr (sizeof(L) == 8) {
            V u, v;
            std::memcpy(&u, a + j, sizeof u);
            std::memcpy(&v, a + j + N, sizeof v);
            C c;
            Parts(v, u, c.r, c.i);
            return c;
        } else {
            return Turn(Load(a, j));
        }
    }
    static void StoreTurned(E* a, int32_t j, const C& c) {
        if constexpr (kWideDoubles) {
            const V u = Shuffle(c.r, c.i, M{6, 7, 14, 15, 4, 5, 12, 13});
            const V v = Shuffle(c.r, c.i, M{2, 3, 10, 11, 0, 1, 8, 9});
            std::memcpy(a + j, &u, sizeof u);
            std::memcpy(a + j + N, &v, sizeof v);
        } else if constexpr (sizeof(L) == 8) {
            V u, v;
            Parts(c.r, c.i, v, u);
            std::memcpy(a + j, &u, sizeof u);
            std::memcpy(a + j + N, &v, sizeof v);
        } else {
            Store(a, j, Turn(c));
        }
    }
    // N table pairs p[0], p[1], ... as value 0, 1, ... of a vector (in the
    // order Load gives values).
    static V Ascending(const E* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        if constexpr (sizeof(L) == 8 || kWideFloats) {
            return v;
        } else {
            return Shuffle(v, M{0, 1, 4, 5, 2, 3, 6, 7});
        }
    }
    // N table pairs p[N - 1], ..., p[0] as value 0, 1, ... of a vector.
    static V Descending(const E* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        if constexpr (kWideDoubles || kWideFloats) {
            return Reverse(v);
        } else if constexpr (sizeof(L) == 8) {
            return Shuffle(v, M{2, 3, 0, 1});
        } else {
            return Shuffle(v, M{6, 7, 2, 3, 4, 5, 0, 1});
        }
    }
};

// The middle stages of a pair transform keep the array in groups of N
// values, their real parts first and then their imaginary parts (in the
// order WidePair's Load gives them), so that those stages load and store
// whole vectors without rearranging lanes: only the first stage (which
// writes the groups) and the last (which reads them and writes the plain
// layout back) pay for the change. The stages between see the same values in
// the same lanes as WidePair's would, so the results keep their bits.
//
// BlockedPair<L, N>: a group as WidePair's C, loaded and stored whole.
template <class L, int N>
struct BlockedPair : WidePair<L, N> {
    using Base = WidePair<L, N>;
    using typename Base::C;
    using typename Base::E;
    using typename Base::V;
    using Wide = BlockedPair;
    static C Load(const E* a, int32_t j) {
        C c;
        std::memcpy(&c.r, a + j, sizeof c.r);
        std::memcpy(&c.i, a + j + N, sizeof c.i);
        return c;
    }
    static void Store(E* a, int32_t j, const C& c) {
        std::memcpy(a + j, &c.r, sizeof c.r);
        std::memcpy(a + j + N, &c.i, sizeof c.i);
    }
};

// The first stage: one value at a time in the plain layout (T the pair),
// stored into its group. Its butterflies cover four neighbouring values, a
// whole number of groups, and load them all before they store.
template <class T, int N>
struct IntoBlocks : SplitComplex<T> {
    using Base = SplitComplex<T>;
    using typename Base::C;
    using typename Base::E;
    static_assert(N == 2 || N == 4 || N == 8);
    static void Store(E* a, int32_t j, const C& c) {
        const int32_t v = j >> 1;
        const int32_t s = v & (N - 1);
        // With four float values a group holds them in the order 0 2 1 3
        // (four double values: in their order).
        constexpr bool kShuffled = N == 4 && sizeof(T) == 8;
        const int32_t slot = kShuffled ? ((s & 1) << 1) | (s >> 1) : s;
        const int32_t at = 2 * (v - s) + slot;
        a[at] = c.r;
        a[at + N] = c.i;
    }
};

// One value at a time inside the groups (the places of IntoBlocks both
// ways), for the second stage's first two blocks with groups of eight.
template <class T, int N>
struct InBlocks : IntoBlocks<T, N> {
    using typename IntoBlocks<T, N>::C;
    using typename IntoBlocks<T, N>::E;
    static C Load(const E* a, int32_t j) {
        const int32_t v = j >> 1;
        const int32_t s = v & (N - 1);
        const int32_t at = 2 * (v - s) + s;
        return {a[at], a[at + N]};
    }
};

// The last stage: groups in, the plain layout (WidePair's) out.
template <class L, int N>
struct OutOfBlocks : WidePair<L, N> {
    using typename WidePair<L, N>::C;
    using typename WidePair<L, N>::E;
    static C Load(const E* a, int32_t j) { return BlockedPair<L, N>::Load(a, j); }
};

// SplitComplex<T> whose long runs go in the layout W.
template <class T, class W>
struct SplitComplexWith : SplitComplex<T> {
    using Wide = W;
    using Pair = T;
};

template <class L, int N>
struct PackedComplex {
    using E = L;
    using S = L;
    using C = typename PlainVector<L, 2>::type;
    using Mask = typename PlainMask<L, 2>::type;
    using Wide = WideComplex<L, N>;
    static constexpr int32_t kStep = 2;
    // Any alignment of the element: callers hand in plain sample arrays.
    static C Load(const E* a, int32_t j) {
        C c;
        std::memcpy(&c, a + j, sizeof c);
        return c;
    }
    static void Store(E* a, int32_t j, const C& c) { std::memcpy(a + j, &c, sizeof c); }
    static C LoadTwiddle(const E* w, int32_t j) { return Load(w, j); }
    static S Real(E v) { return v; }
    static C Make(E re, E im) { return C{re, im}; }
    static E Re(const C& c) { return c[0]; }
    static E Im(const C& c) { return c[1]; }
    static C Splat(E v) { return C{v, v}; }
    static C Swap(const C& c) { return Shuffle(c, Mask{1, 0}); }
    static C Add(const C& x, const C& y) { return x + y; }
    static C Sub(const C& x, const C& y) { return x - y; }
    static C AddI(const C& x, const C& y) { return x + Swap(y) * C{-1, 1}; }
    static C SubI(const C& x, const C& y) { return x + Swap(y) * C{1, -1}; }
    static C MulI(const C& y) { return Swap(y) * C{-1, 1}; }
    static C Conj(const C& y) { return y * C{1, -1}; }
    static C Mul(const C& w, const C& y) {
        return Splat(w[0]) * y + (Splat(w[1]) * C{-1, 1}) * Swap(y);
    }
    static C MulOnePlusI(E s, const C& y) {
        return Splat(s) * (Splat(y[0]) + Splat(y[1]) * C{-1, 1});
    }
    static C MulIMinusOne(E s, const C& y) {
        return Splat(s) * (Splat(y[0]) * C{-1, 1} + Splat(y[1]) * C{-1, -1});
    }
};

// Bit-reversal permutation of n/2 complex values; the offsets go into ip.
template <class P, int kN>
inline void BitReverse(int32_t n_, int32_t* ip, typename P::E* a) {
    const int32_t n = kN ? kN : n_;
    ip[0] = 0;
    int32_t l = n;
    int32_t m = 1;
    while ((m << 3) < l) {
        l >>= 1;
        for (int32_t j = 0; j < m; j++) ip[m + j] = ip[j] + l;
        m <<= 1;
    }
    const int32_t m2 = 2 * m;
    auto swap = [a](int32_t j1, int32_t k1) {
        if constexpr (requires { P::Wide::kPairs; }) {
            // A complex value of a pair (both parts, both channels) moves as
            // one vector.
            using L = std::remove_cvref_t<decltype(a[0][0])>;
            typedef L Value __attribute__((vector_size(2 * sizeof(a[0]))));
            Value x, y;
            std::memcpy(&x, a + j1, sizeof x);
            std::memcpy(&y, a + k1, sizeof y);
            std::memcpy(a + j1, &y, sizeof y);
            std::memcpy(a + k1, &x, sizeof x);
        } else {
            const auto x = P::Load(a, j1);
            P::Store(a, j1, P::Load(a, k1));
            P::Store(a, k1, x);
        }
    };
    if ((m << 3) == l) {
        for (int32_t k = 0; k < m; k++) {
            for (int32_t j = 0; j < k; j++) {
                int32_t j1 = 2 * j + ip[k];
                int32_t k1 = 2 * k + ip[j];
                swap(j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swap(j1, k1);
                j1 += m2;
                k1 -= m2;
                swap(j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swap(j1, k1);
            }
            const int32_t j1 = 2 * k + m2 + ip[k];
            swap(j1, j1 + m2);
        }
    } else {
        for (int32_t k = 1; k < m; k++) {
            for (int32_t j = 0; j < k; j++) {
                int32_t j1 = 2 * j + ip[k];
                int32_t k1 = 2 * k + ip[j];
                swap(j1, k1);
                j1 += m2;
                k1 += m2;
                swap(j1, k1);
            }
        }
    }
}

// The radix-4 butterflies read four complex values (at i0 to i3 of src) and
// write four (at o0 to o3 of dst); src and dst may be the same array, as all
// reads come first.
//
// PlainButterflyAt: without twiddles. kConjugate: the last stage of the
// inverse direction, which works on the conjugates of its inputs.
template <class P, bool kConjugate = false>
[[gnu::always_inline]] inline void PlainButterflyAt(const typename P::E* src, int32_t i0,
                                                    int32_t i1, int32_t i2, int32_t i3,
                                                    typename P::E* dst, int32_t o0, int32_t o1,
                                                    int32_t o2, int32_t o3) {
    auto in = [src](int32_t at) {
        const auto v = P::Load(src, at);
        if constexpr (kConjugate) {
            return P::Conj(v);
        } else {
            return v;
        }
    };
    const auto a0 = in(i0), a1 = in(i1), a2 = in(i2), a3 = in(i3);
    const auto x0 = P::Add(a0, a1), x1 = P::Sub(a0, a1);
    const auto x2 = P::Add(a2, a3), x3 = P::Sub(a2, a3);
    P::Store(dst, o0, P::Add(x0, x2));
    P::Store(dst, o2, P::Sub(x0, x2));
    // On conjugated inputs the quarter turns trade places.
    P::Store(dst, kConjugate ? o3 : o1, P::AddI(x1, x3));
    P::Store(dst, kConjugate ? o1 : o3, P::SubI(x1, x3));
}

// At the eighth turn: twiddles (1 + i)/sqrt(2) and their powers.
template <class P>
[[gnu::always_inline]] inline void EighthButterflyAt(const typename P::E* src, int32_t i0,
                                                     int32_t i1, int32_t i2, int32_t i3,
                                                     typename P::E* dst, int32_t o0, int32_t o1,
                                                     int32_t o2, int32_t o3, typename P::S wk1r) {
    const auto a0 = P::Load(src, i0), a1 = P::Load(src, i1);
    const auto a2 = P::Load(src, i2), a3 = P::Load(src, i3);
    const auto x0 = P::Add(a0, a1), x1 = P::Sub(a0, a1);
    const auto x2 = P::Add(a2, a3), x3 = P::Sub(a2, a3);
    P::Store(dst, o0, P::Add(x0, x2));
    P::Store(dst, o2, P::MulI(P::Sub(x0, x2)));
    P::Store(dst, o1, P::MulOnePlusI(wk1r, P::AddI(x1, x3)));
    P::Store(dst, o3, P::MulIMinusOne(wk1r, P::SubI(x1, x3)));
}

template <class P>
[[gnu::always_inline]] inline void TwiddledButterflyAt(
    const typename P::E* src, int32_t i0, int32_t i1, int32_t i2, int32_t i3, typename P::E* dst,
    int32_t o0, int32_t o1, int32_t o2, int32_t o3, const typename P::C& w1,
    const typename P::C& w2, const typename P::C& w3) {
    const auto a0 = P::Load(src, i0), a1 = P::Load(src, i1);
    const auto a2 = P::Load(src, i2), a3 = P::Load(src, i3);
    const auto x0 = P::Add(a0, a1), x1 = P::Sub(a0, a1);
    const auto x2 = P::Add(a2, a3), x3 = P::Sub(a2, a3);
    P::Store(dst, o0, P::Add(x0, x2));
    P::Store(dst, o2, P::Mul(w2, P::Sub(x0, x2)));
    P::Store(dst, o1, P::Mul(w1, P::AddI(x1, x3)));
    P::Store(dst, o3, P::Mul(w3, P::SubI(x1, x3)));
}

// The butterflies in place over the values at j, j + l, j + 2l, j + 3l.
template <class P, bool kConjugate = false>
[[gnu::always_inline]] inline void PlainButterfly(typename P::E* a, int32_t j, int32_t l) {
    PlainButterflyAt<P, kConjugate>(a, j, j + l, j + 2 * l, j + 3 * l, a, j, j + l, j + 2 * l,
                                    j + 3 * l);
}
template <class P>
[[gnu::always_inline]] inline void EighthButterfly(typename P::E* a, int32_t j, int32_t l,
                                                   typename P::S wk1r) {
    EighthButterflyAt<P>(a, j, j + l, j + 2 * l, j + 3 * l, a, j, j + l, j + 2 * l, j + 3 * l,
                         wk1r);
}
template <class P>
[[gnu::always_inline]] inline void TwiddledButterfly(typename P::E* a, int32_t j, int32_t l,
                                                     const typename P::C& w1,
                                                     const typename P::C& w2,
                                                     const typename P::C& w3) {
    TwiddledButterflyAt<P>(a, j, j + l, j + 2 * l, j + 3 * l, a, j, j + l, j + 2 * l, j + 3 * l, w1,
                           w2, w3);
}

// The third-power twiddle from the first and s, the part of the second that
// the recurrence uses.
template <class P>
[[gnu::always_inline]] inline typename P::C ThirdTwiddle(const typename P::C& w1, typename P::S s) {
    const typename P::S two = P::Real(Splat<typename P::E>(2.0));
    return P::Make(P::Re(w1) - two * s * P::Im(w1), two * s * P::Re(w1) - P::Im(w1));
}

// The first stage for pairs one value at a time (P the plain layout): the
// butterfly over the values at in[0] to in[3] of src, stored into the groups
// at j of dst (at offsets known when compiled).
template <class T, int N>
struct FirstStageInto {
    using P = IntoBlocks<T, N>;
    using E = typename P::E;
    // A butterfly covers four values: a whole group of up to four, half of
    // a group of eight (whose places then count from the group's start).
    static constexpr int32_t kBase = N == 8 ? 1 : 0;
    [[gnu::always_inline]] static void Plain(const E* src, const int32_t* in, E* dst, int32_t j) {
        const int32_t o = kBase * j;
        PlainButterflyAt<P>(src, in[0], in[1], in[2], in[3], dst + (j - o), o, o + 2, o + 4, o + 6);
    }
    [[gnu::always_inline]] static void Eighth(const E* src, const int32_t* in, E* dst, int32_t j,
                                              const E& wk1r) {
        const int32_t o = kBase * j;
        EighthButterflyAt<P>(src, in[0], in[1], in[2], in[3], dst + (j - o), o, o + 2, o + 4, o + 6,
                             wk1r);
    }
    template <class C>
    [[gnu::always_inline]] static void Twiddled(const E* src, const int32_t* in, E* dst, int32_t j,
                                                const C& w1, const C& w2, const C& w3) {
        const int32_t o = kBase * j;
        TwiddledButterflyAt<P>(src, in[0], in[1], in[2], in[3], dst + (j - o), o, o + 2, o + 4,
                               o + 6, w1, w2, w3);
    }
};

// One block of m = 4l elements (from k, a multiple of m) of the radix-4 stage
// of span l: the butterflies and twiddles RadixFourStage gives that block.
// Blocks depend on nothing outside themselves, so a transform may run its
// early stages block by block while the data stays in the nearest cache.
template <class P>
[[gnu::always_inline]] inline void RadixFourBlock(int32_t l, int32_t k, typename P::E* a,
                                                  const typename P::E* w) {
    constexpr int32_t kStep = P::kStep;
    const int32_t m = l << 2;
    if (k == 0) {
        for (int32_t j = 0; j < l; j += kStep) PlainButterfly<P>(a, j, l);
        return;
    }
    if (k == m) {
        const auto wk1r = P::Real(w[2]);
        for (int32_t j = m; j < l + m; j += kStep) EighthButterfly<P>(a, j, l, wk1r);
        return;
    }
    // Blocks go in twos: the second takes the next w1 and w2 turned by a
    // quarter.
    const int32_t m2 = 2 * m;
    const int32_t k1 = 2 * (k / m2);
    const int32_t k2 = 2 * k1;
    const auto wk2 = P::LoadTwiddle(w, k1);
    if ((k & (m2 - 1)) == 0) {
        const auto wk1 = P::LoadTwiddle(w, k2);
        const auto wk3 = ThirdTwiddle<P>(wk1, P::Im(wk2));
        for (int32_t j = k; j < l + k; j += kStep) TwiddledButterfly<P>(a, j, l, wk1, wk2, wk3);
    } else {
        const auto wk1 = P::LoadTwiddle(w, k2 + 2);
        const auto wk3 = ThirdTwiddle<P>(wk1, P::Re(wk2));
        const auto wk2turned = P::MulI(wk2);
        for (int32_t j = k; j < l + k; j += kStep)
            TwiddledButterfly<P>(a, j, l, wk1, wk2turned, wk3);
    }
}

// The first stage (span 2) writing the blocks of eight elements from b to e
// of dst with the butterflies of B, the twiddles as RadixFourBlock<P> makes
// them. source(k, in) gives the array the butterfly for the block at k reads
// and the four places it reads (called for k in order).
template <class P, class B, class Source>
[[gnu::always_inline]] inline void FirstStageBlocks(int32_t b, int32_t e, typename P::E* dst,
                                                    const typename P::E* w, Source&& source) {
    int32_t in[4], next[4];
    for (int32_t k = b; k < e; k += 16) {
        const typename P::E* src = source(k, in);
        source(k + 8, next);
        if (k == 0) {
            B::Plain(src, in, dst, 0);
            B::Eighth(src, next, dst, 8, w[2]);
            continue;
        }
        const int32_t k1 = k / 8;
        const int32_t k2 = 2 * k1;
        const auto wk2 = P::LoadTwiddle(w, k1);
        auto wk1 = P::LoadTwiddle(w, k2);
        auto wk3 = ThirdTwiddle<P>(wk1, P::Im(wk2));
        B::Twiddled(src, in, dst, k, wk1, wk2, wk3);
        wk1 = P::LoadTwiddle(w, k2 + 2);
        wk3 = ThirdTwiddle<P>(wk1, P::Re(wk2));
        B::Twiddled(src, next, dst, k + 8, wk1, P::MulI(wk2), wk3);
    }
}

// The first stage for double pairs reading from other places (the
// reversed ones), two butterflies at a time in 256-bit vectors: each vector
// holds a value of the butterfly for the block at k in its first half and
// the matching value of the one at k + 8 in its second, so that each half
// sees the operations of TwiddledButterfly with that butterfly's twiddles.
// The gathering puts the halves together; the stores regroup them into the
// groups of BlockedPair<L, 2>. The pair at k = 0 (no twiddles, then the
// eighth turn) goes through B as FirstStageBlocks has it.
template <class P, class B, class L, class Source>
[[gnu::always_inline]] inline void FirstStagePairsGathered(int32_t b, int32_t e, typename P::E* dst,
                                                           const typename P::E* w,
                                                           Source&& source) {
    static_assert(sizeof(L) == 8, "groups of two double pairs");
    using E = typename P::E;
    using Ops = SplitOps<PlainVector<L, 4>>;
    using V = typename Ops::V;
    using C = typename Ops::C;
    using M = typename PlainMask<L, 4>::type;
    auto low = [](const V& x, const V& y) { return Shuffle(x, y, M{0, 1, 4, 5}); };
    auto high = [](const V& x, const V& y) { return Shuffle(x, y, M{2, 3, 6, 7}); };
    auto join = [](const E& x, const E& y) -> V {
        return __builtin_shufflevector(x, y, 0, 1, 2, 3);
    };
    auto gather = [&](const E* src, int32_t i, int32_t k) -> C {
        V u, v;
        std::memcpy(&u, src + i, sizeof u);
        std::memcpy(&v, src + k, sizeof v);
        return {low(u, v), high(u, v)};
    };
    auto store = [&](int32_t at, const V& r, const V& i) {
        std::memcpy(dst + at, &r, sizeof r);
        std::memcpy(dst + at + 2, &i, sizeof i);
    };
    const V two = {L(2), L(2), L(2), L(2)};
    int32_t in[4], next[4];
    for (int32_t k = b; k < e; k += 16) {
        const E* src = source(k, in);
        source(k + 8, next);
        if (k == 0) {
            B::Plain(src, in, dst, 0);
            B::Eighth(src, next, dst, 8, w[2]);
            continue;
        }
        const int32_t k1 = k / 8;
        const int32_t k2 = 2 * k1;
        // Twiddles: w1 from the table; w2 and w2 turned by a quarter; w3 from
        // both with the second's imaginary part, then its real one.
        const C w1 = {join(w[k2], w[k2 + 2]), join(w[k2 + 1], w[k2 + 3])};
        const C w2 = {join(w[k1], -w[k1 + 1]), join(w[k1 + 1], w[k1])};
        const V s = w2.i;
        const C w3 = {w1.r - two * s * w1.i, two * s * w1.r - w1.i};
        const C a0 = gather(src, in[0], next[0]), a1 = gather(src, in[1], next[1]);
        const C a2 = gather(src, in[2], next[2]), a3 = gather(src, in[3], next[3]);
        const C x0 = Ops::Add(a0, a1), x1 = Ops::Sub(a0, a1);
        const C x2 = Ops::Add(a2, a3), x3 = Ops::Sub(a2, a3);
        const C o0 = Ops::Add(x0, x2);
        const C o2 = Ops::Mul(w2, Ops::Sub(x0, x2));
        const C o1 = Ops::Mul(w1, Ops::AddI(x1, x3));
        const C o3 = Ops::Mul(w3, Ops::SubI(x1, x3));
        store(k, low(o0.r, o1.r), low(o0.i, o1.i));
        store(k + 4, low(o2.r, o3.r), low(o2.i, o3.i));
        store(k + 8, high(o0.r, o1.r), high(o0.i, o1.i));
        store(k + 12, high(o2.r, o3.r), high(o2.i, o3.i));
    }
}

// The first stage for float pairs, four butterflies at a time in 256-bit
// vectors: a float pair is one 64-bit unit, so a vector holds one value of
// each of the butterflies for the blocks at k, k + 16, k + 8 and k + 24 (in
// that order, the order WidePair<L, 4> gives values in), each with the
// twiddles FirstStageBlocks gives its block, and each unit sees the
// operations of TwiddledButterfly. source(k, in) as for FirstStageBlocks
// (in place, or the reversed places into scratch). One value at a time the stage ran in
// 64-bit vectors, a quarter of the width of the stages after it, and took
// as long as all of them together. The loads put the four butterflies'
// values side by side; the stores regroup them into the groups of
// BlockedPair<L, 4>. The blocks from 0 to 32 (no twiddles, the eighth turn)
// and a short end go through B as FirstStageBlocks has them.
template <class P, class B, class L, class Source>
[[gnu::always_inline]] inline void FirstStageFloatPairsWide(int32_t b, int32_t e,
                                                            typename P::E* dst,
                                                            const typename P::E* w,
                                                            Source&& source) {
    static_assert(sizeof(L) == 4 && sizeof(typename P::E) == 8, "groups of four float pairs");
    using E = typename P::E;
    using Ops = SplitOps<PlainVector<L, 8>>;
    using V = typename Ops::V;
    using C = typename Ops::C;
    using M = typename PlainMask<L, 8>::type;
    using Units = typename PlainVector<double, 4>::type;
    using UnitMask = typename PlainMask<double, 4>::type;
    using Half = typename PlainVector<double, 2>::type;
    auto units = [](const V& v) {
        Units u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    auto lanes = [](const Units& u) {
        V v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    };
    // Four units from memory (two neighbouring values of a butterfly, or
    // four table pairs).
    auto load = [](const E* p) {
        Units u;
        std::memcpy(&u, p, sizeof u);
        return u;
    };
    // The value (re, im) at i of one butterfly beside the one at j of another.
    auto join = [](const E* src, int32_t i, int32_t j) -> Units {
        Half x, y;
        std::memcpy(&x, src + i, sizeof x);
        std::memcpy(&y, src + j, sizeof y);
        return __builtin_shufflevector(x, y, 0, 1, 2, 3);
    };
    auto low = [](const Units& x, const Units& y) { return Shuffle(x, y, UnitMask{0, 4, 2, 6}); };
    auto high = [](const Units& x, const Units& y) { return Shuffle(x, y, UnitMask{1, 5, 3, 7}); };
    const V two = {L(2), L(2), L(2), L(2), L(2), L(2), L(2), L(2)};
    int32_t in[4][4];
    int32_t k = b;
    if (k == 0) {
        k = e < 32 ? e : 32;
        FirstStageBlocks<P, B>(0, k, dst, w, source);
    }
    for (; k + 32 <= e; k += 32) {
        const E* src = source(k, in[0]);
        source(k + 8, in[1]);
        source(k + 16, in[2]);
        source(k + 24, in[3]);
        const int32_t k1 = k / 8;
        const int32_t k2 = 2 * k1;
        // Twiddles: w1 of the four blocks from the table; w2 of the blocks at
        // k and k + 16, and turned by a quarter at k + 8 and k + 24; w3 from
        // w1 and the imaginary part of w2 (the part the recurrence takes).
        const Units t0 = load(w + k2), t1 = load(w + k2 + 4);
        const C w1 = {lanes(low(t0, t1)), lanes(high(t0, t1))};
        const V z = lanes(Shuffle(load(w + k1), UnitMask{0, 2, 1, 3}));
        const C w2 = {Shuffle(z, -z, M{0, 1, 2, 3, 12, 13, 14, 15}),
                      lanes(Shuffle(load(w + k1), UnitMask{1, 3, 0, 2}))};
        const V s = w2.i;
        const C w3 = {w1.r - two * s * w1.i, two * s * w1.r - w1.i};
        C a[4];
        for (int t = 0; t < 4; ++t) {
            // x: the blocks at k and k + 8; y: at k + 16 and k + 24.
            const Units x = join(src, in[0][t], in[1][t]);
            const Units y = join(src, in[2][t], in[3][t]);
            a[t] = {lanes(low(x, y)), lanes(high(x, y))};
        }
        const C x0 = Ops::Add(a[0], a[1]), x1 = Ops::Sub(a[0], a[1]);
        const C x2 = Ops::Add(a[2], a[3]), x3 = Ops::Sub(a[2], a[3]);
        const C o0 = Ops::Add(x0, x2);
        const C o2 = Ops::Mul(w2, Ops::Sub(x0, x2));
        const C o1 = Ops::Mul(w1, Ops::AddI(x1, x3));
        const C o3 = Ops::Mul(w3, Ops::SubI(x1, x3));
        // A group holds its four values in the order 0 2 1 3.
        auto store = [&](const V& v0, const V& v1, const V& v2, const V& v3, int32_t part) {
            const Units p = low(units(v0), units(v2)), q = low(units(v1), units(v3));
            const Units r = high(units(v0), units(v2)), u = high(units(v1), units(v3));
            const Units g[4] = {
                Shuffle(p, q, UnitMask{0, 1, 4, 5}), Shuffle(r, u, UnitMask{0, 1, 4, 5}),
                Shuffle(p, q, UnitMask{2, 3, 6, 7}), Shuffle(r, u, UnitMask{2, 3, 6, 7})};
            // g: the blocks at k, k + 16, k + 8, k + 24.
            std::memcpy(dst + k + part, &g[0], sizeof g[0]);
            std::memcpy(dst + k + 16 + part, &g[1], sizeof g[1]);
            std::memcpy(dst + k + 8 + part, &g[2], sizeof g[2]);
            std::memcpy(dst + k + 24 + part, &g[3], sizeof g[3]);
        };
        store(o0.r, o1.r, o2.r, o3.r, 0);
        store(o0.i, o1.i, o2.i, o3.i, 4);
    }
    if (k < e) FirstStageBlocks<P, B>(k, e, dst, w, source);
}

// The second stage (span 8: runs of four values) on groups of eight float
// pair values (512-bit vectors): a group holds two legs of a butterfly,
// the first group of a block legs 0 and 1, the second legs 2 and 3. The
// halves are put together so that each lane sees the operations of
// TwiddledButterfly (a + (-b) and a - (-b) being a - b and a + b), and the
// products are taken only where the butterfly has them. The blocks without
// twiddles and at the eighth turn go one value at a time (InBlocks).
template <class T, int kN>
[[gnu::always_inline]] inline void SecondStageOfEights(int32_t n_, lane_vector_t<T>* a,
                                                       const lane_vector_t<T>* w) {
    using L = lane_of_t<T>;
    using B = BlockedPair<L, 8>;
    using V = typename B::V;
    using C = typename B::C;
    using M = typename PlainMask<L, 16>::type;
    using One = InBlocks<T, 8>;
    using Pc = SplitComplex<T>;
    const int32_t n = kN ? kN : n_;
    constexpr int32_t l = 8, m = 32;
    const M lows = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};
    const M highs = lows + 8;
    const M lowHigh = {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27, 28, 29, 30, 31};
    for (int32_t j = 0; j < l; j += 2) PlainButterfly<One>(a, j, l);
    const auto wk1r = w[2];
    for (int32_t j = m; j < l + m; j += 2) EighthButterfly<One>(a, j, l, wk1r);
    auto block = [&](int32_t k, const typename Pc::C& w1, const typename Pc::C& w2,
                     const typename Pc::C& w3) {
        const C g0 = B::Load(a, k), g1 = B::Load(a, k + 16);
        // Legs 0 and 2, legs 1 and 3.
        const C p = {Shuffle(g0.r, g1.r, lows), Shuffle(g0.i, g1.i, lows)};
        const C q = {Shuffle(g0.r, g1.r, highs), Shuffle(g0.i, g1.i, highs)};
        const C sum = {p.r + q.r, p.i + q.i};   // x0, x2
        const C diff = {p.r - q.r, p.i - q.i};  // x1, x3
        // x0 and x1; x2 and x3 with the quarter turn's parts for the upper half.
        const C e = {Shuffle(sum.r, diff.r, lows), Shuffle(sum.i, diff.i, lows)};
        const C f = {Shuffle(sum.r, diff.r, highs), Shuffle(sum.i, diff.i, highs)};
        const V fr = Shuffle(f.r, -f.i, lowHigh);
        const V fi = Shuffle(f.i, f.r, lowHigh);
        const C top = {e.r + fr, e.i + fi};  // x0 + x2, x1 + i x3
        const C bot = {e.r - fr, e.i - fi};  // x0 - x2, x1 - i x3
        const C tw1 = {B::Real(w1.r), B::Real(w1.i)};
        const C tw23 = {Shuffle(B::Real(w2.r), B::Real(w3.r), lowHigh),
                        Shuffle(B::Real(w2.i), B::Real(w3.i), lowHigh)};
        const C o1 = B::Mul(tw1, top);
        B::Store(a, k, {Shuffle(top.r, o1.r, lowHigh), Shuffle(top.i, o1.i, lowHigh)});
        B::Store(a, k + 16, B::Mul(tw23, bot));
    };
    int32_t k1 = 0;
    constexpr int32_t m2 = 2 * m;
    for (int32_t k = m2; k < n; k += m2) {
        k1 += 2;
        const int32_t k2 = 2 * k1;
        const auto wk2 = Pc::LoadTwiddle(w, k1);
        auto wk1 = Pc::LoadTwiddle(w, k2);
        auto wk3 = ThirdTwiddle<Pc>(wk1, Pc::Im(wk2));
        block(k, wk1, wk2, wk3);
        wk1 = Pc::LoadTwiddle(w, k2 + 2);
        wk3 = ThirdTwiddle<Pc>(wk1, Pc::Re(wk2));
        block(k + m, wk1, Pc::MulI(wk2), wk3);
    }
}

// One radix-4 stage of span l (in array elements; the first stage has l = 2).
template <class P, int kN>
[[gnu::always_inline]] inline void RadixFourStage(int32_t n_, int32_t l, typename P::E* a,
                                                  const typename P::E* w) {
    constexpr int32_t kStep = P::kStep;
    const int32_t n = kN ? kN : n_;
    const int32_t m = l << 2;
    for (int32_t j = 0; j < l; j += kStep) PlainButterfly<P>(a, j, l);
    const auto wk1r = P::Real(w[2]);
    for (int32_t j = m; j < l + m; j += kStep) EighthButterfly<P>(a, j, l, wk1r);
    int32_t k1 = 0;
    const int32_t m2 = 2 * m;
    for (int32_t k = m2; k < n; k += m2) {
        k1 += 2;
        const int32_t k2 = 2 * k1;
        // Two runs of butterflies: twiddles w1, w2, w3 and then the next w1
        // with w2 turned by a quarter.
        const auto wk2 = P::LoadTwiddle(w, k1);
        auto wk1 = P::LoadTwiddle(w, k2);
        auto wk3 = ThirdTwiddle<P>(wk1, P::Im(wk2));
        for (int32_t j = k; j < l + k; j += kStep) TwiddledButterfly<P>(a, j, l, wk1, wk2, wk3);
        wk1 = P::LoadTwiddle(w, k2 + 2);
        wk3 = ThirdTwiddle<P>(wk1, P::Re(wk2));
        const auto wk2turned = P::MulI(wk2);
        for (int32_t j = k + m; j < l + (k + m); j += kStep)
            TwiddledButterfly<P>(a, j, l, wk1, wk2turned, wk3);
    }
}

// The last stage: radix 4 or radix 2 over spans of l, from src to dst (the
// same array in place).
template <class P, bool kConjugate>
[[gnu::always_inline]] inline void LastStage(int32_t n, int32_t l, const typename P::E* src,
                                             typename P::E* dst) {
    constexpr int32_t kStep = P::kStep;
    if ((l << 2) == n) {
        for (int32_t j = 0; j < l; j += kStep) {
            PlainButterflyAt<P, kConjugate>(src, j, j + l, j + 2 * l, j + 3 * l, dst, j, j + l,
                                            j + 2 * l, j + 3 * l);
        }
    } else {
        for (int32_t j = 0; j < l; j += kStep) {
            auto x = P::Load(src, j), y = P::Load(src, j + l);
            if constexpr (kConjugate) {
                x = P::Conj(x);
                y = P::Conj(y);
            }
            P::Store(dst, j, P::Add(x, y));
            P::Store(dst, j + l, P::Sub(x, y));
        }
    }
}

// Complex FFT of n/2 values; kConjugate conjugates the inputs of the last
// stage (the inverse direction). Spans of four elements or more run their
// butterflies in the wide layout, two at a time.
//
// With `scratch` (n elements; pairs only, see ReversesItself) the values
// come in their natural order: the first stage reads them from their
// bit-reversed places into scratch, the stages between work there and the
// last stage writes a, which saves the pass of the reversal.
template <class P>
constexpr bool ReversesItself() {
    if constexpr (requires { P::Wide::kPairs; }) {
        return true;
    } else {
        return false;
    }
}

template <class P, int kN, bool kConjugate>
inline void ComplexFFT(int32_t n_, typename P::E* a, const typename P::E* w,
                       typename P::E* scratch = nullptr) {
    using W = typename P::Wide;
    const int32_t n = kN ? kN : n_;
    int32_t l = 2;
    if constexpr (requires { W::kPairs; }) {
        // Pairs: the stages after the first work on groups (BlockedPair).
        constexpr int N = W::kStep / 2;
        // Groups of eight (float pairs in 512-bit vectors) take a second
        // stage of their own.
        static_assert(W::kStep <= 8 || N == 8, "a group must fit in the second stage's runs");
        if ((l << 2) < n) {
            using L = std::remove_cvref_t<decltype(a[0][0])>;
            using B = BlockedPair<L, N>;
            // With double pairs the stages whose blocks fit in 8 KiB run
            // block by block, each block through all of them while it stays
            // in the nearest cache; the later ones over the whole array.
            // (Float pairs measured slower so: they run stage by stage.)
            constexpr bool kByBlock = sizeof(L) == 8;
            constexpr int32_t kCacheBlock = 8192 / static_cast<int32_t>(sizeof(a[0]));
            const int32_t block = kByBlock && n > kCacheBlock ? kCacheBlock : n;
            int32_t inner = 8;  // the first span past the blocked stages
            while (kByBlock && (inner << 2) < n && (inner << 2) <= block) inner <<= 2;
            using First = FirstStageInto<typename P::Pair, N>;
            typename P::E* d = a;
            // The first stage by blocks of the given function, each block
            // followed by the stages that fit in it.
            auto byBlocks = [&](auto&& firstStage) {
                for (int32_t b = 0; b < n; b += block) {
                    firstStage(b, b + block);
                    for (int32_t s = 8; s < inner; s <<= 2) {
                        for (int32_t k = b; k < b + block; k += s << 2)
                            RadixFourBlock<B>(s, k, d, w);
                    }
                }
            };
            bool done = false;
            if constexpr (ReversesItself<P>()) {
                if (scratch != nullptr) {
                    // The butterfly for the values from 4q on reads the
                    // values at the reversed places r + (0, 2, 1, 3) n/8 with
                    // r the reversal of q (on two bits fewer), counted up
                    // reversed.
                    d = scratch;
                    const int32_t top = n >> 4;  // the highest bit of r
                    int32_t r = 0;
                    bool first = true;
                    auto reversed = [&](int32_t, int32_t* in) {
                        if (!first) {
                            int32_t bit = top;
                            while ((r & bit) != 0) {
                                r ^= bit;
                                bit >>= 1;
                            }
                            r |= bit;
                        }
                        first = false;
                        in[0] = 2 * r;
                        in[1] = 2 * r + (n >> 1);
                        in[2] = 2 * r + (n >> 2);
                        in[3] = in[2] + (n >> 1);
                        return static_cast<const typename P::E*>(a);
                    };
                    byBlocks([&](int32_t b, int32_t e) {
                        if constexpr (N == 2) {
                            FirstStagePairsGathered<P, First, L>(b, e, d, w, reversed);
                        } else if constexpr (N == 4 && sizeof(L) == 4) {
                            FirstStageFloatPairsWide<P, First, L>(b, e, d, w, reversed);
                        } else {
                            // Groups of four doubles or eight floats (512-bit
                            // vectors): one butterfly at a time from the
                            // reversed places.
                            FirstStageBlocks<P, First>(b, e, d, w, reversed);
                        }
                    });
                    done = true;
                }
            }
            if (!done) {
                if constexpr (N == 8) {
                    // A group of eight takes two butterflies' values: both
                    // read from a copy of their sixteen elements before
                    // either stores.
                    typename P::E values[16];
                    auto copied = [a, &values](int32_t k, int32_t* in) {
                        if ((k & 15) == 0) std::memcpy(values, a + k, sizeof values);
                        for (int t = 0; t < 4; ++t) in[t] = (k & 15) + 2 * t;
                        return static_cast<const typename P::E*>(values);
                    };
                    byBlocks([&](int32_t b, int32_t e) {
                        FirstStageBlocks<P, First>(b, e, d, w, copied);
                    });
                } else {
                    auto inPlace = [a](int32_t k, int32_t* in) {
                        for (int t = 0; t < 4; ++t) in[t] = k + 2 * t;
                        return static_cast<const typename P::E*>(a);
                    };
                    byBlocks([&](int32_t b, int32_t e) {
                        if constexpr (sizeof(L) == 4) {
                            FirstStageFloatPairsWide<P, First, L>(b, e, d, w, inPlace);
                        } else {
                            FirstStageBlocks<P, First>(b, e, d, w, inPlace);
                        }
                    });
                }
            }
            l = inner;
            while ((l << 2) < n) {
                if constexpr (N == 8) {
                    if (l == 8) {
                        SecondStageOfEights<typename P::Pair, kN>(n, d, w);
                        l <<= 2;
                        continue;
                    }
                }
                RadixFourStage<BlockedPair<L, N>, kN>(n, l, d, w);
                l <<= 2;
            }
            LastStage<OutOfBlocks<L, N>, kConjugate>(n, l, d, a);
            return;
        }
    }
    if ((l << 2) < n) {
        RadixFourStage<P, kN>(n, l, a, w);
        l <<= 2;
    }
    while ((l << 2) < n) {
        RadixFourStage<W, kN>(n, l, a, w);
        l <<= 2;
    }
    if (l >= W::kStep) {
        LastStage<W, kConjugate>(n, l, a, a);
    } else {
        LastStage<P, kConjugate>(n, l, a, a);
    }
}

// One step of the split between the complex transform and the real one: the
// values at j and k = n - j with the twiddle (wr, wi), in layout P (scalar
// or several values at once).
template <class P, bool kInverse>
[[gnu::always_inline]] inline void RealSplitStep(typename P::C& aj, typename P::C& ak,
                                                 typename P::S wr, typename P::S wi) {
    const auto wk = P::Make(wr, wi);
    const auto x = P::Sub(aj, P::Conj(ak));
    if constexpr (kInverse) {
        const auto y = P::Mul(P::Conj(wk), x);
        aj = P::Conj(P::Sub(aj, y));
        ak = P::Add(P::Conj(ak), y);
    } else {
        const auto y = P::Mul(wk, x);
        aj = P::Sub(aj, y);
        ak = P::Add(ak, P::Conj(y));
    }
}

// The two values of a step of the split (std::pair's members would be copies
// shared with other units where not inlined).
template <class C>
struct ValuePair {
    C first, second;
};

// Layout P read and written in plain order where the wide layouts turn the
// values at k round: the one-value-at-a-time steps of SplitWalk.
template <class P>
struct Straight : P {
    static typename P::C LoadTurned(const typename P::E* a, int32_t k) { return P::Load(a, k); }
    static void StoreTurned(typename P::E* a, int32_t k, const typename P::C& v) {
        P::Store(a, k, v);
    }
};

// The split's walk over the value pairs at j and k = n - j, j = 2, 4, ...
// below n/2: runs of the wide layout first where P has one and the twiddle
// tables are of the plan's own size (N values at j, j + 2, ... against the N
// values at k, k - 2, ..., loaded from k - 2(N - 1) up and turned round, each
// lane with its own twiddle), then one value at a time. `values` gives the
// step's two values in layout Q (P's Wide, or Straight<P>):
// values.template operator()<Q>(j, k) -> ValuePair<Q::C>.
template <class P, bool kInverse, class Values>
[[gnu::always_inline]] inline void SplitWalk(int32_t n, typename P::E* a, int32_t nc,
                                             const typename P::E* c, Values&& values) {
    const auto half = Splat<typename P::E>(0.5);
    const int32_t m = n >> 1;
    const int32_t ks = 2 * nc / m;
    int32_t kk = 0;
    int32_t j = 2;
    if constexpr (requires { P::Wide::kPairs; }) {
        using W = typename P::Wide;
        constexpr int32_t kValues = W::kStep / 2;
        if (ks == 1) {
            const typename W::S wideHalf = W::Real(half);
            for (; j + 2 * (kValues - 1) < m; j += 2 * kValues) {
                const int32_t k = n - j - 2 * (kValues - 1);
                auto [aj, ak] = values.template operator()<W>(j, k);
                const auto wr = wideHalf - W::Descending(c + (nc - kk - kValues));
                const auto wi = W::Ascending(c + kk + 1);
                RealSplitStep<W, kInverse>(aj, ak, wr, wi);
                W::Store(a, j, aj);
                W::StoreTurned(a, k, ak);
                kk += kValues;
            }
        }
    }
    using Q = Straight<P>;
    for (; j < m; j += 2) {
        const int32_t k = n - j;
        kk += ks;
        auto [aj, ak] = values.template operator()<Q>(j, k);
        RealSplitStep<P, kInverse>(aj, ak, P::Real(half - c[nc - kk]), P::Real(c[kk]));
        P::Store(a, j, aj);
        P::Store(a, k, ak);
    }
}

// The split between the complex transform of n/2 points and the real one of n.
template <class P, int kN, bool kInverse>
inline void RealSplit(int32_t n_, typename P::E* a, int32_t nc, const typename P::E* c) {
    const int32_t n = kN ? kN : n_;
    const int32_t m = n >> 1;
    if constexpr (kInverse) a[1] = -a[1];
    SplitWalk<P, kInverse>(n, a, nc, c, [a]<class Q>(int32_t j, int32_t k) {
        return ValuePair<typename Q::C>{Q::Load(a, j), Q::LoadTurned(a, k)};
    });
    if constexpr (kInverse) a[m + 1] = -a[m + 1];
}

// The bit reversal and the complex transform; with scratch (where the layout
// takes it) the transform reverses as it goes.
template <class P, int kN, bool kConjugate>
[[gnu::always_inline]] inline void ReverseAndTransform(int32_t n, typename P::E* a, int32_t* ip,
                                                       const typename P::E* w,
                                                       typename P::E* scratch) {
    if constexpr (ReversesItself<P>()) {
        if (scratch != nullptr && n >= 16) {
            ComplexFFT<P, kN, kConjugate>(n, a, w, scratch);
            return;
        }
    }
    BitReverse<P, kN>(n, ip + 2, a);
    ComplexFFT<P, kN, kConjugate>(n, a, w);
}

// The value v times the kernel value h, as the block convolver's spectral
// product has it: with a real kernel each part times h's real part;
// otherwise (v.re h.re - v.im h.im, v.re h.im + v.im h.re).
template <class P, bool kRealKernel>
[[gnu::always_inline]] inline typename P::C KernelProduct(const typename P::C& v,
                                                          const typename P::C& h) {
    if constexpr (kRealKernel) {
        return P::Make(P::Re(v) * P::Re(h), P::Im(v) * P::Re(h));
    } else {
        return P::Make(P::Re(v) * P::Re(h) - P::Im(v) * P::Im(h),
                       P::Re(v) * P::Im(h) + P::Im(v) * P::Re(h));
    }
}

// The inverse transform of n points of a spectrum times the kernel spectrum
// of n elements, the product taken in the split before the complex transform
// rather than in a pass of its own. kDoubled: the spectrum is the one in the
// first n/2 elements of a (a forward transform of n/2 points) doubled, that
// is the spectrum of that signal with a zero after every sample; its upper
// values are the conjugates of its lower ones, so the split reads each lower
// value once and makes both of its values from it, and the doubling needs no
// pass either. Every value is the one the steps apart would give, bit for
// bit.
template <class P, int kN, bool kRealKernel, bool kDoubled>
void ProductInverseKernel(int32_t n_, typename P::E* a, const typename P::E* kernel, int32_t* ip,
                          const typename P::E* w, int32_t nw, int32_t nc, typename P::E* scratch) {
    using E = typename P::E;
    const int32_t n = kN ? kN : n_;
    const int32_t m = n >> 1;
    const E* c = w + nw;
    const E zero = Splat<E>(0.0);
    const E half = Splat<E>(0.5);
    // Doubled: the DC (twice, as the last real value too) and, at m, the
    // short spectrum's last real value with a zero imaginary part.
    const E dc = a[0], last = a[1];
    const E p0 = dc * kernel[0], p1 = (kDoubled ? dc : last) * kernel[1];
    const auto pm = KernelProduct<P, kRealKernel>(kDoubled ? P::Make(last, zero) : P::Load(a, m),
                                                  P::Load(kernel, m));
    a[1] = half * (p0 - p1);
    a[0] = p0 - a[1];
    a[1] = -a[1];
    P::Store(a, m, P::Conj(pm));
    SplitWalk<P, true>(n, a, nc, c, [a, kernel]<class Q>(int32_t j, int32_t k) {
        const auto v = Q::Load(a, j);
        return ValuePair<typename Q::C>{
            KernelProduct<Q, kRealKernel>(v, Q::Load(kernel, j)),
            KernelProduct<Q, kRealKernel>(kDoubled ? Q::Conj(v) : Q::LoadTurned(a, k),
                                          Q::LoadTurned(kernel, k))};
    });
    ReverseAndTransform<P, kN, true>(n, a, ip, w, scratch);
}

// The largest size with kernels of its own (from 64 up, doubling). A sized
// kernel is the generic one with its size a constant: the same steps on the
// same values, only faster. A build that asks for the generic kernel alone
// (OVIX_R8B_GENERIC_SIZES_ONLY: the sanitizer and fuzz builds, where the
// sized ones were most of the transforms' compile time) has none.
inline constexpr int kLargestSizedKernel =
#if defined(OVIX_R8B_GENERIC_SIZES_ONLY)
    0;
#else
    8192;
#endif

// The product and inverse in layout P, with kernels compiled for the sizes
// from 64 to kLargestSizedKernel and a generic one for the others (n from 16
// up).
template <class P, int kN = 64>
void ProductInverseLayout(int32_t n, typename P::E* a, const typename P::E* kernel, bool realKernel,
                          bool doubled, int32_t* ip, const typename P::E* w, int32_t nw, int32_t nc,
                          typename P::E* scratch = nullptr) {
    if constexpr (kN <= kLargestSizedKernel) {
        if (n != kN) {
            return ProductInverseLayout<P, kN * 2>(n, a, kernel, realKernel, doubled, ip, w, nw, nc,
                                                   scratch);
        }
    }
    constexpr int kSize = kN <= kLargestSizedKernel ? kN : 0;
    if (doubled) {
        if (realKernel) {
            return ProductInverseKernel<P, kSize, true, true>(n, a, kernel, ip, w, nw, nc, scratch);
        }
        return ProductInverseKernel<P, kSize, false, true>(n, a, kernel, ip, w, nw, nc, scratch);
    }
    if (realKernel) {
        return ProductInverseKernel<P, kSize, true, false>(n, a, kernel, ip, w, nw, nc, scratch);
    }
    return ProductInverseKernel<P, kSize, false, false>(n, a, kernel, ip, w, nw, nc, scratch);
}

// The transform proper, on tables already built, in layout P.
template <class P, int kN>
void RealDFTKernel(int32_t n_, int32_t direction, typename P::E* a, int32_t* ip,
                   const typename P::E* w, int32_t nw, int32_t nc, typename P::E* scratch) {
    using E = typename P::E;
    const int32_t n = kN ? kN : n_;
    if (direction >= 0) {
        if (n > 4) {
            ReverseAndTransform<P, kN, false>(n, a, ip, w, scratch);
            RealSplit<P, kN, false>(n, a, nc, w + nw);
        } else if (n == 4) {
            ComplexFFT<P, kN, false>(n, a, w);
        }
        const E xi = a[0] - a[1];
        a[0] = a[0] + a[1];
        a[1] = xi;
    } else {
        a[1] = Splat<E>(0.5) * (a[0] - a[1]);
        a[0] = a[0] - a[1];
        if (n > 4) {
            RealSplit<P, kN, true>(n, a, nc, w + nw);
            ReverseAndTransform<P, kN, true>(n, a, ip, w, scratch);
        } else if (n == 4) {
            ComplexFFT<P, kN, false>(n, a, w);
        }
    }
}

// The transform in layout P, with kernels compiled for the sizes from 64 to
// kLargestSizedKernel and a generic one for the others.
template <class P, int kN = 64>
void RealDFTLayout(int32_t n, int32_t direction, typename P::E* a, int32_t* ip,
                   const typename P::E* w, int32_t nw, int32_t nc,
                   typename P::E* scratch = nullptr) {
    if constexpr (kN <= kLargestSizedKernel) {
        if (n == kN) return RealDFTKernel<P, kN>(n, direction, a, ip, w, nw, nc, scratch);
        return RealDFTLayout<P, kN * 2>(n, direction, a, ip, w, nw, nc, scratch);
    } else {
        return RealDFTKernel<P, 0>(n, direction, a, ip, w, nw, nc, scratch);
    }
}

}  // namespace

}  // namespace ovix::sfx::r8b
