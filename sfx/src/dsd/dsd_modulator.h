// The fifth-order delta-sigma modulator of the PCM-to-DSD converter and the
// packing of its bits as DoP (DSD over PCM) words.
//
// One DoP frame holds one word per channel: a marker byte (0x05 and 0xFA in
// turn from frame to frame) above 16 DSD bits, the oldest bit highest. A
// 32-bit container carries the marker in bits 31-24, the DSD bits in 23-8 and
// 0 in the low byte; a 24-bit container (3 bytes) carries the marker in bits
// 23-16 and the DSD bits in 15-0. Words are little-endian, channel a of frame
// f at word f * channels + a.
//
// The modulator takes one resampled value per frame (the first of each group
// of 16) and holds it for all 16 bits of the frame.
//
// Threads: the functions touch only the state and the words they are given;
// the per-channel form may run concurrently for different channels of one
// buffer, as each call writes only its own channel's words.
#pragma once

#include <cstdint>
#include <type_traits>

#include "oxalib/fast_math.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::dsd {

// The two-lane sample type of this build (left in lane 0, right in lane 1).
using pair_t = std::conditional_t<kWideBuild, oxa::math::vfloat64_x2_t, oxa::math::vfloat_x2_t>;

// Where one block's DoP frames go.
struct SDopTarget {
    uint8_t* out = nullptr;  // byte 0 of frame 0
    uint32_t channels = 0;   // words per frame
    uint32_t wordBytes = 4;  // 3 (24-bit container) or 4 (32-bit container)
    uint32_t maxFrames = 0;  // frames that fit in the buffer; no more are written
};

// The five integrators of one channel.
struct SIntegrators {
    bus_sample_t s[5];
};

// The generators of the per-channel form: two 32-bit generators and the
// previous sum.
struct SChannelDither {
    uint32_t g0;
    uint32_t g1;
    int32_t previous;
};

// The generators of the paired form: left lane A0/B0, right lane A1/B1.
struct SPairDither {
    uint32_t a[2];
    uint32_t b[2];
    int32_t previous[2];
};

// Frames made from n resampled samples: every started group of 16.
inline uint32_t DopFramesFor(uint32_t n) { return (n + 15) / 16; }

// Modulates n samples of channel `channel` into its words of at most
// target.maxFrames frames, starting with `marker`. Advances the integrators
// and, with dither, the generators; returns the frames written. The marker of
// the next frame is returned through `marker`.
uint32_t ModulateChannel(const bus_sample_t* y, uint32_t n, uint32_t channel,
                         const SDopTarget& target, SIntegrators& state, uint8_t& marker,
                         bool dither, SChannelDither& generators);

// The same for the two channels of a stereo stream at once (target.channels
// is 2): left words at f * 2, right words at f * 2 + 1.
uint32_t ModulatePair(const pair_t* y, uint32_t n, const SDopTarget& target, SIntegrators& left,
                      SIntegrators& right, uint8_t& marker, bool dither, SPairDither& generators);

}  // namespace ovix::OVIX_SFX_NS::dsd
