// Resampling mix kernels: a sound whose rate step is not exactly 1 is mixed
// into the bus through its resampler (kernels/mix_job.h has the records and
// the contract every kernel keeps).
//
// The kernels of one sample family are the instances of one template
// (kernels/resampled_kernel_impl.h) over the 3-bit mode and the four
// resampling paths; the 16-bit family's thirty-two are defined here by name.
// Another family gets its kernels by instantiating the template with a sample
// policy of the shape of MixSampleInt16 (MixSampleInt24 is ready for the
// packed 24-bit family).
//
// Threads: every function here runs on the thread that renders the bus, under
// the sound's lock held by the per-sound render; none takes a lock or
// allocates. A per-channel resampler may run its channels on its worker pool
// inside Process, which returns when all are done.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/mix_job.h"
#include "kernels/mix_kernel_names.h"
#include "oxalib/byte_order.h"
#include "resample/sound_resampler.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// Adds the per-channel resampler's last output into the bus: for every
// channel c below `channels` and i below `frames`,
// bus[c][busStart + i] += outputs[c][outputOffset + i], one rounding each.
void MixKernelAccumulate(const CResampleCoreR8BT::Processor_MC* processor, bus_sample_t* const* bus,
                         int32_t channels, int32_t busStart, int32_t outputOffset, uint32_t frames);

// Signed 16-bit samples: one unit is 2^-15 of full scale (exact in double).
struct MixSampleInt16 {
    static constexpr int kBytes = 2;
    static constexpr double kUnit = 0x1p-15;
    template <class T>
    static T Load(const uint8_t* frame, int channel) {
        int16_t v;
        std::memcpy(&v, frame + kBytes * channel, sizeof v);
        return static_cast<T>(v);
    }
};

// Packed 24-bit samples, three bytes little-endian: one unit is 2^-23. A
// one-channel source fuses its filter's first state update
// (kernels/mix_samples.h).
struct MixSampleInt24 {
    static constexpr int kBytes = 3;
    static constexpr double kUnit = 0x1p-23;
    static constexpr bool kMonoFilterFusesState = true;
    template <class T>
    static T Load(const uint8_t* frame, int channel) {
        const uint8_t* p = frame + kBytes * channel;
        const int32_t v = static_cast<int32_t>(oxa::os::load_le24(p));
        return static_cast<T>((v ^ 0x800000) - 0x800000);  // sign of bit 23
    }
};

// The thirty-two resampling kernels of the 16-bit family, named
// MixKernelInt16<path>_<step> (kernels/mix_kernel_names.h).
OVIX_MIX_KERNEL_RESAMPLED(OVIX_MIX_KERNEL_DECL, Int16)

}  // namespace ovix::OVIX_SFX_NS
