// The player's answers to the play lists, the folder scan and the source jobs
// (playlists/lists_host.h).
//
// Threads: as the hosts of player_hosts.h.
#pragma once

#include <memory>

namespace ovix::mp {

class CPlayerInterface;
class IListsHost;

std::unique_ptr<IListsHost> MakePlayerListsHost(CPlayerInterface& player);

}  // namespace ovix::mp
