// The player's effect chain on its engine output: creating, updating and
// removing an effect at its place in the effect order, the pitch stage that
// the tempo settings drive, and the selection of an equaliser preset into
// the running equaliser. Every engine call goes through the engine client
// and holds the output's lock for its own span.
#include <algorithm>
#include <bit>
#include <cmath>

#include "player/core/event_bus.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/new_sounds.h"
#include "player/ports/dsp_engine.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/effect_keys.h"
#include "settings/eq_presets.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

namespace {

using sfx::mini::System;

// The chain's preferred order: the player's effect order list.
class COrderContext final : public sfx::mini::IEffectReorderContext {
public:
    explicit COrderContext(const std::vector<int64_t>& order) : order_(order) {}
    uint32_t GetCount() override { return static_cast<uint32_t>(order_.size()); }
    bool IsAtPosition(const sfx::SEffectDescriptor* descriptor, uint32_t position) override {
        if (descriptor == nullptr || position >= order_.size()) return false;
        const int64_t wanted = order_[position];
        // Plug-ins stand in the order by their chain key, the host's own
        // effects by their type.
        if (descriptor->EffectType == sfx::kEffectCustom)
            return static_cast<uint64_t>(wanted) == settings::MakeEffectKey(*descriptor);
        return wanted == static_cast<int64_t>(descriptor->EffectType);
    }

private:
    const std::vector<int64_t>& order_;
};

// The pitch shifter's block fields (slots from byte 8).
constexpr uint32_t kPitchAlgorithmSlot = 0;
constexpr uint32_t kPitchSemitonesSlot = 1;
constexpr uint32_t kPitchCentsSlot = 2;
constexpr uint32_t kPitchFrameSlot = 3;
constexpr uint32_t kPitchOversampleSlot = 4;
constexpr int32_t kPitchFftAlgorithm = 1;
// 12 / log10(2): semitones per decade of ratio.
constexpr double kSemitonesPerDecade = 39.863136;

// The mode of a parameter update: 1 while playback runs.
uint32_t ModifyMode(bool playing) { return playing ? 1u : 0u; }

}  // namespace

ovix::sfx::IEffect* CPlayerDsp::UpdateEffect(bool& active, uint64_t kind,
                                             const sfx::SEffectParams* params,
                                             const sfx::SEffectDescriptor* descriptor) {
    System& client = System::Instance();
    sfx::ISubMix* host = dsp::EffectHost();
    int32_t index = -1;
    if (host != nullptr) {
        dsp::COutputLock lock;
        index = descriptor != nullptr ? client.EffectIndex(host, descriptor)
                                      : client.EffectIndex(host, static_cast<uint32_t>(kind));
    }
    if (params != nullptr && index < 0) {
        // Its place: after every switched-on kind that stands before it in
        // the order (all of them when the kind is not in the order).
        const auto switchedOn = [this](int64_t k) {
            switch (k) {
                case sfx::kEffectReverb:
                    return DspOptions().reverbEnabled;
                case sfx::kEffectPitchShifter:
                    return DspOptions().tempoEnabled;
                case sfx::kEffectAgc:
                    return DspOptions().agcEnabled;
                case sfx::kEffectCompressor:
                    return DspOptions().compressorEnabled;
                case sfx::kEffectEqualiser:
                    return DspPorts().Settings().EqEnabled;
                case sfx::kEffectCrossover:
                    return DspOptions().crossoverEnabled;
                default:
                    return false;
            }
        };
        int32_t position = 0;
        for (int64_t k : DspOptions().effectOrder) {
            if (k == static_cast<int64_t>(kind)) break;
            if (switchedOn(k)) ++position;
        }
        // Without an output the effect is marked active; a later call with a
        // block creates it.
        if (host == nullptr) {
            active = true;
            return nullptr;
        }
        sfx::IEffect* effect = nullptr;
        {
            dsp::COutputLock lock;
            const sfx::SEffectDescriptor request =
                descriptor != nullptr ? *descriptor
                                      : sfx::mini::EffectRequest(static_cast<uint32_t>(kind));
            effect = client.EffectCreate(host, &request, params, position);
        }
        active = effect != nullptr;
        if (effect != nullptr) UpdateEffectOrder();
        return effect;
    }
    if (params != nullptr) {
        dsp::COutputLock lock;
        client.EffectModify(host, index, params, ModifyMode(DspPorts().IsPlaying()));
        return nullptr;
    }
    if (active) {
        if (host != nullptr && index >= 0) {
            dsp::COutputLock lock;
            client.EffectRemove(host, index);
        }
        UpdateEffectOrder();
        // A removal the engine refused still leaves the stage off.
        active = false;
    }
    return nullptr;
}

void CPlayerDsp::UpdateEffectOrder() {
    sfx::ISubMix* host = dsp::EffectHost();
    if (host == nullptr || DspOptions().effectOrder.empty()) return;
    COrderContext order(DspOptions().effectOrder);
    dsp::COutputLock lock;
    System::Instance().EffectChainReorder(host, &order);
}

namespace {

// The pitch shifter's block for the tempo settings at the output rate.
sfx::SEffectParams PitchBlock(float ratio, bool keepPitch, int32_t rate) {
    sfx::SEffectParams block{};
    block.EffectType = sfx::kEffectPitchShifter;
    // A ratio outside the engine's rate range (or not a number) would make
    // the shift infinite: it is held to that range.
    const double held = std::isfinite(ratio) ? std::clamp(double(ratio), 1.0 / 1024, 1024.0) : 1.0;
    double semitones = kSemitonesPerDecade * std::log10(held);
    if (keepPitch) semitones = -semitones;
    const auto frame = std::clamp<long>(std::lround(rate / 44100.0) * 1024, 1024, 8192);
    const int32_t frameIndex = frame < 2048 ? 0 : frame < 4096 ? 1 : frame < 8192 ? 2 : 3;
    const int32_t oversample = rate >= 352800 ? 4 : rate >= 176400 ? 8 : rate >= 88200 ? 16 : 32;
    block.SetSlotI(kPitchAlgorithmSlot, kPitchFftAlgorithm);
    block.SetSlotF(kPitchSemitonesSlot, static_cast<float>(semitones));
    block.SetSlotF(kPitchCentsSlot, 0.0f);
    block.SetSlotI(kPitchFrameSlot, frameIndex);
    block.SetSlotI(kPitchOversampleSlot, oversample);
    return block;
}

}  // namespace

void CPlayerDsp::ApplyPitchEffect(bool on) {
    const float ratio = DspOptions().tempoSaveTone ? DspPorts().Settings().TempoValue
                                                   : DspPorts().Settings().TempoValuePS;
    // A unity ratio has no stage: made for it, the vocoder would only hold
    // the sound back by its frame, a gap in what plays.
    if (on && DspOptions().tempoEnabled && !dsp::IsUnity(ratio)) {
        const sfx::SEffectParams block =
            PitchBlock(ratio, DspOptions().tempoSaveTone, GetOutputFrequency());
        UpdateEffect(MutableDspOptions().pitchStageActive, sfx::kEffectPitchShifter, &block,
                     nullptr);
    } else {
        UpdateEffect(MutableDspOptions().pitchStageActive, sfx::kEffectPitchShifter, nullptr,
                     nullptr);
    }
}

void CPlayerDsp::RefreshPitchEffect() {
    if (!DspOptions().tempoEnabled) return;
    const float ratio = DspOptions().tempoSaveTone ? DspPorts().Settings().TempoValue
                                                   : DspPorts().Settings().TempoValuePS;
    const bool unity = dsp::IsUnity(ratio);
    if (!DspOptions().pitchStageActive) {
        if (!unity) ApplyPitchEffect(true);
        return;
    }
    sfx::ISubMix* host = dsp::EffectHost();
    if (host == nullptr) return;
    System& client = System::Instance();
    int32_t index = -1;
    {
        dsp::COutputLock lock;
        index = client.EffectIndex(host, static_cast<uint32_t>(sfx::kEffectPitchShifter));
    }
    // A stage the output lost (a new output) is made again.
    if (index < 0) {
        if (!unity) {
            MutableDspOptions().pitchStageActive = false;
            ApplyPitchEffect(true);
        }
        return;
    }
    if (unity) {
        UpdateEffect(MutableDspOptions().pitchStageActive, sfx::kEffectPitchShifter, nullptr,
                     nullptr);
        return;
    }
    const sfx::SEffectParams block =
        PitchBlock(ratio, DspOptions().tempoSaveTone, GetOutputFrequency());
    dsp::COutputLock lock;
    client.EffectModify(host, index, &block, ModifyMode(DspPorts().IsPlaying()));
}

namespace {

void DispatchRate(CPlayerDsp& player) {
    const SEventArg rate{
        kEventArgFloat,
        std::bit_cast<int64_t>(static_cast<double>(player.DspOptions().playbackRate))};
    player.DspPart().Ports().DispatchOnBus("DEVENT_TYPE__DSP_TEMPO_VALUE", &rate);
}

}  // namespace

void dsp::RateNextTrackSound(CPlayerDsp& player) {
    // The engine goes on into a linked next sound by itself at the current
    // one's end; the player sees the track change a frame later, too late to
    // set the rate without the next track's first blocks playing at the old
    // one. A sound not yet started takes the rate with no sample cut or added
    // at the join. The pitch stage sits on the chain, not on a sound: it
    // follows already. DSD over PCM passes bit-exact: it is never pitched.
    const uint32_t sound = player.DspPart().Ports().PreloadedSound();
    if (sound == 0 || player.DspPart().Ports().IsDopSound(sound)) return;
    if (sfx::ISound* next = SoundOf(sound))
        next->SetPitch(player.DspOptions().tempoEnabled
                           ? player.DspPart().Ports().Settings().TempoValue
                           : 1.0f);
}

void CPlayerDsp::SetPitchValue(float pitchRatio) {
    DspPorts().StoreSetting(&SSettingsBlock::TempoValuePS, pitchRatio);
    dsp::RateNextTrackSound(*this);
    if (DspPorts().IsDopSound(DspPorts().CurrentSound())) return;
    if (DspOptions().tempoEnabled) {
        MutableDspOptions().playbackRate = DspPorts().Settings().TempoValue;
        if (sfx::ISound* sound = dsp::SoundOf(DspPorts().CurrentSound()))
            sound->SetPitch(DspOptions().playbackRate);
        RefreshPitchEffect();
    } else {
        MutableDspOptions().playbackRate = 1.0f;
    }
    DispatchRate(*this);
}

void CPlayerDsp::SetTempoValue(float tempoRatio) {
    DspPorts().StoreSetting(&SSettingsBlock::TempoValue, tempoRatio);
    dsp::RateNextTrackSound(*this);
    if (!DspPorts().IsDopSound(DspPorts().CurrentSound())) {
        if (DspOptions().tempoEnabled) {
            MutableDspOptions().playbackRate = tempoRatio;
            if (sfx::ISound* sound = dsp::SoundOf(DspPorts().CurrentSound()))
                sound->SetPitch(tempoRatio);
            RefreshPitchEffect();
        } else {
            MutableDspOptions().playbackRate = 1.0f;
        }
        DispatchRate(*this);
    }
    // The position display follows the new speed.
    DspPorts().SeekToFraction(-1, false, true);
}

void CPlayerDsp::SetTempoKeepPitch(bool keepPitch) {
    MutableDspOptions().tempoSaveTone = keepPitch;
    if (keepPitch && !DspOptions().pitchStageActive) ApplyPitchEffect(true);
    SetPitchValue(DspPorts().Settings().TempoValuePS);
}

int32_t CPlayerDsp::GetOutputFrequency() const {
    int32_t rate = 0;
    if (sfx::IMasterMix* master = dsp::OutputMaster()) {
        sfx::SAudioFormat format{};
        if (master->GetFormat(&format) == sfx::result::kOk)
            rate = static_cast<int32_t>(format.sampleRate);
    }
    if (rate <= 0)
        rate = DspPorts().EngineOptions().networkOutput != nullptr
                   ? DspPorts().Settings().OutFrequency
                   : DspPorts().Settings().SfxFrequency;
    return rate > 0 ? rate : 44100;
}

SEQPresetRef* CPlayerDsp::GetCurrentEqPreset() {
    return AddEqPresetRef(DspOptions().currentEqPreset);
}

void CPlayerDsp::SelectEqPreset(SEQPresetRef* reference, bool applyPreamp) {
    if (reference == nullptr || reference->object == nullptr) return;
    SEQPreset& preset = *reference->object;
    const int32_t count = preset.BandCount();
    if (count != DspOptions().eqShownBandCount) {
        const int32_t sliders = DspOptions().eqBandSliders;
        MutableDspOptions().eqBandOffset =
            count > sliders ? std::min(DspOptions().eqBandOffset, count - sliders) : 0;
    }
    const auto sets = static_cast<int32_t>(preset.ChannelSetCount());
    if (sets == 0) {
        MutableDspOptions().eqChannel = -1;
    } else if (DspOptions().eqChannel == -1 || DspOptions().eqChannel >= sets) {
        MutableDspOptions().eqChannel = 0;
    }
    // The selected preset is the one that runs: it becomes the current one.
    if (reference != DspOptions().currentEqPreset) {
        SEQPresetRef* previous = DspOptions().currentEqPreset;
        MutableDspOptions().currentEqPreset = AddEqPresetRef(reference);
        ReleaseEqPresetRef(previous);
    }
    MutableDspOptions().currentEqPresetId = static_cast<int32_t>(preset.id);
    if (!DspPorts().Settings().EqEnabled) return;
    if (applyPreamp && (!DspOptions().trackGainInForce || DspOptions().trackKeepPreamp))
        SetPreampGain(dsp::DecibelToMillibel(preset.preamp), true, true);
    sfx::ISubMix* host = dsp::EffectHost();
    if (host == nullptr) return;
    System& client = System::Instance();
    dsp::COutputLock lock;
    const int32_t index = client.EffectIndex(host, static_cast<uint32_t>(sfx::kEffectEqualiser));
    if (index >= 0)
        client.EffectModify(host, index, &preset.params, ModifyMode(DspPorts().IsPlaying()));
}

}  // namespace ovix::mp
