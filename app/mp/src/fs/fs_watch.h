// The directory watch manager: a list of watched directory descriptors, each
// with the time of its next check, on a thread of its own "mp:fs_watch".
// Other parts of the player postpone the checks while they change files
// themselves. Made with the global services (thread not started); the core's
// start clears the stopped flag and its stop shuts the manager down.
//
// Threads: ClearStopped, Postpone and Shutdown from the main thread; RunOnce
// and OnStop on "mp:fs_watch".
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

#include "services/global_services.h"
#include "services/worker_thread.h"

namespace ovix::mp::fs {

class CFSWatchManager final : public util::IGlobalService, public util::thread::CThread {
public:
    static constexpr const char* kThreadName = "mp:fs_watch";
    static constexpr int32_t kWaitMs = 100;

    // One watched directory.
    struct SWatch {
        int32_t id = 0;           // the caller's key for Postpone
        int32_t descriptor = -1;  // open descriptor of the directory; -1 closed
        int64_t nextCheck = 0;    // monotonic ms
    };

    CFSWatchManager();
    ~CFSWatchManager() override;

    void ClearStopped() { stopped_.store(false, std::memory_order_release); }
    bool IsStopped() const { return stopped_.load(std::memory_order_acquire); }
    // Moves the next check of the watch `id` (every watch for 0) to now plus
    // `delay_ms`; an unknown id or an empty list changes nothing.
    void Postpone(int32_t id, uint64_t delay_ms);
    // Closes every watch and empties the list; the change counter goes to 0.
    void CloseAll();
    // Stops and joins the thread (nothing when it never ran), closes every
    // watch and sets the stopped flag.
    void Shutdown();

    size_t GetWatchCount();
    uint32_t GetChangeCount() const { return changes_.load(std::memory_order_acquire); }

    // With no watch left the thread sleeps until it is resumed or stopped.
    bool RunOnce() override;

private:
    std::mutex mutex_;  // guards watches_
    std::list<SWatch> watches_;
    std::atomic<uint32_t> changes_{0};
    std::atomic<bool> stopped_{false};
};

}  // namespace ovix::mp::fs
