/*
 * Turns blocks of resampled values into DoP words by preparing the arguments for a modulator loop
 * and saving its state afterwards. Both entry points work out the frame count, copy the dither
 * generators into the loop's two-lane form, run the loop chosen for this processor and copy the
 * generators back. Integrators and marker are updated in place, so consecutive blocks of a stream
 * must be passed in order with the same state objects.
 */
#include "dsd/dsd_modulator.h"

#include <algorithm>

#include "common/processor_features.h"
#include "dsd/dsd_modulator_kernel.h"

namespace ovix::OVIX_SFX_NS::dsd {

namespace {

// The loops of the processor this runs on: the fused-multiply-add unit's
// where it has the instructions, this unit's otherwise (the same bits).
const detail::SModulatorKernels& Kernels() {
    // Null when the processor lacks FMA or the build has no such loop.
    const detail::SModulatorKernels* fma = detail::FmaModulatorKernels();
    return fma != nullptr && sfx::SimdKernelsUsable(oxa::os::cpu_fma) ? *fma : kKernels;
}

}  // namespace

// This unit's own table, compiled without the FMA target switch.
const detail::SModulatorKernels* detail::PortableModulatorKernels() { return &kKernels; }

const detail::SModulatorKernels* detail::FmaModulatorKernels() {
    // The processor is asked first, so the FMA table is never handed out where its instructions
    // would fault.
    return sfx::ProcessorHas(oxa::os::cpu_fma) ? FmaModulatorKernelTable() : nullptr;
}

uint32_t ModulateChannel(const bus_sample_t* y, uint32_t n, uint32_t channel,
                         const SDopTarget& target, SIntegrators& state, uint8_t& marker,
                         bool dither, SChannelDither& generators) {
    // For n = 40 this is (40 + 15) / 16 = 3 frames, then capped by the buffer. A return of 0
    // leaves state, marker and generators untouched.
    const uint32_t frames = std::min(DopFramesFor(n), target.maxFrames);
    if (frames == 0 || channel >= target.channels) return 0;
    // The one-lane loop steps lane 0 only; the zeros just fill lane 1.
    detail::SGenerators g{{generators.g0, 0}, {generators.g1, 0}, {generators.previous, 0}};
    SIntegrators* states[1] = {&state};
    // With two channels of 4 bytes, channel 1 starts at byte 4 and advances 8 per frame.
    uint8_t* word = target.out + static_cast<size_t>(channel) * target.wordBytes;
    const size_t frameBytes = static_cast<size_t>(target.channels) * target.wordBytes;
    Kernels().one[dither ? 1 : 0](y, frames, word, frameBytes, target.wordBytes, states, marker, g);
    generators = {g.a[0], g.b[0], g.previous[0]};
    return frames;
}

uint32_t ModulatePair(const pair_t* y, uint32_t n, const SDopTarget& target, SIntegrators& left,
                      SIntegrators& right, uint8_t& marker, bool dither, SPairDither& generators) {
    const uint32_t frames = std::min(DopFramesFor(n), target.maxFrames);
    // Further channels are allowed, but their words are not written.
    if (frames == 0 || target.channels < 2) return 0;
    detail::SGenerators g{{generators.a[0], generators.a[1]},
                          {generators.b[0], generators.b[1]},
                          {generators.previous[0], generators.previous[1]}};
    SIntegrators* states[2] = {&left, &right};
    const T* values = y->v;  // pairs are two packed lanes
    const size_t frameBytes = static_cast<size_t>(target.channels) * target.wordBytes;
    Kernels().two[dither ? 1 : 0](values, frames, target.out, frameBytes, target.wordBytes, states,
                                  marker, g);
    generators = {{g.a[0], g.a[1]}, {g.b[0], g.b[1]}, {g.previous[0], g.previous[1]}};
    return frames;
}

}  // namespace ovix::OVIX_SFX_NS::dsd
