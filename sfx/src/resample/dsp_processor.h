// The stage interface of the resampling classes: block convolvers,
// fractional-delay interpolators and the resampler chain that strings them
// together. Instances live 16-byte aligned on the system heap.
//
// Threads: an instance is used by one thread at a time.
#pragma once

#include <cstdint>

#include "oxalib/memory.h"
#include "resample/frac_interpolator_records.h"
#include "resample/sample_traits.h"

namespace ovix::OVIX_SFX_NS::r8b {

class COxaClassAllocator : public oxa::memory::class_linker_sys_a<16u> {};

template <class T>
class CDSPProcessor : public COxaClassAllocator {
public:
    virtual ~CDSPProcessor() = default;
    // Whole samples of delay the stage reports (0: every stage swallows its own).
    virtual int32_t GetLatency() const = 0;
    // Fraction of an output sample of delay left for the next stage.
    virtual double GetFractionalLatency() const = 0;
    // The most output samples that `n` input samples can give.
    virtual int32_t GetMaxOutputLength(int32_t n) const = 0;
    // Back to the state right after construction.
    virtual void Clear() = 0;
    // Consumes n input samples, writes the outputs at `op` (or, for the chain,
    // sets `op` to where they are) and returns their number.
    virtual int32_t Process(T* ip, int32_t n, T*& op) = 0;
    // Joins the stage's fractional-delay interpolator, where it has one, to
    // a share of its taps' weights (frac_interpolator.h), as the recorder or
    // as a reader; null leaves any share. Other stages have none.
    virtual void ShareFractionalWeights(SFracWeightShare* /*share*/, bool /*recorder*/) {}
    // For a two-lane chain whose callers keep the channels apart: converts
    // n samples (at most the chain's maximum input length, as for Process)
    // of `left` and `right` as Process converts them woven into
    // the two lanes (the same outputs, bit for bit) and writes each lane's
    // outputs to its own buffer, up to `room` of them (those past it are
    // dropped: a room of GetMaxOutputLength(n) holds them all). Returns
    // their number, or -1, having done nothing, where the chain has no such
    // path (the caller then weaves the lanes and calls Process).
    virtual int32_t ProcessApart(const lane_of_t<T>* /*left*/, const lane_of_t<T>* /*right*/,
                                 int32_t /*n*/, lane_of_t<T>* /*outLeft*/,
                                 lane_of_t<T>* /*outRight*/, int32_t /*room*/) {
        return -1;
    }
};

}  // namespace ovix::OVIX_SFX_NS::r8b
