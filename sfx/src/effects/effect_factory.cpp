// Making an effect's instances by type when the host prepares it.
#include <new>

#include "effects/agc.h"
#include "effects/chorus_flanger.h"
#include "effects/compressor.h"
#include "effects/crossover.h"
#include "effects/distortion.h"
#include "effects/echo.h"
#include "effects/effect_host.h"
#include "effects/equaliser.h"
#include "effects/phaser.h"
#include "effects/pitch_shifter.h"
#include "effects/pseudo_stereo.h"
#include "effects/reverb.h"
#include "effects/ring_modulator.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using ovix::sfx::SEffectParams;
using ovix::sfx::SEqualiserBandSets;
using Instance = CEffectSoftware::Instance;

// One instance of an all-channels type, or of a per-channel type for one
// channel; null when it could not be made or the type has no instance class.
Instance* NewInstance(const SEffectParams& block, uint32_t channels, uint32_t rate,
                      const SEqualiserBandSets* bandSets) {
    const double fs = static_cast<double>(rate);
    switch (block.EffectType) {
        case ovix::sfx::kEffectReverb:
            return new (std::nothrow) effect::CSoftwareEffect_Reverb(block, channels, fs);
        case ovix::sfx::kEffectChorus:
            return new (std::nothrow) effect::CSoftwareEffect_Chorus(block, channels, fs);
        case ovix::sfx::kEffectDistortion:
            return new (std::nothrow) effect::CSoftwareEffect_Distortion(block, fs);
        case ovix::sfx::kEffectEcho:
            return new (std::nothrow) effect::CSoftwareEffect_Echo(block, channels, fs);
        case ovix::sfx::kEffectFlanger:
            return new (std::nothrow) effect::CSoftwareEffect_Flanger(block, channels, fs);
        case ovix::sfx::kEffectPhaser:
            return effect::MakePhaser(block, fs);
        case ovix::sfx::kEffectRingModulator:
            return new (std::nothrow) effect::CSoftwareEffect_RingModulator(block, fs);
        case ovix::sfx::kEffectAutoWah:
            return new (std::nothrow) effect::CSoftwareEffect_AutoWah(block, fs);
        case ovix::sfx::kEffectPseudoStereo:
            return new (std::nothrow) effect::CSoftwareEffect_PseudoStereo(block, fs);
        case ovix::sfx::kEffectEqualiser:
            return new (std::nothrow)
                effect::CSoftwareEffect_EqualiserMB(block, channels, fs, bandSets);
        case ovix::sfx::kEffectCompressor:
            return new (std::nothrow) effect::CSoftwareEffect_Compressor(block, channels, fs);
        case ovix::sfx::kEffectAgc:
            return new (std::nothrow) effect::CSoftwareEffect_CompressorAGC(block, channels, fs);
        case ovix::sfx::kEffectCrossover:
            return new (std::nothrow) effect::CSoftwareEffect_Crossover(block, channels, fs);
        case ovix::sfx::kEffectPitchShifter:
            if (block.SlotI(0) == 0)
                return new (std::nothrow) effect::CSoftwareEffect_PitchShifter_DELAY(block, fs);
            if (block.SlotI(0) == 1)
                return new (std::nothrow)
                    effect::CSoftwareEffect_PitchShifter_FFT(block, channels, fs);
            return nullptr;
        default:
            return nullptr;
    }
}

Instance* MakeInstance(const SEffectParams& block, uint32_t channels, uint32_t rate,
                       const SEqualiserBandSets* bandSets) {
    try {
        return NewInstance(block, channels, rate, bandSets);
    } catch (...) {
        return nullptr;  // a part of the instance could not be made
    }
}

bool IsCountedPerChannelType(uint32_t type) {
    return (type >= 1 && type <= 6) || (type >= 9 && type <= 11);
}

bool IsSingleInstanceType(uint32_t type) {
    return type == 12 || type == 13 || type == 14 || type == 16 || type == 19;
}

}  // namespace

void HandBandSetsOver(Instance* instance, const SEqualiserBandSets* bandSets) {
    if (instance != nullptr && instance->effectType == ovix::sfx::kEffectEqualiser)
        static_cast<effect::CSoftwareEffect_EqualiserMB*>(instance)->SetBandSets(bandSets);
}

uint32_t CreateEffectInstances(const SEffectParams& block, uint32_t channels, uint32_t rate,
                               const SEqualiserBandSets* bandSets, std::vector<Instance*>& list) {
    const uint32_t type = block.EffectType;
    const size_t before = list.size();
    auto undo = [&]() {
        // A failed preparation keeps nothing it made: no partial set and no
        // null entry.
        while (list.size() > before) {
            delete list.back();
            list.pop_back();
        }
        return result::kNoMemory;
    };
    if (IsCountedPerChannelType(type)) {
        for (uint32_t made = 0; made < channels; ++made) {
            Instance* i = MakeInstance(block, channels, rate, bandSets);
            if (i == nullptr) return undo();
            list.push_back(i);
            if (i->allChannels) break;
        }
        return result::kOk;
    }
    if (IsSingleInstanceType(type)) {
        Instance* i = MakeInstance(block, channels, rate, bandSets);
        if (i == nullptr) return undo();
        list.push_back(i);
        return result::kOk;
    }
    return result::kNotSupported;
}

}  // namespace ovix::OVIX_SFX_NS
