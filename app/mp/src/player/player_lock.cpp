#include "player/player_lock.h"

#include <atomic>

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

bool IsMainThread() {
    const std::uint64_t self = PlayerLock::current_id();
    return g_main_thread.load() == self || g_PlayerLock.held_by_current_thread();
}

}  // namespace ovix::mp
