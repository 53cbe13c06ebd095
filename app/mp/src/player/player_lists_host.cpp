#include "player/player_lists_host.h"

#include "player/player.h"
#include "player/player_hosts.h"
#include "playlists/lists_host.h"

namespace ovix::mp {

namespace {

class CPlayerListsHost final : public IListsHost {
public:
    explicit CPlayerListsHost(CPlayer& player) : player_(player) {}

    // ---- The model.

    // ---- Shuffle and navigation.

    // ---- Entry texts and sort.

    // ---- Loading by list kind.
    CDb* LibraryDatabase() override { return GetPlayerDatabase(); }

    // ---- The folder scan and the source jobs.

    // ---- Removing songs and entries.

private:
    [[maybe_unused]] CPlayer& player_;
};

}  // namespace

std::unique_ptr<IListsHost> MakePlayerListsHost(CPlayer& player) {
    return std::make_unique<CPlayerListsHost>(player);
}

}  // namespace ovix::mp
