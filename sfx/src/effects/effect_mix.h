// The frame of the effects that sum every input channel to one signal and
// spread a left, right (and centre) wet signal over the output channels, each
// output also receiving the dry input of its own channel.
#pragma once

#include <cmath>
#include <cstdint>

#include "effects/effect_base.h"

namespace ovix::OVIX_SFX_NS::effect {

enum : uint8_t { kSideL = 0, kSideR = 1, kSideC = 2 };

// The wet signal of each output channel, by output channel count (1 to 8).
inline constexpr uint8_t kStereoSides[9][8] = {
    {},
    {kSideL},
    {kSideL, kSideR},
    {kSideL, kSideR, kSideL},
    {kSideL, kSideR, kSideL, kSideR},
    {kSideL, kSideR, kSideL, kSideL, kSideR},
    {kSideL, kSideR, kSideL, kSideL, kSideL, kSideR},
    {kSideL, kSideR, kSideL, kSideL, kSideL, kSideR, kSideR},
    {kSideL, kSideR, kSideL, kSideL, kSideL, kSideR, kSideL, kSideR},
};
inline constexpr uint8_t kReverbSides[9][8] = {
    {},
    {kSideL},
    {kSideL, kSideR},
    {kSideL, kSideR, kSideC},
    {kSideL, kSideR, kSideL, kSideR},
    {kSideL, kSideR, kSideC, kSideC, kSideC},
    {kSideL, kSideR, kSideC, kSideC, kSideL, kSideR},
    {kSideL, kSideR, kSideC, kSideC, kSideL, kSideR, kSideC},
    {kSideL, kSideR, kSideC, kSideC, kSideL, kSideR, kSideL, kSideR},
};

// One frame's input: the dry value of each channel (0 beyond the input's
// channels) and the mono sum scaled by sqrt(1 / channels).
template <class T>
struct SMonoFrame {
    T dry[8];
    T mono;
};

// Reads frame n of up to 8 input channels. `scale` is sqrt(1 / channels).
template <class T>
inline void ReadFrame(T* const* in, uint32_t channels, uint32_t n, T scale, SMonoFrame<T>& f) {
    T sum = T(0);
    for (uint32_t k = 0; k < 8; ++k) {
        const T v = k < channels ? in[k][n] : T(0);
        f.dry[k] = v;
        if (k < channels) sum += v;
    }
    f.mono = sum * scale;
}

// sqrt(1 / channels) for the mono sum; 0 for no channel (nothing to sum).
template <class T>
inline T MonoScale(uint32_t channels) {
    return channels == 0 ? T(0) : static_cast<T>(std::sqrt(T(1) / static_cast<T>(channels)));
}

}  // namespace ovix::OVIX_SFX_NS::effect
