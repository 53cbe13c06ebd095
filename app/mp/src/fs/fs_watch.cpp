/*
 * Keeps a list of watches, each with a descriptor, and a queue of removed ones that the thread's
 * passes close. mutex_ guards both, and changes_ counts the flushes that closed something until
 * CloseAll sets it to 0. Shutdown stops the thread before it empties the queue and the list, and
 * the destructor goes through it too.
 */
#include "fs/fs_watch.h"

#include <unistd.h>

#include "oxalib/thread.h"

namespace ovix::mp::fs {

namespace {
// The pause byte of the CThread part: set while the thread sleeps for want of
// watches.
constexpr uint8_t kPaused = 1;
// Keep the thread's scheduling policy; only its level changes.
constexpr int kKeepPolicy = 0;
}  // namespace

CFSWatchManager::CFSWatchManager() : CThread(kWaitMs, kThreadName) {}

CFSWatchManager::~CFSWatchManager() {
    Shutdown();
    std::lock_guard<std::mutex> lock(mutex_);
    removalSet_.clear();
    removalOrder_.clear();
    watches_.clear();
}

void CFSWatchManager::CloseWatch(SWatch& watch) {
    // A descriptor of -1 marks a closed watch, so a second call does not close a number the system
    // may have given to another file.
    if (watch.descriptor != -1) ::close(watch.descriptor);
    watch.descriptor = -1;
}

void CFSWatchManager::Postpone(int32_t id, uint64_t delay_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unsigned: a delay of 2^32 - 1 ms lands about 49.7 days ahead, far from
    // the 64-bit limit.
    const int64_t next = static_cast<int64_t>(oxa::time::monotonic_ms() + delay_ms);
    for (const std::unique_ptr<SWatch>& w : watches_) {
        if (id == 0 || w->id == id) w->nextCheck = next;
    }
}

void CFSWatchManager::FlushRemovals(bool take_lock) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (take_lock) lock.lock();
    if (removalOrder_.empty()) return;
    while (!removalOrder_.empty()) {
        std::unique_ptr<SWatch> record = std::move(removalOrder_.front());
        removalOrder_.pop_front();
        // The set is keyed by the raw pointer, so the entry goes while record still owns the
        // object.
        removalSet_.erase(record.get());
        CloseWatch(*record);
    }
    // One step per flush, however many watches it closed: three queued removals add 1, an empty
    // queue adds nothing.
    changes_.fetch_add(1, std::memory_order_acq_rel);
}

void CFSWatchManager::CloseAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::unique_ptr<SWatch>& w : watches_) CloseWatch(*w);
    watches_.clear();
    changes_.store(0, std::memory_order_release);
}

void CFSWatchManager::Shutdown() {
    CThread::Stop();
    FlushRemovals(true);
    CloseAll();
    stopped_.store(true, std::memory_order_release);
}

size_t CFSWatchManager::GetWatchCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return watches_.size();
}

size_t CFSWatchManager::GetQueuedRemovalCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return removalOrder_.size();
}

bool CFSWatchManager::RunOnce() {
    FlushRemovals(true);
    std::lock_guard<std::mutex> lock(mutex_);
    if (watches_.empty()) {
        // A removal can be queued between the first flush and this lock. mutex_ is already held
        // here and is not recursive, so the flush must not take it again.
        FlushRemovals(false);
        flags_ = kPaused;
        if (thread_worker* worker = GetWorker()) worker->pause();
    }
    return true;
}

void CFSWatchManager::OnStart() {
    if (oxa::threads::thread* self = oxa::threads::current_thread()) {
        self->set_priority(kThreadPriority, kKeepPolicy);
    }
}

void CFSWatchManager::OnStop() { FlushRemovals(true); }

}  // namespace ovix::mp::fs
