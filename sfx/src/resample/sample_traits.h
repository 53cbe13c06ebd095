// Sample types of the resampling templates.
//
// The resampler runs on one-lane samples (double, float) and on two-lane
// pairs that carry two channels in lock-step (oxa::math::vfloat64_x2_t,
// oxa::math::vfloat_x2_t). Every operation works lane by lane; a constant is
// written as T(lane value), which fills both lanes of a pair.
#pragma once

#include <cstdint>

#include "oxalib/fast_math.h"

// Build-independent, as the real DFT that is compiled once for both engine
// builds (real_fft.h) is: declared in ovix::sfx::r8b, and seen in an engine
// build's own r8b namespace too (sfx/build.h).
namespace ovix::sfx::r8b {

template <class T>
struct SampleTraits;

template <>
struct SampleTraits<double> {
    using lane_t = double;
    static constexpr int kLanes = 1;
    static double Lane0(double v) { return v; }
    static double Lane(double v, int) { return v; }
};

template <>
struct SampleTraits<float> {
    using lane_t = float;
    static constexpr int kLanes = 1;
    static float Lane0(float v) { return v; }
    static float Lane(float v, int) { return v; }
};

template <>
struct SampleTraits<oxa::math::vfloat64_x2_t> {
    using lane_t = double;
    static constexpr int kLanes = 2;
    static double Lane0(const oxa::math::vfloat64_x2_t& v) { return v.v[0]; }
    static double Lane(const oxa::math::vfloat64_x2_t& v, int i) { return v.v[i]; }
};

template <>
struct SampleTraits<oxa::math::vfloat_x2_t> {
    using lane_t = float;
    static constexpr int kLanes = 2;
    static float Lane0(const oxa::math::vfloat_x2_t& v) { return v.v[0]; }
    static float Lane(const oxa::math::vfloat_x2_t& v, int i) { return v.v[i]; }
};

template <class T>
using lane_of_t = typename SampleTraits<T>::lane_t;

// The engine's four resampling sample types, for explicit instantiation.
#define OVIX_R8B_FOR_EACH_SAMPLE_TYPE(X) \
    X(double)                            \
    X(float)                             \
    X(oxa::math::vfloat_x2_t)            \
    X(oxa::math::vfloat64_x2_t)

}  // namespace ovix::sfx::r8b

#ifdef OVIX_SFX_BITS
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::r8b {
using ::ovix::sfx::r8b::lane_of_t;
using ::ovix::sfx::r8b::SampleTraits;
}  // namespace ovix::OVIX_SFX_NS::r8b
#endif
