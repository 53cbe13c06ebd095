// Block delivery to the render pass. All three hooks run on the bus render
// thread with the sound lock held by the render pass; in steady state they
// allocate nothing (the pass copy of a sound on several buses grows once).
#include <cmath>
#include <cstring>

#include "sound/sound_impl.h"

namespace ovix::OVIX_SFX_NS {

void CSoundSW::PrepareRender(SSoundRenderJob* job, uint64_t pass_id, const void* bus) {
    if (pass_id != lastPass_) {
        lastPass_ = pass_id;
        lastBus_ = bus;
        busCounter_ = 1;
        passCopyUsed_ = 0;  // a pass that skipped some bus must not leave stale frames
    }
    job->block = nullptr;
    job->frames = 0;
    job->format = &format_;
    job->newBlock = 1;
    job->channelGains = channelGains_.empty() ? nullptr : channelGains_.data();
    job->speakerMap = speakerMap_;
    job->openFlags = openFlags_;
    job->resamplerKind = resamplerKind_;
    job->resampler = resampler_;
    if (isDop_) {
        // DoP data must reach the output bit for bit.
        job->gain = 1.0;
        job->rate = 1.0;
        return;
    }
    const size_t buses = outputs_.empty() ? 1 : outputs_.size();
    job->gain = job->gain * static_cast<double>(Gain()) * static_cast<double>(gainFactor_) /
                static_cast<double>(buses);
    if (fade_ != nullptr && (fade_->inRemaining > 0 || fade_->outProgress >= 1)) {
        job->gain *= fade_->gain;
    }
    if (!chain_.empty() && job->effects == nullptr) job->effects = &chain_;
    double rate = pitch_;
    // The Doppler rate factor of the last positional update.
    if (posState_) rate *= static_cast<double>(posState_->rateFactor);
    job->rate = rate;
}

// The first block of silence after the end always goes out; more follow
// while the resampler has not yet mixed output up to the sound's last source
// frame (its delay grows with the down-sampling ratio: at a very low output
// rate it spans many blocks). A chain that gives nothing for the silence of
// 4096 output frames beyond the first block is given up.
bool CSoundSW::TailWanted() {
    auto* core = static_cast<CResampleCoreR8BT*>(resampler_);
    if (!tailFed_) {
        tailFed_ = true;
        inTail_ = true;
        tailInputEnd_ = core->fedFrames;
        return true;
    }
    const double ratio = core->ratio;
    if (!(ratio > 0) || !std::isfinite(ratio)) return false;
    const double silence = static_cast<double>(core->fedFrames - tailInputEnd_);
    if (silence > tailFrames_ + 4096.0 * ratio) return false;
    return static_cast<double>(core->mixedFrames) * ratio < static_cast<double>(tailInputEnd_);
}

// The block source hands over up to the frames per read whatever the pass
// wants; the pass consumes what it needs and AdvanceBlock moves on.
uint32_t CSoundSW::FetchBlock(const void** block, uint32_t /*frames_wanted*/, const void* bus) {
    const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
    if (bus != lastBus_) {
        lastBus_ = bus;
        const uint16_t before = busCounter_++;
        if (before > 0) {
            // A later bus of the same pass: the frames the first bus consumed.
            *block = passCopyUsed_ != 0 ? passCopy_.data() : nullptr;
            return frame_bytes != 0 ? passCopyUsed_ / frame_bytes : 0;
        }
    }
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
                const uint32_t answer = callback_ != nullptr ? callback_->OnRangeEnd(this) : 1;
                if (answer == 0) {
                    // Playing on ends the range for good; kept active, every
                    // later end of data would ask again and never finish.
                    status_ &= ~kSndRange;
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
            if (resampling_ && tailFrames_ != 0 && resampler_ != nullptr && TailWanted()) {
                // The resampler still holds the end of the sound in its delay
                // line: push it out with silence before finishing.
                block_ = tailSilence_.data();
                blockLeft_ = tailFrames_;
                blockExtra_ = 0;
                *block = block_;
                return blockLeft_;
            }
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
            if ((status_ & kSndRange) && (status_ & kSndEndOfData) == 0 && rangeLength_ != 0) {
                const int64_t end = rangeStart_ + rangeLength_;
                if (position_ + static_cast<int64_t>(n) >= end) {
                    status_ |= kSndEndOfData | kSndEndOfRange;
                    const int64_t before_end = end - position_;
                    if (before_end > 0) {
                        // The frames after the range end stay for an OnRangeEnd that plays on.
                        blockExtra_ = n - static_cast<uint32_t>(before_end);
                        blockLeft_ = static_cast<uint32_t>(before_end);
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
    const size_t buses = outputs_.size();
    if (buses >= 2) {
        if (busCounter_ <= 1) {
            // First bus of the pass: keep what it consumed for the others.
            if (n > blockLeft_) n = blockLeft_;
            const size_t bytes = static_cast<size_t>(n) * frame_bytes;
            if (passCopyUsed_ + bytes > passCopy_.size()) {
                try {
                    passCopy_.resize(passCopyUsed_ + bytes);
                } catch (...) {
                    passCopyUsed_ = 0;
                    passCopy_.clear();
                    passCopy_.shrink_to_fit();
                }
            }
            if (passCopyUsed_ + bytes <= passCopy_.size() && bytes != 0) {
                std::memcpy(passCopy_.data() + passCopyUsed_, block_, bytes);
                passCopyUsed_ += static_cast<uint32_t>(bytes);
            }
        } else {
            if (busCounter_ >= buses) {
                passCopyUsed_ = 0;
                lastPass_ = ~0ull;
                lastBus_ = nullptr;
                busCounter_ = 0;
            }
            return;
        }
    }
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
