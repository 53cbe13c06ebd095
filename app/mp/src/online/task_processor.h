// The player's one background task thread, "mp:task_proc": the core, the
// browser, the dialogs and several services hand it slow work instead of
// doing it on the main thread.
//
// Threads: made and deleted with the global services (main thread, not
// started); Start and Stop come from the core's start and stop paths;
// RunOnce, OnStart and OnStop run on "mp:task_proc".
#pragma once

#include <atomic>
#include <cstdint>

#include "services/global_services.h"
#include "services/worker_thread.h"

namespace ovix::mp {

class CTaskProcessor final : public util::IGlobalService, public util::thread::CThread {
public:
    static constexpr const char* kThreadName = "mp:task_proc";
    static constexpr int32_t kWaitMs = 10;

    CTaskProcessor();
    ~CTaskProcessor() override;

    // Starts the thread (a second Start while it runs does nothing). True.
    bool Start();
    // Stops and joins the thread; it may be started again afterwards.
    void Stop();

    // The type of the task being run, 0 when none.
    int32_t GetCurrentType() const { return current_type_.load(std::memory_order_acquire); }

    bool RunOnce() override;
    void OnStart() override;

private:
    uint64_t last_tick_ = 0;  // monotonic ms at the previous pass
    int32_t elapsed_ = 0;     // ms between the two latest passes
    std::atomic<int32_t> current_type_{0};
};

}  // namespace ovix::mp
