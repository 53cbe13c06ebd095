// The sub-mix: an intermediate bus that is a source (volume, effect chain,
// output buses with matrices, group) and a render target that sounds and
// other sub-mixes feed.
//
// Threads: any thread may call the operations; the source part's lock guards
// them. The render thread renders the bus inside the master mix's walk.
#pragma once

#include <cstdint>

#include "mixer/render_target.h"
#include "oxalib/memory.h"
#include "sfx/mix.h"
#include "voice/source.h"

namespace ovix::OVIX_SFX_NS {

class CSubMix final : public ISubMix,
                      public CSource,
                      public IRenderTargetOwner,
                      public oxa::memory::class_linker {
public:
    using oxa::memory::class_linker::operator new;
    using oxa::memory::class_linker::operator delete;

    CSubMix();
    ~CSubMix() override;

    // IVoice / ISource: the source part's operations.
    void SetUserData(ovix::IDestroyable* data) override { CSource::SetUserData(data); }
    ovix::IDestroyable* GetUserData() override { return CSource::GetUserData(); }
    uint32_t GetType() override { return kVoiceKindSubMix; }
    uint64_t GetId() override { return CSource::GetId(); }
    uint32_t GetFormat(SAudioFormat* out) override;
    void SetVolume(float gain) override { CSource::SetVolume(gain); }
    float GetVolume() override { return CSource::GetVolume(); }
    uint32_t SetChannelVolumes(const float* gains, uint32_t count) override {
        return CSource::SetChannelVolumes(gains, count);
    }
    uint32_t GetChannelVolumes(float* gains, uint32_t capacity) override {
        return CSource::GetChannelVolumes(gains, capacity);
    }
    void SetVolumeRange(float minimum, float maximum) override {
        CSource::SetVolumeRange(minimum, maximum);
    }
    void GetVolumeRange(float* minimum, float* maximum) override {
        CSource::GetVolumeRange(minimum, maximum);
    }
    void SetMute(bool mute) override { CSource::SetMute(mute); }
    bool IsMuted() override { return CSource::IsMuted(); }
    uint32_t ReservedOperation(void* pointer, uint32_t flag) override {
        return CSource::ReservedOperation(pointer, flag);
    }
    uint32_t SetEffectChain(const SEffectChain* chain) override {
        return CSource::SetEffectChain(chain);
    }
    uint32_t GetEffectChain(SEffectChain* chain) override { return CSource::GetEffectChain(chain); }
    uint32_t EnableEffect(uint32_t index, bool enable) override {
        return CSource::EnableEffect(index, enable);
    }
    uint32_t SetFilter(const SFilterParams* params) override { return CSource::SetFilter(params); }
    uint32_t SetOutputParams(IVoice* bus, const SFilterParams* params) override {
        return CSource::SetOutputParams(bus, params);
    }
    uint32_t SetOutputs(IVoice* const* buses, uint32_t count) override {
        return CSource::SetOutputs(buses, count);
    }
    uint32_t GetOutputs(IVoice** buses, uint32_t* count) override {
        return CSource::GetOutputs(buses, count);
    }
    uint32_t SetOutputMatrix(IVoice* bus, const float* gains, uint32_t rows,
                             uint32_t columns) override {
        return CSource::SetOutputMatrix(bus, gains, rows, columns);
    }
    uint32_t GetOutputMatrix(IVoice* bus, float* gains, uint32_t rows, uint32_t columns) override {
        return CSource::GetOutputMatrix(bus, gains, rows, columns);
    }
    uint32_t SetGroupIndex(uint32_t index) override { return CSource::SetGroupIndex(index); }
    uint32_t GetGroupIndex() override { return CSource::GetGroupIndex(); }
    ovix::ISyncLock* GetSyncLock() override { return CSource::GetSyncLock(); }
    uint32_t Open(ISystem* system, const SAudioFormat* format) override;
    uint32_t AddRef() override { return CSource::AddRef(); }
    uint32_t Release() override { return CSource::Release(); }

    // IRenderTargetOwner
    IRenderTarget* BusRenderTarget() override { return &target_; }

    CRenderable& Target() { return target_; }
    bool IsOpened() const { return opened_ != 0; }
    ISubMix* Interface() { return this; }

protected:
    uint32_t OnLastRelease() override;
    void OnAttachedToTarget(IRenderTarget* target) override;

private:
    CRenderable target_;
    uint8_t opened_ = 0;
};

// The create entry's body for the sub-mix's class id: 0 with a new sub-mix
// (one reference), 2 without memory, 4 without an out pointer.
uint32_t CreateSubMix(const ovix::SIdRecord* id, void** out);

}  // namespace ovix::OVIX_SFX_NS
