#include "player/core/player_instance.h"

#include <atomic>

#include "player/core/process_services.h"

namespace ovix::mp {

namespace {

// Written by the constructor before the player is reachable from other
// threads, cleared by the destructor.
std::atomic<CPlayer*> g_player{nullptr};

}  // namespace

CPlayer* GetPlayer() { return g_player.load(std::memory_order_acquire); }

CPlayer* GetRunningPlayer() {
    CPlayer* player = GetPlayer();
    return player != nullptr && !util::IsShuttingDown() ? player : nullptr;
}

void RegisterPlayerInstance(CPlayer* player) { g_player.store(player, std::memory_order_release); }

void WithdrawPlayerInstance(CPlayer* player) { g_player.compare_exchange_strong(player, nullptr); }

}  // namespace ovix::mp
