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
#include "resample/frac_interpolator_records.h"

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

// One output step (SFracInterpolatorStep) for the input rate over the output
// rate, rounded up once (rates that are not positive and finite give one
// whole sample).
SFracInterpolatorStep FractionalStep(double inputRate, double outputRate);

// The phase of a fraction of a sample (0 <= x < 1), in units of 2^-64,
// rounded down.
uint64_t FractionalPhase(double fraction);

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
