// Mix jobs: the records every mix kernel takes and the one contract they all
// keep.
//
// For each sound and bus pass the per-sound render fills an SMixParams and an
// SSourceBlock, points them at the bus's render block, and calls
// SelectMixKernel (kernels/mix_select.h) once per block of source samples
// with a bus write position that chains the calls:
//
//   int32_t kernel(SMixBusBlock* render, const SMixParams* params,
//                  SSourceBlock* block, int32_t* position);
//
//  1. The kernel reads the position p and stores 0 into it at once; it writes
//     bus frames p .. render->frames - 1 only.
//  2. It mixes the block into the bus from frame p on (unit step: source frame
//     j into bus frame p + j; resampling: through the sound's resampler, what
//     does not fit carried over in the resampler).
//  3. When the end e of what it mixed is below `frames`, it stores e into the
//     position and returns 1 (block used up, bus not yet full: fetch the next
//     block and call again); otherwise it returns 0 with the position left at
//     0 (bus full).
//  4. On every return it writes `framesConsumed` and `framesLeft`
//     (= frames - framesConsumed).
//
// Kernels only add into the bus buffers (clearing is the render pass's job),
// never advance `data`, and change nothing else in the records. They take no
// lock and allocate nothing; they run on the thread that renders the bus,
// under the bus's input lock and the sound's voice lock.
//
// Arithmetic is fixed down to its roundings: the engine builds with
// -ffp-contract=off, every fused multiply-add is an explicit std::fma, and
// contributions to one bus sample are added source channel 0 first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "filter/biquad.h"
#include "resample/sound_resampler.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"
#include "voice/volume_matrix.h"

namespace ovix::OVIX_SFX_NS {

inline constexpr uint32_t kMixMaxChannels = 8;

// The per-sound rate step is fixed point with this many fraction bits: 20.44
// in a 64-bit word in the 64-bit build, 18.14 in a 32-bit word in the 32-bit
// build. The whole part 1 with fraction 0 is the unit step in both.
inline constexpr uint32_t kMixStepFractionBits = ByBuild(44u, 14u);
using mix_step_fraction_t = std::conditional_t<kWideBuild, uint64_t, uint32_t>;
// The precision of the per-sound arithmetic (step ratio, gains, unity and
// silence tests): the bus sample type of the build.
using mix_real_t = bus_sample_t;
// A gain counts as 1 when |g - 1| <= kMixUnityTolerance x max(1, |g|) and as
// silent when |g| <= kMixSilentGain, both in mix_real_t.
inline constexpr mix_real_t kMixUnityTolerance = ByBuild(1e-8, 1e-6f);
inline constexpr mix_real_t kMixSilentGain = ByBuild(1e-8, 1e-6f);

// The per-source filter of one source channel (owned by the voice; the mix
// kernels read its five coefficients and run s1 and s2; the selector flushes
// subnormal state). Distinct channels have distinct objects. It holds the
// build's bus sample type: double sections in the 64-bit build, single
// precision ones (coefficients and state) in the 32-bit build.
using mix_filter_t = filter::ISoftwareFilter_BiQuadT<bus_sample_t>;
// The output matrix of a voice towards one bus (owned by the voice): the
// matrix kernels read `gains`, the dispatchers `passThrough` (the direct
// flag: source channel s to bus channel s, gains ignored).
using mix_matrix_t = CVolumeMatrixT<bus_sample_t>;

// The mix-path part of a bus's render block. The render target's render
// block (AudioRender, owned by the mixer) derives from it, so one pointer
// serves the kernels, the selector and the render pass. Owned by the render
// target; written by the bus set-up, the render pass and the per-sound render,
// read by the kernels, which add into the channel buffers only.
struct SMixBusBlock {
    // Bus format, copied at bus set-up: channel count 1 to 8, sample rate,
    // channel mask (the default mask when the mask's bit count differs).
    SAudioFormat format{};
    // Bus frames of every pass: a multiple of 4.
    int32_t frames = 0;
    // Planar bus buffers, one of `frames` samples per bus channel.
    bus_sample_t* channelBuffers[kMixMaxChannels] = {};
    // gainIndex[b][s]: index into the output matrix's gain table of the gain
    // from source channel s to bus channel b. Filled by the per-sound render
    // before a sound's first kernel call of the pass when its matrix is not
    // direct; the values otherwise belong to whichever sound wrote them last.
    uint32_t gainIndex[kMixMaxChannels][kMixMaxChannels] = {};
    // speakerSlot[b]: bit number of the b-th set bit of the bus channel mask.
    uint32_t speakerSlot[kMixMaxChannels] = {};

    // Render-pass state (the bus render pass and the pass begin of the bus).
    uint64_t passId = 0;       // identity of the pass last begun on this block
    uint64_t passMask = 0;     // group mask of that pass
    uint8_t clearPending = 0;  // 1 from a pass's begin until the buffers are cleared or written
    uint8_t dopOutput = 0;     // 1 when this pass's block carries DoP data
    uint8_t effectsRun = 0;    // 1 once the owning sub-mix's effect chain ran in this pass
    // The sounds that wrote this pass's block, as one mark (0: none): the same
    // sounds in the same order give the same mark (AddToSoundMark).
    uint64_t soundMark = 0;
};

// The mark of the sounds that wrote a block, with `sound` added.
inline uint64_t AddToSoundMark(uint64_t mark, const void* sound) {
    return (mark ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(sound))) * 0x100000001B3ull;
}

// Mix parameters of one sound for one pass (a local of the per-sound render).
struct SMixParams {
    // gain[s] = volume x channel gain of source channel s; only the entries
    // below the source channel count are written (and read).
    bus_sample_t gain[kMixMaxChannels];
    // Rate step (source frames per bus frame) in fixed point with
    // kMixStepFractionBits fraction bits (20.44 or 18.14):
    // stepInteger + stepFraction / 2^bits; the unit step is 1 and 0.
    mix_step_fraction_t stepFraction;
    int32_t stepInteger;
    // 1 when every written gain is within the unity tolerance of 1.0.
    uint8_t unity;
};

// One block of a sound's source samples with the sound's mix state (a local
// of the per-sound render; only `data`, `frames`, the two counters and the
// write position change between the calls of one pass).
struct SSourceBlock {
    // Interleaved frames in the source format; kernels never advance it.
    const void* data;
    // Frames available at `data`.
    int32_t frames;
    // The sound's stream format (kernels read the channel count; the
    // selector the sample kind and bits per sample).
    const SAudioFormat* format;
    // Playback rate factor, replaced by the step ratio (kernels do not read it).
    double rate;
    // Voice gain of the sound for this pass (kernels do not read it).
    double volume;
    // Output matrix towards this bus; never null during kernel calls.
    const mix_matrix_t* matrix;
    // The voice's eight per-channel gains (kernels do not read it).
    const bus_sample_t* channelGains;
    // Per-source-channel biquads (entry s for source channel s) or null.
    mix_filter_t* const* filters;
    // Source speaker slots (kernels do not read it).
    const uint32_t* matrixBase;
    // The sound's resampler (a CResampleCoreR8BT) or null.
    IResampler* resampler;
    // Written by every kernel.
    int32_t framesConsumed;
    int32_t framesLeft;
};

#if OVIX_SFX_BITS == 64
static_assert(offsetof(SMixParams, gain) == 0);
static_assert(offsetof(SMixParams, stepFraction) == 64);
static_assert(offsetof(SMixParams, stepInteger) == 72);
static_assert(offsetof(SMixParams, unity) == 76);
static_assert(sizeof(SMixParams) == 80);
#else
static_assert(offsetof(SMixParams, gain) == 0);
static_assert(offsetof(SMixParams, stepFraction) == 32);
static_assert(offsetof(SMixParams, stepInteger) == 36);
static_assert(offsetof(SMixParams, unity) == 40);
#endif
static_assert(offsetof(SSourceBlock, data) == 0);
static_assert(offsetof(SSourceBlock, frames) == 8);
static_assert(offsetof(SSourceBlock, format) == 16);
static_assert(offsetof(SSourceBlock, rate) == 24);
static_assert(offsetof(SSourceBlock, volume) == 32);
static_assert(offsetof(SSourceBlock, matrix) == 40);
static_assert(offsetof(SSourceBlock, channelGains) == 48);
static_assert(offsetof(SSourceBlock, filters) == 56);
static_assert(offsetof(SSourceBlock, matrixBase) == 64);
static_assert(offsetof(SSourceBlock, resampler) == 72);
static_assert(offsetof(SSourceBlock, framesConsumed) == 80);
static_assert(offsetof(SSourceBlock, framesLeft) == 84);
static_assert(sizeof(SSourceBlock) == 88);
static_assert(offsetof(SMixBusBlock, format) == 0);
static_assert(offsetof(SMixBusBlock, frames) == sizeof(SAudioFormat));

// The kernel contract (see the top of this file). Result 1: bus not yet
// full, block used up; 0: bus full.
using MixKernelFn = int32_t (*)(SMixBusBlock* render, const SMixParams* params, SSourceBlock* block,
                                int32_t* position);

// Mode bits of a kernel: gain when `unity` is 0, filter when `filters` is
// set, matrix when the output matrix is not direct. Mode 0 has none.
enum MixKernelMode : uint32_t {
    kMixModeGain = 1,
    kMixModeFilter = 2,
    kMixModeMatrix = 4,
    kMixModeCount = 8,
};

// The five paths: unit step, or resampling through the per-channel or the
// paired resampler with the source at least as wide as the bus or narrower.
enum class MixKernelPath : uint32_t {
    Unit = 0,
    PerChannelWide = 1,
    PerChannelNarrow = 2,
    PairedWide = 3,
    PairedNarrow = 4,
};
inline constexpr uint32_t kMixPathCount = 5;

// The source sample families. Formats outside them (8-bit, 20-bit, float
// widths other than 32 and 64, unsigned samples ...) have no kernel and must
// be converted before they reach the mixer (the file formats deliver kernel
// layouts; memory PCM converts when it is opened); the selector refuses
// them (None) rather than read them as another width.
enum class MixSampleFamily : uint32_t {
    None = 0,
    Int16 = 1,   // signed 16-bit, scale 2^-15
    Int24 = 2,   // packed 3-byte signed, scale 2^-23
    Int32 = 3,   // signed 32-bit, scale 2^-31
    Float = 4,   // 32-bit IEEE float
    Double = 5,  // 64-bit IEEE float
};

// The family of a stream format; None for a null format or one no kernel
// reads. A sound's open can use it to refuse (or convert) such a format.
MixSampleFamily MixSampleFamilyOf(const SAudioFormat* format);

// The sound's resampler as the kernels use it (the one implementation).
inline CResampleCoreR8BT* MixResamplerCore(const SSourceBlock* block) {
    return static_cast<CResampleCoreR8BT*>(block->resampler);
}

// Helpers of the per-sound render, which fills the records once per sound
// and pass before its first kernel call (render thread, voice lock held).

// The unity test of one gain in mix_real_t: |g - 1| <= kMixUnityTolerance x
// max(|g|, 1) (1e-8 in double, 1e-6 in single precision).
bool IsUnityMixGain(double gain);
// The silence test of a voice gain: |g| <= kMixSilentGain in mix_real_t.
bool IsSilentMixGain(double gain);

// gain[s] = volume x channelGains[s] for s below min(channels, 8); `unity`
// 1 when every written gain passes the unity test (also for 0 channels).
void FillMixGains(SMixParams* params, double volume, const bus_sample_t* channelGains,
                  uint32_t channels);

// The step ratio t = rate x source rate / bus rate (source frames per bus
// frame) in mix_real_t, the rates converted from their unsigned integers.
mix_real_t MixStepRatio(double rate, uint32_t sourceRate, uint32_t busRate);

// The rate step of a step ratio t (taken in mix_real_t) in fixed point with
// F = kMixStepFractionBits: t == 1.0 gives 1 and 0; otherwise t x 2^F
// truncated toward zero (saturating) to a signed x of the step's width,
// fraction x & (2^F - 1), integer x >> F (arithmetic). In the 32-bit build a
// t in [1, 1 + 2^-14) therefore gives the unit step. Returns true when the
// step is the unit step.
bool ComputeMixStep(double t, SMixParams* params);

// gainIndex[b][s] = matrixBase[s] + speakerSlot[b] x stride (unsigned 32-bit)
// for b below the bus channel count and s below min(sourceChannels, 8);
// other entries keep their values.
void FillGainIndex(SMixBusBlock* render, const uint32_t* matrixBase, uint32_t stride,
                   uint32_t sourceChannels);

}  // namespace ovix::OVIX_SFX_NS
