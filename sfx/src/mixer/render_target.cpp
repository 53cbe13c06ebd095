#include "mixer/render_target.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "kernels/mix_select.h"
#include "kernels/render_inputs.h"
#include "mixer/master_mix.h"
#include "mixer/sub_mix.h"
#include "sfx/result.h"
#include "sound/sound_impl.h"

namespace ovix::OVIX_SFX_NS {

namespace {

using Lock = std::lock_guard<oxa::threads::mutex>;
using RLock = std::lock_guard<oxa::threads::recursive_mutex>;

template <class L>
bool Contains(const L& list, CSource* s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool IsDopSound(CSoundSW* sound) { return sound->IsDoP(); }

constexpr uint32_t kSilencingBits = 0x780;

std::atomic<MasterPanTableLookup> g_panTableLookup{nullptr};

}  // namespace

void SetMasterPanTableLookup(MasterPanTableLookup lookup) {
    g_panTableLookup.store(lookup, std::memory_order_release);
}

const SPanTable* MasterMixPanTable(CMasterMix* master) {
    const MasterPanTableLookup lookup = g_panTableLookup.load(std::memory_order_acquire);
    return master != nullptr && lookup != nullptr ? lookup(master) : nullptr;
}

// The walk's view of the mixer's render targets and sounds.
struct SRenderTree {
    using Target = CRenderable*;
    using Input = CSource*;
    using Sound = CSoundSW*;
    using Owner = CSource*;
    using Render = AudioRender;

    uint32_t InputCount(Target t) { return static_cast<uint32_t>(t->inputs_.size()); }
    bool HasPendingChanges(Target t) { return t->HasPending(); }
    Render* RenderOf(Target t) { return &t->bus; }
    Owner OwnerSubMix(Target t) { return t->ownerSource; }
    void LockInputs(Target t) { t->inputsLock.lock(); }
    void UnlockInputs(Target t) { t->inputsLock.unlock(); }
    void ApplyPendingInputs(Target t, uint32_t flags) { t->ApplyPendingChanges(flags); }
    template <class F>
    void ForEachInput(Target t, F f) {
        for (auto it = t->inputs_.begin(); it != t->inputs_.end();) {
            CSource* s = *it++;
            f(s);
        }
    }
    void LockVoice(Input i) { i->LockVoice(); }
    void UnlockVoice(Input i) { i->UnlockVoice(); }
    uint64_t GroupMask(Input i) { return i->GroupMask(); }
    uint32_t VoiceType(Input i) {
        const uint32_t kind = i->GetType();
        return kind == kVoiceKindPositionalSound ? kVoiceKindSound : kind;
    }
    Sound AsSound(Input i) { return static_cast<CSoundSW*>(i); }
    // Every voice of the sub-mix kind is a CSubMix (its constructor is the
    // only one that takes the kind, and the class is final), so the walk
    // reaches its target without the cross cast RenderTargetOf makes, which
    // cost a few percent of a render when it ran for each sub-mix each block.
    Target SubMixTarget(Input i) { return &static_cast<CSubMix*>(i)->Target(); }
    uint32_t SoundStatus(Sound s) { return s->SoundStatus(); }
    bool IsDoP(Sound s) { return IsDopSound(s); }
    uint32_t SoundChannels(Sound s) { return s->Format().channels; }
    void SetPassRecord(Sound s, SRenderPassStats* stats) {
        if (stats != nullptr) s->RecordRenderContext(stats->master);
    }
    void StopPlayback(Sound s, uint32_t flags) { s->Stop(flags); }
    int32_t BeginPass(Render* r, Render* parent, uint64_t pass, uint64_t mask) {
        return r->BeginPass(parent, pass, mask);
    }
    void ClearBuffers(Render* r) { r->ClearBlock(); }
    void FillDoPSilence(Render* r, int32_t channel, int32_t frame) {
        r->FillDopIdle(static_cast<uint32_t>(channel), static_cast<uint32_t>(frame));
    }
    uint32_t RenderSound(Target t, Sound s, Owner o, SRenderPassStats* stats, uint64_t pass,
                         uint64_t mask) {
        return t->RenderSound(s, o, stats, pass, mask);
    }
    int32_t MixIntoParent(Render* r, Target self, Target parent, Render* parentRender,
                          uint64_t pass) {
        return r->RenderInto(self->ownerSource, parent, parentRender, pass);
    }
};

CRenderable::CRenderable() = default;

CRenderable::~CRenderable() {
    SetInputs(nullptr, 0);
    RLock g(inputsLock);
    ApplyPendingChanges(1);
    // Queued additions still hold a connection each.
    Lock p(pendingLock);
    for (CSource* s : pendingAdd_) s->AttachCount().fetch_sub(1);
    pendingAdd_.clear();
}

bool CRenderable::HasPending() {
    Lock p(pendingLock);
    return !pendingAdd_.empty() || !pendingRemove_.empty();
}

void CRenderable::MaybeApplyNow() {
    if (ownerMaster != nullptr && MasterMixIsStarted(ownerMaster)) return;
    // The caller usually holds the source's lock, and a render walk (a
    // driverless master mix renders without being started) takes the source
    // locks inside the input-list lock: only try it. A busy list keeps the
    // change queued for that walk, which applies it at its next pass.
    if (!inputsLock.try_lock()) return;
    ApplyPendingChanges(0);
    inputsLock.unlock();
}

uint32_t CRenderable::AddInput(CSource* source, uint32_t) {
    if (source == nullptr) return result::kBadArgument;
    {
        Lock p(pendingLock);
        if (Contains(pendingAdd_, source)) return result::kOk;
        source->AttachCount().fetch_add(1);
        source->OnAttachToBus(this);
        pendingAdd_.push_back(source);
        pendingRemove_.remove(source);
    }
    MaybeApplyNow();
    return result::kOk;
}

void CRenderable::RemoveInput(CSource* source) {
    if (source == nullptr || source->AttachCount().load() == 0) return;
    // The voice's gains towards this bus go with the connection (the voice
    // lock is taken before the pending lock, as its own callers do).
    source->DropOutputMatrix(this);
    {
        Lock p(pendingLock);
        if (Contains(pendingRemove_, source)) return;
        pendingRemove_.push_back(source);
        auto it = std::find(pendingAdd_.begin(), pendingAdd_.end(), source);
        if (it != pendingAdd_.end()) {
            pendingAdd_.erase(it);
            source->AttachCount().fetch_sub(1);
        }
    }
    MaybeApplyNow();
}

void CRenderable::ApplyPendingChanges(uint32_t flags) {
    Lock p(pendingLock);
    if (pendingAdd_.empty() && pendingRemove_.empty()) return;
    for (CSource* s : pendingRemove_) {
        auto it = std::find(inputs_.begin(), inputs_.end(), s);
        if (it != inputs_.end()) {
            inputs_.erase(it);
            s->AttachCount().fetch_sub(1);
        }
    }
    pendingRemove_.clear();
    if ((flags & 1) == 0) {
        // Splicing moves the nodes: nothing is allocated here.
        for (auto it = pendingAdd_.begin(); it != pendingAdd_.end();) {
            auto next = std::next(it);
            if (Contains(inputs_, *it)) {
                (*it)->AttachCount().fetch_sub(1);
                pendingAdd_.erase(it);
            } else {
                inputs_.splice(inputs_.end(), pendingAdd_, it);
            }
            it = next;
        }
    }
}

void CRenderable::SetInputs(CSource* const* sources, uint32_t count) {
    RLock g(inputsLock);
    if (sources == nullptr || count == 0) {
        // A detach may apply the queued changes at once (a stopped master),
        // which takes other inputs out of the list: walk a copy, and detach
        // only what is an input still (one that left may be freed already).
        const std::vector<CSource*> current(inputs_.begin(), inputs_.end());
        for (CSource* s : current) {
            if (Contains(inputs_, s)) s->DetachFromBus(this);
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        CSource* s = sources[i];
        if (s == nullptr || Contains(inputs_, s)) continue;
        inputs_.push_back(s);
        s->AttachCount().fetch_add(1);
        s->OnAttachToBus(this);
    }
}

IPanningMaster* CRenderable::PanningMaster() { return ownerMaster; }

void CRenderable::SetOwnerMaster(CMasterMix* master) {
    ownerMaster = master;
    RLock g(inputsLock);
    for (CSource* s : inputs_) {
        if (s->GetType() != kVoiceKindSubMix) continue;
        auto* child = static_cast<CRenderable*>(RenderTargetOf(s));
        if (child != nullptr && child != this) child->SetOwnerMaster(master);
    }
}

uint32_t CRenderable::GetInputs(IVoice** out, uint32_t* count) {
    if (out == nullptr || count == nullptr) return result::kBadArgument;
    RLock g(inputsLock);
    uint32_t n = 0;
    for (CSource* s : inputs_) {
        if (n >= *count) break;
        out[n++] = s;
    }
    const bool more = inputs_.size() > n;
    *count = n;
    return more ? result::kNoRoom : result::kOk;
}

uint32_t CRenderable::RenderBus(SRenderPassStats* stats, CRenderable* parent,
                                AudioRender* parentBus, uint64_t pass, uint64_t groupMask) {
    SRenderTree tree;
    return RenderInputsT(tree, this, stats, parent, parentBus, pass, groupMask);
}

uint32_t CRenderable::RenderSound(CSoundSW* S, CSource* V, SRenderPassStats* stats, uint64_t pass,
                                  uint64_t groupMask) {
    // A sub-mix whose glide ended holding its sounds holds each one that
    // plays, with or without effects, before it renders a frame more.
    if (V != nullptr && V->GetType() == kVoiceKindSubMix &&
        static_cast<CSubMix*>(V)->HoldsSounds() && S->Hold() == CSoundSW::EHold::kNone)
        S->BeginHolding();
    // A sound with effects plays through its own sub-mix: render that bus
    // (the sound is mixed inside it) and mix it into this one.
    if (CSubMix* effects = CSubMix::FromInterface(S->EffectBus());
        effects != nullptr && &effects->Target() != this)
        return effects->Target().RenderBus(stats, this, &bus, pass, groupMask);

    AudioRender* B = &bus;
    int32_t q = S->StartOffset();
    S->ClearStartOffset();
    q = std::clamp(q, 0, B->frames);

    // A held sound renders nothing and keeps its place; one asked to hold
    // plays this block, the sub-mix's last before silence, when the block
    // before sounded, and holds from the next.
    if (S->Hold() == CSoundSW::EHold::kHolding) return 0;
    const bool holds = S->Hold() == CSoundSW::EHold::kAsked;
    if (holds) {
        S->BeginHolding();
        if (IsDopSound(S) || V == nullptr || !B->ClosesIn(pass)) return 0;
    }

    // A sub-mix's silence bits silence its sounds; its gain is applied once,
    // when the sub-mix is added into its parent. Muted or at a gain of 0 right
    // after a block of sound, it takes them for one block more, across which
    // its gain moves down to silence.
    const uint32_t silencing = V == nullptr ? 0u : (V->Status() & kSilencingBits);
    const bool audible =
        silencing == 0 || ((silencing & ~(kSourceMuted | kSourceSilentGain)) == 0 &&
                           !IsDopSound(S) && (holds || B->ClosesIn(pass)));

    CSource::OutputMatrix* om = S->GetOrCreateOutputMatrix(this);
    if (om == nullptr) return 0;
    const bool dop = IsDopSound(S);
    const SourceFilterArray* set = nullptr;
    if (!dop) {
        SOutputParams* op = S->FindOutputParams(this);
        if (op != nullptr && !op->filters.empty())
            set = &op->filters;
        else if (!S->SourceFilters().empty())
            set = S->OutputSourceFilters(B);
    }

    SSoundRenderJob job{};
    job.gain = 1.0;
    S->PrepareRender(&job, pass, B);
    const SAudioFormat& sf = *job.format;
    // The step ratio and everything derived from it in the build's precision.
    using real = mix_real_t;
    constexpr real kStoppedRatio = ByBuild(1e-8, 1e-6f);  // a rate this small consumes nothing
    const real t = MixStepRatio(job.rate, sf.sampleRate, B->format.sampleRate);
    const bool silent =
        !audible || (S->Status() & kSilencingBits) != 0 ||
        (stats != nullptr && stats->master != nullptr && MasterMixIsMuted(stats->master)) ||
        IsSilentMixGain(job.gain);

    const uint32_t sc = std::min<uint32_t>(sf.channels, kMixMaxChannels);
    static const bus_sample_t kOnes[kMixMaxChannels] = {1, 1, 1, 1, 1, 1, 1, 1};
    SMixParams params{};
    FillMixGains(&params, job.gain, job.channelGains ? job.channelGains : kOnes, sc);
    uint32_t base[kMixMaxChannels] = {};
    for (uint32_t s = 0; s < sc; ++s)
        base[s] =
            job.speakerMap && job.speakerMap[s] >= 0 ? static_cast<uint32_t>(job.speakerMap[s]) : s;
    if (!om->matrix.passThrough) FillGainIndex(B, base, om->matrix.rowLength, sc);

    bool unit = ComputeMixStep(t, &params);
    S->SetResampling(!unit && job.resampler != nullptr);
    if (!unit && !silent) {
        // A silent sound only advances by position arithmetic: its resampler
        // is not set up (a rate of 0 among them).
        if (job.resampler != nullptr) {
            job.resampler->Setup(&B->format, &sf, B->frames, t);
        } else {
            params.stepInteger = 1;
            params.stepFraction = 0;
            unit = true;
        }
    }

    mix_filter_t* filters[kMixMaxChannels] = {};
    if (set != nullptr) {
        for (size_t i = 0; i < set->size() && i < kMixMaxChannels; ++i)
            filters[i] = (*set)[i].get();
    }
    SSourceBlock block{};
    block.format = &sf;
    block.rate = t;
    block.volume = job.gain;
    block.matrix = &om->matrix;
    block.channelGains = job.channelGains;
    block.filters = set != nullptr && set->size() >= sc ? filters : nullptr;
    block.matrixBase = base;
    block.resampler = job.resampler;

    const void* data = nullptr;
    const uint32_t want =
        static_cast<uint32_t>(std::max(real{0}, t * static_cast<real>(B->frames - q))) + 1;
    uint32_t n = S->FetchBlock(&data, want, B);
    uint32_t result = 0;
    if (n == 0 || data == nullptr) {
        job.consumed = 0;
        S->AdvanceBlock(&job);
        result = static_cast<uint32_t>(q);
    } else if (silent) {
        for (;;) {
            const real need = std::trunc(t * static_cast<real>(B->frames - q));
            if (static_cast<real>(n) >= need) {
                job.consumed = static_cast<uint32_t>(need);
                S->AdvanceBlock(&job);
                break;
            }
            job.consumed = n;
            S->AdvanceBlock(&job);
            if (std::fabs(t) <= kStoppedRatio) break;
            q = B->frames - static_cast<int32_t>(std::trunc((need - static_cast<real>(n)) / t));
            if (q >= B->frames) break;
            n = S->FetchBlock(&data, want, B);
            if (n == 0 || data == nullptr) {
                result = static_cast<uint32_t>(q);
                break;
            }
        }
    } else {
        uint32_t total = 0;
        for (;;) {
            block.data = data;
            block.frames = static_cast<int32_t>(n);
            block.framesConsumed = 0;
            block.framesLeft = static_cast<int32_t>(n);
            const int32_t r = SelectMixKernel(B, &params, &block, &q);
            uint32_t consumed = static_cast<uint32_t>(std::max(block.framesConsumed, 0));
            if (r == 1) {
                if (consumed == 0) consumed = n;
                if (unit) total += consumed;
                job.consumed = consumed;
                S->AdvanceBlock(&job);
                n = S->FetchBlock(&data, want, B);
                if (n == 0 || data == nullptr) {
                    result = static_cast<uint32_t>(q);
                    break;
                }
            } else {
                job.consumed = consumed;
                S->AdvanceBlock(&job);
                result = unit ? total + consumed : static_cast<uint32_t>(B->frames);
                break;
            }
        }
    }

    if ((S->SoundStatus() & kSndFinished) != 0) S->OnRenderFinished(static_cast<uint32_t>(q));
    return result;
}

}  // namespace ovix::OVIX_SFX_NS
