#include "player/core/player_instance.h"

#include <atomic>

#include "db/db.h"
#include "player/core/event_bus.h"
#include "player/core/process_services.h"
#include "player/ports/player_hosts.h"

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

// Beside the player's instance rather than the bus: the bus itself asks
// neither the player nor the library.
bool IsLibraryReady() {
    const CDb* db = GetPlayerDatabase();
    return db != nullptr && db->GetConnection() != nullptr && GetPlayer() != nullptr;
}

}  // namespace ovix::mp
