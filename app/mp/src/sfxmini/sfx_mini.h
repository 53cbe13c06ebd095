// The player's side of the audio engine. The player never links against
// engine symbols: it binds one engine build (64-bit or 32-bit buses) by name
// into a table of entry points, and drives it through the engine's interfaces,
// which both builds share. This layer is compiled once, against the
// interface declarations of the 32-bit build's namespace.
//
// One process-wide client state (`System`) holds the engine system object,
// up to six output back-ends (a master mix with a sub-mix linked to it), the
// chosen output device, the argument records for the next back-end, handle
// tables for sounds, sub-mixes and captures, and the log callback.
//
// Threads: the client takes no lock of its own. Every operation runs on the
// player's main thread under the player's global lock (or while the player
// starts or stops); the engine objects it calls are thread-safe themselves.
#pragma once

#include <cstdint>

#include "oxalib/interfaces.h"
#include "sfx/capture.h"
#include "sfx/device_info.h"
#include "sfx/effect.h"
#include "sfx/effect_types.h"
#include "sfx/library.h"
#include "sfx/mix.h"
#include "sfx/sound.h"
#include "sfx/system.h"
#include "sfxmini/sound_events.h"

namespace ovix {
class IFile;
}

namespace ovix::sfx::mini {

class System;

// Receives each log line: level 0 information, 1 warning, 2 error (the
// engine's own lines may also come at 3, debug). The same callback serves the
// client, whose lines come with the client state as the pointer, and the
// engine, whose lines come with the start block's user data.
using ClientLogCallback = LogCallback;

// The 28 bound entries, in the order they are looked up by name.
inline constexpr uint32_t kBoundEntryCount = 28;
extern const char* const kBoundEntryNames[kBoundEntryCount];

struct SBoundEntries {
    uint32_t (*initialize)(const SLibraryInit* init, uint32_t size);
    uint32_t (*close)();
    void (*thread_cleanup)();
    uint32_t (*query_description)(void* destination, uint32_t length);
    uint32_t (*query_setup)(void* destination, uint32_t length);
    uint32_t (*query_interface)(const ovix::SIdRecord* id, void** out);
    // The IUtil and IMapMgr2D entries, for the player's own calls.
    void* util[22];
};
static_assert(sizeof(SBoundEntries) == kBoundEntryCount * sizeof(void*));

// The bound table (all null while unbound).
const SBoundEntries& Entries();

// The engine's in-place real DFT of float values (the transform its
// resampler uses): n a power of two, direction 1 forward; ip and w its work
// indices (ip[0] = 0 asks for the tables) and table of n/2 values; packing
// a[0] = R[0], a[1] = R[n/2], a[2k] = R[k], a[2k+1] = I[k]. Taken from a
// linked build (both carry the same one), bound or not; null when no build
// is linked. Any thread (the work areas belong to the caller).
using RealDftFloatFn = void (*)(int32_t n, int32_t direction, float* a, int32_t* ip, float* w,
                                float* scratch);
RealDftFloatFn RealDftFloat();
// Work indices a transform of n points needs.
int32_t RealDftWorkIndexCount(int32_t n);

// Device filter of GetDevicesByMatch.
inline constexpr uint32_t kMatchDriverKind = 0x1;
inline constexpr uint32_t kMatchPortKind = 0x2;
inline constexpr uint32_t kMatchCapability = 0x4;
inline constexpr uint32_t kMatchFormatIndex = 0x8;

struct SDeviceMatch {
    uint32_t flags;        // kMatch* bits
    const char* apiKey;    // "API<ovixsfx>": the list to load
    uint32_t driverKind;   // 0: any
    uint32_t portKind;     // 0: any
    uint32_t formatIndex;  // 1 to 22
    uint32_t capabilityMask;
    uint64_t excludedKinds;  // bit n excludes driver kind n
};

// Result array: capacity on entry, number written on return.
struct SDeviceList {
    SAudioDeviceInfo* devices;
    uint32_t count;
};

// One row of the output sample formats that indices 1 to 22 name.
struct SFormatIndexRow {
    int32_t sampleKind;  // 0 signed, 1 unsigned, 2 float
    uint32_t bits;
    uint32_t validBits;  // 0: all bits valid
};
// The row of an index 1 to 22, or null.
const SFormatIndexRow* FormatIndexRow(uint32_t index);

inline constexpr uint32_t kBackendCount = 6;
inline constexpr uint32_t kSoundHandleCount = 32;
inline constexpr uint32_t kSubMixHandleCount = 16;
inline constexpr uint32_t kCaptureHandleCount = 2;
inline constexpr uint32_t kNoHandle = 0xFFFFFFFF;

template <class T>
struct SHandleEntry {
    uint16_t serial;
    T* object;
};

// The player's preferred order of effect types, asked when a chain is reordered.
class IEffectReorderContext {
public:
    virtual ~IEffectReorderContext() = default;
    // How many effect types the order holds.
    virtual uint32_t GetCount() = 0;
    // Whether the descriptor's effect type is the type at that position.
    virtual bool IsAtPosition(const SEffectDescriptor* descriptor, uint32_t position) = 0;
};

inline constexpr uint32_t kMaxChainEntries = 32;

// System::OutputStatus's bit for a failed output.
inline constexpr uint32_t kOutputStatusFailed = 4;

class System {
public:
    System();
    // At program exit: releases the handle entries still held (captures, then
    // sub-mixes, then sounds, each table from its last entry to its first).
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // The one client state of the process.
    static System& Instance();

    // Start and stop.
    uint32_t InitializeBegin(const char* name, const char* library_name, ClientLogCallback log,
                             ErrorCallback error, void* user);
    uint32_t InitializeEnd(int32_t last_backend, bool start);
    uint32_t OpenBackend(uint32_t index, uint32_t latency, uint32_t period, bool start);
    void CloseBackend(uint32_t index);
    void Shutdown();
    void ReleaseAll();

    // Devices.
    void AddCachedDeviceList();
    void ReleaseCachedDeviceList();
    uint32_t GetDevicesByMatch(const SDeviceMatch& filter, SDeviceList& result);
    bool MatchDevice(const SDeviceMatch& filter, const SAudioDeviceInfo* device) const;
    bool LookupDriver(uint32_t rate);
    void AcceptSampleRate(uint32_t channel_mask, uint32_t rate, uint32_t format_index);
    uint32_t GetOutputDSDMultiple() const;
    // The back-end's output status word: kOutputStatusFailed once its
    // driver failed for good (until the output starts again); 0 while none
    // is open.
    uint32_t OutputStatus(uint32_t backend) const;
    bool CanReadDeviceVolume(uint32_t backend, uint32_t device_kind);
    bool GetDeviceVolume(uint32_t backend, uint32_t device_kind, float* volume, bool fallback);
    bool SetDeviceVolume(uint32_t backend, uint32_t device_kind, bool fallback, float volume);
    bool HasDeviceVolumeControl(uint32_t backend, uint32_t device_kind);

    // Sounds and handles. The source is an ovix::IFile for "SRC<IFile>" (its
    // reference passes to the sound), else a path or URL text.
    ISound* CreateSound2D(const void* source, uint32_t open_flags, uint32_t format_open_flags,
                          const char* source_key, int32_t buffer_ms, const char* format_key);
    // A sound of a file path for an offline render: no output device is
    // given to it, so it reads none of the client's state but the engine
    // system object and may be made on any thread. One reference for the
    // caller; null when the path does not open.
    ISound* CreateOfflineSound(const char* path, uint32_t open_flags, uint32_t format_open_flags);
    // A new master mix or sub-mix of the bound build (one reference for the
    // caller), for a worker's own bus; null when none could be made. Any
    // thread.
    IMasterMix* CreateMasterMix();
    ISubMix* CreateSubMix();
    // Installs `events` on the sound through the bound build's bridge (null
    // removes the sound's callback). Without a bound build the client's own
    // build is meant (a host's stand-in sounds).
    uint32_t SetSoundEvents(ISound* sound, ISoundEvents* events);
    uint32_t AddSoundHandle(ISound* sound);
    uint32_t AddSubMixHandle(ISubMix* sub_mix);
    // The capture table keeps one reference until ReleaseAll, the program's
    // exit or the player clears the entry.
    uint32_t AddCaptureHandle(ICapture* capture);
    // Resolves a handle of a table; null when stale or out of range.
    ISound* SoundFromHandle(uint32_t handle) const;
    ISubMix* SubMixFromHandle(uint32_t handle) const;
    // Empties the sound's entry and hands the table's reference to the
    // caller; null (nothing changed) when the handle is stale or out of range.
    ISound* TakeSoundHandle(uint32_t handle);

    // Effects on a host's chain (in practice a back-end's sub-mix). The new
    // effect is owned by the chain (no reference for the caller). Position 0
    // to 31 inserts before that entry or appends; a negative one replaces the
    // whole chain by the new effect.
    IEffect* EffectCreate(ISource* host, const SEffectDescriptor* descriptor,
                          const SEffectParams* params, int32_t position);
    bool EffectRemove(ISource* host, int32_t index);
    // `mode` tells the player's two modify calls apart; the effect takes the
    // block the same way for both.
    bool EffectModify(ISource* host, int32_t index, const SEffectParams* params, uint32_t mode);
    int32_t EffectIndex(ISource* host, uint32_t effect_type);
    int32_t EffectIndex(ISource* host, const SEffectDescriptor* descriptor);
    bool EffectChainReorder(ISource* host, IEffectReorderContext* context);

    bool IsBound() const;
    // Writes one log line (the callback gets "sfxmini: " and the text).
    void Log(uint32_t level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // The client state; the player writes its fields directly.
    ISystem* system = nullptr;
    IMasterMix* masters[kBackendCount] = {};
    ISubMix* subMixes[kBackendCount] = {};
    uint32_t periodMs = 0;
    IListener* listener = nullptr;
    SAudioDeviceInfo device;
    char playerFolder[1024] = {};
    char libraryFolder[1024] = {};
    char forcedDeviceName[128] = {};
    int64_t requestedDeviceIndex = -1;
    uint32_t requestedDriverKind = 0;
    ClientLogCallback logCallback = nullptr;
    // The bus width of the bound build (64 or 32), 0 before a build was bound.
    uint32_t boundBits = 0;
    SMasterMixArgs masterArgs;
    ovix::IDestroyable* ownedObject = nullptr;
    SSystemInit systemArgs;
    uint64_t libraryExtra[2] = {};
    IDeviceInfoCollection* cachedDeviceList = nullptr;
    SHandleEntry<ISound> soundHandles[kSoundHandleCount] = {};
    SHandleEntry<ISubMix> subMixHandles[kSubMixHandleCount] = {};
    SHandleEntry<ICapture> captureHandles[kCaptureHandleCount] = {};

private:
    friend class Capture;  // reports its failures through the client's log
    bool LoadLibrary(const char* library_name);
    uint32_t InitializeBackend(uint32_t index, bool start);
    bool GetDefaultOutputDevice(const char* api_key, uint32_t rate);
    // The cached list with a reference for the caller, or a new one; null and
    // a report when none could be made.
    IDeviceInfoCollection* AcquireDeviceList(const char* function, int line);
    // Reads the back-end's driver and its volume capability word (0 when the
    // driver does not answer the query); false when the back-end does not
    // drive a device of that kind.
    bool VolumeDriver(uint32_t backend, uint32_t device_kind, IDriver** driver, uint32_t* caps);
    void Report(uint32_t code, const char* function, int line) const;
    void ReleaseDriverOptions();
};

// Handle wrappers: one interface pointer each, forwarding to the client.
class Sound {
public:
    explicit Sound(ISound* sound = nullptr) : sound_(sound) {}
    // Connects the sound to that one bus, or disconnects it from every bus.
    void SetOutput(IVoice* bus);
    // Seeks to a fraction of the sound's length; `ok` tells whether it worked.
    void SeekToFraction(double fraction, bool* ok);
    ISound* get() const { return sound_; }

private:
    ISound* sound_;
};

// Capture wrapper: starts, stops and polls one capture (not counted: the
// capture table or the player keeps it alive). Failures are only logged,
// through the process-wide client state.
class Capture {
public:
    explicit Capture(ICapture* capture = nullptr) : capture_(capture) {}
    void Start();
    void Stop();
    // The capture's state flags (kCaptureState*), 0 without a capture or status.
    uint32_t GetState() const;
    ICapture* get() const { return capture_; }

private:
    ICapture* capture_;
};

// Effect wrapper over a host's chain.
class Effect {
public:
    explicit Effect(ISource* host = nullptr) : host_(host) {}
    void Create(const SEffectDescriptor* descriptor, const SEffectParams* params, IEffect** out,
                int32_t position);
    // With null parameters the type's default block is used.
    void CreateOfType(uint32_t type, const SEffectParams* params, IEffect** out, int32_t position);
    void ModifyParams(const SEffectParams* params, int32_t index, bool* ok);
    void ModifyParamsAlt(const SEffectParams* params, int32_t index, bool* ok);
    void ReorderChain(IEffectReorderContext* context);

private:
    ISource* host_;
};

// The creation request of an effect type, and its default parameter block.
SEffectDescriptor EffectRequest(uint32_t type);
SEffectParams DefaultEffectParams(uint32_t type);

// Blocks per 1000 s for a block period: 0 above 1000000 ms, else the largest
// rate not above 1000000 / period that gives whole frames at `sample_rate`.
uint64_t BlockRateForPeriod(uint32_t period_ms, uint32_t sample_rate);

// The latency (ms) a back-end asks for: `requested`, or by driver kind when it
// is 0xFFFFFFFF; kinds 1 and 3 never go below 50.
uint32_t LatencyForDriverKind(uint32_t requested, uint32_t driver_kind);

// The initial master-mix open record and system start record of the client.
SMasterMixArgs DefaultMasterArgs();
SSystemInit DefaultSystemArgs();

}  // namespace ovix::sfx::mini
