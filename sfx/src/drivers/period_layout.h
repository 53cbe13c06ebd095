// The arithmetic that sizes a platform driver's device buffer from the mix's
// block size and the latency asked for.
#pragma once

#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

struct SPeriodLayout {
    uint32_t bufferFrames = 0;  // G: frames kept queued at the device
    uint32_t latencyMs = 0;
    uint32_t periods = 0;          // P: device periods in the buffer (at least 2)
    uint64_t periodsPer1000s = 0;  // rate x 1000 / period frames
    uint32_t unitFrames = 0;       // N: frames of one fill unit (a multiple of 4)
};

// Before the device is known: the latency held within [low, high]
// milliseconds; G = max(rate x L / 1000, 2 x frames per block); the latency
// then is G x 1000 / rate. rate must not be 0.
inline SPeriodLayout ComputeBaseLayout(uint32_t rate, uint32_t frames_per_block,
                                       uint32_t latency_ms, uint32_t low, uint32_t high) {
    uint32_t l = latency_ms < low ? low : latency_ms;
    if (l > high) l = high;
    uint64_t g = uint64_t{rate} * l / 1000u;
    if (g < uint64_t{frames_per_block} * 2u) g = uint64_t{frames_per_block} * 2u;
    SPeriodLayout layout;
    layout.bufferFrames = static_cast<uint32_t>(g);
    layout.latencyMs = static_cast<uint32_t>(g * 1000u / rate);
    return layout;
}

// With a device period of k frames: P = G / k (at least 2), the latency of
// P periods, periods per 1000 s, and the fill unit N = (rate x 1000 /
// periods + 3) rounded down to a multiple of 4. A period of 0 frames gives
// P 2 and zeros elsewhere.
inline SPeriodLayout ComputeDeviceLayout(uint32_t rate, uint32_t buffer_frames, uint32_t k) {
    SPeriodLayout layout;
    layout.bufferFrames = buffer_frames;
    layout.periods = k != 0 ? buffer_frames / k : 0u;
    if (layout.periods < 2) layout.periods = 2;
    layout.latencyMs =
        rate != 0 ? static_cast<uint32_t>(uint64_t{layout.periods} * k * 1000u / rate) : 0u;
    layout.periodsPer1000s = k != 0 ? uint64_t{rate} * 1000u / k : 0u;
    layout.unitFrames =
        layout.periodsPer1000s != 0
            ? static_cast<uint32_t>((uint64_t{rate} * 1000u / layout.periodsPer1000s + 3u) & ~3ull)
            : 0u;
    return layout;
}

}  // namespace ovix::OVIX_SFX_NS
