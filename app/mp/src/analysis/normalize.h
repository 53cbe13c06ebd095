// The analysis worker: a persistent queue of tracks to measure offline (the
// gain worker's "normalize_queue", the tempo worker's "bpm_analysis_queue"),
// each rendered through the engine into a null output while a callback
// watches the mix, and the measured value written to the library database
// (plist_music_dsp for gains, plist_music_bpm for tempos).
//
// Jobs survive restarts as rows of the mode's table. A job leaves its table
// when it has run (whatever the outcome), when it is removed, or when it
// cannot run (its equaliser preset was deleted); it keeps its row when the
// worker shuts down under it or when it waits for the network.
//
// Threads: one worker thread ("mp:normalizer") takes jobs, renders them and
// stores the results; it ends when its queue is empty and Wake starts it
// again. Every public operation may be called from any thread (in practice
// the main thread); one mutex guards the job lists, the running job and its
// progress, so no operation holds two locks. The destructor stops and joins
// the thread and must not run on it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "analysis/offline_render.h"
#include "services/worker_thread.h"
#include "sfx/effect_types.h"
#include "sfx/sound.h"

namespace ovix::sql {
class IDevice;
}

namespace ovix::mp {

class CDb;

// What the worker asks of the player; every call may come on the worker
// thread unless said otherwise.
class INormalizeHost {
public:
    virtual ~INormalizeHost() = default;
    // The equaliser parameters of a preset, or nothing when there is no such
    // preset (called by AddJob, on the caller's thread).
    virtual std::optional<ovix::sfx::SEffectParams> FindEqPreset(int32_t id) = 0;
    // The ids of every equaliser preset; false when the preset list cannot
    // be read (called by Start, on the caller's thread).
    virtual bool ListEqPresetIds(std::set<uint32_t>& ids) = 0;
    // A result was stored (kind 1 gain, 0 tempo); the player takes it on its
    // main thread.
    virtual void OnResult(uint64_t trackId, uint8_t kind, uint8_t analysed, int32_t tempo) = 0;
};

class CNormalize final : public util::thread::CThread {
public:
    using SRegion = analysis::SRegion;
    using ERenderOutcome = analysis::ERenderOutcome;
    static constexpr int32_t kModeGain = 0;
    static constexpr int32_t kModeTempo = 1;
    // Park keys.
    static constexpr int32_t kParkNone = 0;
    static constexpr int32_t kParkNetwork = 2;
    static constexpr int32_t kParkSource = 3;

    // The analysis options the player holds (its "Norm…" settings).
    struct SOptions {
        bool r128 = false;             // the gain from the EBU R128 loudness
        float referenceLufs = -14.0f;  // the loudness the gain aims at
        bool strict = false;           // give up sooner on failed stream reads
    };

    // The playback information of the running job.
    struct SProgress {
        uint64_t trackId = 0;  // 0 when none runs
        ovix::sfx::SSoundPlaybackInfo info{};
    };

    CNormalize(CDb& db, INormalizeHost& host);
    ~CNormalize() override;

    // Stores the mode (kModeGain or kModeTempo), loads its queue and wakes
    // the worker. False for an unknown mode.
    bool Start(int32_t mode);
    int32_t GetMode() const { return mode_; }
    // Makes sure a worker thread runs.
    void Wake();
    // Queues one job (a track already queued or running is left alone); with
    // `persist` its row is written too. The region is all zero for the whole
    // file; an EQ preset id of -1 is none.
    void AddJob(uint64_t trackId, const std::string& path, const SRegion& region,
                int32_t eqPresetId, bool ngain, bool dcoff, bool persist = true,
                int32_t parkKey = kParkNone, int64_t sourceId = 0);
    // Drops the track's job (a running one stops within one loop turn and
    // stores nothing) and deletes its row.
    void RemoveJob(uint64_t trackId);
    // Jobs waiting plus the running one.
    int32_t GetPendingCount() const;
    // Adds the ids of the waiting and running jobs; true when `ids` is not
    // empty afterwards.
    bool CollectJobIds(std::unordered_set<uint64_t>& ids) const;
    SProgress GetProgress() const;
    // Whether a job renders now.
    bool IsJobActive() const;
    void SetOptions(const SOptions& options);
    // Network paths render only while the network is usable; setting it
    // moves the jobs that waited for it back to the queue.
    void SetNetworkUsable(bool usable);
    // A library source came on: its parked jobs queue again.
    void ReleaseSourceJobs(int64_t sourceId);
    // Whether the mode's table has a row.
    static bool HasQueuedJobs(sql::IDevice* connection, int32_t mode);

    // The queue's row forms: the region as Base64 of its 24 bytes (empty
    // text for none), and a region read back (all zero unless the text
    // decodes to exactly 24 bytes).
    static std::string EncodeRegion(const SRegion& region);
    static SRegion DecodeRegion(const std::string& text);

    bool RunOnce() override;
    void OnStart() override;

private:
    struct SJob {
        uint64_t id = 0;
        int64_t sourceId = 0;
        std::string path;
        SRegion region;
        int32_t eqPresetId = -1;
        std::optional<ovix::sfx::SEffectParams> equaliser;
        bool ngain = false;
        bool dcoff = false;
    };
    using JobPtr = std::unique_ptr<SJob>;

    class CRenderControl;

    const char* TableName() const;
    void LoadJobs();
    void PurgeStalePresetJobs();
    void PersistJob(const SJob& job);
    void DeleteJobRow(uint64_t trackId);
    // Under lock_: whether the id waits, is parked or runs.
    bool IsQueuedLocked(uint64_t trackId) const;
    // Renders one job; true when a value was stored.
    bool RunJob(SJob& job, ERenderOutcome& outcome);
    static bool IsNetworkPath(const std::string& path);

    CDb& db_;
    INormalizeHost& host_;
    int32_t mode_ = kModeGain;

    mutable std::mutex lock_;  // guards pending_, parked_, running_, progress_, options_
    std::deque<JobPtr> pending_;
    std::map<int32_t, std::deque<JobPtr>> parked_;
    uint64_t running_ = 0;  // id of the job being rendered, 0 when none
    ovix::sfx::SSoundPlaybackInfo progress_{};
    SOptions options_;

    std::atomic<bool> idle_{true};     // no worker thread runs
    std::atomic<bool> active_{false};  // a job renders; clearing it cancels the render
    std::atomic<bool> networkUsable_{true};
    std::atomic<bool> shuttingDown_{false};
};

}  // namespace ovix::mp
