// Fractional-delay interpolation: the last stage of a resampler chain turns
// a stream at rate R into one at rate D for any ratio. At each output instant
// it evaluates an L-tap FIR whose taps depend on the fractional position
// between two input samples: a static bank holds P + 1 positions per sample
// with a quadratic per tap between neighbouring positions.
//
// Threads: one thread at a time per instance. The banks of each <T, L, P>
// are built once, on first use (the constructor of the first interpolator
// that needs them, or Bank()), safely when threads race for them, and are
// read-only afterwards. Nothing is built at program start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "resample/dsp_processor.h"
#include "resample/filter_design.h"

namespace ovix::OVIX_SFX_NS::r8b {

// The fractional-delay tap row generator for the double banks (the float
// banks use the shared single-precision form): L taps, one every `stride`
// values.
void GenerateFractionalTaps(const ovix::sfx::r8b::SFractionalTapDesign& design, double* out,
                            ovix::sfx::r8b::WindowCallback window, void* windowState,
                            int32_t selector, int32_t stride);

// Window of the fractional-delay rows for half length h (3 to 15): p1..p4 and
// the exponent e.
struct SFractionalWindowRow {
    double p[4];
    double exponent;
};
const SFractionalWindowRow& FractionalWindowRow(int32_t half);

// One output step of an interpolator in input samples: whole samples and a
// fraction in units of 2^-64, the input rate over the output rate rounded up
// once (rates that are not positive and finite give one whole sample).
struct SFracInterpolatorStep {
    int32_t whole = 0;
    uint64_t fraction = 0;
};
SFracInterpolatorStep FractionalStep(double inputRate, double outputRate);

// The phase of a fraction of a sample (0 <= x < 1), in units of 2^-64,
// rounded down.
uint64_t FractionalPhase(double fraction);

// The running state of an interpolator: ring positions, and the next
// output's place between two input samples as a 64-bit fixed-point phase.
// The phase advances by whole steps of exact integer arithmetic and is
// carried whole from call to call, so output k lies at the start phase plus
// k steps wherever the input was split.
struct SFracInterpolatorRun {
    int32_t available = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    uint64_t phase = 0;
    SFracInterpolatorStep step;
    double inputRate = 0;
    double outputRate = 0;
};

// The taps' weights of a run of outputs, worked out once by one interpolator
// (the recorder) and read back by others of the same rates and taps (the
// readers) whose outputs lie at the same phases: a sound's channel pairs run
// one chain each, and those chains step through the same positions, so
// their weights are the same numbers. The owner moves `round` on before the
// interpolators run one after another over the same stretch of outputs; the
// recorder then starts afresh from its phase, and a reader takes the weights
// of its outputs k only where its own phase at that round's start is the
// recorder's and k lies below `count`. Off while `active` is false (the
// interpolators running on different threads) or `round` is 0. Only the
// pair loops record and read (the double pairs' built for AVX2 and for
// AVX-512, and the 32-bit build's float pairs' built for AVX2 with FMA);
// every other loop works its weights out itself, with the same bits.
struct SFracWeightShare {
    // The doubles of one output's weights, for L taps and the most of any
    // interpolator: each weight spread over the two channels of its tap, as
    // the double-pair loop built for AVX-512 records them (L / 2 vectors of
    // four doubles).
    template <int32_t L>
    static constexpr int32_t kDoubles = 2 * L;
    static constexpr int32_t kPerOutput = kDoubles<14>;
    // The double-pair loop built for AVX2 records each weight once, in the
    // padded bank's tap order (kPaddedTaps), and its readers spread them as
    // they load them: 128 bytes an output for 14 taps where the spread ones
    // take 224, which the readers' loop, bound by what it reads from beyond
    // the first-level cache, took as long to read as to work out.
    template <int32_t L>
    static constexpr int32_t kOnceDoubles = 4 * ((L + 3) / 4);
    // The float pairs' record in the same memory: a row per tap of
    // kFloatPairRow slots of one double's size, slot k holding output k's
    // weight of that tap twice (the two channels it multiplies), so that any
    // four outputs' weights of a tap are one load from the first one's slot
    // (the last slots of a row take the overhang of the outputs near its
    // end). The rows lie a constant apart, up to kFloatPairOutputs outputs.
    static constexpr int32_t kFloatPairOutputs = 1024;
    static constexpr int32_t kFloatPairRow = kFloatPairOutputs + 4;
    // The doubles of `weights` for a capacity, for chains of Pair samples.
    template <class Pair>
    static size_t DoublesFor(int32_t capacity) {
        if (capacity <= 0) return 0;
        if constexpr (std::is_same_v<Pair, oxa::math::vfloat_x2_t>) {
            return size_t{14} * kFloatPairRow;
        } else {
            return size_t{kPerOutput} * static_cast<size_t>(capacity);
        }
    }
    double* weights = nullptr;  // DoublesFor(capacity), 32-byte aligned
    int32_t capacity = 0;       // outputs
    bool active = false;
    uint32_t round = 0;
    // What the recorder wrote in recordedRound: its phase at the round's
    // start, its step and taps, and the outputs recorded.
    uint32_t recordedRound = 0;
    uint64_t startPhase = 0;
    SFracInterpolatorStep step;
    int32_t taps = 0;
    int32_t count = 0;
    // The recorder's loop (its own tag): a reader reads the record only
    // where its loop lays weights out alike.
    int32_t layout = 0;
};

// One call's view of a share: where the next output's weights go (and how
// many more fit), or where they are read from (and how many are there).
// Made empty as `SFracWeightTape tape{}`: a plain aggregate, so that the
// units built for wider instruction sets hold no constructor of it.
struct SFracWeightTape {
    double* record;
    int32_t recordLeft;
    const double* replay;
    int32_t replayLeft;
};

template <class T, int32_t L, int32_t P>
class CDSPFracInterpolator : public CDSPProcessor<T> {
public:
    using lane_t = lane_of_t<T>;
    static constexpr int32_t kTaps = L;
    static constexpr int32_t kPhases = P;
    static constexpr int32_t kHalf = L / 2;

    // R input rate, D output rate, startFraction the delay left by the stages
    // before (0 <= x < 1).
    CDSPFracInterpolator(double inputRate, double outputRate, double startFraction);

    int32_t GetLatency() const override { return 0; }
    double GetFractionalLatency() const override { return 0.0; }
    int32_t GetMaxOutputLength(int32_t n) const override;
    void Clear() override;
    int32_t Process(T* ip, int32_t n, T*& op) override;

    // Process in parts: Feed converts a run of inputs and writes its outputs
    // at op, returning their number. Any split of the input into runs and
    // calls gives the same outputs, bit for bit.
    int32_t Feed(const T* ip, int32_t n, T* op);
    // Feed with each output's two lanes written apart, to left and right
    // (which lie over nothing of ip), where this processor's loop of the
    // type stores them so (the double pairs' AVX2 loop); -1, with nothing
    // converted, elsewhere. The same values as Feed's.
    int32_t FeedApart(const T* ip, int32_t n, lane_t* left, lane_t* right);

    // The bank: P + 1 rows of L taps of (c0, c1, c2); row r belongs to the
    // fraction r/P.
    static const T* Bank();

    // Takes part in a share of weights (null: none), as its recorder or as
    // a reader. The share outlives the interpolator's use of it.
    void ShareWeights(SFracWeightShare* share, bool recorder);

private:
    // Feed's work: the outputs to op, or apart where left is not null.
    int32_t FeedTo(const T* ip, int32_t n, T* op, lane_t* left, lane_t* right);

    alignas(16) T ring_[512];
    uint64_t startPhase_;
    SFracInterpolatorRun run_;
    SFracWeightShare* share_ = nullptr;
    bool recorder_ = false;
    // The share's round this interpolator last took part in, its outputs
    // since that round's start and whether it may read the recorder's.
    uint32_t shareRound_ = 0;
    int32_t sharedOutputs_ = 0;
    bool replayable_ = false;
};

#define OVIX_R8B_EXTERN_INTERP(T, L, P) extern template class CDSPFracInterpolator<T, L, P>;
OVIX_R8B_EXTERN_INTERP(double, 6, 11)
OVIX_R8B_EXTERN_INTERP(float, 6, 11)
OVIX_R8B_EXTERN_INTERP(oxa::math::vfloat_x2_t, 6, 11)
OVIX_R8B_EXTERN_INTERP(oxa::math::vfloat64_x2_t, 6, 11)
OVIX_R8B_EXTERN_INTERP(double, 8, 17)
OVIX_R8B_EXTERN_INTERP(float, 8, 17)
OVIX_R8B_EXTERN_INTERP(oxa::math::vfloat_x2_t, 8, 17)
OVIX_R8B_EXTERN_INTERP(oxa::math::vfloat64_x2_t, 8, 17)
OVIX_R8B_EXTERN_INTERP(double, 14, 67)
OVIX_R8B_EXTERN_INTERP(float, 14, 67)
OVIX_R8B_EXTERN_INTERP(oxa::math::vfloat_x2_t, 14, 67)
OVIX_R8B_EXTERN_INTERP(oxa::math::vfloat64_x2_t, 14, 67)
#undef OVIX_R8B_EXTERN_INTERP

}  // namespace ovix::OVIX_SFX_NS::r8b
