#include "mixer/sub_mix.h"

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
