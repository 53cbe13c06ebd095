// What the system object asks of the voices it keeps in its tables (sounds,
// sub-mixes, master mixes) and of the sounds it serves with tasks, loads and
// deferred releases. The voice classes implement it beside their IVoice face;
// operations a kind does not need keep their defaults.
//
// Threads and locks: the system calls these from the host's threads, the file
// loader, the task processor and the sound updater. It takes the system lock
// before any voice lock, never the other way round; a caller must not hold a
// sound's lock while it asks the system to cancel that sound's tasks.
#pragma once

#include <atomic>
#include <cstdint>

#include "sfx/build.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

class CSystem;
struct SAudioBuffer;

// Status bits of a voice that the system reads or writes.
inline constexpr uint32_t kVoiceReleasing = 0x8;  // set before the sweep's final release
inline constexpr uint32_t kVoicePlaying = 0x20;
inline constexpr uint32_t kVoiceChild = 0x2000000;                // a voice-pool child
inline constexpr uint32_t kVoicePositionalDeferred = 0x10000000;  // asked while not playing

// Pending-request marks: bit n is set while a task of kind 1 << n is queued.
inline constexpr uint32_t kTaskPositional = 1;
inline constexpr uint32_t kTaskFill = 2;
inline constexpr uint32_t kTaskChange = 4;
inline constexpr uint32_t kTaskFade = 8;

class ISystemVoice {
public:
    virtual ~ISystemVoice() = default;

    // The voice kind: 2 sound, 3 positional sound, 4 sub-mix, 5 master mix.
    virtual uint32_t VoiceKind() = 0;
    virtual uint64_t VoiceId() = 0;
    // The voice's system pointer; the system sets it when it enters the voice
    // in a table and clears it when it takes the voice out.
    virtual CSystem* VoiceSystem() = 0;
    virtual void SetVoiceSystem(CSystem* system) = 0;

    // The voice lock (recursive).
    virtual void LockVoice() = 0;
    virtual bool TryLockVoice() = 0;
    virtual void UnlockVoice() = 0;

    // The pending-request marks (kTask* bits), changed atomically by the system.
    virtual std::atomic<uint32_t>& PendingRequests() = 0;
    // Status bits; the voice keeps them under its lock.
    virtual uint32_t VoiceStatus() = 0;
    virtual void ChangeVoiceStatus(uint32_t set, uint32_t clear) = 0;

    // Asked by the deferred-release sweep under the voice lock (not strict).
    virtual bool IsCollectable(bool strict) = 0;
    // Drops the reference the sweep holds (the voice's last one).
    virtual uint32_t ReleaseVoice() = 0;

    // Sounds and master mixes: stop playing or rendering.
    virtual void StopVoice() {}
    // Sounds and sub-mixes: disconnect every output bus.
    virtual void DisconnectOutputs() {}
    // Sounds and sub-mixes: set the mute state.
    virtual void MuteVoice(bool mute) {}

    // Sounds: open from a load request's 128-byte open record; the answer is
    // the load result's code.
    virtual uint32_t OpenSound(const void* open_record, uint32_t size) {
        return result::kNotSupported;
    }
    // Task 1: compute the positional gains (voice lock held).
    virtual void UpdatePositional() {}
    // Asked by the sound updater every pass (voice lock held).
    virtual void RequestPositionalUpdate() {}
    // Task 2. TakeFreeBuffer runs under the voice lock and, when it gives a
    // buffer, also takes the stream lock; FillBuffer decodes into it with only
    // the stream lock held; UnlockStream releases that; FinishFill runs under
    // the voice lock again.
    virtual SAudioBuffer* TakeFreeBuffer() { return nullptr; }
    virtual void FillBuffer(SAudioBuffer* buffer) {}
    virtual void UnlockStream() {}
    virtual void FinishFill(SAudioBuffer* buffer) {}
    // Task 4: copy the sound's settings to its own child voices (voice lock held).
    virtual void ApplyToChildren() {}
    // Task 8: the fade state's pending frames, taken (leaving 0) and applied
    // (voice lock held).
    virtual uint32_t TakePendingFadeFrames() { return 0; }
    virtual void ApplyFadeFrames(uint32_t frames) {}
};

}  // namespace ovix::OVIX_SFX_NS
