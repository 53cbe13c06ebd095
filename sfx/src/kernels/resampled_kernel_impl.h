// The resampling mix kernel template: one body for every sample family, mode
// and resampler path.
//
// A call drains the resampler's held output into the bus, resamples the
// pending input staged by an earlier call, then stages whole blocks of source
// frames into the resampler's input, resamples them and adds their output,
// until the bus block is full or the source block is used up; a remainder
// shorter than a block is staged as pending input for the next call.
//
// What differs between the kernels is expressed by three policies chosen at
// compile time from (mode, path, width):
//   - conditioning: scale by the family's unit or by the channel gain, then
//     optionally the per-channel biquad step;
//   - feed: where a conditioned frame goes. A source at least as wide as the
//     bus is mixed down before the resampler (matrix feed; on the per-channel
//     path every later term is fused, on the paired path every product is
//     rounded before its sum) or placed channel by channel; a narrower source
//     is always placed as it is;
//   - output: how resampled frames reach the bus. The wide kernels add the
//     resampler's channels straight on; the narrow ones add them straight on
//     or spread them over every bus channel with fused matrix terms, source
//     channel 0 first and, within a source channel, the bus channels from
//     the highest down.
// The arithmetic is fixed down to its roundings, in the bus sample type of
// the build (double, or float with every product, sum and fused term rounded
// to float, as the 32-bit resampler's own buffers are); the engine is built
// without contraction, so only std::fma fuses.
//
// Threads: runs on the rendering thread inside the per-sound render, which
// holds the sound's lock; takes no lock and allocates nothing.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kernels/mix_biquad.h"
#include "kernels/mix_job.h"
#include "kernels/mix_samples.h"
#include "kernels/resampled_kernels.h"
#include "resample/sound_resampler.h"
#include "voice/volume_matrix.h"

namespace ovix::OVIX_SFX_NS::resampled {

using Pair = CResampleCoreR8BT::Pair;
// What one channel of the resampler's buffers holds in this build (double in
// the 64-bit build, float in the 32-bit one).
using ResampleSample = CResampleCoreR8BT::Sample;
using PairLane = std::remove_cvref_t<decltype(std::declval<Pair&>().v[0])>;

// Channel counts of the records are taken modulo 9 (1 to 8 reach a kernel).
inline int32_t ReduceChannels(uint32_t count) { return static_cast<int32_t>(count % 9u); }

// Arithmetic of conditioning, feed and output: the bus sample type, which is
// also what the resampler's buffers hold.
using calc_t = bus_sample_t;
static_assert(std::is_same_v<ResampleSample, calc_t> && std::is_same_v<PairLane, calc_t>,
              "the resampler's buffers hold the build's bus samples");

// The source filter, stepped in the build's arithmetic (coefficients and
// states rounded to it when they are loaded).
using BiQuadState = MixBiQuad<calc_t>;

// The per-call context of a kernel whose source has kChannels channels, or
// (kChannels 0) a count read from the block: one and two channels, by far
// the most played, get loops of their own; wider sources share one body,
// which keeps the number of instances (and the build's time) down.
template <class Sample, uint32_t kMode, MixKernelPath kPath, int kChannels>
class Kernel {
public:
    static_assert(kPath != MixKernelPath::Unit, "the unit step has kernels of its own");
    static constexpr bool kGain = (kMode & kMixModeGain) != 0;
    static constexpr bool kFilter = (kMode & kMixModeFilter) != 0;
    static constexpr bool kMatrix = (kMode & kMixModeMatrix) != 0;
    static constexpr bool kPaired =
        kPath == MixKernelPath::PairedWide || kPath == MixKernelPath::PairedNarrow;
    static constexpr bool kWide =
        kPath == MixKernelPath::PerChannelWide || kPath == MixKernelPath::PairedWide;
    // A wide source with a matrix is mixed down before the resampler ...
    static constexpr bool kMixBefore = kWide && kMatrix;
    // ... a narrow one is spread over the bus after it.
    static constexpr bool kMixAfter = !kWide && kMatrix;
    static constexpr int kSlots = kChannels > 0 ? kChannels : kMixMaxChannels;
    // Family rules (kernels/mix_samples.h): the fused first filter state of
    // a one-channel source, paired mix-down lanes that start at +0.0, and
    // paired mix-down terms added with +0.0 in the other lane.
    static constexpr bool kFusedState = kChannels == 1 && MonoFilterFusesState<Sample>();
    static constexpr bool kLanesFromZero = PairedMixFromZero<Sample>() && (kGain || kFilter);
    // ... and paired lanes that take channels 0 and 1 of a wide source.
    static constexpr bool kFirstTwoLanes = kWide && PairedLanesFromFirstTwo<Sample>();
    static constexpr bool kLanesAddZero = PairedGainMixAddsZero<Sample>() && kGain;

    Kernel(SMixBusBlock& render, const SMixParams& params, SSourceBlock& block)
        : render_(render), block_(block) {
        if constexpr (kChannels == 0) sourceChannels_ = ReduceChannels(block.format->channels);
        const int S = Channels();
        busChannels_ = ReduceChannels(render.format.channels);
        core_ = MixResamplerCore(&block);
        bus_ = render.channelBuffers;
        for (int s = 0; s < S; ++s) {
            // k = unit x gain, formed (and rounded) before the sample is
            // multiplied by it.
            const calc_t unit = static_cast<calc_t>(Sample::kUnit);
            scale_[s] = kGain ? unit * params.gain[s] : unit;
        }
        if constexpr (kMatrix) {
            const auto* gains = block.matrix->gains.data();
            for (int b = 0; b < busChannels_; ++b) {
                for (int s = 0; s < S; ++s) gain_[b][s] = gains[render.gainIndex[b][s]];
            }
        }
    }

    int32_t Run(int32_t& position) {
        const int S = Channels();
        const int32_t frames = render_.frames;
        const int32_t available = block_.frames;
        pos_ = position;
        position = 0;
        if constexpr (kPaired) {
            CResampleCoreR8BT::Processor_X2::GetInputBuffer(core_->pairedHolder, &pairInput_);
        } else {
            CResampleCoreR8BT::Processor_MC::GetInputBuffers(core_->perChannel, inputs_,
                                                             busChannels_);
        }
        // The channels one resampler run carries: the bus channels when the
        // source is at least as wide (mixed down, or one input per bus
        // channel), the source channels when it is narrower.
        const int32_t runChannels = kWide ? busChannels_ : S;

        // Held output of an earlier call goes first. Output of a run over
        // fewer channels than this kernel reads lacks the rest: dropped.
        if (core_->outputFrames >= 1) {
            if (core_->processedChannels < runChannels) {
                core_->outputFrames = 0;
                core_->outputOffset = 0;
            } else {
                const int32_t offset = core_->outputOffset;
                const int32_t rest = core_->outputFrames - offset;
                int32_t n;
                if (pos_ + rest < frames) {
                    n = rest;
                    core_->outputFrames = 0;
                    core_->outputOffset = 0;
                } else {
                    n = frames - pos_;
                    core_->outputOffset = offset + n;
                    if (pos_ + rest == frames) {
                        core_->outputFrames = 0;
                        core_->outputOffset = 0;
                    }
                }
                if (n >= 1) {
                    AddHeld(offset, n);
                    pos_ += n;
                    core_->mixedFrames += n;
                }
                if (pos_ >= frames) return Finish(position, available, available);
            }
        }

        // Pending input staged by an earlier call, resampled as it stands.
        if (core_->pendingInput >= 1) {
            Deliver(RunResampler(runChannels, core_->pendingInput));
            core_->pendingInput = 0;
            if (pos_ >= frames) return Finish(position, available, available);
        }

        // Whole blocks; the cursor is the kernel's own, `data` never moves.
        const int32_t blockFrames = core_->blockFrames;
        const int32_t blocks = blockFrames >= 1 ? available / blockFrames : 0;
        const uint8_t* cursor = static_cast<const uint8_t*>(block_.data);
        int32_t left = available;
        for (int32_t i = 0; i < blocks; ++i) {
            Stage(cursor, blockFrames);
            core_->fedFrames += blockFrames;
            Deliver(RunResampler(runChannels, blockFrames));
            cursor += static_cast<size_t>(blockFrames) * S * Sample::kBytes;
            left -= blockFrames;
            if (pos_ >= frames) return Finish(position, available, left);
        }

        // A tail shorter than a block becomes pending input.
        if (left >= 1 && left < blockFrames) {
            Stage(cursor, left);
            core_->fedFrames += left;
            core_->pendingInput = left;
            left = 0;
        }
        return Finish(position, available, left);
    }

private:
    // The source's channel count: a constant where the instance has one.
    int Channels() const {
        if constexpr (kChannels > 0)
            return kChannels;
        else
            return sourceChannels_;
    }

    int32_t Finish(int32_t& position, int32_t available, int32_t left) {
        block_.framesConsumed = available - left;
        block_.framesLeft = left;
        if (pos_ < render_.frames) {
            position = pos_;
            return 1;
        }
        return 0;
    }

    // One resampler run over input frames 0 .. frames - 1; the output slot is
    // cleared first, so a run that yields nothing leaves no stale pointer.
    int32_t RunResampler(int32_t channels, int32_t frames) {
        out_ = nullptr;
        return core_->Process(channels, ProcessInput(), frames, &out_);
    }

    void* ProcessInput() {
        if constexpr (kPaired) {
            return pairInput_;
        } else {
            return inputs_;
        }
    }

    // Conditions `count` source frames from `cursor` into input frames 0 on.
    // Every source channel's filter advances once per staged frame, also
    // where the channel's value is not placed.
    void Stage(const uint8_t* cursor, int32_t count) {
        const int S = Channels();
        BiQuadState filters[kSlots];
        if constexpr (kFilter) {
            for (int s = 0; s < S; ++s) filters[s].Load(*block_.filters[s]);
        }
        // Locals the compiler can keep in registers: a store through an input
        // pointer could otherwise alias this object, whose address the
        // resampler call has seen.
        const int busChannels = busChannels_;
        const int placed = S < busChannels ? S : busChannels;
        calc_t scale[kSlots];
        calc_t gain[kMixMaxChannels][kSlots];
        ResampleSample* inputs[kMixMaxChannels];
        std::memcpy(scale, scale_, sizeof scale);
        std::memcpy(gain, gain_, sizeof gain);
        std::memcpy(inputs, inputs_, sizeof inputs);
        Pair* const pairs = pairInput_;
        // Each frame writes slots 0 .. S - 1 before it reads them. Where S is
        // the block's count (3 to 8) the compiler cannot tell it is not 0:
        // the slots are cleared once here, outside the frame loop, so no
        // read can meet an unset one.
        calc_t y[kSlots] = {};
        for (int32_t j = 0; j < count; ++j) {
            const uint8_t* frame = cursor + static_cast<size_t>(j) * S * Sample::kBytes;
            for (int s = 0; s < S; ++s) {
                // The sample as calc_t first (a double sample becomes its
                // nearest float in the 32-bit build), then one product.
                calc_t u = Sample::template Load<calc_t>(frame, s) * scale[s];
                if constexpr (kFilter) u = filters[s].template Step<kFusedState>(u);
                y[s] = u;
            }
            if constexpr (kMixBefore && !kPaired) {
                // One mix per bus channel: a plain product, then fused terms
                // in source channel order (the bus channels are independent).
                for (int b = busChannels - 1; b >= 0; --b) {
                    calc_t acc = gain[b][0] * y[0];
                    for (int s = 1; s < S; ++s) acc = std::fma(gain[b][s], y[s], acc);
                    inputs[b][j] = acc;
                }
            } else if constexpr (kMixBefore && kPaired) {
                // Bus channel b folds into lane b mod 2, higher bus channels
                // first; each product is rounded before its sum. With one bus
                // channel lane 1 keeps what it held. A family whose lanes
                // start at +0.0 adds the first product to it; one that adds
                // each later term to the pair as a whole adds +0.0 to the
                // other lane. Either changes only the sign of a zero sum.
                Pair& pair = pairs[j];
                calc_t lane[2] = {static_cast<calc_t>(pair.v[0]), static_cast<calc_t>(pair.v[1])};
                for (int b = busChannels - 1; b >= 0; --b) {
                    const calc_t first = gain[b][0] * y[0];
                    if constexpr (kLanesFromZero) {
                        lane[b & 1] = calc_t{0} + first;
                    } else {
                        lane[b & 1] = first;
                    }
                }
                for (int s = 1; s < S; ++s) {
                    for (int b = busChannels - 1; b >= 0; --b) {
                        const calc_t term = gain[b][s] * y[s];
                        lane[b & 1] = lane[b & 1] + term;
                        if constexpr (kLanesAddZero)
                            lane[(b & 1) ^ 1] = lane[(b & 1) ^ 1] + calc_t{0};
                    }
                }
                if (busChannels >= 1) pair.v[0] = lane[0];
                if (busChannels >= 2) pair.v[1] = lane[1];
            } else if constexpr (kPaired && kFirstTwoLanes) {
                // Channels 0 and 1 go to lanes 0 and 1; the others are skipped.
                const int lanes = S < 2 ? S : 2;
                for (int s = 0; s < lanes; ++s) pairs[j].v[s] = y[s];
            } else if constexpr (kPaired) {
                // Channel s goes to lane s mod 2; a later channel of the same
                // parity replaces an earlier one.
                for (int s = 0; s < S; ++s) pairs[j].v[s & 1] = y[s];
            } else {
                // Input s holds channel s; the per-channel set has one input
                // per bus channel, so wider source channels are dropped.
                for (int s = 0; s < placed; ++s) inputs[s][j] = y[s];
            }
        }
        if constexpr (kFilter) {
            for (int s = 0; s < S; ++s) filters[s].Store(*block_.filters[s]);
        }
    }

    // Places a fresh run's output: what fits goes to the bus, the rest is
    // held in the resampler for the next call.
    void Deliver(int32_t produced) {
        const int32_t frames = render_.frames;
        int32_t n;
        if (pos_ + produced < frames) {
            core_->outputFrames = 0;
            core_->outputOffset = 0;
            n = produced;
        } else {
            core_->outputFrames = produced;
            core_->outputOffset = frames - pos_;
            n = frames - pos_;
        }
        if (n < 1) return;
        core_->mixedFrames += n;
        if constexpr (kPaired) {
            AddPairs(static_cast<const Pair*>(out_), n);
        } else if constexpr (kWide) {
            MixKernelAccumulate(core_->perChannel, bus_, busChannels_, pos_, 0,
                                static_cast<uint32_t>(n));
        } else {
            AddChannels(static_cast<ResampleSample* const*>(out_), n);
        }
        pos_ += n;
    }

    // Adds held output from output frame `offset` on.
    void AddHeld(int32_t offset, int32_t n) {
        if constexpr (kPaired) {
            Pair* held = nullptr;
            if constexpr (kWide) {
                held = core_->pairedHolder->output + offset;
            } else {
                CResampleCoreR8BT::Processor_X2::GetOutputBuffer(core_->pairedHolder, &held,
                                                                 offset);
            }
            AddPairs(held, n);
        } else if constexpr (kWide) {
            MixKernelAccumulate(core_->perChannel, bus_, busChannels_, pos_, offset,
                                static_cast<uint32_t>(n));
        } else {
            ResampleSample* held[kMixMaxChannels] = {};
            CResampleCoreR8BT::Processor_MC::GetOutputBuffers(core_->perChannel, held, offset);
            AddChannels(held, n);
        }
    }

    // Narrow per-channel output: resampled channel s is source channel s.
    void AddChannels(ResampleSample* const* out, int32_t n) {
        const int S = Channels();
        if constexpr (kMixAfter) {
            const int busChannels = busChannels_;
            calc_t gain[kMixMaxChannels][kSlots];
            bus_sample_t* bus[kMixMaxChannels];
            const ResampleSample* src[kSlots];
            std::memcpy(gain, gain_, sizeof gain);
            for (int b = 0; b < busChannels; ++b) bus[b] = bus_[b] + pos_;
            for (int s = 0; s < S; ++s) src[s] = out[s];
            for (int32_t i = 0; i < n; ++i) {
                for (int s = 0; s < S; ++s) {
                    const calc_t r = src[s][i];
                    for (int b = busChannels - 1; b >= 0; --b) {
                        bus[b][i] = std::fma(gain[b][s], r, bus[b][i]);
                    }
                }
            }
        } else {
            for (int s = 0; s < S; ++s) {
                bus_sample_t* dst = bus_[s] + pos_;
                const ResampleSample* src = out[s];
                for (int32_t i = 0; i < n; ++i) dst[i] = dst[i] + src[i];
            }
        }
    }

    // Paired output. Wide: lanes 0 and 1 onto bus channels 0 and 1. Narrow:
    // source channel s reads lane s mod 2, added straight on or spread over
    // every bus channel.
    void AddPairs(const Pair* out, int32_t n) {
        const int S = Channels();
        if constexpr (kWide) {
            const int lanes = busChannels_ < 2 ? busChannels_ : 2;
            for (int l = 0; l < lanes; ++l) {
                bus_sample_t* dst = bus_[l] + pos_;
                for (int32_t i = 0; i < n; ++i) dst[i] = dst[i] + out[i].v[l];
            }
        } else if constexpr (kMixAfter) {
            const int busChannels = busChannels_;
            calc_t gain[kMixMaxChannels][kSlots];
            bus_sample_t* bus[kMixMaxChannels];
            std::memcpy(gain, gain_, sizeof gain);
            for (int b = 0; b < busChannels; ++b) bus[b] = bus_[b] + pos_;
            for (int32_t i = 0; i < n; ++i) {
                for (int s = 0; s < S; ++s) {
                    const calc_t r = out[i].v[s & 1];
                    for (int b = busChannels - 1; b >= 0; --b) {
                        bus[b][i] = std::fma(gain[b][s], r, bus[b][i]);
                    }
                }
            }
        } else {
            for (int s = 0; s < S; ++s) {
                bus_sample_t* dst = bus_[s] + pos_;
                for (int32_t i = 0; i < n; ++i) dst[i] = dst[i] + out[i].v[s & 1];
            }
        }
    }

    SMixBusBlock& render_;
    SSourceBlock& block_;
    CResampleCoreR8BT* core_ = nullptr;
    bus_sample_t* const* bus_ = nullptr;
    int32_t busChannels_ = 0;
    int32_t sourceChannels_ = 0;  // kChannels 0 only
    int32_t pos_ = 0;
    calc_t scale_[kSlots] = {};
    calc_t gain_[kMixMaxChannels][kSlots] = {};
    ResampleSample* inputs_[kMixMaxChannels] = {};
    Pair* pairInput_ = nullptr;
    void* out_ = nullptr;
};

// A source whose channel count reduces to 0 has nothing to stage: the call
// consumes nothing and leaves the resampler alone.
inline int32_t EmptySource(SMixBusBlock& render, SSourceBlock& block, int32_t& position) {
    const int32_t pos = position;
    position = 0;
    block.framesConsumed = 0;
    block.framesLeft = block.frames;
    if (pos < render.frames) {
        position = pos;
        return 1;
    }
    return 0;
}

// The kernel of (family, mode, path) with the kernel contract of mix_job.h:
// picks the loop of the source channel count once per call.
template <class Sample, uint32_t kMode, MixKernelPath kPath>
int32_t MixKernelResampled(SMixBusBlock* render, const SMixParams* params, SSourceBlock* block,
                           int32_t* position) {
    switch (ReduceChannels(block->format->channels)) {
        case 1:
            return Kernel<Sample, kMode, kPath, 1>(*render, *params, *block).Run(*position);
        case 2:
            return Kernel<Sample, kMode, kPath, 2>(*render, *params, *block).Run(*position);
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            return Kernel<Sample, kMode, kPath, 0>(*render, *params, *block).Run(*position);
        default:
            return EmptySource(*render, *block, *position);
    }
}

}  // namespace ovix::OVIX_SFX_NS::resampled
