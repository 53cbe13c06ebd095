#include "resample/frac_interpolator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "common/processor_features.h"
#include "oxalib/memory.h"
#include "oxalib/os.h"
#include "resample/frac_interpolator_kernels.h"
#include "resample/lane_vector.h"
#include "resample/processor_count.h"

namespace ovix::OVIX_SFX_NS::r8b {

void GenerateFractionalTaps(const ovix::sfx::r8b::SFractionalTapDesign& design, double* out,
                            ovix::sfx::r8b::WindowCallback window, void* windowState,
                            int32_t selector, int32_t stride) {
    ovix::sfx::r8b::GenerateFractionalTapsDouble(design, out, window, windowState, selector,
                                                 stride);
}

const SFractionalWindowRow& FractionalWindowRow(int32_t half) {
    static const SFractionalWindowRow kRows[13] = {
        {{0.35926104, 0.66154037, 0.79264845, 0.31897879}, 0.18844972},
        {{0.81690764, 0.39409966, 0.01546567, 0.02067949}, 1.15143},
        {{0.2654514, 0.84346586, 0.12114879, 0.2364023}, 0.72659219},
        {{0.56254211, 0.32615646, 0.8837569, 0.46944169}, 0.32862728},
        {{0.51926261, 0.41265523, 0.89552919, 0.47699008}, 0.37308306},
        {{0.55650321, 0.92583533, 0.58934379, 0.16399064}, 0.67129777},
        {{0.27930548, 0.94898807, 0.70335882, 0.3208018}, 0.59102482},
        {{0.12620836, 0.94993219, 0.70209891, 0.34747431}, 0.64429174},
        {{0.8359586, 0.95040751, 0.64127591, 0.30856013}, 0.69692727},
        {{0.41252871, 0.96236749, 0.74895429, 0.41669175}, 0.65996102},
        {{0.98567539, 0.88907131, 0.65652775, 0.34585902}, 0.77265757},
        {{0.64526843, 0.67729329, 0.91813705, 0.43972488}, 0.68332682},
        {{0.65310281, 0.66723395, 0.91751074, 0.43956737}, 0.73651421},
    };
    const int32_t i = half < 3 ? 0 : (half > 15 ? 12 : half - 3);
    return kRows[i];
}

SFracInterpolatorStep FractionalStep(double inputRate, double outputRate) {
    SFracInterpolatorStep step;
    // Rates that are not positive and finite (no chain builds an
    // interpolator for them) step one sample per output: a step of 0 would
    // never leave the input.
    if (!(inputRate > 0.0) || !(outputRate > 0.0) || !std::isfinite(inputRate) ||
        !std::isfinite(outputRate)) {
        step.whole = 1;
        return step;
    }
    // Each rate as a 53-bit integer times a power of two: the quotient in
    // units of 2^-64 is then one integer division, rounded up.
    int ei = 0, eo = 0;
    const auto mi = static_cast<uint64_t>(std::ldexp(std::frexp(inputRate, &ei), 53));
    const auto mo = static_cast<uint64_t>(std::ldexp(std::frexp(outputRate, &eo), 53));
    const int shift = 64 + ei - eo;
    using u128 = unsigned __int128;
    if (shift < 0) {
        step.fraction = 1;  // less than 2^-64 of a sample: the least step
        return step;
    }
    // Beyond a shift of 74 the shifted rate would not fit 128 bits: a step of
    // more than 2^10 samples, which no chain asks of an interpolator (theirs
    // stay below 4). It saturates.
    if (shift > 74) {
        step.whole = INT32_MAX;
        return step;
    }
    const u128 q = ((u128{mi} << shift) + mo - 1) / mo;
    step.whole = static_cast<int32_t>(q >> 64);
    step.fraction = static_cast<uint64_t>(q);
    return step;
}

uint64_t FractionalPhase(double fraction) {
    if (!(fraction > 0.0)) return 0;
    if (fraction >= 1.0) return ~uint64_t{0};
    return static_cast<uint64_t>(std::ldexp(fraction, 64));
}

namespace {

// Builds the bank of one <T, L, P>: design rows for the offsets (P + 3 - i)/P,
// each normalised to unit sum, then per output row r a quadratic through the
// neighbouring design rows.
template <class T, int32_t L, int32_t P>
T* BuildBank() {
    using lane_t = lane_of_t<T>;
    constexpr int32_t h = L / 2;
    constexpr int32_t kDesignRows = P + 8;
    const SFractionalWindowRow& win = FractionalWindowRow(h);
    double design[kDesignRows][L];
    for (int32_t i = 0; i < kDesignRows; ++i) {
        ovix::sfx::r8b::SFractionalTapDesign d;
        d.halfLength = h;
        d.tapCount = L;
        d.half = h;
        d.offset = static_cast<double>(P + 3 - i) / P;
        d.exponent = win.exponent;
        ovix::sfx::r8b::SFractionalWindowState state;
        state.Init(win.p, d.offset, h);
        if constexpr (std::is_same_v<lane_t, float>) {
            float taps[L];
            ovix::sfx::r8b::GenerateFractionalTaps(d, taps, ovix::sfx::r8b::FractionalWindow,
                                                   &state, 0, 1);
            for (int32_t k = 0; k < L; ++k) design[i][k] = taps[k];
        } else {
            GenerateFractionalTaps(d, design[i], ovix::sfx::r8b::FractionalWindow, &state, 0, 1);
        }
        double sum = 0.0;
        for (int32_t k = 0; k < L; ++k) sum += design[i][k];
        if constexpr (kSinglePrecisionRun<T>) {
            // The 32-bit build scales the float weights in float by the
            // reciprocal of their double sum, rounded to float.
            const float scale = static_cast<float>(1.0 / sum);
            for (int32_t k = 0; k < L; ++k) design[i][k] = static_cast<float>(design[i][k]) * scale;
        } else {
            for (int32_t k = 0; k < L; ++k) design[i][k] /= sum;
        }
    }
    auto* bank = static_cast<T*>(
        oxa::memory::sys_aligned_allocate(sizeof(T) * static_cast<size_t>(3 * L * (P + 1)), 16));
    if (bank == nullptr) std::abort();  // no interpolator can run without it
    constexpr double kInv76 = 0.013157894736842105;
    for (int32_t r = 0; r <= P; ++r) {
        for (int32_t j = 0; j < L; ++j) {
            double y[8];
            for (int32_t q = 0; q < 8; ++q) y[q] = design[r + q][j];
            const double c0 = y[3];
            const double c1 =
                (61.0 * (y[4] - y[2]) + 16.0 * (y[1] - y[5]) + 3.0 * (y[6] - y[0])) * kInv76;
            double c2;
            if constexpr (kSinglePrecisionRun<T>) {
                // Term by term, in stencil order.
                c2 = (6.0 * y[0] - 29.0 * y[1] + 106.0 * y[2] - 167.0 * y[3] + 106.0 * y[4] -
                      29.0 * y[5] + 10.0 * y[6] - 3.0 * y[7]) *
                     kInv76;
            } else {
                c2 = (6.0 * y[0] - 29.0 * (y[1] + y[5]) + 106.0 * (y[2] + y[4]) - 167.0 * y[3] +
                      10.0 * y[6] - 3.0 * y[7]) *
                     kInv76;
            }
            T* at = bank + 3 * (r * L + j);
            at[0] = T(static_cast<lane_t>(c0));
            at[1] = T(static_cast<lane_t>(c1));
            at[2] = T(static_cast<lane_t>(c2));
        }
    }
    return bank;
}

}  // namespace

template <class T, int32_t L, int32_t P>
const T* CDSPFracInterpolator<T, L, P>::Bank() {
    static const T* const bank = BuildBank<T, L, P>();
    return bank;
}

namespace {

// The bank once more, row by row as three runs of L lane values (all c0, all
// c1, all c2), so that the taps of one output are evaluated side by side.
// Same values as Bank(): the lanes of a pair hold the same number.
template <class T, int32_t L, int32_t P>
const lane_of_t<T>* RowBank() {
    using lane_t = lane_of_t<T>;
    static const lane_t* const rows = [] {
        const T* bank = CDSPFracInterpolator<T, L, P>::Bank();
        auto* r = static_cast<lane_t*>(oxa::memory::sys_aligned_allocate(
            sizeof(lane_t) * static_cast<size_t>(3 * L * (P + 1)), 16));
        if (r == nullptr) std::abort();  // no interpolator can run without it
        for (int32_t row = 0; row <= P; ++row) {
            for (int32_t j = 0; j < L; ++j) {
                for (int32_t c = 0; c < 3; ++c) {
                    r[3 * L * row + c * L + j] =
                        SampleTraits<T>::Lane0(bank[3 * (row * L + j) + c]);
                }
            }
        }
        return r;
    }();
    return rows;
}

// The bank once more for the AVX2 loops: as RowBank, each run of L values
// padded with zeros to kPaddedTaps<L>. For double pairs each group of four
// taps is stored in the order 0, 2, 1, 3, so that the loop spreads the
// weights of a tap pair over both channels within 128-bit halves
// (kPairTapOrder), not across them.
template <class T, int32_t L, int32_t P>
const lane_of_t<T>* PaddedRowBank() {
    using lane_t = lane_of_t<T>;
    constexpr int32_t kPad = kPaddedTaps<L>;
    static const lane_t* const rows = [] {
        const lane_t* plain = RowBank<T, L, P>();
        const size_t size = sizeof(lane_t) * static_cast<size_t>(3 * kPad * (P + 1));
        auto* r = static_cast<lane_t*>(oxa::memory::sys_aligned_allocate(size, 32));
        if (r == nullptr) std::abort();  // no interpolator can run without it
        std::memset(static_cast<void*>(r), 0, size);
        for (int32_t row = 0; row <= P; ++row) {
            for (int32_t c = 0; c < 3; ++c) {
                for (int32_t j = 0; j < L; ++j) {
                    const int32_t at =
                        std::is_same_v<T, oxa::math::vfloat64_x2_t> ? kPairTapOrder[j % 4] : j % 4;
                    r[kPad * (3 * row + c) + j - j % 4 + at] = plain[L * (3 * row + c) + j];
                }
            }
        }
        return r;
    }();
    return rows;
}

}  // namespace

template <class T, int32_t L, int32_t P>
CDSPFracInterpolator<T, L, P>::CDSPFracInterpolator(double inputRate, double outputRate,
                                                    double startFraction)
    : startPhase_(FractionalPhase(startFraction)) {
    // The banks of this <T, L, P> are built by the first interpolator that
    // needs them (once, whichever thread comes first; the others wait), here
    // rather than in Process so that the render path never builds one.
    PaddedRowBank<T, L, P>();
    run_.inputRate = inputRate;
    run_.outputRate = outputRate;
    run_.step = FractionalStep(inputRate, outputRate);
    std::memset(static_cast<void*>(ring_), 0, sizeof(ring_));
    Clear();
}

template <class T, int32_t L, int32_t P>
int32_t CDSPFracInterpolator<T, L, P>::GetMaxOutputLength(int32_t n) const {
    return static_cast<int32_t>(std::ceil(run_.outputRate * n / run_.inputRate)) + 1;
}

template <class T, int32_t L, int32_t P>
void CDSPFracInterpolator<T, L, P>::Clear() {
    run_.available = 0;
    run_.writeIndex = 0;
    run_.readIndex = 256 - kHalf + 1;
    for (int32_t i = run_.readIndex; i < 256; ++i) ring_[i] = T(lane_t(0));
    run_.phase = startPhase_;
    // The next output is no longer the one after the last: the next Feed
    // takes part in the share as at a round's start.
    shareRound_ = 0;
    sharedOutputs_ = 0;
    replayable_ = false;
}

template <class T, int32_t L, int32_t P>
void CDSPFracInterpolator<T, L, P>::ShareWeights(SFracWeightShare* share, bool recorder) {
    share_ = share;
    recorder_ = recorder;
    shareRound_ = 0;
    sharedOutputs_ = 0;
    replayable_ = false;
}

template <class T, int32_t L, int32_t P>
int32_t CDSPFracInterpolator<T, L, P>::Process(T* ip, int32_t n, T*& op) {
    return Feed(ip, n, op);
}

namespace {

// The sample loop of a type on this processor. The choice is made here, in
// the portable unit: the units built for AVX2 and AVX-512 test nothing, since
// they may use their instructions anywhere, the start of a function included.
enum class SampleLoop { kPortable, kAvx2, kAvx512 };

template <class T>
SampleLoop SampleLoopFor() {
    if constexpr (kAvx512Loop<T>) {
        if (resample::Avx512KernelsUsable()) return SampleLoop::kAvx512;
    }
    if constexpr (kAvx2Loop<T>) {
        // The 32-bit build's float loops take fused multiply-adds.
        if (resample::Avx2KernelsUsable() &&
            (!kSinglePrecisionRun<T> || sfx::SimdKernelsUsable(oxa::os::cpu_fma)))
            return SampleLoop::kAvx2;
    }
    return SampleLoop::kPortable;
}

}  // namespace

template <class T, int32_t L, int32_t P>
int32_t CDSPFracInterpolator<T, L, P>::Feed(const T* ip, int32_t n, T* op) {
    return FeedTo(ip, n, op, nullptr, nullptr);
}

template <class T, int32_t L, int32_t P>
int32_t CDSPFracInterpolator<T, L, P>::FeedApart(const T* ip, int32_t n, lane_t* left,
                                                 lane_t* right) {
    if constexpr (std::is_same_v<T, oxa::math::vfloat64_x2_t>) {
        if (SampleLoopFor<T>() == SampleLoop::kAvx2) return FeedTo(ip, n, nullptr, left, right);
    }
    return -1;
}

template <class T, int32_t L, int32_t P>
int32_t CDSPFracInterpolator<T, L, P>::FeedTo(const T* ip, int32_t n, T* op, lane_t* left,
                                              lane_t* right) {
    // The outputs may be read in place from ip unless writing them could
    // overwrite input still to be read.
    const auto in = reinterpret_cast<uintptr_t>(ip);
    const auto out = reinterpret_cast<uintptr_t>(op);
    const bool direct = out + sizeof(T) * static_cast<size_t>(GetMaxOutputLength(n)) <= in ||
                        in + sizeof(T) * static_cast<size_t>(n) <= out;
    int32_t count = 0;
    SFracWeightShare* share = share_;
    SFracWeightTape tape{};
    bool taking = false;
    // The double pairs' record holds an output's weights in one place (once
    // each for the AVX2 loop, spread for the AVX-512 one), the float pairs'
    // one slot of each tap's row (SFracWeightShare).
    const SampleLoop loop = SampleLoopFor<T>();
    constexpr bool kFloatPairs = std::is_same_v<T, oxa::math::vfloat_x2_t>;
    const int32_t stride = kFloatPairs                 ? 1
                           : loop == SampleLoop::kAvx2 ? SFracWeightShare::kOnceDoubles<L>
                                                       : SFracWeightShare::kDoubles<L>;
    static_assert(SFracWeightShare::kDoubles<L> <= SFracWeightShare::kPerOutput);
    static_assert(SFracWeightShare::kOnceDoubles<L> <= SFracWeightShare::kDoubles<L>);
    static_assert(L <= 14, "the float pairs' rows");
    if (share != nullptr && share->active && share->round != 0) {
        taking = true;
        if (shareRound_ != share->round) {
            // A new round: the recorder starts its record from its phase; a
            // reader may read it when it starts from the same phase, with
            // the same steps and taps.
            shareRound_ = share->round;
            sharedOutputs_ = 0;
            if (recorder_) {
                share->recordedRound = shareRound_;
                share->startPhase = run_.phase;
                share->step = run_.step;
                share->taps = L;
                share->count = 0;
                share->layout = static_cast<int32_t>(loop);
                replayable_ = false;
            } else {
                replayable_ = share->recordedRound == shareRound_ &&
                              share->startPhase == run_.phase &&
                              share->step.whole == run_.step.whole &&
                              share->step.fraction == run_.step.fraction && share->taps == L;
            }
        }
        // The recorder's record holds output k at place k only while every
        // output so far went into it.
        if (recorder_ && share->count == sharedOutputs_) {
            tape.record = share->weights + stride * static_cast<size_t>(share->count);
            tape.recordLeft =
                (kFloatPairs ? std::min(share->capacity, SFracWeightShare::kFloatPairOutputs)
                             : share->capacity) -
                share->count;
        } else if (replayable_ && sharedOutputs_ < share->count &&
                   share->layout == static_cast<int32_t>(loop)) {
            tape.replay = share->weights + stride * static_cast<size_t>(sharedOutputs_);
            tape.replayLeft = share->count - sharedOutputs_;
        }
    }
    double* const recordFrom = tape.record;
    SFracWeightTape* const taken = taking ? &tape : nullptr;
    if constexpr (kAvx512Loop<T>) {
        if (loop == SampleLoop::kAvx512)
            count = InterpolateAvx512<T, L, P>(run_, PaddedRowBank<T, L, P>(), ring_, ip, n, op,
                                               direct, taken);
    }
    if constexpr (std::is_same_v<T, oxa::math::vfloat64_x2_t>) {
        // FeedApart asks for this loop alone.
        if (left != nullptr) {
            count = InterpolateApartAvx2<L, P>(run_, PaddedRowBank<T, L, P>(), ring_, ip, n, left,
                                               right, taken);
        }
    }
    if constexpr (kAvx2Loop<T> && std::is_same_v<lane_of_t<T>, double>) {
        if (loop == SampleLoop::kAvx2 && left == nullptr)
            count = InterpolateAvx2<T, L, P>(run_, PaddedRowBank<T, L, P>(), ring_, ip, n, op,
                                             direct, taken);
    } else if constexpr (kAvx2Loop<T>) {
        if (loop == SampleLoop::kAvx2 && left == nullptr)
            count = InterpolateFloatsAvx2<T, L, P>(run_, PaddedRowBank<T, L, P>(), ring_, ip, n, op,
                                                   direct, taken);
    }
    if (loop == SampleLoop::kPortable)
        count = InterpolateDirect<T, L, P>(run_, RowBank<T, L, P>(), ring_, ip, n, op, direct);
    if (taking) {
        if (recordFrom != nullptr)
            share->count += static_cast<int32_t>((tape.record - recordFrom) / stride);
        sharedOutputs_ += count;
    }
    return count;
}

#define OVIX_R8B_INSTANTIATE_INTERP(T, L, P) template class CDSPFracInterpolator<T, L, P>;
OVIX_R8B_INSTANTIATE_INTERP(double, 6, 11)
OVIX_R8B_INSTANTIATE_INTERP(float, 6, 11)
OVIX_R8B_INSTANTIATE_INTERP(oxa::math::vfloat_x2_t, 6, 11)
OVIX_R8B_INSTANTIATE_INTERP(oxa::math::vfloat64_x2_t, 6, 11)
OVIX_R8B_INSTANTIATE_INTERP(double, 8, 17)
OVIX_R8B_INSTANTIATE_INTERP(float, 8, 17)
OVIX_R8B_INSTANTIATE_INTERP(oxa::math::vfloat_x2_t, 8, 17)
OVIX_R8B_INSTANTIATE_INTERP(oxa::math::vfloat64_x2_t, 8, 17)
OVIX_R8B_INSTANTIATE_INTERP(double, 14, 67)
OVIX_R8B_INSTANTIATE_INTERP(float, 14, 67)
OVIX_R8B_INSTANTIATE_INTERP(oxa::math::vfloat_x2_t, 14, 67)
OVIX_R8B_INSTANTIATE_INTERP(oxa::math::vfloat64_x2_t, 14, 67)
#undef OVIX_R8B_INSTANTIATE_INTERP

}  // namespace ovix::OVIX_SFX_NS::r8b
