// Block delivery to the render pass. All three hooks run on the bus render
// thread with the sound lock held by the render pass; in steady state they
// allocate nothing, but for the kept blocks of a sound on several buses.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/sound_impl.h"

namespace ovix::OVIX_SFX_NS {

CSoundSW::SOutputState::~SOutputState() {
    if (resampler != nullptr) resampler->Destroy();
}

CSoundSW::SOutputState* CSoundSW::OutputStateFor(const void* bus) {
    if (outputs_.size() < 2) {
        if (!outputStates_.empty()) ResetOutputStates(true);
        return nullptr;
    }
    for (const auto& state : outputStates_)
        if (state->bus == bus) return state.get();
    // A new output (made once per bus, on the render thread).
    try {
        auto state = std::make_unique<SOutputState>();
        state->bus = bus;
        // A new output starts at the oldest block kept: with the others
        // when they all start together (nothing is let go before every
        // output has a state), a few blocks back when it joins later.
        state->block = firstKeptBlock_;
        if (!outputStates_.empty() && resampler_ != nullptr)
            state->resampler = CreateSoundResampler(static_cast<uint32_t>(resamplerKind_));
        outputStates_.push_back(std::move(state));
    } catch (...) {
        return nullptr;
    }
    return outputStates_.back().get();
}

void CSoundSW::ResetOutputStates(bool drop) {
    fetchOutput_ = nullptr;
    fromKept_ = false;
    keptHead_ = 0;
    keptCount_ = 0;
    firstKeptBlock_ = 0;
    if (drop) {
        outputStates_.clear();
        return;
    }
    for (const auto& state : outputStates_) {
        state->block = 0;
        state->offset = 0;
        state->firstTailBlock = UINT64_MAX;
        state->done = false;
        if (state->resampler != nullptr) state->resampler->Reset();
    }
}

uint64_t CSoundSW::KeptFramesAhead(const SOutputState& output) const {
    const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
    if (frame_bytes == 0) return 0;
    uint64_t frames = 0;
    for (uint64_t b = std::max(output.block, firstKeptBlock_); b < firstKeptBlock_ + keptCount_;
         ++b)
        frames += Kept(b).bytes.size() / frame_bytes;
    return frames > output.offset ? frames - output.offset : 0;
}

void CSoundSW::RestartOutputTails() {
    for (const auto& state : outputStates_) {
        state->firstTailBlock = UINT64_MAX;
        state->done = false;
    }
}

CSoundSW::SKeptBlock* CSoundSW::KeepNewBlock(size_t bytes) {
    try {
        if (bytes > keptLargest_) {
            // Every slot is made ready for the largest block at once: a
            // steady state then allocates nothing.
            keptLargest_ = bytes;
            for (SKeptBlock& slot : keptRing_) slot.bytes.reserve(bytes);
        }
        if (keptCount_ == keptRing_.size()) {
            // Grow, keeping the blocks in order from slot 0.
            std::vector<SKeptBlock> grown(keptRing_.size() * 2 + 4);
            for (size_t i = 0; i < keptCount_; ++i)
                grown[i] = std::move(keptRing_[(keptHead_ + i) % keptRing_.size()]);
            for (size_t i = keptCount_; i < grown.size(); ++i) grown[i].bytes.reserve(keptLargest_);
            keptRing_ = std::move(grown);
            keptHead_ = 0;
        }
    } catch (...) {
        return nullptr;
    }
    ++keptCount_;
    return &Kept(firstKeptBlock_ + keptCount_ - 1);
}

bool CSoundSW::OutputsBehind() const {
    for (const auto& state : outputStates_)
        if (!state->done && state->block < firstKeptBlock_ + keptCount_) return true;
    return false;
}

SourceFilterArray* CSoundSW::OutputSourceFilters(const void* bus) {
    SOutputState* state = OutputStateFor(bus);
    if (state == nullptr || state == outputStates_[0].get()) return &SourceFilters();
    // The sound's filters with this output's own state: set-up and
    // coefficients follow the sound's.
    const SourceFilterArray& own = SourceFilters();
    bool same = state->filters.size() == own.size();
    for (size_t i = 0; same && i < own.size(); ++i)
        same = state->filters[i] != nullptr && own[i] != nullptr &&
               state->filters[i]->kind == own[i]->kind;
    if (!same) {
        state->filters.clear();
        try {
            for (const auto& f : own) {
                SourceFilter* copy = f != nullptr
                                         ? filter::CreateBiQuadFilterOf<bus_sample_t>(f->setup.type)
                                         : nullptr;
                if (copy == nullptr) {
                    state->filters.clear();
                    return &SourceFilters();
                }
                state->filters.emplace_back(copy);
            }
        } catch (...) {
            state->filters.clear();
            return &SourceFilters();
        }
    }
    for (size_t i = 0; i < own.size(); ++i) state->filters[i]->CopyFrom(*own[i]);
    return &state->filters;
}

void CSoundSW::PrepareRender(SSoundRenderJob* job, uint64_t /*pass_id*/, const void* bus) {
    SOutputState* state = OutputStateFor(bus);
    job->block = nullptr;
    job->frames = 0;
    job->format = &format_;
    job->newBlock = 1;
    job->channelGains = channelGains_.empty() ? nullptr : channelGains_.data();
    job->speakerMap = speakerMap_;
    job->openFlags = openFlags_;
    job->resamplerKind = resamplerKind_;
    job->resampler =
        state != nullptr && state != outputStates_[0].get() ? state->resampler : resampler_;
    if (isDop_) {
        // DoP data must reach the output bit for bit.
        job->gain = 1.0;
        job->rate = 1.0;
        return;
    }
    const size_t buses = outputs_.empty() ? 1 : outputs_.size();
    const bool fading = fade_ != nullptr && (fade_->inRemaining > 0 || fade_->outProgress >= 1);
    if constexpr (kWideBuild) {
        // Voice gain x decibel gain / outputs is one factor formed in single
        // precision; the bus's gain and the fade factor multiply it in double.
        const float factor = Gain() * gainFactor_ / static_cast<float>(buses);
        job->gain = job->gain * static_cast<double>(factor);
        if (fading) job->gain *= fade_->gain;
    } else {
        // The job's gain is a float in this build: replay-gain factor x voice
        // gain x the bus's gain / outputs, each step rounded to float, then
        // the fade factor (a float as well).
        float gain = gainFactor_ * Gain();
        gain = gain * static_cast<float>(job->gain);
        gain = gain / static_cast<float>(buses);
        if (fading) gain = gain * static_cast<float>(fade_->gain);
        job->gain = gain;
    }
    if (!chain_.empty() && job->effects == nullptr) job->effects = &chain_;
    // The mixer's ratio is never negative (the 32-bit build keeps a negative
    // pitch, which holds the sound still).
    double rate = std::max(pitch_, 0.0);
    // The Doppler rate factor of the last positional update; the 32-bit
    // build forms the product in single precision.
    if (posState_) {
        if constexpr (kWideBuild)
            rate *= static_cast<double>(posState_->rateFactor);
        else
            rate = static_cast<float>(rate) * posState_->rateFactor;
    }
    job->rate = rate;
}

// The first block of silence after the end always goes out; more follow
// while the resampler has not yet mixed output up to the sound's last source
// frame (its delay grows with the down-sampling ratio: at a very low output
// rate it spans many blocks). A chain that gives nothing for the silence of
// 4096 output frames beyond the first block is given up.
bool CSoundSW::ResamplerBehind(IResampler* resampler, int64_t end) const {
    auto* core = static_cast<CResampleCoreR8BT*>(resampler);
    const double ratio = core != nullptr ? core->ratio : 0.0;
    if (!(ratio > 0) || !std::isfinite(ratio)) return false;
    const double silence = static_cast<double>(core->fedFrames - end);
    if (silence > tailFrames_ + 4096.0 * ratio) return false;
    return static_cast<double>(core->mixedFrames) * ratio < static_cast<double>(end);
}

IResampler* CSoundSW::OutputResampler(size_t index) const {
    return index == 0 ? resampler_ : outputStates_[index]->resampler;
}

bool CSoundSW::HandsResamplerOn() const {
    // Only the single output's resampler is handed on (OnRenderFinished).
    return next_ != nullptr && crossfade_ == 0 && outputStates_.empty() &&
           ContinuesResampling(*next_);
}

bool CSoundSW::ContinuesResampling(const CSoundSW& successor) const {
    // The successor goes on where this sound's samples stop only when it
    // feeds the chain the same conversion: at another source rate or channel
    // count its set-up rebuilds the chain (and this sound's end, still in
    // the delay line, would be lost), and a successor that does not resample
    // at all would carry that end unheard to whichever later sound resamples
    // alike again. The formats are read without the successor's lock: they
    // are its open's and do not change while it is linked.
    return &successor != this && resampler_ != nullptr &&
           successor.resamplerKind_ == resamplerKind_ &&
           successor.Format().sampleRate == format_.sampleRate &&
           successor.Format().channels == format_.channels;
}

bool CSoundSW::TailWanted() {
    if (!tailFed_) {
        tailFed_ = true;
        inTail_ = true;
        tailInputEnd_ = static_cast<CResampleCoreR8BT*>(resampler_)->fedFrames;
        for (size_t i = 0; i < outputStates_.size(); ++i) {
            SOutputState& output = *outputStates_[i];
            const auto* core = static_cast<CResampleCoreR8BT*>(OutputResampler(i));
            output.tailInputEnd = (core != nullptr ? core->fedFrames : 0) +
                                  static_cast<int64_t>(KeptFramesAhead(output));
            output.firstTailBlock = firstKeptBlock_ + keptCount_;
        }
        return true;
    }
    if (outputStates_.empty()) return ResamplerBehind(resampler_, tailInputEnd_);
    for (size_t i = 0; i < outputStates_.size(); ++i)
        if (!outputStates_[i]->done &&
            ResamplerBehind(OutputResampler(i), outputStates_[i]->tailInputEnd))
            return true;
    return false;
}

// The block source hands over up to the frames per read whatever the pass
// wants; the pass consumes what it needs and AdvanceBlock moves on.
uint32_t CSoundSW::FetchBlock(const void** block, uint32_t /*frames_wanted*/, const void* bus) {
    const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
    fetchOutput_ = OutputStateFor(bus);
    fromKept_ = false;
    if (fetchOutput_ == nullptr || frame_bytes == 0) return FetchSoundBlock(block);
    SOutputState& output = *fetchOutput_;
    if (output.block < firstKeptBlock_) {
        output.block = firstKeptBlock_;
        output.offset = 0;
    }
    if (output.block >= firstKeptBlock_ + keptCount_) {
        // The newest: the sound's next block, taken whole and kept for all.
        const void* data = nullptr;
        const uint32_t n = FetchSoundBlock(&data);
        *block = nullptr;
        if (n == 0 || data == nullptr) return 0;
        const size_t size = static_cast<size_t>(n) * frame_bytes;
        SKeptBlock* slot = KeepNewBlock(size);
        if (slot == nullptr) return 0;
        const auto* bytes = static_cast<const uint8_t*>(data);
        slot->bytes.assign(bytes, bytes + size);
        slot->tail = inTail_;
        AdvanceSound(n);
        output.block = firstKeptBlock_ + keptCount_ - 1;
        output.offset = 0;
    }
    const SKeptBlock& block_kept = Kept(output.block);
    if (block_kept.tail && output.offset == 0 && output.block > output.firstTailBlock) {
        // Alone, this output would take more silence only while its
        // resampler has not given out the sound's end.
        size_t index = 0;
        while (outputStates_[index].get() != &output) ++index;
        if (output.done || !ResamplerBehind(OutputResampler(index), output.tailInputEnd)) {
            output.done = true;
            *block = nullptr;
            return 0;
        }
    }
    const std::vector<uint8_t>& kept = block_kept.bytes;
    const uint32_t frames = static_cast<uint32_t>(kept.size() / frame_bytes);
    if (output.offset >= frames) return 0;
    fromKept_ = true;
    *block = kept.data() + static_cast<size_t>(output.offset) * frame_bytes;
    return frames - output.offset;
}

uint32_t CSoundSW::FetchSoundBlock(const void** block) {
    if (blockLeft_ != 0) {
        *block = block_;
        return blockLeft_;
    }
    bool signalled = false;
    RenderScope scope(renderThread_);
    for (;;) {
        const bool range = (status_ & kSndRange) != 0;
        if (range &&
            ((status_ & kSndEndOfRange) || ((status_ & kSndEndOfData) && !HasFilledWaiting()))) {
            status_ &= ~(kSndEndOfData | kSndEndOfRange);
            if (loopsLeft_ >= 2) RewindLocked(true);  // drops the rest of the block
            if (loopsLeft_ > 0) --loopsLeft_;
            if (loopsLeft_ == 0) {
                // Asked here, under the lock, unlike the queued events: the
                // answer decides what this fetch hands out.
                const uint32_t answer = callback_ != nullptr ? callback_->OnRangeEnd(this) : 1;
                if (answer == 0) {
                    // Playing on ends the range for good; kept active, every
                    // later end of data would ask again and never finish.
                    // The end the fill found in the data stays found.
                    status_ &= ~kSndRange;
                    if (endMark_) status_ |= kSndEndOfData;
                    RearmAfterRangeEnd();
                    // Play on past the range: the frames cut off the last block first.
                    if (blockExtra_ != 0) {
                        blockLeft_ = blockExtra_;
                        blockExtra_ = 0;
                        *block = block_;
                        return blockLeft_;
                    }
                    continue;
                }
                status_ |= kSndEndOfData;
                signalled = true;
            }
        }
        *block = nullptr;
        if ((status_ & kSndEndOfData) && (signalled || !HasFilledWaiting())) {
            // With several outputs, one that resamples may need the silence
            // while this one does not.
            if ((resampling_ || !outputStates_.empty()) && tailFrames_ != 0 &&
                resampler_ != nullptr && !HandsResamplerOn() && TailWanted()) {
                // The resampler still holds the end of the sound in its delay
                // line: push it out with silence before finishing.
                block_ = tailSilence_.data();
                blockLeft_ = tailFrames_;
                blockExtra_ = 0;
                *block = block_;
                return blockLeft_;
            }
            // Other outputs still have frames of the sound to render.
            if (OutputsBehind()) return 0;
            inTail_ = false;
            loopsLeft_ = rangeLoops_;
            status_ |= kSndFinished;
            return 0;
        }
        const void* data = nullptr;
        uint32_t n = FetchSource(&data, framesPerRead_);
        if (n != 0) {
            block_ = static_cast<const uint8_t*>(data);
            blockLeft_ = n;
            blockExtra_ = 0;
            // The range's end is looked for until it is found, though the
            // fill may have reached the end of the data long before: a range
            // set while the sound plays (the next part of a file that plays
            // on) ends where it says.
            if ((status_ & kSndRange) && (status_ & kSndEndOfRange) == 0 && rangeLength_ != 0) {
                const int64_t end = rangeStart_ + rangeLength_;
                if (position_ + static_cast<int64_t>(n) >= end) {
                    status_ |= kSndEndOfData | kSndEndOfRange;
                    const int64_t before_end = end - position_;
                    if (before_end > 0) {
                        // The frames after the range end stay for an OnRangeEnd that plays on.
                        blockExtra_ = n - static_cast<uint32_t>(before_end);
                        blockLeft_ = static_cast<uint32_t>(before_end);
                    } else {
                        // The range ended with the block before: none of
                        // this one plays unless OnRangeEnd plays on.
                        blockExtra_ = n;
                        blockLeft_ = 0;
                        continue;
                    }
                }
            }
            *block = block_;
            return blockLeft_;
        }
        if ((status_ & kSndEndOfData) == 0) return 0;  // silence for this pass
    }
}

void CSoundSW::AdvanceBlock(SSoundRenderJob* job) {
    uint32_t n = job->consumed;
    const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
    if (fromKept_ && fetchOutput_ != nullptr && frame_bytes != 0) {
        fromKept_ = false;
        SOutputState& output = *fetchOutput_;
        const uint32_t frames =
            static_cast<uint32_t>(Kept(output.block).bytes.size() / frame_bytes);
        output.offset = std::min(output.offset + n, frames);
        if (output.offset == frames) {
            ++output.block;
            output.offset = 0;
        }
        // Blocks every output has rendered go (an output that never renders
        // holds back no more than 64).
        if (outputStates_.size() < outputs_.size() && keptCount_ < 64) return;
        uint64_t oldest = UINT64_MAX;
        for (const auto& state : outputStates_)
            if (!state->done) oldest = std::min(oldest, state->block);
        while (keptCount_ != 0 && firstKeptBlock_ < oldest) {
            keptHead_ = (keptHead_ + 1) % keptRing_.size();
            --keptCount_;
            ++firstKeptBlock_;
        }
        return;
    }
    AdvanceSound(n);
}

void CSoundSW::AdvanceSound(uint32_t n) {
    const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
    if (n > blockLeft_) n = blockLeft_;
    if (block_ != nullptr) block_ += static_cast<size_t>(n) * frame_bytes;
    blockLeft_ -= n;
    if (inTail_) return;  // the flush is not part of the sound: no position, no fade
    position_ += n;
    if (pendingFrames_ != 0) {
        // The old block's frames after a rewind without flush are used up:
        // the rewound data starts.
        if (pendingFrames_ <= n) {
            pendingFrames_ = 0;
            position_ = 0;
        } else {
            pendingFrames_ -= n;
        }
    }
    FadeProgress(n);
    RefreshSnapshot();
}

}  // namespace ovix::OVIX_SFX_NS
