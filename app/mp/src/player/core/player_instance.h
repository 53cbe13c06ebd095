// The process's one player as GetPlayer answers it: the player's
// constructor registers itself, its destructor withdraws. What a dialog or a
// room acts on is the running player: once the shut-down has begun, their
// late actions must not reach it.
//
// Threads: any; the player is published with release order, read with
// acquire.
#pragma once

namespace ovix::mp {

class CPlayer;

// The one player, or null outside its life (the whole object is player.h's).
CPlayer* GetPlayer();
// The player while it runs: null outside its life and once its shut-down has
// begun.
CPlayer* GetRunningPlayer();

void RegisterPlayerInstance(CPlayer* player);
// Withdraws `player` only if it is still the one registered.
void WithdrawPlayerInstance(CPlayer* player);

}  // namespace ovix::mp
