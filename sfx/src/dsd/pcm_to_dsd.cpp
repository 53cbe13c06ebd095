/*
 * Scales and clamps blocks of bus samples, resamples them to the DSD rate and has the modulator
 * write the result as DoP words. Setup fixes the form: one pair resampler for a stereo stream, or
 * one resampler per channel with a worker pool from two channels up. Process checks the request
 * against that set-up and hands it to ProcessPaired or ProcessChannels; until Setup has succeeded
 * it returns 0. Resampler history, integrators, marker and dither generators carry over from block
 * to block, so blocks must arrive in order and one at a time.
 */
#include "dsd/pcm_to_dsd.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ovix::OVIX_SFX_NS {

namespace {

using T = bus_sample_t;

// Limits a pre-stage sample to -1..1; not-a-number becomes -1.
inline T Clamp(T v) {
    // The test is negated because comparisons with not-a-number are false: written as `v < -1`, it
    // would let such a sample through both lines.
    if (!(v >= T(-1))) return T(-1);
    return v > T(1) ? T(1) : v;
}

inline dsd::pair_t ClampPair(T l, T r) { return dsd::pair_t(Clamp(l), Clamp(r)); }

}  // namespace

CProcessorPCMToDSD::CProcessorPCMToDSD() = default;

CProcessorPCMToDSD::~CProcessorPCMToDSD() { Clear(); }

// Also the failure path of Setup. It empties both resampler holders, which Setup tests to see
// whether it has already run, so a failed Setup can be tried again.
void CProcessorPCMToDSD::Clear() {
    // The workers go first: they use the resamplers and the buffers.
    if (pool) pool->stop();
    pool.reset();
    channelResamplers.clear();
    pairResampler.reset();
    scratch.clear();
    pairBuffer.clear();
    std::fill(std::begin(channelPtrs), std::end(channelPtrs), nullptr);
    channels = 0;
    frames = 0;
    paired = 0;
}

bool CProcessorPCMToDSD::Setup(uint32_t dsdRate, const SAudioFormat& format, uint32_t blockFrames,
                               uint32_t flags) {
    if (!channelResamplers.empty() || pairResampler) return true;
    // The channel pointers, integrators and jobs exist for at most 8 channels.
    if (format.channels == 0 || format.channels > kMaxChannels) return false;
    // The resamplers take the block length as int32_t, so a larger count would turn negative in
    // the casts below.
    if (blockFrames > static_cast<uint32_t>(INT32_MAX)) return false;
    frames = blockFrames;
    channels = format.channels;
    const double sourceRate = static_cast<double>(format.sampleRate);
    const double targetRate = static_cast<double>(dsdRate);
    const auto n = static_cast<int32_t>(frames);
    try {
        scratch.assign(channels, std::vector<T>(frames, T(0)));
        paired = (flags & kFlagNoPairing) == 0 && channels == 2;
        if (paired) {
            if (frames == 0) {
                Clear();
                return false;
            }
            pairBuffer.assign(frames, pair_t(T(0)));
        }
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    // Taken once the buffers have their final size. Resizing scratch later would leave these
    // pointers dangling while the jobs still write through them.
    for (uint32_t c = 0; c < channels; ++c) channelPtrs[c] = scratch[c].data();

    if (paired) {
        // The nothrow form reports a lack of memory as null; IsValid covers a resampler that
        // exists but could not be prepared.
        pairResampler.reset(new (std::nothrow) PairResampler(sourceRate, targetRate, n));
        if (!pairResampler || !pairResampler->IsValid()) {
            Clear();
            return false;
        }
        // Fill the resampler's history so that the first block starts from a
        // steady state.
        if (pairResampler->StageCount() >= 1) {
            pair_t* y = nullptr;
            pairResampler->Process(pairBuffer.data(), n, y);
            std::fill(pairBuffer.begin(), pairBuffer.end(), pair_t(T(0)));
        }
        return true;
    }

    for (uint32_t c = 0; c < channels; ++c) {
        std::unique_ptr<ChannelResampler> r(new (std::nothrow)
                                                ChannelResampler(sourceRate, targetRate, n));
        if (!r || !r->IsValid()) {
            Clear();
            return false;
        }
        // As in the paired form, a block of silence is run through and its output dropped. Unlike
        // there, a block length of 0 is accepted and just skips this.
        if (frames > 0) {
            T* y = nullptr;
            r->Process(channelPtrs[c], n, y);
            std::fill(scratch[c].begin(), scratch[c].end(), T(0));
        }
        try {
            // If the vector cannot grow, r still owns its resampler and frees it on return.
            channelResamplers.push_back(std::move(r));
        } catch (const std::bad_alloc&) {
            Clear();
            return false;
        }
    }
    // A single channel gets no pool; ProcessChannels then runs the job on the calling thread.
    if (channels >= 2) {
        pool.reset(new (std::nothrow) oxa::threads::asyncproc_pool());
        if (!pool || !pool->start(channels)) {
            Clear();
            return false;
        }
    }
    return true;
}

uint32_t CProcessorPCMToDSD::Process(const SDsdBusView* bus, const bus_sample_t* const* sources,
                                     const SAudioFormat* format, uint8_t* out, uint32_t outLength,
                                     const int32_t* channelMap, double gain) {
    if (format == nullptr || format->bitsPerSample < 24) return 0;
    // Looks at the resampler of the form in use. Before Setup, paired is 0 and the vector is
    // empty, so the call ends here.
    if (paired ? !pairResampler : channelResamplers.empty()) return 0;
    if (sources == nullptr || out == nullptr) return 0;

    // The words must fit the converter: one per output channel, each from a
    // bus channel that exists.
    const uint32_t outputChannels = format->channels;
    if (outputChannels == 0 || outputChannels > channels) return 0;
    if (paired && outputChannels != 2) return 0;
    if (channelMap != nullptr) {
        for (uint32_t a = 0; a < outputChannels; ++a) {
            if (channelMap[a] < 0 || static_cast<uint32_t>(channelMap[a]) >= channels) return 0;
        }
    }

    // A 24-bit container takes 3-byte words, every wider one 4-byte words.
    dsd::SDopTarget target;
    target.out = out;
    target.channels = outputChannels;
    target.wordBytes = format->bitsPerSample == 24 ? 3 : 4;
    // At least 3, as there is one channel or more with words of 3 or 4 bytes, so a block alignment
    // of 0 cannot cause a division by zero. Stereo in 3-byte words with an alignment of 6 fits 682
    // frames into 4,096 bytes.
    const uint32_t frameBytes =
        std::max<uint32_t>(outputChannels * target.wordBytes, format->blockAlign);
    target.maxFrames = outLength / frameBytes;

    // Clamping comes after this gain, so without an offset a full-scale sample is limited only
    // when `gain` exceeds about 1.995 (1 / 0.5012).
    const double g = gain * kAttenuation;
    const double o = bus != nullptr && bus->dcOffsetActive ? bus->dcOffset : 0.0;
    const uint32_t written =
        paired ? ProcessPaired(sources, target, channelMap, g, o)
               : ProcessChannels(sources, target, outputChannels, channelMap, g, o);
    return written * format->blockAlign;
}

// Joins the two source channels into two-lane samples, so one resampler pass and one modulator
// call serve both. If the resampler delivers nothing, it returns before the dither state is
// touched.
uint32_t CProcessorPCMToDSD::ProcessPaired(const bus_sample_t* const* sources,
                                           const dsd::SDopTarget& target, const int32_t* channelMap,
                                           double g, double o) {
    // A map of {1, 0} swaps the sides. Process has already checked both entries against the bus
    // channels.
    const T* left = sources[channelMap != nullptr ? channelMap[0] : 0];
    const T* right = sources[channelMap != nullptr ? channelMap[1] : 1];
    const T gt = static_cast<T>(g);
    const T ot = static_cast<T>(o);
    pair_t* p = pairBuffer.data();
    for (uint32_t i = 0; i < frames; ++i) {
        // The offset goes in before the gain and is scaled with the sample: 0.4 with an offset of
        // 0.1 and gt = 0.5 gives 0.25.
        p[i] = ClampPair((left[i] + ot) * gt, (right[i] + ot) * gt);
    }
    pair_t* y = nullptr;
    const int32_t n = pairResampler->Process(p, static_cast<int32_t>(frames), y);
    if (n <= 0) return 0;
    dsd::SPairDither gen;
    gen.a[0] = ditherState.a[0];
    gen.a[1] = ditherState.a[1];
    gen.b[0] = ditherState.b[0];
    gen.b[1] = ditherState.b[1];
    gen.previous[0] = ditherState.previous[0];
    gen.previous[1] = ditherState.previous[1];
    const uint32_t written = dsd::ModulatePair(y, static_cast<uint32_t>(n), target, integrators[0],
                                               integrators[1], marker, Dither(), gen);
    // Stored back so that the next block continues the random sequences instead of repeating them.
    ditherState.a[0] = gen.a[0];
    ditherState.a[1] = gen.a[1];
    ditherState.b[0] = gen.b[0];
    ditherState.b[1] = gen.b[1];
    ditherState.previous[0] = gen.previous[0];
    ditherState.previous[1] = gen.previous[1];
    return written;
}

// Gives every channel the same start state through one job, then takes over the end state that the
// last output channel leaves in it. The job lives on this stack frame, so the code relies on run()
// returning only when all channels are done.
uint32_t CProcessorPCMToDSD::ProcessChannels(const bus_sample_t* const* sources,
                                             const dsd::SDopTarget& target, uint32_t outputChannels,
                                             const int32_t* channelMap, double g, double o) {
    ThreadProcessor job;
    job.converter = this;
    job.sources = sources;
    job.target = target;
    job.outputChannels = outputChannels;
    job.channelMap = channelMap;
    job.gain = g;
    job.offset = o;
    job.dither = Dither();
    // The words of one DoP frame carry the same marker in every channel, so each channel starts
    // from the block's marker rather than from where another channel ended.
    job.marker = marker;
    job.generators = {ditherState.single[0], ditherState.single[1], ditherState.singlePrevious};
    job.endMarker = marker;
    // Preset to the start values, so the state read back below is defined whatever the job does.
    job.endGenerators = job.generators;

    if (pool) {
        pool->run(&job);
    } else {
        for (uint32_t a = 0; a < channels; ++a) job.process(a);
    }
    marker = job.endMarker;
    ditherState.single[0] = job.endGenerators.g0;
    ditherState.single[1] = job.endGenerators.g1;
    ditherState.singlePrevious = job.endGenerators.previous;
    return static_cast<uint32_t>(job.framesWritten);
}

// May run at the same time for different channels. Each call writes only to the buffer, resampler,
// integrators and output words of its own index and works on copies of the shared start state, so
// no lock is needed.
void CProcessorPCMToDSD::ThreadProcessor::process(uint32_t a) {
    // Bus channels beyond the output's have no words to fill.
    if (a >= outputChannels) return;
    CProcessorPCMToDSD& c = *converter;
    // The map selects only the source. Everything with a history goes by the output index a, so
    // two outputs may read the same bus channel without disturbing each other.
    const uint32_t k = channelMap != nullptr ? static_cast<uint32_t>(channelMap[a]) : a;
    T* buf = c.channelPtrs[a];
    const T* src = sources[k];
    const uint32_t n = c.frames;
    const T gt = static_cast<T>(gain);
    // An offset of 1e-8 or less in magnitude is left out, which saves the addition in the usual
    // case of none.
    if (std::fabs(offset) > 1e-8) {
        const T ot = static_cast<T>(offset);
        for (uint32_t i = 0; i < n; ++i) buf[i] = Clamp((src[i] + ot) * gt);
    } else {
        for (uint32_t i = 0; i < n; ++i) buf[i] = Clamp(src[i] * gt);
    }
    T* y = nullptr;
    const int32_t count = c.channelResamplers[a]->Process(buf, static_cast<int32_t>(n), y);
    uint8_t m = marker;
    dsd::SChannelDither gen = generators;
    // With nothing from the resampler the modulator is not called, so m and gen keep their start
    // values and the next block carries on from them.
    const uint32_t written = count > 0
                                 ? dsd::ModulateChannel(y, static_cast<uint32_t>(count), a, target,
                                                        c.integrators[a], m, dither, gen)
                                 : 0;
    // One channel alone publishes its result, so these fields have a single writer: with 6 output
    // channels it is a = 5.
    if (a + 1 == outputChannels) {
        framesWritten = std::max(framesWritten, static_cast<int32_t>(written));
        endMarker = m;
        endGenerators = gen;
    }
}

}  // namespace ovix::OVIX_SFX_NS
