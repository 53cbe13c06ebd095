// The master mix: the root bus of the mixing graph and the only object that
// talks to an output driver. In driver mode the driver pulls rendered bytes
// through a CMasterMixCallback (pumped by its own thread, by "sfx:master-%d",
// or by the caller through Process); in driverless mode the caller renders
// block by block (BeginRender, RenderInputs, EndRender).
//
// Locks, in nesting order: the mix lock (recursive; held for a whole render
// request, every option setter, volume, mute and input query, Process, and
// from BeginRender to EndRender), the render target's input-list lock, a
// source's own lock. The flag, group and listener spin locks are leaves. A
// rendered sound's events run once its own lock is let go, the first two
// still held: a callback may lock another sound, or open one (the system lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/system_voice.h"
#include "core/worker_thread.h"
#include "kernels/render_inputs.h"
#include "mixer/render_target.h"
#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "oxalib/thread.h"
#include "sfx/driver.h"
#include "sfx/mix.h"
#include "sfx/positional.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

class CSystem;

class CMasterMix final : public IMasterMix,
                         public IRenderTargetOwner,
                         public IPanningMaster,
                         public ISystemVoice,
                         public oxa::threads::recursive_mutex,
                         public oxa::pointers::reference_counted,
                         public oxa::memory::class_linker {
public:
    using oxa::memory::class_linker::operator new;
    using oxa::memory::class_linker::operator delete;

    CMasterMix();
    ~CMasterMix() override;

    // IVoice
    void SetUserData(ovix::IDestroyable* data) override;
    ovix::IDestroyable* GetUserData() override { return userData_; }
    uint32_t GetType() override { return kVoiceKindMasterMix; }
    uint64_t GetId() override { return id_; }
    uint32_t GetFormat(SAudioFormat* out) override;
    void SetVolume(float gain) override;
    float GetVolume() override;
    uint32_t SetChannelVolumes(const float*, uint32_t) override { return result::kNotSupported; }
    uint32_t GetChannelVolumes(float*, uint32_t) override { return result::kNotSupported; }
    void SetVolumeRange(float minimum, float maximum) override;
    void GetVolumeRange(float* minimum, float* maximum) override;
    void SetMute(bool mute) override;
    bool IsMuted() override;
    uint32_t ReservedOperation(void* pointer, uint32_t flag) override {
        return pointer != nullptr && flag != 0 ? 7 : 3;
    }
    // IMasterMix
    uint32_t Open(const SMasterMixArgs* args, uint32_t size) override;
    uint32_t GetStatus(void* buffer, uint32_t size) override;
    uint32_t Start(uint32_t options) override;
    uint32_t Stop() override;
    uint32_t GetState() override;
    uint64_t RenderedFrames() override { return renderedFrames_.load(std::memory_order_acquire); }
    uint32_t SetCrossfeed(const SCrossfeedParams* params) override;
    uint32_t SetSurround(const SSurroundParams* params) override;
    uint32_t SetEqualizer(const void* params, float gain) override;
    uint32_t SetDither(uint32_t kind) override;
    void SetDcOffset(float value) override;
    void SetPhaseInvert(uint32_t mask) override;
    void SetReverseStereo(uint32_t flags) override;
    void SetSilenceDetection(const SSilenceDetectionParams* params) override;
    void SetOutputListener(IOutputListener* listener) override;
    uint32_t GetInputs(IVoice** inputs, uint32_t* count) override;
    int32_t Lock() override;
    int32_t Unlock() override;
    uint32_t Process() override;
    void SetGroupMask(uint64_t mask) override;
    uint64_t GetGroupMask() override;
    uint32_t BeginRender() override;
    uint32_t RenderInputs() override;
    uint32_t EndRender(void* buffer, uint32_t* length) override;
    // ISyncLockable
    ovix::ISyncLock* GetSyncLock() override { return syncLock_.get(); }
    // IRefCounted
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IRenderTargetOwner
    IRenderTarget* BusRenderTarget() override { return &target_; }

    // IPanningMaster: the table MasterMixPanTable finds for this master mix.
    const SPanTable* PositionalPanTable() override;

    // ISystemVoice
    uint32_t VoiceKind() override { return kVoiceKindMasterMix; }
    uint64_t VoiceId() override { return id_; }
    CSystem* VoiceSystem() override { return system_; }
    void SetVoiceSystem(CSystem* system) override { system_ = system; }
    void LockVoice() override { lock(); }
    bool TryLockVoice() override { return try_lock(); }
    void UnlockVoice() override { unlock(); }
    std::atomic<uint32_t>& PendingRequests() override { return pending_; }
    uint32_t VoiceStatus() override { return 0; }
    void ChangeVoiceStatus(uint32_t, uint32_t) override {}
    bool IsCollectable(bool) override { return ref_count() <= 1; }
    uint32_t ReleaseVoice() override { return Release(); }
    void StopVoice() override { Stop(); }

    // Renders whole blocks into a driver's buffer (the callback's Read). With
    // PCM-to-DSD output it fills every whole DoP frame of the request instead.
    uint32_t Render(void* buffer, uint32_t bytes);
    // The driver's burst of Render calls ended: the output listener is told.
    void EndOfBurst();
    // The driver's notification (event 4: the driver stopped on its own).
    static uint32_t DriverEvent(void* context, uint32_t event, void* data);

    bool IsStarted();
    bool MutedFlag();
    uint32_t Number() const { return number_; }
    uint32_t FramesPerBlock() const { return static_cast<uint32_t>(target_.bus.frames); }
    AudioRender& Bus() { return target_.bus; }
    CRenderable& Target() { return target_; }
    IMasterMix* Interface() { return this; }
    // The positional panning table, or null before an Open that asked for one.
    const SPanTable* PanTable() const { return panner_.get(); }

private:
    class ThreadWorker;
    uint32_t StartThread();
    uint64_t ReadGroupMask();
    double OutputGain();
    // One render pass of the graph; the number of inputs that rendered.
    uint32_t RenderPass();
    // Render's PCM-to-DSD form: DoP frames through the carry-over.
    uint32_t RenderDop(uint8_t* out, uint32_t bytes);
    bool Driverless() const { return (openFlags_ & kMasterDriverless) != 0; }

    // Declared before the render target, which disconnects its sounds when it
    // is destroyed: a positional update running until then still reads it.
    std::unique_ptr<SPanTable, oxa::memory::aligned_deleter> panner_;
    CRenderable target_;
    uint64_t id_ = 0;
    CSystem* system_ = nullptr;
    SAudioFormat format_ = kUnsetAudioFormat;
    uint8_t opened_ = 0;
    double volume_ = 1.0;
    double volumeMin_ = 0.0;
    double volumeMax_ = 100.0;
    uint32_t openFlags_ = 0;
    uint32_t renderMode_ = 0;
    uint32_t number_ = 0;
    uint32_t blockCounter_ = 0;
    std::atomic<uint64_t> renderedFrames_{0};
    int32_t lockDepth_ = 0;
    IDriver* driver_ = nullptr;
    SDriverInfo driverInfo_;
    uint32_t blockBytes_ = 0;
    // PCM-to-DSD output to a driver: the converter writes each bus block
    // here, and the frames a request has no room for lead the next request.
    // A driver's period need not hold a whole bus block's DoP frames (nor a
    // multiple of any unit of them); with this no frame is lost or repeated
    // and the marker sequence runs on unbroken. Sized at Open.
    std::unique_ptr<uint8_t[]> dopCarry_;
    uint32_t dopCarryCapacity_ = 0;
    uint32_t dopCarryOffset_ = 0;
    uint32_t dopCarryHeld_ = 0;
    ovix::IDestroyable* userData_ = nullptr;
    SRenderPassStats stats_{};
    // The body of "sfx:master-%d"; declared before its thread, which is
    // stopped (or left to itself) before the body goes.
    std::unique_ptr<ThreadWorker> worker_;
    WorkerThread thread_;
    uint32_t latency_ = 0;
    std::unique_ptr<ovix::common::ISyncLockT<oxa::threads::recursive_mutex>> syncLock_;
    // Guards the group mask.
    oxa::threads::spin_lock groupLock_;
    uint64_t groupMask_ = ~uint64_t{0};
    uint64_t manualPass_ = 0;
    int32_t manualRendered_ = 0;
    // Guards muted, started and active.
    oxa::threads::spin_lock flagLock_;
    uint8_t muted_ = 0;
    uint8_t started_ = 0;
    uint8_t active_ = 0;
    uint8_t failed_ = 0;  // the driver told that its output failed
    std::atomic<uint32_t> pending_{0};
};

// The create entry's body for the master mix's class id: 0 with a new master
// mix (one reference), 2 without memory, 4 without an out pointer.
uint32_t CreateMasterMix(const ovix::SIdRecord* id, void** out);

}  // namespace ovix::OVIX_SFX_NS
