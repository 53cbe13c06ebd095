// The cascade template that every equaliser kernel is made from.
//
// Included only by the kernel-set translation units, each after its own
// target options and with its own math policy M (a type local to that unit).
// Every template here depends on M, so instantiations for different
// instruction sets can never be merged by the linker.
//
// A policy provides, for W = 2 and W = 4 lanes, a vector type Pack<W> with
// Load<W>, Store, Mul, Add, Fma (a*b + c rounded once), LoadLanes<W, Live>
// (lanes from Live channel buffers of double or float samples, widened
// exactly; the rest 0) and StoreLanes<W, Live> (narrowed to the buffers'
// sample type in the current rounding mode). No operation ever moves a value
// between lanes.
//
// The sample type S of the channel buffers is double for the 64-bit engine
// build and float for the 32-bit one; the cascade runs in double for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "filter/eq_kernels/eq_kernel_table.h"

namespace ovix::sfx::filter::eq_detail {

// One pass of the cascade over a whole block: the channels block[First] ..
// block[First + Live - 1] in the lanes 0 .. Live - 1 of group `Group` of the
// W-lane tables, bands 1..N.
//
// Works on a private copy of the whole group (all 60 band slots), so the
// samples and the filter data cannot alias; writes the whole state group
// back, also when no frame is processed. Frame by frame, every band of a
// frame before the next frame is read, and per band and lane:
//   y  = fma(b0, x, s1)
//   s1 = fma(f1, y, b1*x) + s2     (b1*x rounded first, the old s2)
//   s2 = fma(f2, y, b2*x)          (b2*x rounded first)
// Lanes without a channel are fed 0; nothing of them reaches a sample.
//
// On float samples a one-band pass over a two-lane group (one or two
// channels, and channels 4 and 5 of five or six) groups the s1 update the
// other way round, as the 32-bit build's one-band pair kernels always have:
//   s1 = fma(f1, y, fma(b1, x, s2))
// Every other pass, and every pass on double samples, keeps the form above.
// Each step, and the final narrowing to float, rounds in the caller's
// rounding mode: nothing here reads or changes it.
//
// N = 0 takes the band count at run time (`bands`, at least 2): one body
// serves the long cascades, where unrolling gains nothing and the compile
// time of a copy per band count is large.
template <class M, class S, unsigned W, int N, int Live, int Group, int First>
[[gnu::noinline]] void CascadePass(VFloatCache& cache, S* const* block, int32_t frames,
                                   int bands = N) {
    static_assert(W == 2 || W == 4);
    static_assert(Live >= 1 && Live <= static_cast<int>(W));
    static_assert(N >= 0 && N <= static_cast<int>(kEqMaxBands));
    using P = typename M::template Pack<W>;
    constexpr bool kPairOneBandGrouping = std::is_same_v<S, float> && W == 2 && N == 1;
    constexpr size_t kCoefficients = size_t{kEqCoefficientRowsPerGroup} * W;
    constexpr size_t kStates = size_t{kEqStateRowsPerGroup} * W;

    const double* coefficientGroup;
    double* stateGroup;
    if constexpr (W == 2) {
        coefficientGroup = cache.twoCoefficients.data() + Group * kCoefficients;
        stateGroup = cache.twoState.data() + Group * kStates;
    } else {
        coefficientGroup = cache.fourCoefficients.data() + Group * kCoefficients;
        stateGroup = cache.fourState.data() + Group * kStates;
    }

    alignas(32) double coefficients[kCoefficients];
    alignas(32) double state[kStates];
    std::memcpy(coefficients, coefficientGroup, sizeof coefficients);
    std::memcpy(state, stateGroup, sizeof state);

    if (frames > 0) {
        S* channels[Live];
        for (int l = 0; l < Live; ++l) channels[l] = block[First + l];
        for (int32_t i = 0; i < frames; ++i) {
            P x = M::template LoadLanes<W, Live>(channels, i);
            const int n = N > 0 ? N : bands;
            for (int k = 0; k < n; ++k) {
                const double* c = coefficients + 5 * W * k;
                double* s = state + 2 * W * k;
                const P y = M::Fma(M::template Load<W>(c), x, M::template Load<W>(s));
                P s1;
                if constexpr (kPairOneBandGrouping) {
                    s1 = M::Fma(M::template Load<W>(c + 3 * W), y,
                                M::Fma(M::template Load<W>(c + W), x, M::template Load<W>(s + W)));
                } else {
                    s1 = M::Add(M::Fma(M::template Load<W>(c + 3 * W), y,
                                       M::Mul(M::template Load<W>(c + W), x)),
                                M::template Load<W>(s + W));
                }
                const P s2 = M::Fma(M::template Load<W>(c + 4 * W), y,
                                    M::Mul(M::template Load<W>(c + 2 * W), x));
                M::Store(s, s1);
                M::Store(s + W, s2);
                x = y;
            }
            M::template StoreLanes<W, Live>(channels, i, x);
        }
    }

    std::memcpy(stateGroup, state, sizeof state);
}

// The kernel of C channels and N bands on a cache laid out for C channels.
// One and two channels use the first two-channel group, three and four the
// first four-channel group; five to eight channels first run the
// four-channel kernel over the whole block, then a second pass for the rest
// (the first two-channel group for 5 and 6, the second four-channel group
// for 7 and 8).
// Band counts up to this one get a pass of their own, unrolled; longer
// cascades share the pass that takes the count at run time. From two bands
// up a pass of its own is the shared one with its count a constant: the same
// steps on the same values. A build that asks for the shared pass alone
// (OVIX_EQ_SHARED_PASS_ONLY: the sanitizer and fuzz builds, where the
// unrolled copies were most of the kernel sets' compile time) keeps only the
// one-band passes, whose float pairs group their sums otherwise.
inline constexpr int kEqUnrolledBands =
#if defined(OVIX_EQ_SHARED_PASS_ONLY)
    1;
#else
    12;
#endif

// The pass of N bands: its own copy, or the shared long one.
template <class M, class S, unsigned W, int N, int Live, int Group, int First>
inline void BandPass(VFloatCache& cache, S* const* block, int32_t frames) {
    if constexpr (N <= kEqUnrolledBands) {
        CascadePass<M, S, W, N, Live, Group, First>(cache, block, frames);
    } else {
        CascadePass<M, S, W, 0, Live, Group, First>(cache, block, frames, N);
    }
}

template <class M, class S, int C, int N>
void StandardKernel(VFloatCache& cache, S* const* block, int32_t frames) {
    if constexpr (C <= 2) {
        BandPass<M, S, 2, N, C, 0, 0>(cache, block, frames);
    } else if constexpr (C <= 4) {
        BandPass<M, S, 4, N, C, 0, 0>(cache, block, frames);
    } else {
        StandardKernel<M, S, 4, N>(cache, block, frames);
        if constexpr (C <= 6) {
            BandPass<M, S, 2, N, C - 4, 0, 4>(cache, block, frames);
        } else {
            BandPass<M, S, 4, N, C - 4, 1, 4>(cache, block, frames);
        }
    }
}

// One or two channels of a block whose cache puts them in the first
// four-channel group.
template <class M, class S, int Live, int N>
void FirstGroupNarrowKernel(VFloatCache& cache, S* const* block, int32_t frames) {
    BandPass<M, S, 4, N, Live, 0, 0>(cache, block, frames);
}

// Five or six channels of a block whose cache has two four-channel groups.
template <class M, class S, int Live, int N>
void SecondGroupNarrowKernel(VFloatCache& cache, S* const* block, int32_t frames) {
    StandardKernel<M, S, 4, N>(cache, block, frames);
    BandPass<M, S, 4, N, Live, 1, 4>(cache, block, frames);
}

template <class M, class S>
constexpr EqKernelTableOf<S> MakeEqKernelTable() {
    EqKernelTableOf<S> t{};
    constexpr int kBands = static_cast<int>(kEqMaxBands);
    [&]<int... I>(std::integer_sequence<int, I...>) {
        ((t.standard[I / kBands][I % kBands] =
              &StandardKernel<M, S, I / kBands + 1, I % kBands + 1>),
         ...);
    }
    (std::make_integer_sequence<int, static_cast<int>(kEqMaxChannels) * kBands>{});
    [&]<int... I>(std::integer_sequence<int, I...>) {
        ((t.firstGroupNarrow[I / kBands][I % kBands] =
              &FirstGroupNarrowKernel<M, S, I / kBands + 1, I % kBands + 1>),
         ...);
        ((t.secondGroupNarrow[I / kBands][I % kBands] =
              &SecondGroupNarrowKernel<M, S, I / kBands + 1, I % kBands + 1>),
         ...);
    }
    (std::make_integer_sequence<int, 2 * kBands>{});
    return t;
}

}  // namespace ovix::sfx::filter::eq_detail
