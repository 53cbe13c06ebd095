// The software effect host: the engine's one implementation of IEffect. It
// keeps an effect's descriptor and parameter block, makes the effect's
// instances when a voice prepares its chain, runs them on each block the bus
// render pass hands it and passes parameter changes to them.
//
// One non-recursive lock (the object itself) serialises the render pass, the
// parameter operations and the chain set-up, so a parameter change lands
// between blocks: the next Process picks it up through the instance's pending
// flag. AddRef and Release are lock-free; EnumerateEffects takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/effect_base.h"
#include "oxalib/mutex.h"
#include "oxalib/os.h"
#include "oxalib/reference_counted.h"
#include "sfx/effect.h"
#include "sfx/effect_types.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

class CEffectSoftware : public IEffect,
                        public oxa::threads::mutex,
                        public oxa::pointers::reference_counted,
                        public oxa::memory::class_linker_a<16u> {
public:
    using Instance = effect::ISoftwareEffect<effect::sample_t>;

    CEffectSoftware();
    ~CEffectSoftware() override;

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    uint32_t GetDescriptor(void* destination, uint32_t length) override;
    uint32_t EnumerateEffects(EffectEnumerateCallback callback, void* user) override;
    uint32_t Initialize(const ovix::sfx::SEffectDescriptor* descriptor,
                        const ovix::sfx::SEffectParams* params) override;
    uint32_t GetParameters(ovix::sfx::SEffectParams* destination) override;
    uint32_t GetParameterValues(uint64_t mask, float* destination, uint32_t count) override;
    uint32_t SetParameters(const ovix::sfx::SEffectParams* params) override;
    uint32_t SetParameterValues(uint64_t mask, const float* source, uint32_t count) override;
    uint32_t Prepare(const SEffectFormat* format) override;
    uint32_t Unprepare() override;
    uint32_t Reset() override;
    uint32_t OnEnable() override { return result::kOk; }
    uint32_t Process(SRenderBlock* in, SRenderBlock* out) override;
    uint32_t EndProcess() override { return result::kOk; }
    uint32_t Reserved17() override { return result::kNotSupported; }
    uint32_t GetResponse(uint32_t index, SEffectValues* x, SEffectValues* y) override;
    uint32_t AddEventListener(IEventListener* listener) override;

    // Test access: the number of instances and the first one.
    size_t InstanceCount();
    Instance* FirstInstance();

private:
    // Copies the stored (clamped) block into the instances and marks them
    // pending; the caller holds the lock.
    void HandOver();
    void DeleteInstances();
    // Takes the block's equaliser band sets while the caller's table is live;
    // false without memory.
    bool CaptureBandSets(const ovix::sfx::SEffectParams& block);

    ovix::sfx::SEffectDescriptor m_descriptor{};
    ovix::sfx::SEffectParams m_params{};
    std::vector<Instance*> m_instances;
    std::vector<IEventListener*> m_listeners;
    uint32_t m_channels = 0;
    uint32_t m_rate = 0;
    // The equaliser's per-channel band sets of the last block handed over,
    // when that block named a table.
    std::unique_ptr<ovix::sfx::SEqualiserBandSets> m_bandSets;
    bool m_hasBandSets = false;
};

// Makes the instances of the block's type for a preparation and appends them
// to `list`: 0, 2 when one could not be made (those made by this call are
// deleted again), 7 for a type the host does not implement.
uint32_t CreateEffectInstances(const ovix::sfx::SEffectParams& block, uint32_t channels,
                               uint32_t rate, const ovix::sfx::SEqualiserBandSets* bandSets,
                               std::vector<CEffectSoftware::Instance*>& list);

// Hands the band sets (or none: shared mode) to an equaliser instance.
void HandBandSetsOver(CEffectSoftware::Instance* instance,
                      const ovix::sfx::SEqualiserBandSets* bandSets);

// The engine's creation entry for the effect interface id: a new host with
// one reference in *out; 2 without memory.
uint32_t CreateEffectObject(const ovix::SIdRecord* id, void** out);

// The effect module's part of the library start: the wave tables' clean-up is
// registered with the library's shut-down registry. Answers 0.
uint32_t StartEffects(oxa::os::callback_registry& cleanup);

}  // namespace ovix::OVIX_SFX_NS
