// Making an effect's instances by type when the host prepares it.
#include <new>

#include "effects/effect_host.h"
#include "effects/equaliser.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using ovix::sfx::SEffectParams;
using ovix::sfx::SEqualiserBandSets;
using Instance = CEffectSoftware::Instance;

// One instance of an all-channels type, or of a per-channel type for one
// channel; null when it could not be made or the type has no instance class.
Instance* MakeInstance(const SEffectParams& block, uint32_t channels, uint32_t rate,
                       const SEqualiserBandSets* bandSets) {
    const double fs = static_cast<double>(rate);
    switch (block.EffectType) {
        case ovix::sfx::kEffectEqualiser:
            return new (std::nothrow) effect::CSoftwareEffect_EqualiserMB(block, channels, fs,
                                                                          bandSets);
        default:
            return nullptr;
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
