// CSource: the base of every voice that feeds a bus (sounds and sub-mixes).
// It keeps the gain with its range, per-channel gains, mute, the effect
// chain, the source filter, the connected buses with a filter and a gain
// matrix per bus, the group mask, the voice lock and the reference count, and
// the positional record of positional sounds.
//
// Locks and threads:
// - The voice lock (the recursive_mutex base, taken through lock/try_lock/
//   unlock below, VoiceGuard and LockVoice; GetSyncLock hands it out as an
//   ISyncLock) guards every field except the gain, the reference count, the
//   attach count and the pending-request word, which are atomic. In the
//   engine's order it comes after the system lock, a master mix's lock and
//   the input-list lock of the bus it feeds, and before a sound's stream
//   lock, a bus's pending-input lock and the spin flags. Two voice locks are
//   held together only as a sub-mix's and then one of its inputs' (the
//   render pass), or a parent sound's and then its child's.
// - The host's threads call the IVoice/ISource operations.
// - The bus render thread takes the voice lock of each input voice while it
//   renders it and then reads, through the accessors below: status bits,
//   channel gains, source filters, FindOutputParams, GetOrCreateOutputMatrix,
//   the group mask and the effect chain. The gain (Gain()) needs no lock.
// - The system object's workers use the ISystemVoice face; the system lock is
//   always taken before a voice lock.
//
// The class is abstract: derived classes supply GetFormat, set the id, the
// system pointer and the format, and call PrepareFormat once the format is
// known.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/system_voice.h"
#include "filter/biquad.h"
#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"
#include "sfx/voice.h"
#include "voice/positional_params.h"
#include "voice/volume_matrix.h"

namespace ovix::OVIX_SFX_NS {

class CSystem;
class CSource;
struct SPanTable;

// Status bits of a voice kept by the source base (the others belong to the
// sound; see also core/system_voice.h).
inline constexpr uint32_t kSourceReleasing = 0x8;          // the system's sweep releases it
inline constexpr uint32_t kSourceMuted = 0x80;             // muted
inline constexpr uint32_t kSourceSilentGain = 0x400;       // |gain| <= 1e-6
inline constexpr uint32_t kSourceOpenFlag = 0x200000;      // the open request asked for it (0x1000)
inline constexpr uint32_t kSourceChannelGains = 0x400000;  // a channel gain is not unity
inline constexpr uint32_t kSourcePoolChild = 0x2000000;    // a voice-pool child
// The gain at or below which a voice counts as silent (kSourceSilentGain).
inline constexpr float kSilentGainLimit = 1e-6f;

// The master mix at the root of a bus tree, as the voices see it: positional
// voices pan with its table. The mixer's master mix implements it; a render
// pass records it on each sound it reaches.
class IPanningMaster {
public:
    // The table positional voices pan with, or null when the master mix has
    // none. Called on the system's task thread.
    virtual const SPanTable* PositionalPanTable() = 0;

protected:
    ~IPanningMaster() = default;
};

// What the voices need of a bus's render target. The mixer's render target
// (of a master mix or a sub-mix) implements it; the voice keys its per-bus
// records by it. None of it is called per sample.
class IRenderTarget {
public:
    // The bus voice (kind 4 or 5) that owns this target.
    virtual IVoice* OwnerVoice() = 0;
    // Takes `voice` as an input: raises its attach count and calls its
    // OnAttachToBus with the voice lock held. Takes the target's own input lock.
    virtual uint32_t AddInput(CSource* voice, uint32_t flag) = 0;
    // Drops `voice` from the inputs (lowers its attach count when it was one).
    virtual void RemoveInput(CSource* voice) = 0;
    // No voices: disconnects every active input. Otherwise adds each given
    // voice to the active inputs at once, not queued for the next pass (a
    // sound that feeds its private effect sub-mix). Takes the input lock.
    virtual void SetInputs(CSource* const* voices, uint32_t count) = 0;
    // The master mix whose tree this target is in, null while in none. A
    // positional sound asks the master mix its last render pass came from for
    // the table only after finding it here on one of its outputs, as that
    // master mix may have gone since.
    virtual IPanningMaster* PanningMaster() = 0;

protected:
    ~IRenderTarget() = default;
};

// Implemented by the bus voices (master mix, sub-mix): where their render
// target is.
class IRenderTargetOwner {
public:
    virtual IRenderTarget* BusRenderTarget() = 0;

protected:
    ~IRenderTargetOwner() = default;
};

// The render target of a bus voice: kinds 4 and 5 have one; other kinds and
// null have none.
IRenderTarget* RenderTargetOf(IVoice* bus);

// A filter section of a voice (one per channel), in the build's bus sample
// type: the mix kernels run it as they find it (kernels/mix_job.h).
using SourceFilter = filter::ISoftwareFilter_BiQuadT<bus_sample_t>;
using SourceFilterArray = std::vector<std::unique_ptr<SourceFilter>>;

// The filter of the voice on its way into one bus.
struct SOutputParams {
    SFilterParams params;
    SourceFilterArray filters;  // one per channel of the voice's format
};

// A voice's gain matrix towards one bus (created with count 1; the voice's
// table holds that reference).
class CSourceOutputMatrix : public oxa::memory::class_linker,
                            public oxa::pointers::reference_counted {
public:
    CVolumeMatrixT<bus_sample_t> matrix;
};

class CSource : public ISource,
                public oxa::threads::recursive_mutex,
                public oxa::pointers::reference_counted,
                public ISystemVoice {
public:
    using OutputMatrix = CSourceOutputMatrix;

    // The voice lock. Every hold is counted here (the holding thread alone
    // changes the count), so the release of the outermost hold is known:
    // OnVoiceUnlocked runs right after it, the lock no longer held by this
    // thread. Hide the base's operations: take the lock only through these.
    void lock() {
        recursive_mutex::lock();
        ++holds_;
    }
    bool try_lock() {
        if (!recursive_mutex::try_lock()) return false;
        ++holds_;
        return true;
    }
    void unlock() {
        const bool outermost = --holds_ == 0;
        recursive_mutex::unlock();
        if (outermost) OnVoiceUnlocked();
    }

    // IUserData
    void SetUserData(ovix::IDestroyable* data) override;
    ovix::IDestroyable* GetUserData() override;
    // IVoice
    uint32_t GetType() override { return kind_; }
    uint64_t GetId() override { return id_; }
    uint32_t GetFormat(SAudioFormat* out) override = 0;
    void SetVolume(float gain) override;
    float GetVolume() override { return gain_.load(std::memory_order_acquire); }
    uint32_t SetChannelVolumes(const float* gains, uint32_t count) override;
    uint32_t GetChannelVolumes(float* gains, uint32_t capacity) override;
    void SetVolumeRange(float minimum, float maximum) override;
    void GetVolumeRange(float* minimum, float* maximum) override;
    void SetMute(bool mute) override;
    bool IsMuted() override;
    uint32_t ReservedOperation(void* pointer, uint32_t flag) override;
    // ISource
    uint32_t SetEffectChain(const SEffectChain* chain) override;
    uint32_t GetEffectChain(SEffectChain* chain) override;
    uint32_t EnableEffect(uint32_t index, bool enable) override;
    uint32_t SetFilter(const SFilterParams* params) override;
    uint32_t SetOutputParams(IVoice* bus, const SFilterParams* params) override;
    uint32_t SetOutputs(IVoice* const* buses, uint32_t count) override;
    uint32_t GetOutputs(IVoice** buses, uint32_t* count) override;
    uint32_t SetOutputMatrix(IVoice* bus, const float* gains, uint32_t rows,
                             uint32_t columns) override;
    uint32_t GetOutputMatrix(IVoice* bus, float* gains, uint32_t rows, uint32_t columns) override;
    uint32_t SetGroupIndex(uint32_t index) override;
    uint32_t GetGroupIndex() override;
    ovix::ISyncLock* GetSyncLock() override { return &syncLock_; }
    uint32_t AddRef() override;
    uint32_t Release() override;

    // ISystemVoice
    uint32_t VoiceKind() override { return kind_; }
    uint64_t VoiceId() override { return id_; }
    CSystem* VoiceSystem() override;
    void SetVoiceSystem(CSystem* system) override;
    void LockVoice() override { lock(); }
    bool TryLockVoice() override { return try_lock(); }
    void UnlockVoice() override { unlock(); }
    std::atomic<uint32_t>& PendingRequests() override { return pending_; }
    uint32_t VoiceStatus() override;
    void ChangeVoiceStatus(uint32_t set, uint32_t clear) override;
    // True when only the caller's reference is left, no request is pending,
    // a sound is not filling a buffer and no bus holds the voice. Voice lock held.
    bool IsCollectable(bool strict) override;
    uint32_t ReleaseVoice() override { return Release(); }

    // --- For derived classes, buses and the system object ---

    // Called once the format field is filled: sizes the channel gains,
    // normalises the channel mask, sets up a sound (`sound`, its `open_flags`
    // or null without an open request). 0, or 2 without memory for the gains.
    uint32_t PrepareFormat(IVoice* sound, const uint32_t* open_flags);
    // Announces a changed child sound to the system object.
    void NotifyChange(bool take_lock);
    // Drops the bus of `target` (null: nothing). Called by a render target
    // when it drops the voice, and by SetOutputs.
    void DetachFromBus(IRenderTarget* target);
    // SetFilter without the lock and without the positional check.
    uint32_t SetFilterUnlocked(const SFilterParams* params);
    // Builds or updates one filter per channel of `format` from `params`.
    static bool BuildFilters(SourceFilterArray& filters, const SAudioFormat* format,
                             const SFilterParams& params);
    // The sound's positional operations (voice lock held by the caller).
    bool SetPositionalParams(const float* position, const float* velocity, const float* orientation,
                             const float* cone);
    void GetPositionalParams(float* position, float* velocity, float* orientation, float* cone);
    // The voice's filter for that bus, or null (render thread, voice lock held).
    SOutputParams* FindOutputParams(IRenderTarget* target);
    // Builds (or resets to the default) the matrix of a bus; null without memory.
    OutputMatrix* BuildOutputMatrix(IRenderTarget* target);
    // Called by a render target that takes the voice (voice lock held).
    void OnAttachToBus(IRenderTarget* target);
    // The bus's matrix, built when missing (render thread, voice lock held).
    OutputMatrix* GetOrCreateOutputMatrix(IRenderTarget* target);
    // The matrix of a bus, or null (voice lock held).
    OutputMatrix* FindOutputMatrix(IRenderTarget* target);
    // Called by a render target that drops the voice: forgets the matrix
    // towards it (takes the voice lock).
    void DropOutputMatrix(IRenderTarget* target);
    // The default orientation (front, up) of the system's coordinate convention.
    void DefaultOrientation(float out[6]);

    // --- Read by the render pass (voice lock held, except Gain) ---

    float Gain() const { return gain_.load(std::memory_order_acquire); }
    uint32_t Status() const { return status_; }
    uint64_t GroupMask() const { return groupMask_; }
    const SAudioFormat& Format() const { return format_; }
    // One per channel after preparation, each clamped into the gain range.
    const std::vector<bus_sample_t>& ChannelGains() const { return channelGains_; }
    // The source filters, one per channel (empty: no filter).
    SourceFilterArray& SourceFilters() { return filters_; }
    const std::vector<SEffectChainEntry>& EffectChain() const { return chain_; }
    uint32_t ChainMaxChannels() const { return chainMaxChannels_; }
    uint32_t ChainMaxInputs() const { return chainMaxInputs_; }
    const std::vector<IVoice*>& Outputs() const { return outputs_; }
    float GainMinimum() const { return gainMin_; }
    float GainMaximum() const { return gainMax_; }
    SPositionalParams* Positional() const { return positional_; }
    std::atomic<uint32_t>& AttachCount() { return attachCount_; }
    const std::vector<std::pair<IRenderTarget*, OutputMatrix*>>& OutputMatrices() const {
        return matrices_;
    }

protected:
    explicit CSource(uint32_t kind);
    ~CSource() override;

    // Hooks of the derived classes; the defaults fit a sub-mix.
    // Kind-2 sounds: carry the chain on a private effect sub-mix (null drops it).
    virtual uint32_t SetSoundEffectChain(const SEffectChain* chain);
    // Kind-2 sounds: the effect sub-mix, or null.
    virtual ISource* EffectSubMix();
    // Kind-2 sounds: a buffer is being filled.
    virtual bool IsFillingBuffer();
    // The output list became empty: forget the current render target.
    virtual void OnOutputsEmptied();
    // The last release of a sub-mix: empty the own render target; non-zero
    // stops the release.
    virtual uint32_t OnLastRelease();
    // Sounds: become positional (open flag 0x4 at PrepareFormat).
    virtual uint32_t InitPositional(uint32_t flags);
    // Sub-mixes: the voice was attached to `target` (pass the root down).
    virtual void OnAttachedToTarget(IRenderTarget* target);
    // Sounds: how the default matrix maps channels (0 by masks, 1 direct,
    // 2 direct as DoP).
    virtual uint32_t MatrixMapping();
    // Sounds: the voice has child voices that copy its settings (voice lock held).
    virtual bool HasChildVoices();
    // The outermost hold of the voice lock was let go by this thread (called
    // without the lock, on that thread).
    virtual void OnVoiceUnlocked() {}

    // Posts the positional request (kinds 2 and 3).
    void PostPositional();

    // Fields, in this order.
    SPositionalParams* positional_ = nullptr;  // owned
    uint32_t status_ = 0;
    uint64_t id_ = 0;
    std::atomic<float> gain_{1.0f};
    float gainMin_ = 0.0f;
    float gainMax_ = 1000.0f;
    std::vector<bus_sample_t> channelGains_;
    std::vector<IVoice*> outputs_;  // not reference counted
    CSystem* system_ = nullptr;
    SAudioFormat format_ = kUnsetAudioFormat;
    uint32_t chainMaxChannels_ = 0;
    uint32_t chainMaxInputs_ = 0;
    std::vector<SEffectChainEntry> chain_;
    SFilterParams filterParams_ = kNoFilterParams;
    SourceFilterArray filters_;
    std::vector<std::pair<IRenderTarget*, std::unique_ptr<SOutputParams>>> outputParams_;
    uint32_t kind_;
    std::vector<std::pair<IRenderTarget*, OutputMatrix*>> matrices_;
    ovix::IDestroyable* userData_ = nullptr;  // owned
    std::atomic<uint32_t> attachCount_{0};
    std::atomic<uint32_t> pending_{0};
    uint64_t groupMask_ = 1;

private:
    // The voice lock as a host holds it: through the counted operations.
    class CSyncLock final : public ovix::ISyncLock {
    public:
        explicit CSyncLock(CSource& voice) : voice_(voice) {}
        void Lock() override { voice_.lock(); }
        bool TryLock() override { return voice_.try_lock(); }
        void Unlock() override { voice_.unlock(); }

    private:
        CSource& voice_;
    };

    uint32_t holds_ = 0;  // holds of the voice lock by its holder (changed under it)
    CSyncLock syncLock_{*this};

    void ReleaseChainLocked();
    void UpdateChannelFlag();
    void PostChange();
};

// A scoped hold of a voice's lock, counted as every engine hold is.
using VoiceGuard = std::lock_guard<CSource>;

// The voice classes derive both a public interface (ISound, ISubMix), which
// extends ISource, and CSource, which implements ISource: two ISource bases.
// This forwards every IVoice/ISource operation of the interface side to the
// CSource side, so the derived class writes only what it answers itself
// (GetFormat at least, which CSource leaves to it).
template <class Interface>
class TSourceForwarder : public Interface, public CSource {
public:
    void SetUserData(ovix::IDestroyable* data) override { CSource::SetUserData(data); }
    ovix::IDestroyable* GetUserData() override { return CSource::GetUserData(); }
    uint32_t GetType() override { return CSource::GetType(); }
    uint64_t GetId() override { return CSource::GetId(); }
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
    uint32_t AddRef() override { return CSource::AddRef(); }
    uint32_t Release() override { return CSource::Release(); }

protected:
    explicit TSourceForwarder(uint32_t kind) : CSource(kind) {}
    ~TSourceForwarder() override = default;
};

}  // namespace ovix::OVIX_SFX_NS
