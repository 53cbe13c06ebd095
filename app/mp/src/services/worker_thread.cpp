/*
 * Runs a subclass's passes on a thread of its own and holds the clean-up that threads run at their
 * end. Start creates a body object and a thread for it; the body's loop sleeps the interval, calls
 * RunOnce, then lets WaitForWork block. A stop needs both the request and WakeForWork, since the
 * loop may be in either wait. CWorkSignal offers such subclasses a semaphore to wait on.
 */
#include "services/worker_thread.h"

#include <openssl/err.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "oxalib/format.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp::util::thread {

CThread::CThread(int32_t interval_ms, const char* name) : interval_(interval_ms) {
    if (name != nullptr) {
        std::strncpy(name_, name, sizeof name_ - 1);
    } else {
        std::snprintf(name_, sizeof name_, "mp:wrk[%p]", static_cast<void*>(this));
    }
}

CThread::~CThread() = default;

bool CThread::Start() {
    if (worker_ != nullptr) return true;
    worker_ = new thread_worker(this);
    thread_ = new oxa::threads::thread(nullptr, name_);
    thread_->set_func(worker_);
    thread_->start();
    return true;
}

void CThread::RequestStop() {
    if (thread_ != nullptr) {
        thread_->request_stop();
        WakeForWork();
    }
}

void CThread::Stop() {
    if (thread_ != nullptr) {
        thread_->request_stop();
        WakeForWork();
        thread_->join();
        delete thread_;
        thread_ = nullptr;
    }
    // Freed only after the join, because run() uses this object until the thread ends.
    delete worker_;
    worker_ = nullptr;
}

void CWorkSignal::Wait(uint64_t ms) {
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    // This may exceed one second: a 1500 ms wait begun at 10.9 s gives 1400000000 here, which
    // carries over to a deadline of 12.4 s.
    const uint64_t ns = static_cast<uint64_t>(until.tv_nsec) + ms % 1000 * 1000000;
    until.tv_sec += static_cast<time_t>(ms / 1000 + ns / 1000000000);
    until.tv_nsec = static_cast<long>(ns % 1000000000);
    // The deadline is absolute, so trying again after a signal does not lengthen the wait.
    while (::sem_clockwait(&posts_, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
    }
    Drain();
}

void CWorkSignal::Drain() {
    while (::sem_trywait(&posts_) == 0) {
    }
}

std::uint32_t CThread::thread_worker::run() {
    const int32_t interval = owner_->GetInterval();
    const std::uint32_t wait = interval > 0 ? static_cast<std::uint32_t>(interval) : 0;
    std::uint32_t next = wait;
    while (sleep_unless_stopped(next)) {
        // Raised before the pause is read: the other way round, StopAndWait could find the worker
        // idle just before it starts a pass.
        busy_.exchange(1, std::memory_order_acq_rel);
        if (!is_paused() && !owner_->RunOnce()) {
            busy_.exchange(0, std::memory_order_acq_rel);
            break;
        }
        busy_.exchange(0, std::memory_order_acq_rel);
        // Cleared before WaitForWork, which may set it, so a skip lasts for one pass.
        owner_->skipInterval_ = false;
        owner_->WaitForWork();
        next = owner_->skipInterval_ ? 0 : wait;
    }
    return 0;
}

void CThread::thread_worker::StopAndWait(bool wait) {
    pause();
    // A worker waiting for work sees the pause at once.
    owner_->WakeForWork();
    if (!wait) return;
    for (int sleeps = 0; sleeps < 5001 && IsBusy(); ++sleeps) {
        oxa::threads::sleep((sleeps & 1) == 0 ? 1 : 0);
    }
}

}  // namespace ovix::mp::util::thread

namespace ovix::mp::util {

namespace {

std::mutex g_hooks_mutex;  // guards g_hooks
std::vector<ThreadCleanupHook> g_hooks;

}  // namespace

void AddThreadCleanupHook(ThreadCleanupHook hook) {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    if (hook != nullptr && std::find(g_hooks.begin(), g_hooks.end(), hook) == g_hooks.end()) {
        g_hooks.push_back(hook);
    }
}

void RemoveThreadCleanupHook(ThreadCleanupHook hook) {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    g_hooks.erase(std::remove(g_hooks.begin(), g_hooks.end(), hook), g_hooks.end());
}

void EngineThreadCleanup(void* thread, void* argument) {
    const auto& entries = ovix::sfx::mini::Entries();
    if (entries.thread_cleanup != nullptr) entries.thread_cleanup();
    std::vector<ThreadCleanupHook> hooks;
    {
        std::lock_guard<std::mutex> lock(g_hooks_mutex);
        // Copied so that the hooks run without the mutex; a hook that adds or removes hooks would
        // otherwise lock it a second time.
        hooks = g_hooks;
    }
    for (ThreadCleanupHook hook : hooks) hook();
    // OpenSSL 3 frees its per-thread state itself; the call stays harmless.
    OPENSSL_thread_stop();
}

}  // namespace ovix::mp::util
