// Voices: everything that feeds a mix bus (sounds and sub-mixes) speaks
// ISource; every bus (master mixes and sub-mixes) speaks IVoice. The records
// here are the filter set-up, the effect chain and the filter-utility records
// of the library's exported entries.
//
// Threads: the host's threads call the operations; every state change runs
// under the voice's own recursive lock (GetSyncLock), except the gain, which
// is read and written atomically so that the bus render thread can read it
// without the lock. A voice is reference counted; the last Release may hand
// the voice to the system object, which deletes it once no bus uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/interfaces.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

class IEffect;

// Filter kinds of SFilterParams::kind ("FILTER__..." names).
enum : uint32_t {
    kFilterKindNull = 0,
    kFilterKindLowPass = 1,
    kFilterKindLowPassOcclusion = 2,
    kFilterKindLowPassButterworth = 3,
    kFilterKindHighPass = 4,
    kFilterKindHighPassOcclusion = 5,
    kFilterKindHighPassButterworth = 6,
    kFilterKindBandPass = 7,
    kFilterKindBandPassButterworth = 8,
    kFilterKindBandStop = 9,
    kFilterKindBandStopButterworth = 10,
    kFilterKindPeakingEQ = 11,
    kFilterKindLowShelf = 12,
    kFilterKindHighShelf = 13,
    kFilterKindCustom = 14,  // refused by every voice
};

// The filter set-up record: a voice's source filter, a per-bus filter, and
// the filter-utility entries all take it.
struct SFilterParams {
    uint32_t kind;       // kFilterKind*; 0 means no filter
    float frequency;     // corner or centre frequency, Hz
    uint32_t widthForm;  // 0 and 3 Q, 1 bandwidth in octaves, 2 shelf slope
    float width;         // Q, bandwidth or slope; raised to at least 1e-6 when used
    float gain;          // dB (peaking and shelf kinds)
};
static_assert(sizeof(SFilterParams) == 20);
static_assert(offsetof(SFilterParams, frequency) == 4);
static_assert(offsetof(SFilterParams, widthForm) == 8);
static_assert(offsetof(SFilterParams, width) == 12);
static_assert(offsetof(SFilterParams, gain) == 16);

// The record every "no filter" set-up is replaced by.
inline constexpr SFilterParams kNoFilterParams{0, 0.0f, 3, 0.0f, 0.0f};

// One effect of a chain. The chain holds a reference on the effect.
struct SEffectChainEntry {
    IEffect* effect;
    uint8_t enabled;
    uint32_t channels;  // the channel count the effect is prepared for
};
static_assert(sizeof(SEffectChainEntry) == 16);
static_assert(offsetof(SEffectChainEntry, channels) == 12);

// An effect chain handed in (SetEffectChain) or asked for (GetEffectChain:
// `entries` and `count` give the caller's room, `count` receives the length).
struct SEffectChain {
    SEffectChainEntry* entries;
    uint32_t count;
};
static_assert(sizeof(SEffectChain) == 16);

// Five normalised coefficients of IUtil::GetFilter: b0/a0, b1/a0, b2/a0,
// -a1/a0, -a2/a0; `count` must be 5.
struct SFilterCoefficients {
    double* values;
    uint32_t count;
};

// A float array with its length (IUtil::GetFilterFrequencyResponse).
struct SFloatArray {
    float* values;
    uint32_t count;
};

// What IUtil::GetFilterFrequencyResponse evaluates. Mode 1: `params` points at
// two floats {frequency Hz, amount} and the low byte of `stages` selects the
// section; any other mode: `params` is an SFilterParams and `stages` the
// number of identical filters in a row (0 counts as 1).
struct SFilterResponseRequest {
    uint32_t mode;
    const void* params;
    uint32_t stages;
};

// Voice kinds (IVoice::GetType).
inline constexpr uint32_t kVoiceKindSound = 2;
inline constexpr uint32_t kVoiceKindPositionalSound = 3;
inline constexpr uint32_t kVoiceKindSubMix = 4;
inline constexpr uint32_t kVoiceKindMasterMix = 5;

// Every voice: sounds, sub-mixes and master mixes. Results are the engine's
// result codes (sfx/result.h).
class IVoice : public ovix::IUserData, public ovix::IRefCounted {
public:
    // The voice kind (kVoiceKind*).
    virtual uint32_t GetType() = 0;
    // The 64-bit object id (kind tag in the top byte), 0 before it is set.
    virtual uint64_t GetId() = 0;
    // Copies the voice's 32-byte format; 3 for null.
    virtual uint32_t GetFormat(SAudioFormat* out) = 0;
    // Clamped into the gain range; lock-free for readers.
    virtual void SetVolume(float gain) = 0;
    virtual float GetVolume() = 0;
    // One gain per channel; null resets every channel to 1.0. 0 or 3.
    virtual uint32_t SetChannelVolumes(const float* gains, uint32_t count) = 0;
    // 3 for null or room below the channel count.
    virtual uint32_t GetChannelVolumes(float* gains, uint32_t capacity) = 0;
    virtual void SetVolumeRange(float minimum, float maximum) = 0;
    virtual void GetVolumeRange(float* minimum, float* maximum) = 0;
    virtual void SetMute(bool mute) = 0;
    virtual bool IsMuted() = 0;
    // Not supported: 7 with a pointer and a non-zero flag, else 3.
    virtual uint32_t ReservedOperation(void* pointer, uint32_t flag) = 0;

protected:
    ~IVoice() override = default;
};

// A voice that feeds buses.
class ISource : public IVoice {
public:
    // Replaces the chain (null or count 0: no chain). The voice takes a
    // reference on each accepted effect and prepares it.
    virtual uint32_t SetEffectChain(const SEffectChain* chain) = 0;
    // Copies the chain with a reference on each effect for the caller; 3 for
    // null, 11 when the room is too small (nothing written).
    virtual uint32_t GetEffectChain(SEffectChain* chain) = 0;
    virtual uint32_t EnableEffect(uint32_t index, bool enable) = 0;
    // The filter on the voice's own signal (null or kind 0: none). 0, 2 or 5.
    virtual uint32_t SetFilter(const SFilterParams* params) = 0;
    // The filter on the voice's way into one connected bus. 0, 2 or 3.
    virtual uint32_t SetOutputParams(IVoice* bus, const SFilterParams* params) = 0;
    // The buses the voice feeds (null: none). Buses are not reference counted:
    // the caller keeps them alive while connected.
    virtual uint32_t SetOutputs(IVoice* const* buses, uint32_t count) = 0;
    // In: room in *count; out: the number written. 3 or 11 (list longer).
    virtual uint32_t GetOutputs(IVoice** buses, uint32_t* count) = 0;
    // Gains rows x columns (output positions x input positions), row after row.
    virtual uint32_t SetOutputMatrix(IVoice* bus, const float* gains, uint32_t rows,
                                     uint32_t columns) = 0;
    virtual uint32_t GetOutputMatrix(IVoice* bus, float* gains, uint32_t rows,
                                     uint32_t columns) = 0;
    // Group 0 to 63; a bus pass mixes only voices of its groups.
    virtual uint32_t SetGroupIndex(uint32_t index) = 0;
    // 0xFFFFFFFF when the voice is in several groups.
    virtual uint32_t GetGroupIndex() = 0;
    // The voice lock, owned by the voice, valid while the voice lives. Hold it
    // to make several operations appear as one.
    virtual ovix::ISyncLock* GetSyncLock() = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;

protected:
    ~ISource() override = default;
};

}  // namespace ovix::OVIX_SFX_NS
