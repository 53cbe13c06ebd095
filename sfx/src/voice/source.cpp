/*
 * Keeps a voice's settings (gain, effect chain, filters, buses, positional values) and one gain
 * matrix per render target, mostly under the voice's own lock. SetOutputs makes the bus links that
 * other calls depend on: a per-bus filter or a custom matrix is accepted only for a bus already in
 * outputs_. PrepareFormat sizes the per-channel gains from format_, so it has to run before
 * channel volumes mean anything. Changes that child voices must follow, and positional changes, go
 * to the system as posted tasks. Release undoes the links and may leave the final reference with
 * the system.
 */
#include "voice/source.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "core/services.h"
#include "core/system_impl.h"
#include "sfx/effect.h"
#include "sfx/result.h"
#include "voice/listener.h"

namespace ovix::OVIX_SFX_NS {

namespace {

using Guard = VoiceGuard;

// Debug fill patterns of freed or uninitialised memory: an effect pointer
// equal to one of them is certainly not an effect.
constexpr uint64_t kFillPatterns[] = {
    0xABABABABABABABABull, 0xBAADF00DBAADF00Dull, 0xCCCCCCCCCCCCCCCCull, 0xCDCDCDCDCDCDCDCDull,
    0xDDDDDDDDDDDDDDDDull, 0xFDFDFDFDFDFDFDFDull, 0xFEEEFEEEFEEEFEEEull,
};

// The answer of the set-up operations that a positional voice's panning owns.
constexpr uint32_t kPositionalOwned = 5;

// The tolerance of the unity test: the 32-bit build's gains are floats, whose
// step next to 1 (about 1.2e-7) is far above the 64-bit build's 1e-8.
constexpr double kUnityTolerance = ByBuild(1e-8, 1e-6);

// The tolerance is absolute below 1 and relative above it. With a tolerance of 1e-6, 1.0000005 is
// off by 5e-7 and counts as unity, while 1.00001 does not. A NaN fails the comparison and so
// counts as not unity.
bool IsUnity(double g) {
    const double t = std::fabs(g) < 1.0 ? kUnityTolerance : std::fabs(g) * kUnityTolerance;
    return std::fabs(g - 1.0) <= t;
}

// The upper bound is applied last, so hi wins if the range is reversed, a case std::clamp leaves
// undefined. A NaN input comes out as lo, because std::max keeps its first argument when the
// comparison fails.
float ClampInto(float v, float lo, float hi) {
    v = std::max(lo, v);
    return std::min(hi, v);
}

}  // namespace

// The kind is tested before the cast, so other voices answer null at once. Null is also the answer
// for a bus that owns no render target, and callers must be ready for it.
IRenderTarget* RenderTargetOf(IVoice* bus) {
    if (bus == nullptr) return nullptr;
    const uint32_t kind = bus->GetType();
    if (kind != kVoiceKindSubMix && kind != kVoiceKindMasterMix) return nullptr;
    auto* owner = dynamic_cast<IRenderTargetOwner*>(bus);
    return owner != nullptr ? owner->BusRenderTarget() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Life

CSource::CSource(uint32_t kind) : kind_(kind) {}

// Bus links are not undone here; Release does that while the voice is still whole. The matrices
// are counted, so release() gives up only this voice's hold on each of them, whereas the user data
// and positional_ are owned outright.
CSource::~CSource() {
    ReleaseChainLocked();
    filters_.clear();
    outputParams_.clear();
    if (userData_ != nullptr) userData_->Destroy();
    userData_ = nullptr;
    for (auto& entry : matrices_) entry.second->release();
    matrices_.clear();
    delete positional_;
    positional_ = nullptr;
}

uint32_t CSource::AddRef() { return add_ref(); }

// Only the holder of the last reference does the teardown, and it runs with the count still at 1.
// If detaching or OnLastRelease fails, the reference is kept and the current count is returned, so
// the voice stays alive.
uint32_t CSource::Release() {
    if (ref_count() != 1) return release();
    lock();
    if ((status_ & kSourceReleasing) == 0) {
        // The null form drops every output. SetOutputs takes the voice's lock again while it is
        // held here, so that lock must be re-entrant.
        if (!outputs_.empty() && SetOutputs(nullptr, 0) != result::kOk) {
            unlock();
            return static_cast<uint32_t>(ref_count());
        }
        ReleaseChainLocked();
        if (kind_ == kVoiceKindSound) SetSoundEffectChain(nullptr);
        if (OnLastRelease() != result::kOk) {
            unlock();
            return static_cast<uint32_t>(ref_count());
        }
        // Still held by a bus, a queued request or a buffer fill: the
        // system keeps this last reference until the voice is free. Handed
        // over only once the lock is let go (and what letting it go runs has
        // run): the system's thread may free the voice at once.
        if (CSystem* keeper = system_; keeper != nullptr && !IsCollectable(false)) {
            unlock();
            // Zero is returned without touching the voice, which may be gone once the system has
            // accepted it. The system pointer was copied under the lock for the same reason. If
            // the system declines, the reference is dropped here as usual.
            if (keeper->DeferRelease(this)) return 0;
            return release();
        }
    }
    unlock();
    return release();
}

// The count must be exactly 1, the reference of whoever asks. Pending requests, a buffer fill in
// progress or a remaining bus attachment each keep the voice from being freed. With strict,
// pending_ is read before the count as well as after it.
bool CSource::IsCollectable(bool strict) {
    if (strict && pending_.load() != 0) return false;
    if (ref_count() != 1) return false;
    if (pending_.load() != 0) return false;
    if (kind_ == kVoiceKindSound && IsFillingBuffer()) return false;
    return attachCount_.load() < 1;
}

CSystem* CSource::VoiceSystem() {
    Guard g(*this);
    return system_;
}

void CSource::SetVoiceSystem(CSystem* system) {
    Guard g(*this);
    system_ = system;
}

uint32_t CSource::VoiceStatus() {
    Guard g(*this);
    return status_;
}

void CSource::ChangeVoiceStatus(uint32_t set, uint32_t clear) {
    Guard g(*this);
    // Clearing comes first, so a bit named in both arguments ends up set. Status 0x6 with set 0x1
    // and clear 0x2 becomes 0x5.
    status_ = (status_ & ~clear) | set;
}

// Default hooks.
uint32_t CSource::SetSoundEffectChain(const SEffectChain*) { return result::kOk; }
// A null answer makes GetEffectChain report an empty chain and EnableEffect report kNotFound for a
// sound voice.
ISource* CSource::EffectSubMix() { return nullptr; }
bool CSource::IsFillingBuffer() { return false; }
void CSource::OnOutputsEmptied() {}
// Anything other than kOk stops Release and leaves the voice with its last reference.
uint32_t CSource::OnLastRelease() { return result::kOk; }
uint32_t CSource::InitPositional(uint32_t) { return result::kOk; }
void CSource::OnAttachedToTarget(IRenderTarget*) {}
// The value 0 keeps the ordinary matrix set-up; BuildOutputMatrix gives 1 and 2 a special meaning.
uint32_t CSource::MatrixMapping() { return 0; }
bool CSource::HasChildVoices() { return false; }

// ---------------------------------------------------------------------------------------------
// User data, gain, mute

void CSource::SetUserData(ovix::IDestroyable* data) {
    Guard g(*this);
    // The voice owns the object and destroys the old one on replacement. Setting the same pointer
    // again must not destroy it, or the voice would keep a dangling pointer. Passing null destroys
    // the current object.
    if (userData_ != nullptr && userData_ != data) userData_->Destroy();
    userData_ = data;
}

ovix::IDestroyable* CSource::GetUserData() {
    Guard g(*this);
    return userData_;
}

// The range is copied under the lock, but the gain itself is swapped atomically outside it. With a
// range of 0 to 1000, a request for 1500 stores 1000. If the clamped value equals the old one, the
// status is left alone and no change is posted.
void CSource::SetVolume(float gain) {
    float lo, hi;
    {
        Guard g(*this);
        lo = gainMin_;
        hi = gainMax_;
    }
    if (gain < lo) gain = lo;
    if (gain > hi) gain = hi;
    const float old = gain_.exchange(gain, std::memory_order_acq_rel);
    if (old == gain) return;
    Guard g(*this);
    // The test uses the magnitude, so a small negative gain also counts as silent while a large
    // negative one does not.
    if (std::fabs(gain) <= kSilentGainLimit)
        status_ |= kSourceSilentGain;
    else
        status_ &= ~kSourceSilentGain;
    NotifyChange(false);
}

void CSource::SetVolumeRange(float minimum, float maximum) {
    // Gains already stored are not clamped again. The new range takes effect at the next SetVolume
    // or SetChannelVolumes.
    Guard g(*this);
    gainMin_ = minimum;
    gainMax_ = maximum;
    NotifyChange(false);
}

void CSource::GetVolumeRange(float* minimum, float* maximum) {
    Guard g(*this);
    if (minimum != nullptr) *minimum = gainMin_;
    if (maximum != nullptr) *maximum = gainMax_;
}

// Mute is a status bit of its own and leaves gain_ alone, so unmuting brings back the previous
// volume without it having to be saved.
void CSource::SetMute(bool mute) {
    Guard g(*this);
    if (mute)
        status_ |= kSourceMuted;
    else
        status_ &= ~kSourceMuted;
    NotifyChange(false);
}

bool CSource::IsMuted() {
    Guard g(*this);
    return (status_ & kSourceMuted) != 0;
}

// Nothing is carried out: plausible arguments get kNotSupported, and a null pointer or zero flag
// gets kBadArgument.
uint32_t CSource::ReservedOperation(void* pointer, uint32_t flag) {
    return pointer != nullptr && flag != 0 ? result::kNotSupported : result::kBadArgument;
}

// PostChange reads status_ and system_, so the lock must be held around it. Callers that already
// hold it pass false.
void CSource::NotifyChange(bool take_lock) {
    if (take_lock) {
        Guard g(*this);
        PostChange();
    } else {
        PostChange();
    }
}

void CSource::PostChange() {
    // A child voice's request, and a parent's, whose change task copies its
    // settings to its children.
    if ((kind_ == kVoiceKindSound || kind_ == kVoiceKindPositionalSound) && system_ != nullptr &&
        ((status_ & kSourcePoolChild) != 0 || HasChildVoices()))
        system_->PostChangeTask(this);
}

// Unlike PostChange, this does not ask whether the voice is a child or has children: a lone sound
// voice also needs its positional values applied.
void CSource::PostPositional() {
    if ((kind_ == kVoiceKindSound || kind_ == kVoiceKindPositionalSound) && system_ != nullptr)
        system_->PostPositionalTask(this);
}

// ---------------------------------------------------------------------------------------------
// Channel gains

void CSource::UpdateChannelFlag() {
    // The flag says that at least one channel gain differs from 1. Gains {1, 1, 0.5} set it and
    // {1, 1} clear it. Taking the smaller count keeps the loop inside the array if PrepareFormat
    // has not sized it yet; no gains at all count as unity.
    const size_t n = std::min<size_t>(format_.channels, channelGains_.size());
    bool unity = true;
    for (size_t i = 0; i < n && unity; ++i) unity = IsUnity(static_cast<double>(channelGains_[i]));
    if (unity)
        status_ &= ~kSourceChannelGains;
    else
        status_ |= kSourceChannelGains;
}

uint32_t CSource::SetChannelVolumes(const float* gains, uint32_t count) {
    Guard g(*this);
    if (gains != nullptr) {
        // The array keeps the size PrepareFormat gave it, so a short list is refused before
        // anything is written, and surplus gains in a long one are ignored.
        if (count < channelGains_.size()) return result::kBadArgument;
        for (size_t i = 0; i < channelGains_.size(); ++i)
            channelGains_[i] = static_cast<bus_sample_t>(ClampInto(gains[i], gainMin_, gainMax_));
        UpdateChannelFlag();
    } else {
        // A null list means reset: each channel returns to 1, held within the volume range.
        for (bus_sample_t& v : channelGains_)
            v = static_cast<bus_sample_t>(ClampInto(1.0f, gainMin_, gainMax_));
        status_ &= ~kSourceChannelGains;
    }
    PostChange();
    return result::kOk;
}

uint32_t CSource::GetChannelVolumes(float* gains, uint32_t capacity) {
    Guard g(*this);
    // The room is checked before the first write, so a refused call leaves the caller's buffer
    // untouched.
    if (gains == nullptr || capacity < channelGains_.size()) return result::kBadArgument;
    for (size_t i = 0; i < channelGains_.size(); ++i)
        gains[i] = static_cast<float>(channelGains_[i]);
    return result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Effect chain

void CSource::ReleaseChainLocked() {
    // Unprepare has to come before Release, since that Release may drop the effect's last
    // reference. Apart from the destructor, callers hold the lock.
    for (SEffectChainEntry& e : chain_) {
        e.effect->Unprepare();
        e.effect->Release();
    }
    chain_.clear();
}

uint32_t CSource::SetEffectChain(const SEffectChain* chain) {
    // A null chain and a chain with a count of zero both mean removal. The pointers are checked
    // before the lock is taken and before the old chain is released, so a rejected pointer leaves
    // the current chain working.
    const bool given = chain != nullptr && chain->count != 0;
    if (given) {
        if (chain->entries == nullptr) return result::kBadArgument;
        for (uint32_t i = 0; i < chain->count; ++i) {
            const auto bits = reinterpret_cast<uintptr_t>(chain->entries[i].effect);
            if (bits == 0)
                return ReportTrap(
                    result::kBadArgument, "_Src_SetEffectChain",
                    "effect chain must not contain NULL pointer to IEffect: node index[%d]",
                    static_cast<int>(i));
            for (uint64_t pattern : kFillPatterns)
                if (static_cast<uint64_t>(bits) == pattern)
                    return ReportTrap(
                        result::kBadArgument, "_Src_SetEffectChain",
                        "effect chain contains BAD pointer to IEffect: node index[%d]",
                        static_cast<int>(i));
        }
    }

    Guard g(*this);
    // A sound voice does not keep the entries in chain_; it passes them to SetSoundEffectChain,
    // with null standing for removal.
    if (kind_ == kVoiceKindSound) {
        ReleaseChainLocked();
        return SetSoundEffectChain(given ? chain : nullptr);
    }
    ReleaseChainLocked();
    if (!given) return result::kOk;

    uint32_t answer = result::kOk;
    try {
        // With the room reserved here, push_back in the loop cannot throw after an effect has been
        // prepared.
        chain_.reserve(chain->count);
    } catch (const std::bad_alloc&) {
        return result::kNoMemory;
    }
    uint32_t previous_limit = 0;
    for (uint32_t i = 0; i < chain->count; ++i) {
        const SEffectChainEntry& entry = chain->entries[i];
        ovix::sfx::SEffectDescriptor descriptor{};
        entry.effect->GetDescriptor(&descriptor, sizeof(descriptor));
        // SampleWidths is a bit set, and the effect must support the sample width the buses use in
        // this build.
        if ((descriptor.SampleWidths & kBusSampleWidth) == 0) {
            answer = result::kUnsupportedFormat;
            break;
        }
        // The channel count comes from the entry, while the sample rate is the voice's own and the
        // bit depth that of the bus.
        const SEffectFormat prepare{entry.channels, format_.sampleRate, kBusSampleBits};
        answer = entry.effect->Prepare(&prepare);
        if (answer != result::kOk) break;
        if (i >= 1 && chain->entries[i - 1].channels > previous_limit) {
            answer = ReportTrap(result::kBadArgument, "_Src_SetEffectChain",
                                "output channels[%d] of effect[%d] chain exceed max count of "
                                "input channels[%d] next effect[%d]",
                                static_cast<int>(entry.channels), static_cast<int>(i),
                                static_cast<int>(entry.channels), static_cast<int>(i - 1));
            break;
        }
        chain_.push_back(entry);  // room reserved above
        // The voice takes its own reference once the entry is in chain_, so ReleaseChainLocked
        // gives back exactly one per stored entry.
        entry.effect->AddRef();
        const uint32_t limit = descriptor.InputChannels[2] > 0
                                   ? static_cast<uint32_t>(descriptor.InputChannels[2])
                                   : 0;
        chainMaxChannels_ = std::max(chainMaxChannels_, entry.channels);
        chainMaxInputs_ = std::max(chainMaxInputs_, limit);
        previous_limit = limit;
    }
    // The chain is taken whole or not at all: if the third effect fails, the two already stored
    // are released too, and the voice is left without effects.
    if (answer != result::kOk) ReleaseChainLocked();
    return answer;
}

uint32_t CSource::GetEffectChain(SEffectChain* chain) {
    if (chain == nullptr) return result::kBadArgument;
    Guard g(*this);
    if (kind_ == kVoiceKindSound) {
        ISource* sub = EffectSubMix();
        if (sub != nullptr) return sub->GetEffectChain(chain);
        chain->count = 0;
        return result::kOk;
    }
    // On entry count is the room in the caller's array, and on success it becomes the number of
    // entries written. An empty chain needs no array.
    if (chain->count < chain_.size()) return result::kNoRoom;
    if (chain->entries == nullptr && !chain_.empty()) return result::kBadArgument;
    for (size_t i = 0; i < chain_.size(); ++i) {
        chain->entries[i] = chain_[i];
        // The caller receives a reference to each effect and must release it.
        chain_[i].effect->AddRef();
    }
    chain->count = static_cast<uint32_t>(chain_.size());
    return result::kOk;
}

uint32_t CSource::EnableEffect(uint32_t index, bool enable) {
    Guard g(*this);
    if (kind_ == kVoiceKindSound) {
        ISource* sub = EffectSubMix();
        return sub != nullptr ? sub->EnableEffect(index, enable) : result::kNotFound;
    }
    if (index >= chain_.size()) return result::kNotFound;
    SEffectChainEntry& e = chain_[index];
    // The effect is told only of real changes, and before the flag is stored: OnEnable on going
    // from off to on, Reset on going from on to off. Repeating the current state calls neither.
    if (enable && !e.enabled) e.effect->OnEnable();
    if (!enable && e.enabled) e.effect->Reset();
    e.enabled = enable ? 1 : 0;
    return result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Filters

bool CSource::BuildFilters(SourceFilterArray& filters, const SAudioFormat* format,
                           const SFilterParams& params) {
    // No filter is a valid setting: the array is emptied and the call succeeds.
    if (format == nullptr || params.kind == kFilterKindNull) {
        filters.clear();
        return true;
    }
    float frequency = params.frequency;
    if (format->sampleRate != 0) {
        // The limit is 20 Hz below half the sample rate: 48000 gives 23980. The signed type
        // matters for tiny rates, where the subtraction would otherwise wrap to a huge value. For
        // a rate of zero the frequency is left as given.
        const float top = static_cast<float>(static_cast<int64_t>(format->sampleRate / 2) - 20);
        frequency = std::min(std::max(frequency, 0.0f), top);
    }
    // The small floor keeps a zero or negative width out of the filter's calculations.
    const float width = std::max(params.width, 1e-6f);
    const double rate = static_cast<double>(format->sampleRate);
    const SFilterSetup setup{static_cast<int32_t>(params.kind), frequency,
                             static_cast<int32_t>(params.widthForm), width, params.gain};

    if (params.kind > kFilterKindHighShelf) {
        filters.clear();
        return false;
    }
    // Same kind and rate: retune in place (no allocation). The channel count
    // must match too, or the render pass would index past the array.
    if (!filters.empty() && filters.size() == format->channels && filters[0] != nullptr &&
        filters[0]->setup.type == setup.type && filters[0]->sampleRate == rate) {
        // Comparing only the first filter above is enough, because the filters of one array are
        // built together with the same type and rate.
        for (auto& f : filters) {
            if (f == nullptr) {
                filters.clear();
                return false;
            }
            f->setup = setup;
            f->changed = 1;
            f->Update();
        }
        return true;
    }
    filters.clear();
    try {
        // Reserving first means emplace_back cannot fail for want of memory while the new filter
        // is held only by a raw pointer.
        filters.reserve(format->channels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Each channel needs a filter of its own, since a biquad carries the history of its signal
    // from sample to sample.
    for (uint32_t c = 0; c < format->channels; ++c) {
        SourceFilter* f = filter::CreateBiQuadFilterOf<bus_sample_t>(setup.type);
        if (f == nullptr) {
            filters.clear();
            return false;
        }
        f->changed = 1;
        f->setup = setup;
        f->sampleRate = rate;
        f->Update();
        filters.emplace_back(f);
    }
    return true;
}

uint32_t CSource::SetFilter(const SFilterParams* params) {
    Guard g(*this);
    // While the voice has positional data its filter is not the caller's to set, and the request
    // is turned away with nothing changed.
    if (positional_ != nullptr) return kPositionalOwned;
    return SetFilterUnlocked(params);
}

uint32_t CSource::SetFilterUnlocked(const SFilterParams* params) {
    // The settings are remembered, not just applied, because SetOutputs builds the filters again
    // from them when the outputs change.
    filterParams_ =
        params == nullptr || params->kind == kFilterKindNull ? kNoFilterParams : *params;
    return BuildFilters(filters_, &format_, filterParams_) ? result::kOk : result::kNoMemory;
}

SOutputParams* CSource::FindOutputParams(IRenderTarget* target) {
    for (auto& entry : outputParams_)
        if (entry.first == target) return entry.second.get();
    return nullptr;
}

uint32_t CSource::SetOutputParams(IVoice* bus, const SFilterParams* params) {
    if (bus == nullptr) return result::kBadArgument;
    Guard g(*this);
    IRenderTarget* target = RenderTargetOf(bus);
    // Removal comes before the connection test, so it succeeds for a bus that has no settings or
    // is no longer an output.
    if (params == nullptr || params->kind == kFilterKindNull) {
        auto it = std::find_if(outputParams_.begin(), outputParams_.end(),
                               [target](const auto& e) { return e.first == target; });
        if (it != outputParams_.end()) outputParams_.erase(it);
        return result::kOk;
    }
    if (std::find(outputs_.begin(), outputs_.end(), bus) == outputs_.end())
        return result::kBadArgument;
    SOutputParams* op = FindOutputParams(target);
    if (op == nullptr) {
        try {
            outputParams_.emplace_back(target, std::make_unique<SOutputParams>());
        } catch (const std::bad_alloc&) {
            return result::kNoMemory;
        }
        // The settings live behind a unique_ptr, so this address stays good even if the list later
        // moves its entries.
        op = outputParams_.back().second.get();
    }
    op->params = *params;
    return BuildFilters(op->filters, &format_, op->params) ? result::kOk : result::kNoMemory;
}

// ---------------------------------------------------------------------------------------------
// Outputs

uint32_t CSource::SetOutputs(IVoice* const* buses, uint32_t count) {
    // Dropping all outputs is asked for with a null list, so a real list with a count of zero is
    // treated as a mistake.
    if (buses != nullptr && count == 0) return result::kBadArgument;
    std::vector<IVoice*> wanted;
    if (buses != nullptr) {
        try {
            wanted.reserve(count);
            // Repeated buses collapse to one, so {A, B, A} becomes {A, B}. The list is built
            // before the lock and before any change, so running out of memory here leaves the
            // outputs as they were.
            for (uint32_t i = 0; i < count; ++i)
                if (std::find(wanted.begin(), wanted.end(), buses[i]) == wanted.end())
                    wanted.push_back(buses[i]);
        } catch (const std::bad_alloc&) {
            return result::kNoMemory;
        }
    }

    Guard g(*this);
    // The whole list is checked before the first bus is dropped, so a null entry or a mismatched
    // master does not cost the voice its present outputs.
    if (buses != nullptr) {
        SAudioFormat own{};
        if (GetFormat(&own) != result::kOk) return result::kInvalidHandle;
        for (IVoice* bus : wanted) {
            if (bus == nullptr) return result::kBadArgument;
            // A submix feeding a master must match it in channels and rate: 44100 into 48000 is
            // refused. Other pairings are not compared here.
            if (kind_ == kVoiceKindSubMix && bus->GetType() == kVoiceKindMasterMix) {
                SAudioFormat master{};
                if (bus->GetFormat(&master) != result::kOk) return result::kBadArgument;
                if (master.channels != own.channels || master.sampleRate != own.sampleRate)
                    return result::kUnsupportedFormat;
            }
        }
    }

    // Drop what is not wanted any more.
    for (size_t i = outputs_.size(); i-- > 0;) {
        // DetachFromBus erases from outputs_ too, and may remove more than the current entry
        // through the calls it makes. Walking backwards and testing the index again keeps the
        // access in range.
        if (i >= outputs_.size()) continue;
        IVoice* bus = outputs_[i];
        if (std::find(wanted.begin(), wanted.end(), bus) != wanted.end()) continue;
        DetachFromBus(RenderTargetOf(bus));
        // A bus without a render target cannot drop the voice itself.
        auto it = std::find(outputs_.begin(), outputs_.end(), bus);
        if (it != outputs_.end()) {
            outputs_.erase(it);
            if (outputs_.empty()) OnOutputsEmptied();
        }
    }

    for (IVoice* bus : wanted) {
        // Buses that stay connected keep their place and new ones are appended, so the order can
        // differ from the request: outputs {A, B} with a request for {C, B} end as {B, C}.
        if (std::find(outputs_.begin(), outputs_.end(), bus) != outputs_.end()) continue;
        SAudioFormat bus_format{};
        if (bus->GetFormat(&bus_format) != result::kOk) return result::kBadArgument;
        try {
            outputs_.push_back(bus);
        } catch (const std::bad_alloc&) {
            return result::kNoMemory;
        }
        // Only a submix registers itself as an input here; for other kinds the bus is merely
        // recorded in outputs_.
        if (kind_ == kVoiceKindSubMix) {
            IRenderTarget* target = RenderTargetOf(bus);
            if (target != nullptr) target->AddInput(this, 0);
        }
    }

    if (!outputs_.empty()) {
        SAudioFormat first{};
        if (outputs_.front()->GetFormat(&first) != result::kOk) return result::kFailed;
        if (!BuildFilters(filters_, &format_, filterParams_)) return result::kNoMemory;
    } else {
        // Only the built filters go. filterParams_ stays, so connecting a bus later brings the
        // same filter back.
        filters_.clear();
    }
    return result::kOk;
}

// The target lets go of the voice before the bus leaves outputs_. If the target has no mixing
// owner, outputs_ is left as it is, and SetOutputs erases the entry itself.
void CSource::DetachFromBus(IRenderTarget* target) {
    if (target == nullptr) return;
    Guard g(*this);
    target->RemoveInput(this);
    IVoice* owner = target->OwnerVoice();
    if (owner == nullptr) return;
    const uint32_t kind = owner->GetType();
    if (kind != kVoiceKindSubMix && kind != kVoiceKindMasterMix) return;
    auto it = std::find(outputs_.begin(), outputs_.end(), owner);
    if (it == outputs_.end()) return;
    outputs_.erase(it);
    if (outputs_.empty()) OnOutputsEmptied();
}

uint32_t CSource::GetOutputs(IVoice** buses, uint32_t* count) {
    if (buses == nullptr || count == nullptr) return result::kBadArgument;
    Guard g(*this);
    // A short array still gets what fits: with three outputs and room for two, two are written,
    // count becomes 2 and the answer is kNoRoom. No references are added to the returned buses.
    const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(outputs_.size()));
    for (uint32_t i = 0; i < n; ++i) buses[i] = outputs_[i];
    *count = n;
    return outputs_.size() > n ? result::kNoRoom : result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Group

uint32_t CSource::SetGroupIndex(uint32_t index) {
    // Shifting a 64-bit value by 64 or more is undefined, so the limit must be tested before the
    // shift. Index 5 gives the mask 0x20.
    if (index >= 64) return result::kBadArgument;
    Guard g(*this);
    groupMask_ = uint64_t{1} << index;
    return result::kOk;
}

uint32_t CSource::GetGroupIndex() {
    Guard g(*this);
    // An unset mask and the mask for group 0 both answer 0. A single higher bit gives its
    // position, so 0x20 gives 5, and a mask with several bits has no single index and gives
    // 0xFFFFFFFF.
    if (groupMask_ <= 1) return 0;
    if (std::popcount(groupMask_) == 1) return static_cast<uint32_t>(std::countr_zero(groupMask_));
    return 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------------------------
// Preparation

uint32_t CSource::PrepareFormat(IVoice* sound, const uint32_t* open_flags) {
    {
        // The lock covers only this block, so it is not held during the calls on sound and
        // InitPositional below.
        Guard g(*this);
        try {
            // Added channels start at gain 1, while gains already present survive a repeated call.
            channelGains_.resize(format_.channels, bus_sample_t(1));
        } catch (const std::bad_alloc&) {
            return result::kNoMemory;
        }
        // A mask must name one speaker per channel. Mask 0x3 with six channels has two bits set,
        // so it is replaced by the default layout for six.
        if (static_cast<uint32_t>(std::popcount(format_.channelMask)) != format_.channels)
            format_.channelMask = DefaultChannelMask(format_.channels);
    }
    if (sound != nullptr) {
        // The range is widened before the volume is set, because SetVolume clamps to whatever
        // range is in force.
        sound->SetVolumeRange(0.0f, 1000.0f);
        sound->SetVolume(1.0f);
        if (open_flags != nullptr && (*open_flags & 0x4) != 0) {
            const uint32_t answer = InitPositional(*open_flags);
            if (answer != result::kOk) return answer;
        }
    }
    // Reached only if any positional set-up succeeded, so a voice that failed there does not get
    // this status bit.
    if (open_flags != nullptr && (*open_flags & 0x1000) != 0) {
        Guard g(*this);
        status_ |= kSourceOpenFlag;
    }
    return result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Positional parameters

void CSource::DefaultOrientation(float out[6]) {
    // Convention 0 serves when there is no system, or when its listener is not a CListener.
    uint32_t convention = 0;
    if (system_ != nullptr) {
        auto* listener = dynamic_cast<CListener*>(system_->GetListener());
        if (listener != nullptr) convention = listener->Convention();
    }
    DefaultOrientationFor(convention, out);
}

bool CSource::SetPositionalParams(const float* position, const float* velocity,
                                  const float* orientation, const float* cone) {
    SPositionalParams* p = positional_;
    // False means the voice has no positional data; true does not promise that any value changed.
    if (p == nullptr) return false;
    if (position != nullptr) {
        bool differs = false;
        // Values that do not differ raise no flag, so repeating a position causes no new work.
        // Position is handled before velocity, so one sent in the same call lets the velocity
        // count.
        for (int k = 0; k < 3; ++k) differs |= PositionalValueDiffers(p->position[k], position[k]);
        if (differs) {
            std::memcpy(p->position, position, sizeof(p->position));
            p->changeFlags |= kPosChangePosition;
        }
    }
    // A velocity only counts together with a position change not yet applied.
    if (velocity != nullptr && (p->changeFlags & kPosChangePosition) != 0) {
        std::memcpy(p->velocity, velocity, sizeof(p->velocity));
        p->changeFlags |= kPosChangeVelocity;
    }
    // The six floats are the front vector followed by the up vector, and a change in either
    // replaces both.
    if (orientation != nullptr) {
        bool differs = false;
        for (int k = 0; k < 3; ++k) {
            differs |= PositionalValueDiffers(p->front[k], orientation[k]);
            differs |= PositionalValueDiffers(p->up[k], orientation[3 + k]);
        }
        if (differs) {
            std::memcpy(p->front, orientation, sizeof(p->front));
            std::memcpy(p->up, orientation + 3, sizeof(p->up));
            float def[6];
            DefaultOrientation(def);
            auto tiny = [](const float* v) {
                return std::fabs(v[0]) <= 1e-6f && std::fabs(v[1]) <= 1e-6f &&
                       std::fabs(v[2]) <= 1e-6f;
            };
            // A vector near zero has no direction, so it is replaced. Front {0, 0, 0} becomes {0,
            // 0, def[2]}, whose sign follows the listener's convention, and up becomes {0, 1, 0}.
            if (tiny(p->front)) {
                p->front[0] = 0.0f;
                p->front[1] = 0.0f;
                p->front[2] = def[2];
            }
            if (tiny(p->up)) {
                p->up[0] = 0.0f;
                p->up[1] = 1.0f;
                p->up[2] = 0.0f;
            }
            p->changeFlags |= kPosChangeOrientation;
        }
    }
    // The comparison is against the stored values, which have already been through
    // LimitDirectivity.
    if (cone != nullptr && std::memcmp(cone, p->directivity, sizeof(p->directivity)) != 0) {
        std::memcpy(p->directivity, cone, sizeof(p->directivity));
        LimitDirectivity(p->directivity);
        p->changeFlags |= kPosChangeDirectivity;
    }
    // The flags add up until they are applied, so a call that changes nothing still posts a task
    // if an earlier change is waiting.
    if (p->changeFlags != 0) PostPositional();
    return true;
}

void CSource::GetPositionalParams(float* position, float* velocity, float* orientation,
                                  float* cone) {
    // A voice without positional data still answers: zeros for position and velocity, and the
    // defaults for orientation and cone. Any output pointer may be null.
    const SPositionalParams* p = positional_;
    if (position != nullptr) {
        for (int k = 0; k < 3; ++k) position[k] = p != nullptr ? p->position[k] : 0.0f;
    }
    if (velocity != nullptr) {
        for (int k = 0; k < 3; ++k) velocity[k] = p != nullptr ? p->velocity[k] : 0.0f;
    }
    if (orientation != nullptr) {
        if (p != nullptr) {
            std::memcpy(orientation, p->front, sizeof(p->front));
            std::memcpy(orientation + 3, p->up, sizeof(p->up));
        } else {
            DefaultOrientation(orientation);
        }
    }
    if (cone != nullptr) {
        std::memcpy(cone, p != nullptr ? p->directivity : kDefaultDirectivity,
                    sizeof(kDefaultDirectivity));
    }
}

// ---------------------------------------------------------------------------------------------
// Output matrices

CSource::OutputMatrix* CSource::FindOutputMatrix(IRenderTarget* target) {
    for (auto& entry : matrices_)
        if (entry.first == target) return entry.second;
    return nullptr;
}

CSource::OutputMatrix* CSource::BuildOutputMatrix(IRenderTarget* target) {
    // An existing matrix is set up again in place, so whoever finds it by target keeps seeing the
    // same object, but gains set through SetOutputMatrix do not outlast a rebuild.
    OutputMatrix* m = FindOutputMatrix(target);
    const bool created = m == nullptr;
    if (created) {
        m = new (std::nothrow) OutputMatrix();
        if (m == nullptr) return nullptr;
    }
    SAudioFormat out{};
    IVoice* owner = target != nullptr ? target->OwnerVoice() : nullptr;
    // Without an owner or a readable format, the matrix is laid out for the unset format instead
    // of failing.
    if (owner == nullptr || owner->GetFormat(&out) != result::kOk) out = kUnsetAudioFormat;
    uint32_t out_mask = out.channelMask;
    uint32_t out_channels = out.channels;

    uint32_t flags = kMatrixClear;
    if (kind_ == kVoiceKindSound) {
        const uint32_t mapping = MatrixMapping();
        if (mapping == 1) flags |= kMatrixDirect;
        if (mapping == 2) {
            flags |= kMatrixDirect;
            // The voice's own layout replaces that of the bus only if the bus has enough channels:
            // a stereo voice on a six-channel bus is set up as two to two. A six-channel voice on
            // a stereo bus keeps the bus layout.
            if (out.channels >= format_.channels) {
                out_mask = format_.channelMask;
                out_channels = format_.channels;
            }
        }
    }
    const uint32_t in_norm = NormalizeChannelMask(format_.channelMask, format_.channels);
    const uint32_t out_norm = NormalizeChannelMask(out_mask, out_channels);
    // The storage must be sized before Setup fills it. On failure only a new matrix is released,
    // because an existing one still belongs to matrices_.
    if (!m->matrix.Resize(MatrixDimension(in_norm, out_norm))) {
        if (created) m->release();
        return nullptr;
    }
    m->matrix.Setup(format_.channelMask, format_.channels, out_mask, out_channels, flags);
    // A new matrix joins the list only once it is complete, so a lookup cannot find one half set
    // up.
    if (created) {
        try {
            matrices_.emplace_back(target, m);
        } catch (const std::bad_alloc&) {
            m->release();
            return nullptr;
        }
    }
    // Channel n goes to bus channel n only when both sides name the same
    // speakers and the bus has a channel for every channel of the voice: the
    // direct kernels write as many bus channels as the voice has.
    m->matrix.passThrough = out_mask == format_.channelMask && format_.channels <= out_channels &&
                                    positional_ == nullptr
                                ? 1
                                : 0;
    return m;
}

void CSource::DropOutputMatrix(IRenderTarget* target) {
    Guard g(*this);
    for (auto it = matrices_.begin(); it != matrices_.end(); ++it) {
        if (it->first != target) continue;
        it->second->release();
        matrices_.erase(it);
        // There is at most one matrix per target, and erasing ends the use of the iterator, so the
        // search stops here.
        return;
    }
}

void CSource::OnAttachToBus(IRenderTarget* target) {
    Guard g(*this);
    // Each attachment lays the matrix out afresh for the format of that bus. If none could be
    // made, GetOrCreateOutputMatrix tries again when one is asked for.
    BuildOutputMatrix(target);
    if (kind_ == kVoiceKindSubMix) OnAttachedToTarget(target);
}

CSource::OutputMatrix* CSource::GetOrCreateOutputMatrix(IRenderTarget* target) {
    OutputMatrix* m = FindOutputMatrix(target);
    return m != nullptr ? m : BuildOutputMatrix(target);
}

uint32_t CSource::SetOutputMatrix(IVoice* bus, const float* gains, uint32_t rows,
                                  uint32_t columns) {
    if (bus == nullptr || gains == nullptr || rows == 0 || columns == 0)
        return result::kBadArgument;
    IRenderTarget* target = RenderTargetOf(bus);
    Guard g(*this);
    // Panning owns the matrix of a positional voice, so custom gains are refused before anything
    // is looked up or created.
    if (positional_ != nullptr) return kPositionalOwned;
    if (std::find(outputs_.begin(), outputs_.end(), bus) == outputs_.end())
        return result::kNotFound;
    OutputMatrix* m = GetOrCreateOutputMatrix(target);
    if (m == nullptr) return result::kNoMemory;
    CVolumeMatrixT<bus_sample_t>& mx = m->matrix;
    mx.changeStamp = NextChangeStamp();
    // Rows are bus channels and columns are voice channels. The caller's table and the matrix can
    // have different row lengths, hence two strides: with columns 2 and rowLength 6, cell (1, 0)
    // is read from index 2 and written to index 6. Cells the caller did not supply become 0 and
    // excess ones are ignored.
    for (uint32_t o = 0; o < mx.rowCount; ++o)
        for (uint32_t i = 0; i < mx.rowLength; ++i) {
            const bus_sample_t v =
                o < rows && i < columns
                    ? static_cast<bus_sample_t>(gains[static_cast<size_t>(o) * columns + i])
                    : bus_sample_t(0);
            mx.gains[static_cast<size_t>(o) * mx.rowLength + i] = v;
        }
    // Pass-through stands for channel n going straight to bus channel n, so it must be off for
    // custom gains to count.
    mx.passThrough = 0;
    return result::kOk;
}

uint32_t CSource::GetOutputMatrix(IVoice* bus, float* gains, uint32_t rows, uint32_t columns) {
    if (bus == nullptr || gains == nullptr || rows == 0 || columns == 0)
        return result::kBadArgument;
    IRenderTarget* target = RenderTargetOf(bus);
    Guard g(*this);
    const OutputMatrix* m = FindOutputMatrix(target);
    // Reading does not create a matrix: a bus the voice has none for answers kNotFound.
    if (m == nullptr) return result::kNotFound;
    const CVolumeMatrixT<bus_sample_t>& mx = m->matrix;
    // The caller's whole table is filled, with 0 in cells outside the matrix. A smaller table gets
    // just the top left part, without an error.
    for (uint32_t o = 0; o < rows; ++o)
        for (uint32_t i = 0; i < columns; ++i)
            gains[static_cast<size_t>(o) * columns + i] =
                o < mx.rowCount && i < mx.rowLength ? static_cast<float>(mx.At(o, i)) : 0.0f;
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
