// The per-sound resampler: chooses a variant of the resampler chain from the
// sound's quality value, keeps one chain per channel or one chain over
// channel pairs (doubles in the 64-bit build, floats in the 32-bit one; the
// filters are designed in double in both), runs the channels of a block on worker threads, and
// holds the counters the mix kernels keep between two mix blocks.
//
// Per channel, the core runs channels 0 and 1, 2 and 3, ... through
// one two-lane chain each (a chain over a pair costs little more than a
// chain over one channel, and its lanes carry the single chains' bits),
// an odd last channel through a single chain.
//
// Threads: a core is used only under its sound's lock (mix set-up, mix
// kernels, the sound's own operations). Process with more than one channel on
// a multi-processor device runs one worker per chain and waits for all
// when the run carries at least leastPooledSamples (frames times channels);
// shorter runs (a mix block at the usual rates, the tail of a source block)
// go on the calling thread, where waking the workers would cost more than
// their work. Either way each channel's chain does the same arithmetic, so
// the output's bits do not depend on the path. Output pointers stay valid
// until the next Process or Setup.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxalib/thread_pool.h"
#include "resample/resampler_chain.h"
#include "sfx/audio_format.h"

namespace ovix::OVIX_SFX_NS {

// The per-sound resampler interface.
class IResampler : public ovix::IDestroyable {
public:
    // (Re)configures for converting the sound's format into the mix format,
    // `mixFrames` frames per mix block, `ratio` source frames per mix frame.
    // The core then takes up to its own block length of source frames per
    // Process call (StagedFrames). Returns 0.
    virtual uint32_t Setup(const SAudioFormat* mixFormat, const SAudioFormat* soundFormat,
                           int32_t mixFrames, double ratio) = 0;
    // Per-channel mode: `inputs` is an array of `channels` pointers to
    // CResampleCoreR8BT::Sample buffers and
    // `*outputs` receives the address of an array of 8 output pointers. Paired
    // mode: `inputs` points to the pair buffer and `*outputs` receives the
    // output pairs. Returns the number of output frames (0 before Setup).
    virtual int32_t Process(int32_t channels, void* inputs, int32_t frames, void** outputs) = 0;
    // Every chain back to its start state; the block counters to 0.
    virtual void Reset() = 0;
};

// The quality value of a sound's resampling mode flags: 10 for 0x800000, 9
// for 0x400000, 8 for 0x200000, 1 without any (7, 6, 5 instead of 10, 9, 8
// when 0x1000000 is clear).
uint32_t ResamplingQualityFromFlags(uint32_t flags);

class CResampleCoreR8BT;

// The source frames one Process call of a core takes, from the mix block
// and the ratio: at an output rate of a quarter of the source's or less
// (ratio kLeastStagedRatio and up), as many as yield one mix block of
// output, so that each run (and each wake-up of the channel workers) carries
// a mix block's work however low the output rate; never fewer than the mix
// block, and no more than kMostStagedFrames unless the mix block itself is
// longer. Lower ratios keep the mix block.
inline constexpr double kLeastStagedRatio = 4.0;
inline constexpr int32_t kMostStagedFrames = 8192;
int32_t StagedFrames(int32_t mixFrames, double ratio);

// The least work, in samples (a run's frames times its channels), that the
// channel workers take: below it, waking them and waiting for the last costs
// more wall time than doing every channel on the calling thread. Measured
// with sfx64_sound_resampler_bench's BM_PoolBreakEven on a shared 15-core
// machine (4 cores, 6 and 8 channels, levels 6 and 7): a wake-up of the pool
// cost about 100 us, and the pool's wall time first came out below the
// calling thread's from 4096 frames of six channels (24,576 samples) on
// (and once at 16,384 samples of eight); below that it was 1.1 to 12 times
// the calling thread's. A mix block of six channels at 48 kHz (384 frames,
// 2,304 samples) stays far below it.
inline constexpr int32_t kLeastPooledSamples = 24576;

// A new core for a quality of 1 or 5 to 10; null for other values (those
// sounds play without a resampler) or without memory. The sound owns the
// result and destroys it with Destroy.
IResampler* CreateSoundResampler(uint32_t quality);

// The most elements a sample buffer holds: a block that long exceeds what any
// resampler chain takes (the chain sizes its own buffers from it, times the
// up-sampling ratio).
constexpr int32_t kMaxSampleBufferElements = int32_t{1} << 26;

// Growable sample storage (double, float and their pairs), 16-byte aligned on the system heap;
// growth keeps the first elements.
template <class T>
class CSampleBuffer {
public:
    CSampleBuffer() = default;
    ~CSampleBuffer() { oxa::memory::sys_aligned_free(data_); }
    CSampleBuffer(const CSampleBuffer&) = delete;
    CSampleBuffer& operator=(const CSampleBuffer&) = delete;
    // False, with the buffer unchanged, without memory or beyond
    // kMaxSampleBufferElements.
    bool resize(int32_t n);
    T* data() const { return data_; }
    int32_t size() const { return size_; }

private:
    T* data_ = nullptr;
    int32_t size_ = 0;
};

class CResampleCoreR8BT : public IResampler, public oxa::memory::class_linker_sys_a<16u> {
public:
    // What the buffers and chains carry: one channel, or a pair of channels
    // in the two lanes. The mix kernels write and read these types.
    using Sample = bus_sample_t;
    using Pair = std::conditional_t<kWideBuild, oxa::math::vfloat64_x2_t, oxa::math::vfloat_x2_t>;
    using Chain = r8b::CDSPProcessor<Sample>;
    using PairChain = r8b::CDSPProcessor<Pair>;

    // The four variants: they differ only in the interpolator (L taps, P
    // positions) and the phase (0 linear, 1 minimum).
    template <class T, int32_t L, int32_t P, int32_t kPhase>
    class ResamplerVariant : public r8b::CDSPResampler<T, r8b::CDSPFracInterpolator<T, L, P>> {
    public:
        ResamplerVariant(double s, double d, int32_t m, bool singleLaneKernels = false)
            : r8b::CDSPResampler<T, r8b::CDSPFracInterpolator<T, L, P>>(s, d, m, 4, 136.45, kPhase,
                                                                        true, singleLaneKernels) {}
    };
    template <class T>
    using Resampler16 = ResamplerVariant<T, 14, 67, 0>;
    template <class T>
    using Resampler16MinPhase = ResamplerVariant<T, 14, 67, 1>;
    template <class T>
    using Resampler16MinPhaseFast = ResamplerVariant<T, 8, 17, 1>;
    template <class T>
    using Resampler16Fast = ResamplerVariant<T, 8, 17, 0>;

    struct Processor_MC;
    struct Processor_X2;

    explicit CResampleCoreR8BT(uint32_t qualityValue);
    ~CResampleCoreR8BT() override;

    void Destroy() override { delete this; }
    uint32_t Setup(const SAudioFormat* mixFormat, const SAudioFormat* soundFormat,
                   int32_t mixFrames, double ratio) override;
    int32_t Process(int32_t channels, void* inputs, int32_t frames, void** outputs) override;
    void Reset() override;

    // A new chain for the quality; null when the rates cannot be converted
    // (zero, or beyond what the chain can size) or without memory.
    static Chain* CreateResampler(uint32_t quality, uint32_t sourceRate, uint32_t targetRate,
                                  int32_t blockFrames);
    // asTwoChannels: each lane gives the bits of CreateResampler's chain
    // (the 32-bit build's stereo chain otherwise rounds its kernels its own
    // way).
    static PairChain* CreatePairedResampler(uint32_t quality, uint32_t sourceRate,
                                            uint32_t targetRate, int32_t blockFrames,
                                            bool asTwoChannels = false);

    const uint32_t quality;
    double ratio = 0.0;
    int32_t channels = 0;
    int32_t mixFrames = 0;     // of the last Setup
    int32_t blockFrames = 0;   // source frames per Process (StagedFrames), 0 unusable
    int32_t pendingInput = 0;  // kept by the mix kernels
    int32_t outputFrames = 0;  // kept by the mix kernels
    int32_t outputOffset = 0;  // kept by the mix kernels
    // Since the last Reset or rebuild of the chain, kept by the mix kernels:
    // source frames handed to the chain (staged ones too) and output frames
    // mixed into a bus. The chain adds no delay, so output frame k belongs
    // to source time k x ratio: what the sound has fed has been heard once
    // mixedFrames x ratio reaches fedFrames.
    int64_t fedFrames = 0;
    int64_t mixedFrames = 0;
    int32_t processedChannels = 0;
    // The least work a run hands to the pool (kLeastPooledSamples); a
    // benchmark sets 0 to send every run of two or more channels there.
    int32_t leastPooledSamples = kLeastPooledSamples;
    // Runs handed to the pool since the core was made (for tests and
    // benchmarks: the bits do not tell the paths apart).
    int64_t pooledRuns = 0;
    Processor_MC* perChannel = nullptr;
    Processor_X2* pairedHolder = nullptr;

    static constexpr int32_t kMaxChannels = 8;

private:
    // False when an input buffer could not grow to blockFrames.
    bool SetupPerChannel(uint32_t sourceRate, uint32_t targetRate);
};

// The channels apart: one two-lane chain per channel pair and a single
// chain for an odd last channel. The mix kernels write and read one buffer per channel either way.
struct CResampleCoreR8BT::Processor_MC : public oxa::memory::class_linker_sys_a<16u> {
    // The job the pool runs: worker i runs chain i (a pair's, or a single
    // channel's).
    struct ThreadProcessor : public oxa::threads::asyncproc_pool::func {
        ThreadProcessor(Processor_MC* h, Sample** in, int32_t f, int32_t n)
            : holder(h), inputs(in), frames(f), channels(n) {}
        void process(uint32_t index) override;

        Processor_MC* holder;
        Sample** inputs;
        int32_t frames;
        int32_t channels;
        std::atomic<int32_t> result{0};
    };

    explicit Processor_MC(CResampleCoreR8BT* core) : owner(core) {}
    ~Processor_MC();

    // Stores the start of input buffer i for i below count (at most 8).
    static void GetInputBuffers(Processor_MC* holder, Sample** out, int32_t count);
    // Stores outputs[i] advanced by `offset` samples for i below the core's
    // processedChannels (at most 8).
    static void GetOutputBuffers(Processor_MC* holder, Sample** out, int32_t offset);

    // The chains of the last Setup: pairs first (pair k carries channels 2k
    // and 2k + 1), then single chains; the pool has one worker per chain.
    int32_t ChainCount() const { return pairCount + singleCount; }
    // Whether channel c has a chain (in a pair or of its own).
    bool HasChain(int32_t c) const;
    // Runs chain `index` over `frames` frames of `in` (one pointer for each
    // of the call's `channels`) and returns its output count.
    int32_t RunChain(int32_t index, Sample** in, int32_t channels, int32_t frames);

    CResampleCoreR8BT* owner;
    // Channel c's single chain when it is not in a pair.
    Chain* resamplers[kMaxChannels] = {};
    PairChain* pairs[kMaxChannels / 2] = {};
    int32_t pairCount = 0;
    int32_t singleCount = 0;
    Sample* outputs[kMaxChannels] = {};
    CSampleBuffer<Sample> inputs[kMaxChannels];
    // A pair's input, its two channels in the lanes (only for the chains
    // that take no channels apart, see CDSPProcessor::ProcessApart), and its
    // outputs per channel, sized at Setup for the chain's most outputs of a
    // run.
    CSampleBuffer<Pair> pairInputs[kMaxChannels / 2];
    CSampleBuffer<Sample> pairOutputs[kMaxChannels];
    oxa::threads::asyncproc_pool* pool = nullptr;
    // The pair chains step through the same positions: on the calling
    // thread, the first one's interpolator works out the taps' weights of a
    // run and the others read them (on the pool each works out its own).
    // Weights for the most outputs of a run; none without memory.
    r8b::SFracWeightShare weightShare;
};

// One chain over channel pairs (first channel in lane 0).
struct CResampleCoreR8BT::Processor_X2 : public oxa::memory::class_linker_sys_a<16u> {
    explicit Processor_X2(CResampleCoreR8BT* core) : owner(core) {}
    ~Processor_X2() { delete resampler; }

    static void GetInputBuffer(Processor_X2* holder, Pair** out);
    static void GetOutputBuffer(Processor_X2* holder, Pair** out, int32_t offset);

    CResampleCoreR8BT* owner;
    PairChain* resampler = nullptr;
    Pair* output = nullptr;
    CSampleBuffer<Pair> input;
};

}  // namespace ovix::OVIX_SFX_NS
