// Source sample policies of the mix kernels: how one sample of a family is
// read and the power-of-two unit that turns it into a fraction of full
// scale. Every kernel template (unit step and resampling) takes one of these,
// so the families differ in nothing else.
//
// A policy: kBytes (bytes per sample), kUnit (exact scale, 1 for floats) and
// Load<T>(frame, channel), the sample of `channel` in the frame at `frame`
// converted to T (exact for the integer families in double; no alignment
// needed).
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/resampled_kernels.h"  // MixSampleInt16, MixSampleInt24

namespace ovix::OVIX_SFX_NS {

// Signed 32-bit samples: one unit is 2^-31 of full scale.
struct MixSampleInt32 {
    static constexpr int kBytes = 4;
    static constexpr double kUnit = 0x1p-31;
    template <class T>
    static T Load(const uint8_t* frame, int channel) {
        int32_t v;
        std::memcpy(&v, frame + kBytes * channel, sizeof v);
        return static_cast<T>(v);
    }
};

// 32-bit IEEE floats, full scale 1.0; widened exactly.
struct MixSampleFloat {
    static constexpr int kBytes = 4;
    static constexpr double kUnit = 1.0;
    template <class T>
    static T Load(const uint8_t* frame, int channel) {
        float v;
        std::memcpy(&v, frame + kBytes * channel, sizeof v);
        return static_cast<T>(v);
    }
};

// 64-bit IEEE floats, full scale 1.0.
struct MixSampleDouble {
    static constexpr int kBytes = 8;
    static constexpr double kUnit = 1.0;
    template <class T>
    static T Load(const uint8_t* frame, int channel) {
        double v;
        std::memcpy(&v, frame + kBytes * channel, sizeof v);
        return static_cast<T>(v);
    }
};

}  // namespace ovix::OVIX_SFX_NS
