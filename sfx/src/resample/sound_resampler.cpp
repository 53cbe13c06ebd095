#include "resample/sound_resampler.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "resample/lane_vector.h"
#include "resample/processor_count.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

uint32_t ResamplingQualityFromFlags(uint32_t flags) {
    const bool extended = (flags & 0x1000000u) != 0;
    if (flags & 0x800000u) return extended ? 10 : 7;
    if (flags & 0x400000u) return extended ? 9 : 6;
    if (flags & 0x200000u) return extended ? 8 : 5;
    return 1;
}

int32_t StagedFrames(int32_t mixFrames, double ratio) {
    if (mixFrames <= 0) return mixFrames;
    // Ratios below kLeastStagedRatio (up-sampling, tempo changes, the usual
    // rate conversions) and ratios that are no number keep the mix block.
    if (!(ratio >= kLeastStagedRatio)) return mixFrames;
    const double wanted = std::ceil(double(mixFrames) * ratio);
    if (mixFrames >= kMostStagedFrames) return mixFrames;
    return wanted < double(kMostStagedFrames) ? static_cast<int32_t>(wanted) : kMostStagedFrames;
}

IResampler* CreateSoundResampler(uint32_t quality) {
    if (quality != 1 && (quality < 5 || quality > 10)) return nullptr;
    return new (std::nothrow) CResampleCoreR8BT(quality);
}

template <class T>
bool CSampleBuffer<T>::resize(int32_t n) {
    if (n == size_) return true;
    if (n > kMaxSampleBufferElements) return false;
    if (n <= 0) {
        oxa::memory::sys_aligned_free(data_);
        data_ = nullptr;
        size_ = 0;
        return true;
    }
    void* p = oxa::memory::sys_aligned_reallocate(data_, sizeof(T) * static_cast<size_t>(n), 16);
    if (p == nullptr) return false;
    data_ = static_cast<T*>(p);
    for (int32_t i = size_; i < n; ++i) data_[i] = T(static_cast<r8b::lane_of_t<T>>(0));
    size_ = n;
    return true;
}

template class CSampleBuffer<double>;
template class CSampleBuffer<float>;
template class CSampleBuffer<oxa::math::vfloat64_x2_t>;
template class CSampleBuffer<oxa::math::vfloat_x2_t>;

namespace {

// The largest number of samples a chain may be asked to size a buffer for.
constexpr double kMaxChainSamples = double(1 << 28);

bool RatesUsable(uint32_t sourceRate, uint32_t targetRate, int32_t blockFrames) {
    if (sourceRate == 0 || targetRate == 0 || blockFrames <= 0) return false;
    // Every buffer of the chain grows with the up-sampling ratio.
    return double(blockFrames) * 2.0 * (double(targetRate) / sourceRate + 1.0) < kMaxChainSamples;
}

template <class Variant, class T>
r8b::CDSPProcessor<T>* MakeVariant(uint32_t s, uint32_t d, int32_t m, bool singleLane) {
    auto* chain =
        new (std::nothrow) Variant(static_cast<double>(s), static_cast<double>(d), m, singleLane);
    if (chain != nullptr && !chain->IsValid()) {
        delete chain;
        chain = nullptr;
    }
    return chain;
}

template <class T>
r8b::CDSPProcessor<T>* MakeChain(uint32_t quality, uint32_t s, uint32_t d, int32_t m,
                                 bool singleLane) {
    if (!RatesUsable(s, d, m)) return nullptr;
    using Core = CResampleCoreR8BT;
    switch (quality) {
        case 8:
        case 9:
            return MakeVariant<Core::Resampler16MinPhaseFast<T>, T>(s, d, m, singleLane);
        case 10:
            return MakeVariant<Core::Resampler16MinPhase<T>, T>(s, d, m, singleLane);
        case 7:
            return MakeVariant<Core::Resampler16<T>, T>(s, d, m, singleLane);
        default:
            return MakeVariant<Core::Resampler16Fast<T>, T>(s, d, m, singleLane);
    }
}

}  // namespace

CResampleCoreR8BT::Chain* CResampleCoreR8BT::CreateResampler(uint32_t quality, uint32_t sourceRate,
                                                             uint32_t targetRate,
                                                             int32_t blockFrames) {
    return MakeChain<Sample>(quality, sourceRate, targetRate, blockFrames, false);
}

CResampleCoreR8BT::PairChain* CResampleCoreR8BT::CreatePairedResampler(uint32_t quality,
                                                                       uint32_t sourceRate,
                                                                       uint32_t targetRate,
                                                                       int32_t blockFrames,
                                                                       bool asTwoChannels) {
    return MakeChain<Pair>(quality, sourceRate, targetRate, blockFrames, asTwoChannels);
}

CResampleCoreR8BT::CResampleCoreR8BT(uint32_t qualityValue) : quality(qualityValue) {}

CResampleCoreR8BT::~CResampleCoreR8BT() {
    delete perChannel;
    delete pairedHolder;
}

CResampleCoreR8BT::Processor_MC::~Processor_MC() {
    if (pool != nullptr) {
        pool->stop();
        delete pool;
    }
    for (Chain*& r : resamplers) {
        delete r;
        r = nullptr;
    }
    for (PairChain*& p : pairs) {
        delete p;
        p = nullptr;
    }
    oxa::memory::sys_aligned_free(weightShare.weights);
}

bool CResampleCoreR8BT::Processor_MC::HasChain(int32_t c) const {
    if (c < 0 || c >= kMaxChannels) return false;
    if (c / 2 < pairCount) return pairs[c / 2] != nullptr;
    return resamplers[c] != nullptr;
}

int32_t CResampleCoreR8BT::Processor_MC::RunChain(int32_t index, Sample** in, int32_t channels,
                                                  int32_t frames) {
    if (index < pairCount) {
        const int32_t a = 2 * index, b = a + 1;
        outputs[a] = outputs[b] = nullptr;
        PairChain* chain = pairs[index];
        if (chain == nullptr || frames > pairInputs[index].size()) return 0;
        const Sample* left = in[a];
        // A call naming only the first channel of the pair (a mono sound on
        // a wider bus) carries it in both lanes; the second is not read.
        const Sample* right = b < channels ? in[b] : left;
        using Lane = r8b::lane_of_t<Pair>;
        static_assert(sizeof(Pair) == 2 * sizeof(Lane));
        Sample* outA = pairOutputs[a].data();
        Sample* outB = pairOutputs[b].data();
        // The buffers hold the chain's own bound for a run of blockFrames.
        const int32_t room = std::min(pairOutputs[a].size(), pairOutputs[b].size());
        // The usual chains weave the channels into their first stage's block
        // and take the outputs apart run by run; the others through the
        // pair's own buffer.
        int32_t n = chain->ProcessApart(left, right, frames, outA, outB, room);
        if (n < 0) {
            Pair* lanes = pairInputs[index].data();
            r8b::Interleave(left, right, reinterpret_cast<Lane*>(lanes), frames);
            Pair* made = nullptr;
            n = std::min(chain->Process(lanes, frames, made), room);
            r8b::Deinterleave(reinterpret_cast<const Lane*>(made), outA, outB, n);
        }
        outputs[a] = outA;
        outputs[b] = outB;
        return n;
    }
    const int32_t c = 2 * pairCount + (index - pairCount);
    if (c >= kMaxChannels || resamplers[c] == nullptr) return 0;
    outputs[c] = nullptr;
    return resamplers[c]->Process(in[c], frames, outputs[c]);
}

void CResampleCoreR8BT::Processor_MC::GetInputBuffers(Processor_MC* holder, Sample** out,
                                                      int32_t count) {
    count = std::min(count, kMaxChannels);
    for (int32_t i = 0; i < count; ++i)
        out[i] = holder != nullptr ? holder->inputs[i].data() : nullptr;
}

void CResampleCoreR8BT::Processor_MC::GetOutputBuffers(Processor_MC* holder, Sample** out,
                                                       int32_t offset) {
    const int32_t n = std::min(holder->owner->processedChannels, kMaxChannels);
    for (int32_t i = 0; i < n; ++i) out[i] = holder->outputs[i] + offset;
}

void CResampleCoreR8BT::Processor_X2::GetInputBuffer(Processor_X2* holder, Pair** out) {
    *out = holder != nullptr ? holder->input.data() : nullptr;
}

void CResampleCoreR8BT::Processor_X2::GetOutputBuffer(Processor_X2* holder, Pair** out,
                                                      int32_t offset) {
    *out = holder->output + offset;
}

void CResampleCoreR8BT::Processor_MC::ThreadProcessor::process(uint32_t index) {
    const int32_t i = static_cast<int32_t>(index);
    if (i >= holder->ChainCount()) return;
    // Only chains over channels the call names; a chain with none does nothing.
    if (i < holder->pairCount ? 2 * i >= channels
                              : 2 * holder->pairCount + (i - holder->pairCount) >= channels)
        return;
    const int32_t n = holder->RunChain(i, inputs, channels, frames);
    if (n > 0) result.store(n, std::memory_order_relaxed);
}

bool CResampleCoreR8BT::SetupPerChannel(uint32_t sourceRate, uint32_t targetRate) {
    Processor_MC* h = perChannel;
    const int32_t n = std::min(channels, kMaxChannels);
    if (n < 1) return true;
    bool grown = true;
    // No stale chain of an earlier, wider set-up survives.
    for (int32_t i = 0; i < kMaxChannels; ++i) {
        delete h->resamplers[i];
        h->resamplers[i] = nullptr;
        h->outputs[i] = nullptr;
    }
    for (PairChain*& p : h->pairs) {
        delete p;
        p = nullptr;
    }
    h->pairCount = n / 2;
    h->singleCount = n - 2 * h->pairCount;
    for (int32_t i = 0; i < n; ++i) {
        if (!h->inputs[i].resize(blockFrames)) grown = false;
    }
    for (int32_t k = 0; k < h->pairCount; ++k) {
        PairChain* chain =
            CreatePairedResampler(quality, sourceRate, targetRate, blockFrames, true);
        const int32_t most = chain != nullptr ? chain->GetMaxOutputLength(blockFrames) : 0;
        if (chain != nullptr &&
            (!h->inputs[2 * k].resize(blockFrames) || !h->inputs[2 * k + 1].resize(blockFrames) ||
             !h->pairInputs[k].resize(blockFrames) || !h->pairOutputs[2 * k].resize(most) ||
             !h->pairOutputs[2 * k + 1].resize(most))) {
            delete chain;
            chain = nullptr;
            grown = false;
        }
        h->pairs[k] = chain;
    }
    // The share of weights sized for the most outputs of a run, up to
    // kMostSharedOutputs (224 KiB at 14 taps, the float pairs' rows 112
    // KiB, within the nearest caches while the chains read it; outputs
    // beyond it each chain works out itself); the first pair chain
    // records, the others read. Without its
    // memory each chain works out its own weights (the same bits). The
    // pairs' loops built for AVX2 record and read (the 64-bit build's
    // double pairs; the 32-bit build's float pairs, with FMA).
    constexpr int32_t kMostSharedOutputs = 1024;
    r8b::SFracWeightShare& share = h->weightShare;
    oxa::memory::sys_aligned_free(share.weights);
    share = r8b::SFracWeightShare{};
    if (h->pairCount >= 2 && h->pairs[0] != nullptr) {
        const int32_t most =
            std::min(h->pairs[0]->GetMaxOutputLength(blockFrames), kMostSharedOutputs);
        const auto bytes = sizeof(double) * r8b::SFracWeightShare::DoublesFor<Pair>(most);
        share.weights =
            most > 0 ? static_cast<double*>(oxa::memory::sys_aligned_allocate(bytes, 64)) : nullptr;
        if (share.weights != nullptr) share.capacity = most;
    }
    for (int32_t k = 0; k < h->pairCount; ++k) {
        if (h->pairs[k] != nullptr)
            h->pairs[k]->ShareFractionalWeights(share.weights != nullptr ? &share : nullptr,
                                                k == 0);
    }
    for (int32_t c = 2 * h->pairCount; c < n; ++c) {
        h->resamplers[c] = CreateResampler(quality, sourceRate, targetRate, blockFrames);
        if (h->inputs[c].size() < blockFrames) {
            delete h->resamplers[c];
            h->resamplers[c] = nullptr;
        }
    }
    if (!grown) {
        // Without its buffers no chain runs (the block length drops to 0).
        for (int32_t i = 0; i < kMaxChannels; ++i) {
            delete h->resamplers[i];
            h->resamplers[i] = nullptr;
        }
        for (PairChain*& p : h->pairs) {
            delete p;
            p = nullptr;
        }
    }
    const int32_t chains = h->ChainCount();
    if (chains > 1 && resample::ProcessorCount() >= 2) {
        if (h->pool != nullptr) {
            h->pool->stop();
            delete h->pool;
        }
        h->pool = new (std::nothrow) oxa::threads::asyncproc_pool();
        // A pool that could not start every worker would leave channels out:
        // the channels then run on the calling thread.
        if (h->pool != nullptr && !h->pool->start(static_cast<uint32_t>(chains))) {
            h->pool->stop();
            delete h->pool;
            h->pool = nullptr;
        }
    }
    return grown;
}

uint32_t CResampleCoreR8BT::Setup(const SAudioFormat* mixFormat, const SAudioFormat* soundFormat,
                                  int32_t frames, double r) {
    if (mixFormat == nullptr || soundFormat == nullptr) return result::kOk;
    const int32_t mixChannels = static_cast<int32_t>(mixFormat->channels);
    const bool paired = mixChannels == 2 && soundFormat->channels > 1;
    if (blockFrames != 0) {
        const double tol = 1e-8 * std::max({1.0, std::fabs(ratio), std::fabs(r)});
        if (std::fabs(ratio - r) <= tol && frames == mixFrames && mixChannels == channels &&
            paired == (pairedHolder != nullptr)) {
            return result::kOk;
        }
    }
    channels = mixChannels;
    mixFrames = frames;
    // A mix block of source frames per run at a low output rate, rather than
    // a mix block of the source's: one run per source frame or so would wake
    // the channel workers that often.
    blockFrames = StagedFrames(frames, r);
    ratio = r;
    outputFrames = 0;
    outputOffset = 0;
    fedFrames = 0;
    mixedFrames = 0;
    // Target rate to the nearest hertz, halves away from zero; a ratio that
    // gives no usable rate (zero, negative, not a number) builds no chain and
    // the core then yields no output.
    const double target = std::round(soundFormat->sampleRate / r);
    const uint32_t targetRate = std::isfinite(target) && target >= 1.0 && target <= 4294967295.0
                                    ? static_cast<uint32_t>(target)
                                    : 0;
    bool otherKindExisted = false;
    bool buffersReady = true;
    if (paired) {
        if (perChannel != nullptr) {
            delete perChannel;
            perChannel = nullptr;
            otherKindExisted = true;
        }
        if (pairedHolder != nullptr) {
            delete pairedHolder->resampler;
            pairedHolder->resampler = nullptr;
        } else {
            pairedHolder = new (std::nothrow) Processor_X2(this);
        }
        if (pairedHolder != nullptr) {
            pairedHolder->output = nullptr;
            pairedHolder->resampler =
                CreatePairedResampler(quality, soundFormat->sampleRate, targetRate, blockFrames);
            if (!pairedHolder->input.resize(blockFrames)) {
                delete pairedHolder->resampler;
                pairedHolder->resampler = nullptr;
                buffersReady = false;
            }
        } else {
            buffersReady = false;
        }
    } else {
        if (pairedHolder != nullptr) {
            delete pairedHolder;
            pairedHolder = nullptr;
            otherKindExisted = true;
        }
        if (perChannel == nullptr) perChannel = new (std::nothrow) Processor_MC(this);
        buffersReady =
            perChannel != nullptr && SetupPerChannel(soundFormat->sampleRate, targetRate);
    }
    // Input buffers that could not grow to the block (no memory, or a block
    // beyond any buffer) are shorter than blockFrames: the mix kernels fill
    // blockFrames frames, so the block length drops to 0, which stages and
    // processes nothing, and the next Setup builds afresh.
    if (!buffersReady) blockFrames = 0;
    if (otherKindExisted || pendingInput > blockFrames) pendingInput = 0;
    return result::kOk;
}

int32_t CResampleCoreR8BT::Process(int32_t n, void* inputs, int32_t frames, void** outputs) {
    if (perChannel != nullptr) {
        const int32_t count = std::min(n, kMaxChannels);
        Processor_MC::ThreadProcessor job(perChannel, static_cast<Sample**>(inputs), frames, count);
        const int32_t chains = perChannel->ChainCount();
        const bool pooled = chains > 1 && perChannel->pool != nullptr &&
                            int64_t{frames} * count >= leastPooledSamples;
        // The pair chains read the first one's weights only when they run
        // after it, on this thread.
        r8b::SFracWeightShare& share = perChannel->weightShare;
        share.active = !pooled && share.weights != nullptr;
        if (pooled) {
            perChannel->pool->run(&job);
            ++pooledRuns;
        } else {
            if (++share.round == 0) share.round = 1;
            for (int32_t i = 0; i < chains; ++i) job.process(static_cast<uint32_t>(i));
        }
        processedChannels = n;
        *outputs = perChannel->outputs;
        return job.result.load(std::memory_order_relaxed);
    }
    if (pairedHolder != nullptr) {
        pairedHolder->output = nullptr;
        int32_t count = 0;
        if (pairedHolder->resampler != nullptr) {
            count = pairedHolder->resampler->Process(static_cast<Pair*>(inputs), frames,
                                                     pairedHolder->output);
        }
        processedChannels = n;
        *outputs = pairedHolder->output;
        return count;
    }
    return 0;
}

void CResampleCoreR8BT::Reset() {
    if (perChannel != nullptr) {
        for (Chain* c : perChannel->resamplers) {
            if (c != nullptr) c->Clear();
        }
        for (PairChain* p : perChannel->pairs) {
            if (p != nullptr) p->Clear();
        }
    } else if (pairedHolder != nullptr && pairedHolder->resampler != nullptr) {
        pairedHolder->resampler->Clear();
    }
    outputOffset = 0;
    pendingInput = 0;
    outputFrames = 0;
    fedFrames = 0;
    mixedFrames = 0;
}

}  // namespace ovix::OVIX_SFX_NS
