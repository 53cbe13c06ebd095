#include "mixer/sub_mix.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/services.h"
#include "core/system_impl.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

CSubMix::CSubMix() : TSourceForwarder<ISubMix>(kVoiceKindSubMix) {
    target_.ownerVoice = static_cast<ISubMix*>(this);
    target_.ownerSource = this;
}

CSubMix::~CSubMix() {
    if (system_ != nullptr) system_->RemoveSubMix(this);
}

uint32_t CSubMix::GetFormat(SAudioFormat* out) {
    if (out == nullptr) return result::kBadArgument;
    *out = format_;
    return result::kOk;
}

uint32_t CSubMix::Open(ISystem* system, const SAudioFormat* fmt) {
    if (system == nullptr || fmt == nullptr) return result::kBadArgument;
    {
        VoiceGuard g(*this);
        if (system_ != nullptr) return result::kOk;
        system_ = static_cast<CSystem*>(system);
        SAudioFormat f = kUnsetAudioFormat;
        f.sampleKind = kSampleKindFloat;
        f.channels = fmt->channels;
        f.bitsPerSample = 32;
        f.sampleRate = fmt->sampleRate;
        f.channelMask = fmt->channelMask;
        f.totalFrames = 0;
        NormalizeAudioFormat(&format_, &f);
        const uint32_t code = target_.bus.Open(&format_, 0, 0, nullptr, 0, 0);
        if (code != result::kOk) return code;
    }
    const uint32_t code = PrepareFormat(nullptr, nullptr);
    if (code != result::kOk) return code;
    CSystem* owner;
    {
        VoiceGuard g(*this);
        id_ = MakeObjectId(kTagSubMix, NextObjectId(kKindSubMix));
        opened_ = 1;
        owner = system_;
    }
    // Registered without the sub-mix's lock: the system lock comes first.
    owner->AddSubMix(this);
    return result::kOk;
}

uint32_t CSubMix::GlideVolume(float gain, uint64_t frames, uint32_t flags) {
    if (frames == 0) {
        SetVolume(gain);
        return result::kOk;
    }
    VoiceGuard g(*this);
    glide_ = SGlide{Gain(), std::clamp(gain, gainMin_, gainMax_), frames, 0, 0,
                    Gain(), (flags & kGlideHoldsSounds) != 0};
    holdsSounds_ = false;
    // Out of silence the sounds play from the first block on, which moves up
    // from 0 frame by frame: silenced, it would go out as silence and the
    // next one start with a step.
    if (std::fabs(glide_.to) > kSilentGainLimit) status_ &= ~kSourceSilentGain;
    gliding_.store(true, std::memory_order_release);
    return result::kOk;
}

uint64_t CSubMix::GlideFramesLeft() {
    VoiceGuard g(*this);
    return gliding_.load(std::memory_order_relaxed) ? glide_.length - glide_.done : 0;
}

void CSubMix::SetVolume(float gain) {
    VoiceGuard g(*this);
    gliding_.store(false, std::memory_order_release);
    holdsSounds_ = false;
    CSource::SetVolume(gain);
    // A glide out of silence cleared the bit at a gain of 0, which an
    // unchanged gain does not set again.
    StoreGain(Gain());
}

CSubMix::SGlideStep CSubMix::StepGlide(uint64_t pass, uint32_t frames) {
    if (!gliding_.load(std::memory_order_acquire)) return {};
    VoiceGuard g(*this);
    if (!gliding_.load(std::memory_order_relaxed)) return {};
    if (glide_.pass != pass) {
        glide_.pass = pass;
        glide_.blockFrom = Gain();
        glide_.done = std::min<uint64_t>(glide_.done + frames, glide_.length);
        // Each block's end from the glide's own start, not from the step
        // before: no rounding gathers over a long glide, and its end is `to`.
        const double at = static_cast<double>(glide_.done) / static_cast<double>(glide_.length);
        StoreGain(glide_.done == glide_.length
                      ? glide_.to
                      : static_cast<float>(glide_.from + (glide_.to - glide_.from) * at));
    }
    const bool ends = glide_.done == glide_.length;
    const SGlideStep step{true, glide_.blockFrom, Gain(), ends && glide_.holds};
    if (ends) {
        // From the next block on its sounds hold (the render pass reads it).
        holdsSounds_ = glide_.holds;
        gliding_.store(false, std::memory_order_release);
    }
    return step;
}

void CSubMix::StoreGain(float gain) {
    gain_.store(gain, std::memory_order_release);
    if (std::fabs(gain) <= kSilentGainLimit)
        status_ |= kSourceSilentGain;
    else
        status_ &= ~kSourceSilentGain;
}

uint32_t CSubMix::OnLastRelease() {
    target_.SetInputs(nullptr, 0);
    std::lock_guard<oxa::threads::recursive_mutex> g(target_.inputsLock);
    target_.ApplyPendingChanges(1);
    return result::kOk;
}

void CSubMix::OnAttachedToTarget(IRenderTarget* target) {
    auto* parent = static_cast<CRenderable*>(target);
    if (parent != nullptr && parent->ownerMaster != nullptr)
        target_.SetOwnerMaster(parent->ownerMaster);
}

uint32_t CreateSubMix(const ovix::SIdRecord*, void** out) {
    if (out == nullptr) return result::kInvalidHandle;
    auto* mix = new (std::nothrow) CSubMix();
    if (mix == nullptr) return result::kNoMemory;
    *out = mix->Interface();
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
