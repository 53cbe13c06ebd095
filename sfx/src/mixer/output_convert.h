// The output conversion: the master bus's planar mix (full scale +-1.0) into
// the driver's interleaved block, with an optional channel map, DC offset,
// crossfeed or surround stage on the first two channels, output gain,
// triangular dither (optionally noise-shaped), clipping and truncation toward
// zero.
//
// The kernels own nothing and take no lock: the master output step calls them
// on the rendering thread under the master mix's lock, and the states they
// advance are replaced only under that lock.
#pragma once

#include <cfenv>
#include <cstdint>

#include "mixer/crossfeed.h"
#include "mixer/surround.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// The dither generators and the noise-shaping memory of one output stream.
struct SDitherState {
    bus_sample_t err[8];  // noise-shaping error per output channel
    uint32_t laneA[4];
    uint32_t laneB[4];
    int32_t lanePrev[4];
    uint32_t scalarA;
    uint32_t scalarB;
    int32_t scalarPrev;
};

// The start values: errors 0, generators seeded, previous sums 0.
void ResetDitherState(SDitherState* state);

// One draw of the scalar generator: the first difference of a triangular
// value in -16384..16382.
inline int32_t DrawDither(SDitherState& s) {
    s.scalarA = s.scalarA * 196314165u + 907633515u;
    s.scalarB = s.scalarB * 196314165u + 907633515u;
    const int32_t r =
        (static_cast<int32_t>(s.scalarA) >> 18) + (static_cast<int32_t>(s.scalarB) >> 18);
    const int32_t d = r - s.scalarPrev;
    s.scalarPrev = r;
    return d;
}

// One draw of lane k (0 to 3) of the four lane generators.
inline int32_t DrawDitherLane(SDitherState& s, int k) {
    s.laneA[k] = s.laneA[k] * 196314165u + 907633515u;
    s.laneB[k] = s.laneB[k] * 196314165u + 907633515u;
    const int32_t r =
        (static_cast<int32_t>(s.laneA[k]) >> 18) + (static_cast<int32_t>(s.laneB[k]) >> 18);
    const int32_t d = r - s.lanePrev[k];
    s.lanePrev[k] = r;
    return d;
}

// Sets rounding toward zero for its lifetime and restores the previous mode;
// when setting fails it leaves the mode alone and restores nothing.
class FPUMode {
public:
    FPUMode() : saved_(std::fegetround()) {
        if (saved_ < 0 || std::fesetround(FE_TOWARDZERO) != 0) saved_ = -1;
    }
    ~FPUMode() {
        if (saved_ >= 0) std::fesetround(saved_);
    }
    FPUMode(const FPUMode&) = delete;
    FPUMode& operator=(const FPUMode&) = delete;

private:
    int saved_;
};

// Converts samples / channels frames of `channels` output channels (1 to 8;
// other counts write nothing). Output channel c takes bus channel map[c]
// (c without a map). dither, crossfeed, surround and dcOffset may be null.
//
// Precision by build: the 64-bit build works in double. The 32-bit build
// takes the gain and the offset as floats and works in single precision
// (rounding toward zero), except that 32-bit integer output forms its product
// and its dither sums in double; float output counts a gain within 1e-6 of 1
// as 1, except in the two-channel float 32 loops, which always multiply.
void ConvertOutput(const bus_sample_t* const* bus, int32_t channels, int32_t samples, void* out,
                   const SAudioFormat& format, const int32_t* channelMap,
                   SCrossfeedState* crossfeed, SSurroundState* surround, double gain,
                   SDitherState* dither, const double* dcOffset);

// The same with noise-shaped dither; `dither` must be given.
void ConvertOutputShaped(const bus_sample_t* const* bus, int32_t channels, int32_t samples,
                         void* out, const SAudioFormat& format, const int32_t* channelMap,
                         SCrossfeedState* crossfeed, SSurroundState* surround, double gain,
                         SDitherState* dither, const double* dcOffset);

}  // namespace ovix::OVIX_SFX_NS
