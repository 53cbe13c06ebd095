// The unit-step mix kernel template: one body for every source sample family
// (the Sample policy, kernels/mix_samples.h) and every 3-bit mode, with the
// source channel count fixed per loop.
//
// Per sample, in this order and with exactly these roundings (fma is one
// rounding, every other operation one rounding of its own):
//   conversion   v = the sample as bus_sample_t: exact for the integer
//                families (the 32-bit build takes a 32-bit sample's top 24
//                bits) and for float; a double source becomes its nearest
//                float in the 32-bit build, before anything else
//   factor       k[s] = unit x gain[s] with the gain bit, else unit (the unit
//                is a power of two, so k is exact but in the subnormal range)
//   modes 0, 1   bus[s][i] = fma(v, k[s], bus[s][i])   (fused direct accumulation)
//   otherwise    u = v x k[s]
//   filter bit   y = fma(b0, u, s1); s1 = fma(c1, y, b1 x u) + s2 (old s2);
//                s2 = fma(c2, y, b2 x u); else y = u. A one-channel source
//                of a family that fuses its state (kernels/mix_samples.h)
//                forms s1 = fma(c1, y, fma(b1, u, s2)) instead
//   matrix bit   bus[b][i] = fma(M(b, s), y, bus[b][i]) for every bus channel
//                b, source channel 0 first; else bus[s][i] = bus[s][i] + y
//
// Frames are taken in order, so a block split anywhere gives the same bus and
// filter state as one call over all of it.
//
// Every function here is a template on an instruction-set tag, so a unit
// that compiles the kernels for another target (kernels with hardware fused
// multiply-adds) instantiates its own copies under a tag of its own.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/mix_biquad.h"
#include "kernels/mix_job.h"
#include "kernels/mix_kernel_names.h"
#include "kernels/mix_samples.h"

namespace ovix::OVIX_SFX_NS::unit {

using calc_t = bus_sample_t;

// The source filter, in the build's bus arithmetic; one type per
// instruction set the units are compiled for.
template <class Isa>
using BiQuad = MixBiQuad<calc_t, Isa>;

// The frames one step of the plain and gain modes takes per bus channel:
// one 256-bit register of bus samples.
inline constexpr int32_t kDirectLanes = 32 / static_cast<int32_t>(sizeof(calc_t));

// One bus channel of the plain and gain modes: bus[j] = fma(v[j], k, bus[j])
// for j = 0 .. n - 1, v[j] being the sample at src + j x (bytes per frame).
// No bus sample depends on another, so the frames go kDirectLanes at a time:
// the samples are read by the family's policy, then widened and fused into
// the bus by the instruction set's FuseIntLanes / FuseLanes where it has
// them (one vector conversion, one vector fused multiply-add), else lane by
// lane. Each element is one fused multiply-add either way, so the bits are
// those of the frame-by-frame loop, which also finishes the tail. The source
// block and the bus never overlap. (Without hardware fused multiply-adds
// std::fma is a library call per element, which no SSE2 form can replace
// with the same single rounding.)
template <class Sample, int S, class Isa>
void MixDirectChannel(calc_t* __restrict bus, const uint8_t* __restrict src, calc_t k, int32_t n) {
    constexpr ptrdiff_t kStride = Sample::kBytes * S;
    // The whole-word integer families (a unit below 1) load as int32_t
    // exactly; the instruction set may then widen a register of them at
    // once, which rounds as the scalar conversion does. Packed 24-bit
    // samples are put together from bytes, and gathering those into one
    // integer register measured slower than widening each as it is read.
    constexpr bool kIntegerSamples = Sample::kUnit < 1.0 && Sample::kBytes != 3;
    int32_t j = 0;
    for (; j + kDirectLanes <= n; j += kDirectLanes) {
        const uint8_t* frame = src + j * kStride;
        if constexpr (kIntegerSamples && requires(calc_t * b, const int32_t* p, calc_t x) {
                          Isa::FuseIntLanes(b, p, x);
                      }) {
            int32_t w[kDirectLanes];
#pragma GCC unroll 8
            for (int32_t l = 0; l < kDirectLanes; ++l) {
                w[l] = Sample::template Load<int32_t>(frame + l * kStride, 0);
            }
            Isa::FuseIntLanes(bus + j, w, k);
        } else {
            calc_t v[kDirectLanes];
#pragma GCC unroll 8
            for (int32_t l = 0; l < kDirectLanes; ++l) {
                v[l] = Sample::template Load<calc_t>(frame + l * kStride, 0);
            }
            if constexpr (requires(calc_t * b, const calc_t* p, calc_t x) {
                              Isa::FuseLanes(b, p, x);
                          }) {
                Isa::FuseLanes(bus + j, v, k);
            } else {
                for (int32_t l = 0; l < kDirectLanes; ++l) {
                    bus[j + l] = std::fma(v[l], k, bus[j + l]);
                }
            }
        }
    }
    for (; j < n; ++j) {
        const calc_t v = Sample::template Load<calc_t>(src + j * kStride, 0);
        bus[j] = std::fma(v, k, bus[j]);
    }
}

// Both bus channels of the plain and gain modes from a stereo block of
// 32-bit floats: bus0[j] = fma(L[j], k0, bus0[j]), bus1[j] = fma(R[j], k1,
// bus1[j]). The instruction set's FusePairLanes reads kDirectLanes whole
// frames with plain loads and parts them into the two channels' registers,
// where the per-channel loop gathers every lane from its own address; each
// element is still one fused multiply-add, so the bits are those of
// MixDirectChannel on each channel.
template <class Isa>
void MixDirectPair(calc_t* __restrict bus0, calc_t* __restrict bus1, const uint8_t* __restrict src,
                   calc_t k0, calc_t k1, int32_t n) {
    constexpr ptrdiff_t kStride = 2 * sizeof(float);
    int32_t j = 0;
    for (; j + kDirectLanes <= n; j += kDirectLanes)
        Isa::FusePairLanes(bus0 + j, bus1 + j, src + j * kStride, k0, k1);
    for (; j < n; ++j) {
        bus0[j] = std::fma(MixSampleFloat::Load<calc_t>(src + j * kStride, 0), k0, bus0[j]);
        bus1[j] = std::fma(MixSampleFloat::Load<calc_t>(src + j * kStride, 1), k1, bus1[j]);
    }
}

// Mixes source frames 0 .. n - 1 of a block with S channels into bus frames
// pos .. pos + n - 1 (n >= 1).
template <class Sample, uint32_t kMode, int S, class Isa>
void MixFrames(const SMixBusBlock& render, const SMixParams& params, const SSourceBlock& block,
               int32_t pos, int32_t n) {
    constexpr bool kGain = (kMode & kMixModeGain) != 0;
    constexpr bool kFilter = (kMode & kMixModeFilter) != 0;
    constexpr bool kMatrix = (kMode & kMixModeMatrix) != 0;
    constexpr int kStride = Sample::kBytes * S;
    constexpr bool kFusedState = S == 1 && MonoFilterFusesState<Sample>();

    const calc_t unitScale = static_cast<calc_t>(Sample::kUnit);
    calc_t k[S];
    for (int s = 0; s < S; ++s) k[s] = kGain ? unitScale * params.gain[s] : unitScale;

    const uint8_t* frame = static_cast<const uint8_t*>(block.data);

    if constexpr (!kFilter && !kMatrix) {
        // Fused direct accumulation: one rounding per sample, and no sample
        // depends on another, so the channels may go one after the other.
        if constexpr (S == 2 && std::is_same_v<Sample, MixSampleFloat> &&
                      requires(calc_t * b, const uint8_t* p, calc_t x) {
                          Isa::FusePairLanes(b, b, p, x, x);
                      }) {
            // The usual stereo float source (a whole load's chunks, a
            // decoder's floats): both channels from one pass over the frames.
            MixDirectPair<Isa>(render.channelBuffers[0] + pos, render.channelBuffers[1] + pos,
                               frame, k[0], k[1], n);
            return;
        }
        for (int s = 0; s < S; ++s) {
            MixDirectChannel<Sample, S, Isa>(render.channelBuffers[s] + pos,
                                             frame + Sample::kBytes * s, k[s], n);
        }
        return;
    } else {
        BiQuad<Isa> filters[S];
        if constexpr (kFilter) {
            for (int s = 0; s < S; ++s) filters[s].Load(*block.filters[s]);
        }

        if constexpr (kMatrix) {
            const uint32_t busChannels = render.format.channels % 9u;
            const calc_t* gains = block.matrix->gains.data();
            calc_t m[kMixMaxChannels][S];
            calc_t* bus[kMixMaxChannels];
            for (uint32_t b = 0; b < busChannels; ++b) {
                bus[b] = render.channelBuffers[b] + pos;
                for (int s = 0; s < S; ++s) m[b][s] = gains[render.gainIndex[b][s]];
            }
            for (int32_t j = 0; j < n; ++j, frame += kStride) {
                calc_t y[S];
                for (int s = 0; s < S; ++s) {
                    const calc_t u = Sample::template Load<calc_t>(frame, s) * k[s];
                    if constexpr (kFilter) {
                        y[s] = filters[s].template Step<kFusedState>(u);
                    } else {
                        y[s] = u;
                    }
                }
                // Every bus sample takes one fused term per source channel,
                // source channel 0 first, zero gains included.
                for (uint32_t b = 0; b < busChannels; ++b) {
                    calc_t acc = bus[b][j];
                    for (int s = 0; s < S; ++s) acc = std::fma(m[b][s], y[s], acc);
                    bus[b][j] = acc;
                }
            }
        } else {
            calc_t* bus[S];
            for (int s = 0; s < S; ++s) bus[s] = render.channelBuffers[s] + pos;
            for (int32_t j = 0; j < n; ++j, frame += kStride) {
                for (int s = 0; s < S; ++s) {
                    const calc_t u = Sample::template Load<calc_t>(frame, s) * k[s];
                    bus[s][j] = bus[s][j] + filters[s].template Step<kFusedState>(u);
                }
            }
        }

        if constexpr (kFilter) {
            for (int s = 0; s < S; ++s) filters[s].Store(*block.filters[s]);
        }
    }
}

// The unit-step kernel of (family, mode) with the kernel contract of
// kernels/mix_job.h.
template <class Sample, uint32_t kMode, class Isa>
int32_t MixKernelUnit(SMixBusBlock* render, const SMixParams* params, SSourceBlock* block,
                      int32_t* position) {
    const int32_t pos = *position;
    *position = 0;
    const int32_t busFrames = render->frames;
    const int32_t available = block->frames;
    const int32_t room = busFrames - pos;
    const int32_t n = available < room ? available : room;
    const int32_t end = pos + n;

    if (n >= 1) {
        switch (block->format->channels % 9u) {
#define OVIX_UNIT_CASE(N)                                                   \
    case N:                                                                 \
        MixFrames<Sample, kMode, N, Isa>(*render, *params, *block, pos, n); \
        break;
            OVIX_UNIT_CASE(1)
            OVIX_UNIT_CASE(2)
            OVIX_UNIT_CASE(3)
            OVIX_UNIT_CASE(4)
            OVIX_UNIT_CASE(5)
            OVIX_UNIT_CASE(6)
            OVIX_UNIT_CASE(7)
            OVIX_UNIT_CASE(8)
#undef OVIX_UNIT_CASE
            default:
                break;  // no channels: nothing to read, the frames still count
        }
    }

    block->framesConsumed = n;
    block->framesLeft = available - n;
    if (end < busFrames) {
        *position = end;
        return 1;
    }
    return 0;
}

// The unit-step kernels of one instruction set: [family][mode], family in
// MixSampleFamily order from Int16 (index 0) to Double (index 4).
using UnitKernelTable = MixKernelFn[5][kMixModeCount];

#define OVIX_UNIT_KERNEL_ENTRY(Sample, Isa, Step) &MixKernelUnit<Sample, kMixStep##Step, Isa>,
#define OVIX_UNIT_FAMILY_ROW(Sample, Isa) \
    { OVIX_MIX_KERNEL_MODES(OVIX_UNIT_KERNEL_ENTRY, Sample, Isa) }
#define OVIX_UNIT_KERNEL_TABLE(Isa)                                                               \
    {                                                                                             \
        OVIX_UNIT_FAMILY_ROW(MixSampleInt16, Isa), OVIX_UNIT_FAMILY_ROW(MixSampleInt24, Isa),     \
            OVIX_UNIT_FAMILY_ROW(MixSampleInt32, Isa), OVIX_UNIT_FAMILY_ROW(MixSampleFloat, Isa), \
            OVIX_UNIT_FAMILY_ROW(MixSampleDouble, Isa)                                            \
    }

}  // namespace ovix::OVIX_SFX_NS::unit
