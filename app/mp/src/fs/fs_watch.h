// The directory watch manager: a list of watched directory descriptors, each
// with the time of its next check, on a thread of its own "mp:fs_watch".
// Other parts of the player postpone the checks while they change files
// themselves. Made with the global services (thread not started); the core's
// start clears the stopped flag and its stop shuts the manager down. Nothing
// registers a watch or queues one for removal yet: the lists, the removal
// queue and the thread body are what the manager consists of.
//
// Threads: ClearStopped, Postpone and Shutdown from the main thread (Postpone
// from any thread); RunOnce, OnStart and OnStop on "mp:fs_watch".
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>

#include "services/global_services.h"
#include "services/worker_thread.h"

namespace ovix::mp::fs {

class CFSWatchManager final : public util::IGlobalService, public util::thread::CThread {
public:
    static constexpr const char* kThreadName = "mp:fs_watch";
    static constexpr int32_t kWaitMs = 100;
    // The thread's priority level (of 0 to 12) under the current policy.
    static constexpr int kThreadPriority = 4;

    // One watched directory.
    struct SWatch {
        int32_t id = 0;           // the caller's key for Postpone
        int32_t descriptor = -1;  // open descriptor of the directory; -1 closed
        int64_t nextCheck = 0;    // monotonic ms
    };

    CFSWatchManager();
    // As Shutdown; then whatever is still queued or listed goes.
    ~CFSWatchManager() override;

    void ClearStopped() { stopped_.store(false, std::memory_order_release); }
    bool IsStopped() const { return stopped_.load(std::memory_order_acquire); }
    // Moves the next check of the watch `id` (every watch for 0) to now plus
    // `delay_ms`; an unknown id or an empty list changes nothing.
    void Postpone(int32_t id, uint64_t delay_ms);
    // Closes and frees the queued records, oldest first; the change counter
    // rises by one when any went. `take_lock` false: the caller holds mutex_.
    void FlushRemovals(bool take_lock);
    // Closes every watch and empties the list; the change counter goes to 0.
    void CloseAll();
    // Stops and joins the thread (nothing when it never ran), flushes the
    // removal queue, closes every watch and sets the stopped flag.
    void Shutdown();

    size_t GetWatchCount();
    size_t GetQueuedRemovalCount();
    uint32_t GetChangeCount() const { return changes_.load(std::memory_order_acquire); }

    // Flushes the removal queue; with no watch left the thread pauses until
    // it is resumed or stopped. Always goes on.
    bool RunOnce() override;
    void OnStart() override;
    void OnStop() override;

private:
    // Lets the tests fill the lists, which nothing in the player does.
    friend struct FSWatchManagerTestAccess;

    // Closes the record's descriptor when it has one (the result is of no use).
    static void CloseWatch(SWatch& watch);

    std::mutex mutex_;  // guards watches_, removalSet_, removalOrder_ and the records' times
    std::list<std::unique_ptr<SWatch>> watches_;
    std::set<SWatch*> removalSet_;
    std::list<std::unique_ptr<SWatch>> removalOrder_;  // arrival order; owns the queued records
    std::atomic<uint32_t> changes_{0};
    std::atomic<bool> stopped_{false};
};

}  // namespace ovix::mp::fs
