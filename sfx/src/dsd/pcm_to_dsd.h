// The PCM-to-DSD converter of a bus opened with a DSD rate: turns each block
// of the bus's planar float channels into a 1-bit DSD stream packed as DoP
// words in the driver's 24-bit or 32-bit integer buffer.
//
// Per block: a pre-stage (gain with a 6 dB attenuation, the bus's DC offset,
// clamping to -1..1), a resampler from the bus rate up to the DSD rate, the
// delta-sigma modulator and the DoP packing. Each DoP frame carries 16 DSD
// bits, so a bus at 1/16 of the DSD rate gives one frame per bus frame and a
// bus at 1/32 of it (as a master mix opens it) two.
//
// Two forms, fixed at set-up: a stereo bus that allows pairing runs both
// channels as one two-lane stream on the calling thread; every other bus
// converts each channel separately, on a worker of its own when there are
// two or more channels.
//
// Threads: Setup once, then Process on the bus's render thread, one call at a
// time. The dither switch is a byte that the bus's dither selection may write
// between blocks; it takes effect at the next block. Process allocates
// nothing and leaves the floating-point rounding mode as it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsd/dsd_modulator.h"
#include "oxalib/reference_counted.h"
#include "oxalib/thread_pool.h"
#include "resample/resampler_chain.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// What the converter reads of its bus block for one block: the bus's DC
// offset, added to every sample before the gain while it is active. The
// bus's output step fills it from its own state. (The bus's crossfeed and
// surround stages belong to its PCM conversion and do not run on the way to
// DSD, so the converter does not see them.)
struct SDsdBusView {
    double dcOffset = 0.0;
    bool dcOffsetActive = false;
};

class CProcessorPCMToDSD : public oxa::noncopyable {
public:
    using pair_t = dsd::pair_t;
    using ChannelResampler = resample::DSDResampler16FastT<bus_sample_t>;
    using PairResampler = resample::DSDResampler16FastT<pair_t>;

    static constexpr uint32_t kMaxChannels = 8;
    // Setup flag: convert a stereo bus channel by channel.
    static constexpr uint32_t kFlagNoPairing = 1;
    // 10^(-6/20) in single precision: the converter's fixed attenuation.
    static constexpr double kAttenuation = 0.5011872053146362;

    // The dither generators (the bus output stage's generator record): the
    // paired form uses a[0]/b[0] for the left lane and a[1]/b[1] for the
    // right, the per-channel form the single pair, shared by all channels.
    struct SDitherGenerators {
        uint8_t unused[64] = {};
        uint32_t a[4] = {22222, 22223, 22224, 22225};
        uint32_t b[4] = {5555555, 5555556, 5555557, 5555558};
        int32_t previous[4] = {};
        uint32_t single[2] = {22222, 5555555};
        int32_t singlePrevious = 0;
    };

    CProcessorPCMToDSD();
    // Stops the workers first, then frees the resamplers and the buffers.
    ~CProcessorPCMToDSD();

    // Prepares conversion of blocks of `frames` frames of `format` (its rate is
    // the bus rate) to `dsdRate`. True when ready, or when already set up (then
    // nothing changes). False, leaving the converter empty, for 0 or more than
    // 8 channels, for a stereo pair without frames, or when buffers,
    // resamplers or workers cannot be had.
    bool Setup(uint32_t dsdRate, const SAudioFormat& format, uint32_t frames, uint32_t flags);

    // Converts one block. `sources` holds the bus's planar channels of
    // `frames` samples each; `channelMap` (or null) names the input channel of
    // each output channel; `bus` (or null) gives the DC offset. Writes DoP
    // frames to `out`, never more than fit in `outLength` bytes, and returns
    // the bytes written: frames x the format's block alignment. 0 for a format
    // below 24 bits, before set-up, and for a format or map that does not fit
    // the converter (more output channels than bus channels, a map entry
    // outside the bus, a paired stream not going to two channels).
    uint32_t Process(const SDsdBusView* bus, const bus_sample_t* const* sources,
                     const SAudioFormat* format, uint8_t* out, uint32_t outLength,
                     const int32_t* channelMap, double gain);

    // Modulator dither on or off; read at the start of each block.
    void SetDither(bool on) { dither.store(on, std::memory_order_relaxed); }
    bool Dither() const { return dither.load(std::memory_order_relaxed); }

    bool IsPaired() const { return paired != 0; }
    uint32_t Channels() const { return channels; }
    uint32_t Frames() const { return frames; }
    oxa::threads::asyncproc_pool* Pool() const { return pool.get(); }

    // The job of one block in the per-channel form: process(a) converts output
    // channel a. Lives on the caller's stack for one Process call.
    class ThreadProcessor : public oxa::threads::asyncproc_pool::func {
    public:
        void process(uint32_t index) override;

        CProcessorPCMToDSD* converter = nullptr;
        // The bus's planar channels.
        const bus_sample_t* const* sources = nullptr;
        dsd::SDopTarget target;
        uint32_t outputChannels = 0;
        const int32_t* channelMap = nullptr;
        double gain = 0.0;
        double offset = 0.0;
        bool dither = false;
        // Start state shared by every channel; the last channel's end state.
        uint8_t marker = 0;
        dsd::SChannelDither generators{};
        uint8_t endMarker = 0;
        dsd::SChannelDither endGenerators{};
        int32_t framesWritten = 0;
    };

private:
    void Clear();
    uint32_t ProcessPaired(const bus_sample_t* const* sources, const dsd::SDopTarget& target,
                           const int32_t* channelMap, double g, double o);
    uint32_t ProcessChannels(const bus_sample_t* const* sources, const dsd::SDopTarget& target,
                             uint32_t outputChannels, const int32_t* channelMap, double g,
                             double o);

    // One buffer of `frames` samples per channel; channelPtrs addresses them.
    std::vector<std::vector<bus_sample_t>> scratch;
    bus_sample_t* channelPtrs[kMaxChannels] = {};
    std::vector<std::unique_ptr<ChannelResampler>> channelResamplers;
    std::unique_ptr<oxa::threads::asyncproc_pool> pool;
    SDitherGenerators ditherState;
    uint32_t channels = 0;
    uint32_t frames = 0;
    dsd::SIntegrators integrators[kMaxChannels] = {};
    uint8_t marker = 0x05;
    std::atomic<bool> dither{false};
    uint8_t paired = 0;
    std::vector<pair_t> pairBuffer;
    std::unique_ptr<PairResampler> pairResampler;
};

}  // namespace ovix::OVIX_SFX_NS
