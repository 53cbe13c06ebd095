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

#if defined(__x86_64__) && defined(__SSE2__)
#include <xmmintrin.h>
#endif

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
//
// It wraps every output block, so on x86-64 it touches only the SSE control
// register, and only when its rounding field is not toward zero already: the
// conversion kernels do all their arithmetic in SSE registers (no x87, no
// library calls), so that field alone decides how each step rounds, and the
// library's fesetround (which also reloads the x87 control word) cost about
// 1% of a render. Exception flags raised meanwhile are kept.
class FPUMode {
public:
#if defined(__x86_64__) && defined(__SSE2__)
    FPUMode() : saved_(_mm_getcsr()) {
        if ((saved_ & kRoundingField) != kTowardZero) {
            _mm_setcsr((saved_ & ~kRoundingField) | kTowardZero);
            changed_ = true;
        }
    }
    ~FPUMode() {
        if (changed_) _mm_setcsr((_mm_getcsr() & ~kRoundingField) | (saved_ & kRoundingField));
    }
#else
    FPUMode() : saved_(std::fegetround()) {
        changed_ = saved_ >= 0 && std::fesetround(FE_TOWARDZERO) == 0;
    }
    ~FPUMode() {
        if (changed_) std::fesetround(saved_);
    }
#endif
    FPUMode(const FPUMode&) = delete;
    FPUMode& operator=(const FPUMode&) = delete;

private:
#if defined(__x86_64__) && defined(__SSE2__)
    static constexpr unsigned kRoundingField = 0x6000u;  // MXCSR bits 13-14
    static constexpr unsigned kTowardZero = 0x6000u;
    unsigned saved_;
#else
    int saved_;
#endif
    bool changed_ = false;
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
