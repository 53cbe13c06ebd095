// The process's one player as GetPlayer answers it (player.h): the player's
// constructor registers itself, its destructor withdraws.
//
// Threads: any; the player is published with release order, read with
// acquire.
#pragma once

namespace ovix::mp {

class CPlayer;

void RegisterPlayerInstance(CPlayer* player);
// Withdraws `player` only if it is still the one registered.
void WithdrawPlayerInstance(CPlayer* player);

}  // namespace ovix::mp
