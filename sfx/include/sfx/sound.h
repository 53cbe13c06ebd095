// Sounds: the engine's playable voices. A sound decodes one stream (a file, a
// URL, a caller's stream file or a block of PCM in memory) and feeds it to
// one or more output buses; it adds to the source base everything about the
// stream: open, play state, play/stop/rewind/seek, a play range with loops,
// a gapless or crossfaded successor, child voices for overlapping plays,
// fades, a gain from loudness tags, and the pitch.
//
// Threads: the host's threads call the operations; each state change runs
// under the sound's voice lock (recursive). The bus render thread takes the
// same lock around its block hooks. GetPlaybackInfo reads a lock-free
// snapshot when the sound keeps one (open flag 16).
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/interfaces.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"
#include "sfx/positional.h"
#include "sfx/voice.h"

namespace ovix::OVIX_SFX_NS {

class ISound;
class ISystem;
class IStreamFormat;
class ITagCollection;

// Open flags of SSoundDesc::openFlags.
inline constexpr uint32_t kSoundOpenStream = 1u << 0;  // stream from buffers
inline constexpr uint32_t kSoundOpenShared = 1u << 1;  // share decoded data; needed for children
inline constexpr uint32_t kSoundOpenPositional = 1u << 2;    // positional from the start
inline constexpr uint32_t kSoundOpenMemoryCopy = 0xFu << 6;  // any: decode into a memory copy first
inline constexpr uint32_t kSoundOpenChild = 1u << 11;
inline constexpr uint32_t kSoundOpenMarked = 1u << 13;
inline constexpr uint32_t kSoundOpenAlbumGain = 1u << 14;
inline constexpr uint32_t kSoundOpenTrackGain = 1u << 15;
inline constexpr uint32_t kSoundOpenSnapshot = 1u << 16;  // lock-free playback snapshot
inline constexpr uint32_t kSoundOpenSyncFill = 1u << 18;  // fill buffers synchronously
// Channel n reaches bus channel n only: no up- or down-mix by the layouts.
inline constexpr uint32_t kSoundOpenDirectChannels = 1u << 19;

// Play flags of Play and Stop.
inline constexpr uint32_t kPlayRewind = 0x800;
inline constexpr uint32_t kPlayNoCallback = 0x20000;
// Stop: the sound does not stop but goes on for one more block, across which
// its sub-mix's output moves down to silence when the block before sounded
// (the end of a fade to silence, which a stop cut off at once would end in a
// click), and then holds where it is: silent, its position kept, still
// playing, until a Stop without the flag stops it or a Play goes on from
// there. GetPlayState tells kPlayStateHeld once it holds.
inline constexpr uint32_t kStopHoldAfterBlock = 0x40000;

// Play states of GetPlayState (low bits exclusive, the rest ORed in).
inline constexpr uint32_t kPlayStateNotOpened = 1;
inline constexpr uint32_t kPlayStatePlaying = 2;
inline constexpr uint32_t kPlayStateStopped = 4;
inline constexpr uint32_t kPlayStateRange = 8;
inline constexpr uint32_t kPlayStateHeadRelative = 0x10;
inline constexpr uint32_t kPlayStateMuted = 0x20;
inline constexpr uint32_t kPlayStateStreamed = 0x40;
inline constexpr uint32_t kPlayStateHeld = 0x400;  // after Stop(kStopHoldAfterBlock)

// Events of one sound. Implemented by the host; the sound owns the object
// from Open (or SetCallback) on and destroys it at its end. Called on the
// thread that caused the event (the host's threads for Play/Stop/Seek, the
// bus render thread for range ends, fades and successors, the system's task
// thread for fades it advances) once that thread has let go of the sound's
// lock, in the order the events came; when another thread is calling this
// sound's callback at that moment, that thread makes the call after its own.
// No sound's lock is held then, so a callback may call any sound (link a
// successor, stop the sound before); calls for one sound never overlap.
class ISoundCallback : public ovix::IDestroyable {
public:
    virtual void OnOpened(ISound* sound) = 0;
    virtual void OnReleased(ISound* sound) = 0;
    virtual void OnStarted(ISound* sound) = 0;
    virtual void OnStopped(ISound* sound) = 0;
    // 0 lets playback run on past the range; non-zero ends the sound. Asked
    // by the render thread with the sound's lock held (the answer decides the
    // block it fetches): answer only, call no sound.
    virtual uint32_t OnRangeEnd(ISound* sound) = 0;
    virtual void OnSuccessorStarting(ISound* sound, ISound* successor) = 0;
    virtual void OnRewound(ISound* sound) = 0;
    virtual void OnFadeInComplete(ISound* sound) = 0;
    virtual void OnFadeOutComplete(ISound* sound) = 0;
};

// Asked by PreloadBuffers before each buffer: bit 0 of the answer stops.
class IBreakCondition {
public:
    virtual ~IBreakCondition() = default;
    virtual uint32_t Test() = 0;
};

// The open descriptor, passed with its size (128).
struct SSoundDesc {
    const char* name;        // copied
    const char* sourceKey;   // "SRC<file>" when null; compared without regard to case
    const void* pathOrFile;  // path text, or the caller's ovix::IFile for "SRC<IFile>"
    const void* memoryData;  // memory PCM (used when pathOrFile is null)
    SAudioFormat memoryFormat;
    uint32_t memoryFramesPerBlock;
    uint32_t reserved0;
    ISystem* system;           // required
    uint32_t openFlags;        // kSoundOpen* bits
    uint32_t formatOpenFlags;  // handed to the stream format; bit 4 lowers the read-failure limit
    ISoundCallback* callback;  // adopted by the sound
    const void* deviceInfo;    // SAudioDeviceInfo of the output, or null
    const char* formatKey;     // "FMT<flac>"...; null lets the factory choose
    uint64_t reserved1;
    uint32_t childCount;
    int32_t bufferMilliseconds;  // 0: default
};
static_assert(sizeof(SSoundDesc) == 128);
static_assert(offsetof(SSoundDesc, sourceKey) == 8);
static_assert(offsetof(SSoundDesc, pathOrFile) == 16);
static_assert(offsetof(SSoundDesc, memoryData) == 24);
static_assert(offsetof(SSoundDesc, memoryFormat) == 32);
static_assert(offsetof(SSoundDesc, memoryFramesPerBlock) == 64);
static_assert(offsetof(SSoundDesc, system) == 72);
static_assert(offsetof(SSoundDesc, openFlags) == 80);
static_assert(offsetof(SSoundDesc, formatOpenFlags) == 84);
static_assert(offsetof(SSoundDesc, callback) == 88);
static_assert(offsetof(SSoundDesc, deviceInfo) == 96);
static_assert(offsetof(SSoundDesc, formatKey) == 104);
static_assert(offsetof(SSoundDesc, childCount) == 120);
static_assert(offsetof(SSoundDesc, bufferMilliseconds) == 124);

// Filled at the stream's open; GetStreamInfo copies it.
struct SSoundStreamInfo {
    uint32_t selector;
    uint32_t reserved0;
    const char* sourceKey;  // "SRC<file>"
    const char* path;
    uint32_t openFlags;  // after adjustment
    char formatName[64];
    char codecName[64];
    uint32_t reserved1;
    uint64_t reserved2;
};
static_assert(sizeof(SSoundStreamInfo) == 168);
static_assert(offsetof(SSoundStreamInfo, openFlags) == 24);
static_assert(offsetof(SSoundStreamInfo, formatName) == 28);
static_assert(offsetof(SSoundStreamInfo, codecName) == 92);
static_assert(offsetof(SSoundStreamInfo, reserved1) == 156);
static_assert(offsetof(SSoundStreamInfo, reserved2) == 160);

struct SSoundPlaybackInfo {
    int64_t totalFrames;  // -1 unknown
    int64_t positionFrames;
    int64_t positionMs;
    int64_t remainingMs;
};
static_assert(sizeof(SSoundPlaybackInfo) == 32);

// Units of SSoundPlayRange and Seek.
inline constexpr uint32_t kUnitMilliseconds = 0;
inline constexpr uint32_t kUnitBytes = 1;
inline constexpr uint32_t kUnitFrames = 2;

struct SSoundPlayRange {
    uint32_t unit;
    uint32_t loopCount;  // 0 clears the range
    int64_t start;
    int64_t length;
};
static_assert(sizeof(SSoundPlayRange) == 24);

// A gain curve: (x, y) pairs of 32-bit floats.
struct SCurvePoints {
    const float* points;
    uint32_t count;  // pairs
};

// Lengths > 0 set, 0 clear, negative leave unchanged.
struct SSoundFade {
    int64_t fadeInMs;
    int32_t fadeInCount;
    const SCurvePoints* fadeInCurve;
    int64_t fadeOutMs;
    int32_t fadeOutCount;
    const SCurvePoints* fadeOutCurve;
};
static_assert(sizeof(SSoundFade) == 48);

class ISound : public ISource, public IPositional, public ovix::IService {
public:
    // 3 for a null descriptor or system; 5 when opened already.
    virtual uint32_t Open(const SSoundDesc* desc, uint32_t size) = 0;
    virtual uint32_t SetCallback(ISoundCallback* callback) = 0;
    virtual const char* GetName() = 0;
    // Borrowed; null without a stream.
    virtual ITagCollection* GetTags() = 0;
    virtual uint32_t UpdateTags() = 0;
    virtual IStreamFormat* GetStreamFormat() = 0;
    virtual uint32_t GetStreamInfo(SSoundStreamInfo* out, uint32_t size) = 0;
    // 11 when no_wait is set and the sound lock is busy (without a snapshot).
    virtual uint32_t GetPlaybackInfo(SSoundPlaybackInfo* out, uint32_t size, bool no_wait) = 0;
    virtual uint32_t SetFade(const SSoundFade* fade) = 0;
    virtual uint32_t StartFadeOut(const SSoundFade* fade) = 0;
    virtual uint32_t SetPlayRange(const SSoundPlayRange* range) = 0;
    // Not counted: the caller keeps both sounds alive. 5 for a voice type other than 2.
    virtual uint32_t SetNextSound(ISound* next) = 0;
    virtual uint32_t SetCrossfadeSound(ISound* next) = 0;
    virtual uint32_t GetPlayState() = 0;
    virtual uint32_t Play(uint32_t flags) = 0;
    virtual uint32_t Stop(uint32_t flags) = 0;
    virtual uint32_t Rewind() = 0;
    virtual uint32_t Seek(uint32_t unit, uint32_t origin, int64_t value) = 0;
    virtual uint32_t MakePositional(uint32_t flags) = 0;
    virtual uint32_t SetDistanceRange(double minimum, double maximum) = 0;
    virtual uint32_t GetDistanceRange(double* minimum, double* maximum) = 0;
    virtual uint32_t SetDistanceCurve(const SCurvePoints* curve) = 0;
    virtual uint32_t SetRolloffFactor(float factor) = 0;
    virtual float GetRolloffFactor() = 0;
    virtual uint32_t SetAirAbsorption(float factor) = 0;
    virtual float GetAirAbsorption() = 0;
    virtual uint32_t SetPitch(float pitch) = 0;
    virtual float GetPitch() = 0;
    virtual uint32_t SetHeadRelative(bool head_relative) = 0;
    virtual uint32_t SetDirectGains(int32_t mode, float direct, float filter) = 0;
    virtual uint32_t SetPan(uint32_t mode, float pan) = 0;
    virtual uint32_t SetGainDecibels(float decibels) = 0;
    virtual uint32_t SetResamplerQuality(uint32_t open_flags) = 0;
    // Percent 1 to 100 of the buffers filled now; 3 outside, 5 unless stopped.
    virtual uint32_t PreloadBuffers(uint32_t percent, IBreakCondition* condition) = 0;

protected:
    ~ISound() override = default;
};

}  // namespace ovix::OVIX_SFX_NS
