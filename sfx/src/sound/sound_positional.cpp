// The software sound's positional glue: becoming positional, the update that
// turns the record and the listener into output-matrix gains (the system's
// positional task), the sound updater's request, and the copy of a sound's
// settings to its child voices (the system's change task).
#include <cstring>
#include <mutex>
#include <new>

#include "core/services.h"
#include "sfx/result.h"
#include "sound/sound_impl.h"
#include "voice/listener.h"
#include "voice/positional.h"

namespace ovix::OVIX_SFX_NS {

namespace {

using Guard = VoiceGuard;

// Up to this many matrices are collected without allocating.
constexpr uint32_t kLocalMatrices = 4;

// The status bits that keep the sound updater from asking for an update:
// muted, inaudible, pitch zero, gain near zero.
constexpr uint32_t kUpdaterSkips = 0x80 | 0x100 | 0x200 | 0x400;

// Whether two records hold the same positional set-up (every field but the
// change flags and the listener count seen; padding is not compared).
bool SameSetup(const SPositionalParams& a, const SPositionalParams& b) {
    constexpr size_t kLeading = offsetof(SPositionalParams, headRelative);
    return std::memcmp(&a, &b, kLeading) == 0 && a.headRelative == b.headRelative &&
           std::memcmp(&a.airAbsorption, &b.airAbsorption, sizeof(float)) == 0 &&
           a.directGainsOverride == b.directGainsOverride &&
           std::memcmp(&a.directGain, &b.directGain, sizeof(float)) == 0 &&
           std::memcmp(&a.filterGain, &b.filterGain, sizeof(float)) == 0;
}

}  // namespace

uint32_t CSoundSW::InitPositional(uint32_t flags) {
    Guard lock(*this);
    auto state = std::unique_ptr<SPositionalState>(new (std::nothrow)
                                                       SPositionalState(DefaultPositionalState()));
    if (!state) return result::kNoMemory;
    if (positional_ != nullptr) {
        positional_->changeFlags = 0;
    } else {
        positional_ = new (std::nothrow) SPositionalParams(DefaultPositionalParams());
        if (positional_ == nullptr) return result::kNoMemory;
    }
    posState_ = std::move(state);
    openFlags_ |= flags;
    streamInfo_.openFlags = openFlags_;

    SetDirectivity(nullptr);
    SetOrientation(nullptr);
    SetDistanceRange(1.0, 10000.0);
    SetPitch(1.0f);
    SetRolloffFactor(1.0f);

    status_ |= kSndPositionalFresh;
    for (CSoundSW* child : children_) {
        Guard child_lock(*child);
        child->MakePositional(flags);
    }
    positional_->changeFlags = kPosChangeAll;
    PostPositional();
    if ((status_ & kSndPlaying) != 0 && system_ != nullptr) system_->AddToSoundUpdater(this);
    return result::kOk;
}

void CSoundSW::RequestPositionalUpdate() {
    if (positional_ == nullptr || system_ == nullptr) return;
    if ((pending_.load() & kTaskPositional) != 0) return;
    if ((status_ & kUpdaterSkips) != 0) return;
    bool changed = positional_->changeFlags != 0;
    if (!changed) {
        auto* listener = dynamic_cast<CListener*>(system_->GetListener());
        changed = listener != nullptr && listener->ChangeCount() != positional_->listenerCountSeen;
    }
    if (changed) system_->PostPositionalTask(this);
}

void CSoundSW::UpdatePositional() {
    if (positional_ == nullptr || !posState_ || system_ == nullptr) return;

    // The master mix recorded by the render pass counts only while one of
    // the outputs still leads to it (it may have gone since).
    IPanningMaster* master = nullptr;
    if (!matrices_.empty() && renderMaster_ != nullptr) {
        for (IVoice* bus : outputs_) {
            IRenderTarget* target = RenderTargetOf(bus);
            if (target != nullptr && target->PanningMaster() == renderMaster_) {
                master = renderMaster_;
                break;
            }
        }
    }
    if (master == nullptr) {
        // Not rendered yet: try again once the render pass has been here.
        PostPositional();
        return;
    }
    const SPanTable* table = master->PositionalPanTable();
    if (table == nullptr) {
        // A bus without panning: the sound plays through its matrices as
        // they are rather than waiting for an update that never comes.
        status_ &= ~kSndPositionalFresh;
        return;
    }

    CSourceOutputMatrix* local[kLocalMatrices];
    std::unique_ptr<CSourceOutputMatrix*[]> allocated;
    CSourceOutputMatrix** matrices = local;
    const auto count = static_cast<uint32_t>(matrices_.size());
    if (count > kLocalMatrices) {
        allocated.reset(new (std::nothrow) CSourceOutputMatrix*[count]);
        if (!allocated) return;
        matrices = allocated.get();
    }
    for (uint32_t i = 0; i < count; ++i) matrices[i] = matrices_[i].second;

    auto* listener = dynamic_cast<CListener*>(system_->GetListener());
    SPositionalUpdate update{};
    update.listener = listener;
    update.dopplerFactor = system_->DopplerFactor();
    update.distanceModel = system_->DistanceModel();
    update.convention = listener != nullptr ? listener->Convention() : 0;
    update.openFlags = openFlags_;
    update.curve = SDistanceCurveView{distanceCurve_.empty() ? nullptr : distanceCurve_.data(),
                                      static_cast<uint32_t>(distanceCurve_.size() / 2)};
    update.speakerMap = speakerMap_;
    update.channels = format_.channels;
    UpdatePositionalMatrices(*this, *positional_, *posState_, *table, matrices, count, update);
    // The collected pointers live only as long as this update.
    posState_->matrices = nullptr;
    posState_->matrixCount = 0;
}

void CSoundSW::ApplyToChildren() {
    if (children_.empty()) return;
    const float volume = Gain();
    const bool muted = (status_ & kSndMuted) != 0;
    float channel_gains[8];
    const auto gain_count =
        static_cast<uint32_t>(channelGains_.size() < 8 ? channelGains_.size() : 8);
    for (uint32_t i = 0; i < gain_count; ++i)
        channel_gains[i] = static_cast<float>(channelGains_[i]);
    SPositionalParams own = positional_ != nullptr ? *positional_ : DefaultPositionalParams();

    for (CSoundSW* child : children_) {
        Guard child_lock(*child);
        child->SetVolume(volume);
        child->SetVolumeRange(gainMin_, gainMax_);
        child->SetMute(muted);
        if (gain_count != 0) child->SetChannelVolumes(channel_gains, gain_count);
        child->SetPitch(static_cast<float>(pitch_));

        if (child->positional_ == nullptr) {
            child->positional_ = new (std::nothrow) SPositionalParams(DefaultPositionalParams());
            if (child->positional_ == nullptr) continue;
        }
        SPositionalParams& theirs = *child->positional_;
        if (SameSetup(own, theirs)) continue;
        const uint32_t seen = theirs.listenerCountSeen;
        theirs = own;
        theirs.listenerCountSeen = seen;
        theirs.changeFlags = kPosChangeAll;
        child->PostPositional();
    }
}

}  // namespace ovix::OVIX_SFX_NS
