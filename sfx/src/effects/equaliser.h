// The multiband equaliser: up to 60 biquad bands on each of up to 8 channels,
// one band set for every channel or one per channel. The bands' coefficients
// and states are packed into the cache that the cascade kernels run on.
//
// Owners: the effect host (one instance for all channels) and the master
// mix's bus equaliser. The owner serialises every call; the instance has no
// lock. Per-channel band sets are never read through an address stored in a
// parameter block: the owner hands the instance a copy (SetBandSets) taken
// while the caller's table was live.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/band_filter.h"
#include "effects/effect_base.h"
#include "filter/eq_kernels/eq_cache.h"

namespace ovix::OVIX_SFX_NS::effect {

class CSoftwareEffect_EqualiserMB : public ISoftwareEffect<sample_t> {
public:
    using VFloatCache = ovix::sfx::filter::VFloatCache;

    // `bandSets`: the per-channel sets of the block (a copy; null for the
    // shared mode). The master mix takes its copy with
    // ovix::sfx::CaptureEqualiserBandSets while the caller's record is live.
    CSoftwareEffect_EqualiserMB(const ovix::sfx::SEffectParams& block, uint32_t channelCount,
                                double rate, const ovix::sfx::SEqualiserBandSets* bandSets);
    ~CSoftwareEffect_EqualiserMB() override;

    void Reset() override;
    void Update(const ovix::sfx::SEffectParams& block) override;
    void Process(Block* in, Block* out) override;

    // Replaces the per-channel sets the next Update reads (null: shared mode).
    void SetBandSets(const ovix::sfx::SEqualiserBandSets* bandSets);

    // For an owner that holds a caller's block during the call (the master
    // mix's bus equaliser): copies the per-channel sets the block names, if
    // any, then runs Update. The address is followed only here, never later.
    void UpdateFromCaller(const ovix::sfx::SEffectParams& block);
    // Makes an equaliser from such a block; null without memory.
    static CSoftwareEffect_EqualiserMB* CreateFromCaller(const ovix::sfx::SEffectParams& block,
                                                         uint32_t channelCount, double rate);

    // Inspection (tests): bands and channels in use, a slot's section.
    uint32_t BandsInUse() const { return m_bands; }
    uint32_t ChannelsInUse() const { return m_channelsInUse; }
    BandSection* Slot(uint32_t channel, uint32_t band) const {
        return m_slots[channel * kMaxBands + band];
    }
    const VFloatCache& Cache() const { return m_cache; }

    static constexpr uint32_t kMaxBands = 60;
    static constexpr uint32_t kMaxChannels = 8;

private:
    void SetUp();
    void SetUpShared();
    void SetUpPerChannel();
    // The cache from the sections (fails to an unused equaliser).
    void Load();
    // The cache's states back into the sections.
    void Store();

    FilterSlot m_slots[kMaxChannels * kMaxBands] = {};
    uint32_t m_bands = 0;          // N
    uint32_t m_channelsInUse = 0;  // n
    VFloatCache m_cache;
    std::unique_ptr<ovix::sfx::SEqualiserBandSets> m_bandSets;
    bool m_perChannel = false;
    bool m_bandSetsLost = false;  // per-channel mode asked for, no memory for the copy
#if OVIX_SFX_BITS == 32
    // The cascade runs on doubles; float blocks pass through these.
    SampleArray<double> m_scratch[kMaxChannels];
#endif
};

}  // namespace ovix::OVIX_SFX_NS::effect
