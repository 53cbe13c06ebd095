// The system object behind ISystem, with its three workers: the file loader,
// the task processor and the sound updater.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/system_voice.h"
#include "core/worker_thread.h"
#include "oxalib/lists.h"
#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "oxalib/thread.h"
#include "sfx/build.h"
#include "sfx/system.h"

namespace ovix::OVIX_SFX_NS {

class IOSApi;
struct SystemTask;

class CSystem final : public ISystem,
                      public oxa::pointers::reference_counted,
                      public oxa::memory::class_linker {
public:
    struct FileLoaderResult {
        uint32_t code;
        ISound* sound;
    };

    class TaskProcessor;
    class FileLoader;
    class SoundUpdater;

    CSystem();
    ~CSystem() override;
    ISystem* Interface() { return this; }

    // ISystem
    void Destroy() override;
    uint32_t Initialize(const SSystemInit* init, uint32_t size) override;
    uint32_t SetBasePath(const char* path) override;
    uint32_t GetInfo(void* destination, uint32_t length) override;
    uint32_t GetSpeakerLayout(uint32_t channel_mask, const SSpeakerLayout** out) override;
    uint32_t LoadFiles(const SLoadRequestList* list) override;
    uint32_t DispatchLoadResults(LoadResultCallback callback, void* user) override;
    IListener* GetListener() override { return listener_; }
    uint32_t Reserved() override { return 0; }
    uint32_t Update() override;
    uint32_t MuteAll(bool mute) override;

    // Registration of live voices, under the system lock. Adding enters the
    // voice under its id and gives it this system; removing takes it out and
    // clears its system pointer when it points here.
    void AddSound(ISystemVoice* sound);
    void RemoveSound(ISystemVoice* sound);
    void AddSubMix(ISystemVoice* sub_mix);
    void RemoveSubMix(ISystemVoice* sub_mix);
    void AddMasterMix(ISystemVoice* master_mix);
    void RemoveMasterMix(ISystemVoice* master_mix);

    // Per-sound requests, each queued at most once until it has run. A
    // positional request for a sound that is not playing only marks the sound
    // (status 0x10000000) for Play to post it. Any thread.
    void PostPositionalTask(ISystemVoice* sound);
    void PostFillTask(ISystemVoice* sound);
    void PostChangeTask(ISystemVoice* sound);
    void PostFadeTask(ISystemVoice* sound);
    // Takes every queued task of the sound out (waiting for a running pass),
    // then clears its marks under its lock. Do not hold the sound's lock.
    void CancelTasks(ISystemVoice* sound);
    // Lists or unlists a sound with the sound updater (nothing without one).
    void AddToSoundUpdater(ISystemVoice* sound);
    void RemoveFromSoundUpdater(ISystemVoice* sound);
    // Hands over a voice whose last reference could not be dropped yet; the
    // file loader releases it once it is collectable. False (nothing taken
    // over) when the system has no file loader.
    bool DeferRelease(ISystemVoice* voice);

    // The base path without trailing "/" (the first character kept) plus one
    // "/"; empty for an empty base path or the root.
    std::string GetBasePathPrefix();
    // Adds a layout given in degrees, replacing one of the same mask.
    uint32_t AddSpeakerLayout(const SSpeakerLayout& layout);

    bool IsInitialized() const { return initialized_.load(std::memory_order_acquire); }
    uint32_t Flags() const { return flags_; }
    uint32_t SampleSelector() const { return init_.api_index; }
    IOSApi* Api() const { return api_; }
    // Read without the system lock (any thread, any lock held).
    uint32_t DistanceModel();
    float DistanceScale();
    float DopplerFactor();
    // Takes the system lock to pass the scale to the listener.
    void SetDistanceScale(float scale);
    // The system lock: taken before any voice lock.
    oxa::threads::recursive_mutex& SystemLock() { return lock_; }

    // The workers' passes (the threads' bodies, or Update).
    void RunLoaderPass(bool finalise);
    // Answers whether a task had to be posted again because its sound was busy.
    bool RunTaskPass();
    void RunSoundUpdaterPass();
    // Stops and forgets every registered voice; reports leaks when trap
    // reports are on.
    void ClearObjects();

    // Whether the workers exist (for tests).
    bool HasFileLoader() const { return loader_ != nullptr; }
    bool HasSoundUpdater() const { return updater_ != nullptr; }

private:
    struct StoredLayout {
        SSpeakerLayout layout;
        std::vector<SSpeakerPosition> speakers;
    };
    using VoiceTable = std::unordered_map<uint64_t, ISystemVoice*>;

    void Enter(VoiceTable& table, ISystemVoice* voice);
    void Leave(VoiceTable& table, ISystemVoice* voice);
    void PostKind(ISystemVoice* sound, uint32_t kind);
    void QueueTask(ISystemVoice* sound, uint32_t kind);
    void LoadOne(const SLoadRequest& request);
    void PushResult(uint32_t code, ISound* sound);
    void RunTask(SystemTask* task);
    void StartWorkers();

    uint8_t reserved_[16] = {};  // reported by GetInfo
    VoiceTable sounds_;
    VoiceTable sub_mixes_;
    VoiceTable master_mixes_;
    // Positional values read by the positional panning. Atomic: a sound's
    // positional update reads them while holding the sound's lock, which
    // must not wait for the system lock (that one comes first).
    std::atomic<float> doppler_factor_{0.0f};
    std::atomic<float> distance_scale_{0.0f};
    std::atomic<uint32_t> distance_model_{1};
    std::map<uint32_t, StoredLayout> layouts_;
    IOSApi* api_ = nullptr;
    std::atomic<bool> initialized_{false};
    uint32_t flags_ = 0;
    IListener* listener_ = nullptr;  // owned
    SSystemInit init_{};
    // Guards the tables, the layouts and the positional values. Taken before
    // any voice lock (Enter gives the voice this system under it) and never
    // under one: a sound registers and leaves the tables without its own lock.
    // A master mix's lock and a bus's input lock may be held around it (an
    // event of a rendered sound may open another).
    oxa::threads::recursive_mutex lock_;
    // Guards base_path_ alone. A leaf: nothing else is locked under it, so a
    // sound may read the prefix while it holds its own lock (the tables take
    // the system lock first and a sound's lock under it).
    oxa::threads::mutex base_path_lock_;
    std::string base_path_;
    oxa::threads::thread_queue<FileLoaderResult, oxa::threads::spin_lock> load_results_;
    std::unique_ptr<FileLoader> loader_;
    std::unique_ptr<SoundUpdater> updater_;
    std::unique_ptr<TaskProcessor> tasks_;
    // The threads running the workers (none with kSystemNoThreads); declared
    // after the workers, so they are stopped before a worker is freed.
    WorkerThread loader_thread_;
    WorkerThread tasks_thread_;
    WorkerThread updater_thread_;
};

// A queued per-sound request (40 bytes). Records are recycled through one
// library-wide pool so that posting allocates nothing in steady state.
struct SystemTask {
    void* owner;  // the list holding the record, null while it is in none
    SystemTask* prev;
    SystemTask* next;
    ISystemVoice* sound;
    uint32_t kind;
};
static_assert(sizeof(SystemTask) == 40);

// The task-record pool: made at library start, emptied and deleted at the last
// stop. Without a pool records come from and go to the allocator directly.
void CreateTaskPool();
void DeleteTaskPool();
SystemTask* AllocTask();
void FreeTask(SystemTask* task);

}  // namespace ovix::OVIX_SFX_NS
