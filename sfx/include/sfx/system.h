// The system object: the per-host hub of the engine. It owns the listener and
// the speaker-layout table, knows every live sound, sub-mix and master mix,
// keeps the base folder for relative paths, and runs the engine's background
// workers (the file loader "sfx:file_proc", the task processor "sfx:task_proc"
// and the sound updater "sfx:snd_updater"), or lets its host pump them.
//
// Created by ILibrary::QueryInterface (kIdSystem) with one reference; Destroy
// drops it. Initialize once from the host thread; the other operations may be
// called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/interfaces.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

class IListener;
class ISound;

// One speaker of a layout: its bit number in the channel mask (0 front left,
// 1 front right, 2 front centre, 3 low frequency, 4 and 5 back left and right,
// 6 and 7 front left and right of centre, 8 back centre, 9 and 10 side left and
// right) and its azimuth (degrees in records handed in, radians once stored).
struct SSpeakerPosition {
    uint32_t speaker;
    float azimuth;
};

// A speaker layout: the pairs in ascending azimuth, the low-frequency speaker last.
struct SSpeakerLayout {
    uint32_t channel_mask;
    const SSpeakerPosition* speakers;
    uint32_t count;
};
static_assert(sizeof(SSpeakerLayout) == 24);

// Extra layouts of the init record.
struct SSpeakerLayoutList {
    const SSpeakerLayout* layouts;
    uint64_t count;
};

// System flags of the init record.
inline constexpr uint32_t kSystemNoThreads = 0x1;       // the host calls Update
inline constexpr uint32_t kSystemNoSoundUpdater = 0x2;  // also no master-mix render threads
inline constexpr uint32_t kSystemSoftwareMixing = 0x4;  // set for API 0, required for the others

// Init record, passed with its size (56).
struct SSystemInit {
    uint32_t api_index;  // 0 native "API<ovixsfx>", 1 "API<openal>", 2 "API<xaudio2>"; ~0 means 0
    uint32_t reserved0;
    void* opaque;                    // reported by GetInfo (plus 16)
    uint32_t flags;                  // kSystem* bits
    uint32_t coordinate_convention;  // 0: the listener faces +z, 1: -z
    uint32_t distance_model;         // the host passes 1
    float distance_scale;            // also goes to the listener; the host passes 1.0
    float doppler_factor;            // the host passes 1.0
    uint32_t reserved1;
    uint64_t opaque_value;                    // reported by GetInfo
    const SSpeakerLayoutList* extra_layouts;  // null: none
};
static_assert(sizeof(SSystemInit) == 56);
static_assert(offsetof(SSystemInit, distance_model) == 24);
static_assert(offsetof(SSystemInit, opaque_value) == 40);

// Info record (GetInfo); the caller receives at most its length.
struct SSystemInfo {
    uint32_t api_index;
    uint32_t reserved0;
    void* opaque;    // the init record's opaque pointer plus 16, or null
    uint32_t flags;  // as given in the init record
    uint32_t coordinate_convention;
    uint64_t opaque_value;  // 0 once extra layouts were taken
    uint8_t reserved[16];
};
static_assert(sizeof(SSystemInfo) == 48);

// One asynchronous open: a sound to open (or the id record to create one) and
// its 128-byte open record, whose system field (offset 72) must be this system.
struct SLoadRequest {
    ovix::SIdRecord id;
    uint32_t reserved;
    ISound* sound;  // an existing sound, or null
    alignas(8) uint8_t open_record[128];
};
static_assert(sizeof(SLoadRequest) == 152);
static_assert(offsetof(SLoadRequest, open_record) == 24);
inline constexpr size_t kOpenRecordSystemOffset = 72;

struct SLoadRequestList {
    const SLoadRequest* requests;
    uint64_t count;
};

// Receives each load result: 0 or the sound's open answer; 2 the sound could
// not be created (null sound); 3 the open record named another system, or the
// system has no loader. The receiver owns a sound that the loader created.
using LoadResultCallback = void (*)(uint32_t code, ISound* sound, void* user);

class ISystem : public ovix::IDestroyable {
public:
    // Destroy drops one reference; the last one destroys the system.

    // 3 for a bad record, a missing API object or an index above 2; 7 when a
    // non-native API is chosen without kSystemSoftwareMixing; 5 when already
    // initialised.
    virtual uint32_t Initialize(const SSystemInit* init, uint32_t size) = 0;
    virtual uint32_t SetBasePath(const char* path) = 0;
    virtual uint32_t GetInfo(void* destination, uint32_t length) = 0;
    // The stored layout of exactly that mask (borrowed; valid while the
    // system lives), or null and 3.
    virtual uint32_t GetSpeakerLayout(uint32_t channel_mask, const SSpeakerLayout** out) = 0;
    virtual uint32_t LoadFiles(const SLoadRequestList* list) = 0;
    // Pops the load results in arrival order and calls `callback` for each.
    virtual uint32_t DispatchLoadResults(LoadResultCallback callback, void* user) = 0;
    // The listener (borrowed), null when none could be made.
    virtual IListener* GetListener() = 0;
    virtual uint32_t Reserved() = 0;  // answers 0
    // With kSystemNoThreads: one loader pass, one task pass, one updater pass.
    virtual uint32_t Update() = 0;
    // Sets the mute state of every registered sub-mix and sound.
    virtual uint32_t MuteAll(bool mute) = 0;
};

}  // namespace ovix::OVIX_SFX_NS
