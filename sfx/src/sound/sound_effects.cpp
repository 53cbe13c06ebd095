// The software sound's effect chain: the chain lives on a private sub-mix
// whose only input is the sound; the render pass mixes the sound into that
// sub-mix, runs the chain there and mixes the result into the sound's buses.
#include <algorithm>
#include <mutex>
#include <new>

#include "sfx/library.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sound/sound_impl.h"

namespace ovix::OVIX_SFX_NS {

namespace {

using Guard = VoiceGuard;

// A new sub-mix from the library's create entry, opened on `format`; null
// with the failure code in `code`.
ISubMix* OpenEffectSubMix(CSystem* system, const SAudioFormat& format, uint32_t* code) {
    const ovix::SIdRecord id{kIdSubMix, 1, kEngineFamily};
    void* out = nullptr;
    if (ILibrary::QueryInterface(&id, &out) != result::kOk || out == nullptr) {
        *code = result::kNoMemory;
        return nullptr;
    }
    auto* sub = static_cast<ISubMix*>(out);
    *code = sub->Open(system, &format);
    if (*code != result::kOk) {
        sub->Release();
        return nullptr;
    }
    return sub;
}

}  // namespace

SAudioFormat CSoundSW::EffectBusFormat(const SEffectChain* chain) {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kSampleKindFloat;
    f.bitsPerSample = 32;
    f.sampleRate = format_.sampleRate;
    f.channelMask = format_.channelMask;
    for (IVoice* bus : outputs_) {
        if (bus != nullptr && bus->GetType() == kVoiceKindSubMix) {
            bus->GetFormat(&f);
            break;
        }
    }
    uint32_t channels = format_.channels;
    for (uint32_t i = 0; chain != nullptr && i < chain->count; ++i) {
        if (chain->entries[i].effect != nullptr)
            channels = std::max(channels, chain->entries[i].channels);
    }
    f.channels = static_cast<uint16_t>(channels);
    f.totalFrames = 0;
    SAudioFormat normal;
    NormalizeAudioFormat(&normal, &f);
    return normal;
}

uint32_t CSoundSW::SetEffectChain(const SEffectChain* chain) {
    const bool given = chain != nullptr && chain->count != 0 && chain->entries != nullptr;
    ISubMix* made = nullptr;
    if (given) {
        SAudioFormat format;
        CSystem* system;
        bool open;
        {
            Guard lock(*this);
            open = (status_ & kSndStreamOpen) != 0 && system_ != nullptr;
            system = system_;
            format = open ? EffectBusFormat(chain) : kUnsetAudioFormat;
        }
        if (open) {
            uint32_t code = result::kOk;
            made = OpenEffectSubMix(system, format, &code);
            if (made == nullptr) return code;
        }
    }
    uint32_t code;
    {
        Guard lock(*this);
        preparedSubMix_ = made;
        code = CSource::SetEffectChain(chain);
        // Not taken (a refused chain): it goes with the retired ones.
        if (preparedSubMix_ != nullptr) retiredSubMixes_.push_back(preparedSubMix_);
        preparedSubMix_ = nullptr;
    }
    ReleaseRetiredSubMixes();
    return code;
}

uint32_t CSoundSW::SetSoundEffectChain(const SEffectChain* chain) {
    RetireEffectSubMix();
    if (chain == nullptr) return result::kOk;
    if ((status_ & kSndStreamOpen) == 0) return result::kFailed;
    ISubMix* sub = preparedSubMix_;
    preparedSubMix_ = nullptr;
    if (sub == nullptr) {
        // Reached without SetEffectChain's preparation (the caller holds the
        // sound lock through the source base): make it here.
        uint32_t code = result::kOk;
        sub = OpenEffectSubMix(system_, EffectBusFormat(chain), &code);
        if (sub == nullptr) return code;
    }
    const uint32_t code = sub->SetEffectChain(chain);
    if (code != result::kOk) {
        retiredSubMixes_.push_back(sub);
        return code;
    }
    SAudioFormat bus_format;
    sub->GetFormat(&bus_format);
    chainMaxChannels_ = std::max(chainMaxChannels_, bus_format.channels);
    CSource* self = this;
    RenderTargetOf(sub)->SetInputs(&self, 1);
    effectSubMix_ = sub;
    return result::kOk;
}

void CSoundSW::RetireEffectSubMix() {
    if (effectSubMix_ == nullptr) return;
    ISubMix* sub = effectSubMix_;
    effectSubMix_ = nullptr;
    RenderTargetOf(sub)->SetInputs(nullptr, 0);
    try {
        retiredSubMixes_.push_back(sub);
    } catch (const std::bad_alloc&) {
        sub->Release();  // under the sound lock, but nothing is leaked
    }
}

void CSoundSW::ReleaseRetiredSubMixes() {
    std::vector<ISubMix*> retired;
    {
        Guard lock(*this);
        retired.swap(retiredSubMixes_);
    }
    for (ISubMix* sub : retired) sub->Release();
}

ISource* CSoundSW::EffectSubMix() { return effectSubMix_; }

void CSoundSW::OnOutputsEmptied() { renderMaster_ = nullptr; }

}  // namespace ovix::OVIX_SFX_NS
