#include "fs/fs_watch.h"

#include <unistd.h>

#include "oxalib/thread.h"

namespace ovix::mp::fs {

CFSWatchManager::CFSWatchManager() : CThread(kWaitMs, kThreadName) {}

CFSWatchManager::~CFSWatchManager() { Shutdown(); }

void CFSWatchManager::Postpone(int32_t id, uint64_t delay_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t next = static_cast<int64_t>(oxa::time::monotonic_ms() + delay_ms);
    for (SWatch& w : watches_) {
        if (id == 0 || w.id == id) w.nextCheck = next;
    }
}

void CFSWatchManager::CloseAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (SWatch& w : watches_) {
        if (w.descriptor != -1) ::close(w.descriptor);
    }
    watches_.clear();
    changes_.store(0, std::memory_order_release);
}

void CFSWatchManager::Shutdown() {
    CThread::Stop();
    CloseAll();
    stopped_.store(true, std::memory_order_release);
}

size_t CFSWatchManager::GetWatchCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return watches_.size();
}

bool CFSWatchManager::RunOnce() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (watches_.empty()) {
        flags_ = 1;
        if (thread_worker* worker = GetWorker()) worker->pause();
    }
    return true;
}

}  // namespace ovix::mp::fs
