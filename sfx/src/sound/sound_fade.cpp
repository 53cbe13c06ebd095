// Fades, play-state events and the successor hand-over of a sound. All of it
// runs under the sound lock: the setters take it, the fade progress and the
// hand-over run inside the render pass, which holds it. The events and the
// successor's start are only queued here; they run once the lock is let go
// (sound_events.cpp).
#include <cmath>
#include <mutex>
#include <new>

#include "sfx/result.h"
#include "sound/sound_impl.h"

namespace ovix::OVIX_SFX_NS {

namespace {

using Guard = VoiceGuard;

// The curve's y at a over 0..length (pairs x, y).
double CurveAt(const std::vector<float>& curve, double a, double length) {
    // Both uses in FadeProgress pass the frames still left as a, so t falls from 1 to 0 and the
    // curve is read from its last point back to its first.
    const size_t count = curve.size() / 2;
    if (count == 1 || a < 0.0) return curve[1];
    const double t = a / length;
    // The segment is picked by index, which fits points spread evenly over x from 0 to 1. With
    // three points and a at a quarter of length, floor(0.25 * 2) is 0, the first segment.
    const size_t i = static_cast<size_t>(std::floor(t * static_cast<double>(count - 1)));
    // At a equal to length the index is already the last point, and there is no point after it to
    // interpolate towards.
    if (i + 1 >= count) return curve[2 * (count - 1) + 1];
    const double x0 = curve[2 * i], y0 = curve[2 * i + 1];
    const double x1 = curve[2 * i + 2], y1 = curve[2 * i + 3];
    if (x1 == x0) return y0;
    return y0 + (t - x0) * (y1 - y0) / (x1 - x0);
}

// Copies a caller's curve; false when memory runs out (the curve is left empty).
bool CopyCurve(std::vector<float>* out, const SCurvePoints* curve) {
    out->clear();
    // No curve counts as success: the empty vector makes FadeProgress use its linear ramp.
    if (curve == nullptr || curve->points == nullptr || curve->count == 0) return true;
    try {
        out->assign(curve->points, curve->points + 2 * static_cast<size_t>(curve->count));
    } catch (...) {
        out->clear();
        return false;
    }
    return true;
}

}  // namespace

// Sets outProgress from the play position: negative while the fade-out lies ahead, positive once
// it is under way. With 48000 frames in total, a 4800 frame fade and position 0 it becomes -43200.
// In a range, position and length are taken relative to the range.
void CSoundSW::ArmFadeOut() {
    if (fade_ == nullptr || fade_->outLength < 1 || fade_->outCount == 0) return;
    if (status_ & kSndRange) {
        fade_->outProgress = position_ - rangeStart_ + fade_->outLength - rangeLength_;
    } else {
        fade_->outProgress = position_ + fade_->outLength - TotalFrames();
    }
}

// For each direction a positive time sets the fade, zero removes it and a negative time leaves it
// as it is. Needs the sound lock. With forced, a fade-out is accepted even when TotalFrames() is
// negative.
uint32_t CSoundSW::SetFadeLocked(const SSoundFade* f, bool forced) {
    if (fade_ == nullptr) {
        fade_ = new (std::nothrow) SFadeState;
        if (fade_ == nullptr) return result::kNoMemory;
    }
    uint32_t code = result::kOk;
    const int64_t rate = format_.sampleRate;
    if (f->fadeInMs > 0) {
        // The product is 64 bits wide and the division truncates: 100 ms at 44100 Hz gives 4410
        // frames.
        fade_->inLength = f->fadeInMs * rate / 1000;
        fade_->inCount = f->fadeInCount;
        // When the copy fails the length and count stay set, so the fade still runs, linearly,
        // while the code reports the failure.
        if (!CopyCurve(&fade_->inCurve, f->fadeInCurve)) code = result::kNoMemory;
    } else if (f->fadeInMs == 0) {
        fade_->inLength = 0;
        fade_->inCount = 0;
        fade_->inRemaining = 0;
        fade_->gain = 1.0;
        fade_->inCurve.clear();
    }
    if (f->fadeOutMs > 0 && (forced || TotalFrames() >= 0)) {
        fade_->outLength = f->fadeOutMs * rate / 1000;
        fade_->outCount = f->fadeOutCount;
        if (!CopyCurve(&fade_->outCurve, f->fadeOutCurve)) code = result::kNoMemory;
    } else if (f->fadeOutMs == 0) {
        fade_->outLength = 0;
        fade_->outCount = 0;
        fade_->outProgress = 0;
        fade_->outCurve.clear();
    }
    // A null fade_ stands for no fade at all, which the other methods test before touching the
    // state.
    if (fade_->inLength == 0 && fade_->outLength == 0) {
        delete fade_;
        fade_ = nullptr;
        return code;
    }
    // A sound that is not playing gets its fade-out armed by OnStartedEvent instead.
    if (status_ & kSndPlaying) ArmFadeOut();
    return code;
}

// Each child is locked while this sound's lock is held, so the lock order is parent before child.
// A failure does not end the loop, and the first failing code is returned.
uint32_t CSoundSW::SetFade(const SSoundFade* fade) {
    if (fade == nullptr) return result::kBadArgument;
    Guard lock(*this);
    uint32_t code = SetFadeLocked(fade, false);
    for (CSoundSW* child : children_) {
        const uint32_t c = child->SetFade(fade);
        if (code == result::kOk) code = c;
    }
    return code;
}

// A fade-out already set and still ahead is brought forward, and the argument is then ignored; one
// already running is left alone. The argument's fade-out is used only when none is set.
uint32_t CSoundSW::StartFadeOut(const SSoundFade* fade) {
    Guard lock(*this);
    const bool set = fade_ != nullptr && fade_->outLength >= 1 && fade_->outCount != 0;
    if (set && fade_->outProgress < 0) {
        fade_->outProgress = -1;  // begins with the next block
    } else if (!set && fade != nullptr && fade->fadeOutMs > 0) {
        SSoundFade out = *fade;
        out.fadeInMs = -1;  // the fade-in stays as it is
        // The -1 has to come after SetFadeLocked, which on a playing sound arms the fade from the
        // position.
        if (SetFadeLocked(&out, true) == result::kOk && fade_ != nullptr) fade_->outProgress = -1;
    }
    return result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Events

void CSoundSW::OnStartedEvent(uint32_t flags) {
    if (fade_ != nullptr) {
        // A count of zero means the fade is used up.
        if (fade_->inLength > 0 && fade_->inCount != 0) {
            fade_->inRemaining = fade_->inLength;
            fade_->gain = 0.0;
        }
        ArmFadeOut();
    }
    if ((flags & kPlayNoCallback) == 0) QueueEvent(EEvent::kStarted);
}

// A rewind uses up one pass of each fade and rearms it only if another is left. A count of 2 fades
// the first pass and the one after the first rewind; the next rewind takes it from 1 to 0.
void CSoundSW::OnRewoundEvent() {
    if (fade_ != nullptr) {
        const int32_t in_count = fade_->inCount;
        if (in_count > 0) --fade_->inCount;
        if (in_count > 1) {
            fade_->inRemaining = fade_->inLength;
            fade_->gain = 0.0;
        }
        const int32_t out_count = fade_->outCount;
        if (out_count > 0) --fade_->outCount;
        if (out_count > 1) ArmFadeOut();
    }
    status_ &= ~kSndEndOfData;
    QueueEvent(EEvent::kRewound);
}

// A stop also uses up a pass, so a fade with a count of 1 does not run on the next start.
// kPlayNoCallback holds back only the event, not the counting.
void CSoundSW::OnStoppedEvent(uint32_t flags) {
    if (fade_ != nullptr) {
        if (fade_->inCount > 0) --fade_->inCount;
        if (fade_->outCount > 0) --fade_->outCount;
    }
    if (parent_ != nullptr) ChildStopped();
    if ((flags & kPlayNoCallback) == 0) QueueEvent(EEvent::kStopped);
}

void CSoundSW::OnSoughtEvent() {
    // The position has moved, so the distance to the fade-out is worked out again; the fade-in is
    // not restarted.
    if (fade_ != nullptr && (status_ & kSndPlaying)) ArmFadeOut();
    status_ &= ~kSndEndOfData;
}

// Unlike OnRewoundEvent, this restarts the fades without using up a pass.
void CSoundSW::RearmAfterRangeEnd() {
    if (fade_ == nullptr) return;
    if (fade_->inLength > 0 && fade_->inCount != 0) {
        fade_->inRemaining = fade_->inLength;
        fade_->gain = 0.0;
    }
    ArmFadeOut();
}

// ---------------------------------------------------------------------------------------------
// Fade progress

void CSoundSW::FadeProgress(uint32_t frames) {
    // Advances the fades by one block and leaves the gain reached at its end. A running fade-out
    // replaces the fade-in's gain; the two are not multiplied.
    if (frames == 0 || fade_ == nullptr) return;
    SFadeState& f = *fade_;
    const int64_t n = frames;
    f.gain = 1.0;
    if (f.inLength >= 1 && f.inRemaining >= 1 && f.inCount != 0) {
        f.inRemaining -= n;
        if (f.inRemaining >= 1) {
            // With 4800 frames in all and 3600 left, the linear gain is 0.25.
            f.gain = !f.inCurve.empty() ? CurveAt(f.inCurve, static_cast<double>(f.inRemaining),
                                                  static_cast<double>(f.inLength))
                                        : static_cast<double>(f.inLength - f.inRemaining) /
                                              static_cast<double>(f.inLength);
        } else {
            f.gain = 1.0;
            f.inRemaining = 0;
            QueueEvent(EEvent::kFadeInComplete);
        }
    }
    if (f.outLength >= 1 && f.outCount != 0 && (status_ & kSndRewindPlay) == 0) {
        int64_t& p = f.outProgress;
        if (p < 0) {
            p += n;
            // Zero matches neither branch, so a countdown landing exactly there would never start
            // the fade. The block that crosses zero is not lowered yet; the ramp begins with the
            // next call.
            if (p == 0 || p == 1) p = 1;
            // Later blocks may get here again, but StartCrossfadeSuccessor clears the link on its
            // first run and then does nothing.
            if (p + f.outLength >= 1 && kind_ == kVoiceKindSound) StartCrossfadeSuccessor();
        } else if (p > 0) {
            p += n;
            if (f.outLength - p < 1) {
                p = 0;
                f.gain = 0.0;
                // Only a range with at least two loops left and no successor linked plays on after
                // its fade-out.
                if ((status_ & kSndRange) == 0 || loopsLeft_ < 2 || next_ != nullptr) {
                    status_ |= kSndFinished;
                }
                QueueEvent(EEvent::kFadeOutComplete);
                // Parked at the full length, progress stays positive, so further blocks come back
                // here and keep the gain at 0 instead of the 1.0 set above.
                f.outProgress = f.outLength;
            } else {
                const double left = static_cast<double>(f.outLength - p);
                f.gain = !f.outCurve.empty()
                             ? CurveAt(f.outCurve, left, static_cast<double>(f.outLength))
                             : 1.0 - static_cast<double>(p) / static_cast<double>(f.outLength);
            }
        }
    }
}

uint32_t CSoundSW::TakePendingFadeFrames() {
    if (fade_ == nullptr) return 0;
    // Read and cleared together, so the same frames are not handed out twice.
    const uint32_t frames = fade_->pendingFrames;
    fade_->pendingFrames = 0;
    return frames;
}

void CSoundSW::ApplyFadeFrames(uint32_t frames) { FadeProgress(frames); }

// ---------------------------------------------------------------------------------------------
// Successor

uint32_t CSoundSW::SetSuccessor(ISound* next, bool crossfade) {
    CSoundSW* successor = nullptr;
    if (next != nullptr) {
        if (next->GetType() != kVoiceKindSound) return result::kAlreadyRegistered;
        successor = static_cast<CSoundSW*>(CSound::FromInterface(next));
        // A sound may be linked to itself; it then has no other sound's buffers to prepare.
        if (successor != this) {
            // Queue its first buffers now, under its lock alone: another
            // thread may link the two the other way round.
            Guard next_lock(*successor);
            if (successor->Streaming()) {
                successor->RequeueUnlisted();
                successor->PostFill();
            }
        }
    }
    Guard lock(*this);
    next_ = successor;
    crossfade_ = (crossfade && successor != nullptr) ? 1 : 0;
    return result::kOk;
}

uint32_t CSoundSW::SetNextSound(ISound* next) { return SetSuccessor(next, false); }
uint32_t CSoundSW::SetCrossfadeSound(ISound* next) { return SetSuccessor(next, true); }

void CSoundSW::StartCrossfadeSuccessor() {
    if (!crossfade_ || next_ == nullptr) return;
    CSoundSW* successor = next_;
    // Queued ahead of the start, so the host's callback runs before the successor plays. No
    // resampler is handed over, as this sound is still fading and needs its own.
    QueueEvent(EEvent::kSuccessorStarting, successor);
    QueueSuccessorStart(successor, 0, nullptr);
    next_ = nullptr;
    crossfade_ = 0;
}

void CSoundSW::OnRenderFinished(uint32_t unused_frames) {
    RenderScope scope(renderThread_);
    if ((status_ & kSndFinished) == 0) return;
    if ((status_ & kSndStopped) == 0) Stop(0);
    // A crossfade link is left to FadeProgress; only a plain successor is started from here.
    if (next_ == nullptr || crossfade_) return;
    CSoundSW* successor = next_;
    // The successor continues with this sound's filter state when it
    // resamples alike (ContinuesResampling); otherwise this sound's end was
    // pushed out of the delay line by its tail.
    IResampler* handed = nullptr;
    if (ContinuesResampling(*successor)) {
        handed = resampler_;
        // Ownership moves with the queued event, which either gives the resampler to the successor
        // or destroys it; this sound must not keep the pointer.
        resampler_ = nullptr;
    }
    // The unused frames become the start offset that the successor passes to PlayWithOffset.
    QueueSuccessorStart(successor, static_cast<int32_t>(unused_frames), handed);
    next_ = nullptr;
    crossfade_ = 0;
}

}  // namespace ovix::OVIX_SFX_NS
