#include "player/tasks/player_lock.h"

#include <atomic>

#include "services/worker_thread.h"

namespace ovix::mp {

PlayerLock g_PlayerLock;

namespace {

// The marked thread as PlayerLock::current_id() names it; 0 when none is marked.
std::atomic<std::uint64_t> g_main_thread{0};

}  // namespace

void AcquirePlayerLock() { g_PlayerLock.Lock(); }

void ReleasePlayerLock() { g_PlayerLock.Unlock(); }

void MarkMainThread() { g_main_thread.store(PlayerLock::current_id()); }

void ClearMainThreadMark() { g_main_thread.store(0); }

void SetMainThread(bool on) {
    if (on) {
        MarkMainThread();
        return;
    }
    ClearMainThreadMark();
    // The thread stops running the frames: the engine and the foundation
    // state it made for this thread go now, not when the thread ends.
    util::EngineThreadCleanup(nullptr, nullptr);
}

bool IsMainThread() {
    const std::uint64_t self = PlayerLock::current_id();
    return g_main_thread.load() == self || g_PlayerLock.held_by_current_thread();
}

}  // namespace ovix::mp
