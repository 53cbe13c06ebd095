// DSD-to-PCM conversion for DSD carried over PCM in FLAC streams: each
// channel's DSD bytes are decimated 8:1 by lookup-table FIR filters, resampled
// from an eighth of the DSD rate to the target rate, optionally low-pass
// filtered, and written interleaved as 32-bit float. Two channels share one
// two-lane resampler; three or more get one resampler each, run on a worker
// pool when the device has more than one processor.
//
// Threads: set-up, reset and destruction run on the owner's thread while no
// block is converted. With a pool, worker i may unpack and resample channel i
// while the other workers handle theirs: each channel's buffer, decimator,
// resampler and filter are touched by its worker only, and the output is
// written in disjoint elements. The paired layout runs on the caller's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/audio_rates.h"
#include "filter/biquad.h"
#include "filter/dsd_decimator_state.h"
#include "oxalib/thread_pool.h"
#include "resample/resampler_chain.h"
#include "resample/sound_resampler.h"
#include "sfx/audio_format.h"

namespace ovix::OVIX_SFX_NS {

class CProcessorDSDToPCM {
public:
    using Pair = oxa::math::vfloat_x2_t;
    using ChannelDecimator = filter::SDsdDecimatorState;
    using StereoDecimator = filter::SDsdDecimatorStateX2;

    // The per-channel low-pass: a double section in the 64-bit build, the
    // single-precision section in the 32-bit build.
    using ChannelLowPass = std::conditional_t<kWideBuild, filter::CSoftwareFilter_LowPassT<double>,
                                              filter::CSoftwareFilter_LowPassT<float>>;

    struct State {
        SAudioFormat format{-1, 0, 0, 0, 0, 0, 0, {}};
        int32_t mode = 1;  // DSD bits per decimated sample: 8 after every set-up
        std::vector<std::unique_ptr<CSampleBuffer<float>>> channelBuffers;
        std::vector<std::unique_ptr<resample::DSDResampler16FastT<float>>> channelResamplers;
        std::vector<std::unique_ptr<ChannelLowPass>> channelFilters;
        std::vector<std::unique_ptr<ChannelDecimator>> channelDecimators;
        std::unique_ptr<oxa::threads::asyncproc_pool> pool;
        // The paired group (layout 2).
        CSampleBuffer<Pair> pairedBuffer;
        std::unique_ptr<resample::DSDResampler16FastT<Pair>> pairedResampler;
        std::vector<std::unique_ptr<filter::CSoftwareFilter_LowPassT<Pair>>> pairedFilters;
        std::vector<std::unique_ptr<StereoDecimator>> stereoDecimators;

        ~State();
    };

    CProcessorDSDToPCM();
    ~CProcessorDSDToPCM();
    CProcessorDSDToPCM(const CProcessorDSDToPCM&) = delete;
    CProcessorDSDToPCM& operator=(const CProcessorDSDToPCM&) = delete;

    // Prepares conversion into `target` (channel count and rate) of blocks of
    // at most `blockBits` DSD bits per channel at `multiple` x 44100 Hz
    // (64 to 2048). 0 on success or when already set up; 2 when memory, a
    // resampler or the worker pool cannot be had; 3 for a layout byte of 255
    // or a multiple other than 64, 128, 256, 512, 1024 or 2048.
    uint32_t Setup(const SAudioFormat& target, uint32_t blockBits, uint32_t multiple);

    // Decimates `count` DSD bytes of one channel (read `step` bytes apart) into
    // `out`, or into the channel's own buffer when `out` is null (at most the
    // buffer's length); bytes hold their earliest bit in bit 7 when
    // `msbFirst`. Returns the end of what was written, null for a channel
    // without a buffer.
    float* UnpackChannel(float* out, uint32_t channel, const uint8_t* bytes, uint32_t count,
                         int32_t step, bool msbFirst);
    // The same for two channels at once into pairs (left in lane 0).
    Pair* UnpackStereo(Pair* out, const uint8_t* left, const uint8_t* right, uint32_t count,
                       int32_t step, bool msbFirst);

    // Resamples the channel's buffer (blockBits / mode samples) and writes
    // the frames interleaved at output[frame * channels + channel], through the
    // channel's low-pass when there is one. Writes at most `capacityFrames`
    // frames and returns the number written.
    uint32_t ResampleChannel(float* output, uint32_t capacityFrames, uint32_t channel,
                             uint32_t blockBits);
    // The same for the paired buffer, writing (left, right) frames.
    uint32_t ResampleStereo(float* output, uint32_t capacityFrames, uint32_t blockBits);

    // Every filter and history back to its state after set-up (before a seek).
    void Reset();

    // The worker pool (one worker per channel), or null.
    oxa::threads::asyncproc_pool* Pool() const { return state->pool.get(); }

    std::unique_ptr<State> state;
    double ratio = 0.0;         // target rate / DSD rate; written by the owner
    uint8_t channelLayout = 0;  // 2: one paired resampler; other values: one per channel
    bool setUp = false;
};

// DSD rate of a multiple of 44100 Hz; shared with the PCM content rules.
using ::ovix::sfx::DsdRateOfMultiple;

}  // namespace ovix::OVIX_SFX_NS
