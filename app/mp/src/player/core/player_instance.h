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

// The one player, or null outside its life (the whole object is the host's,
// host/player_object.h).
CPlayer* GetPlayer();
// The one player as the part a room stands on sees it, for the callbacks
// and the threads that reach it outside a member: they touch that part and
// those below it, not the whole object. Null as GetPlayer is. Made for the
// parts up to the host (host/player_part_pointers.cpp).
template <class Part>
Part* GetPlayerPart();

// The player while it runs: null outside its life and once its shut-down has
// begun.
CPlayer* GetRunningPlayer();
// The running player as the part a caller stands on sees it: null as
// GetRunningPlayer is. For the dialogs above the player that act on one part
// and must not reach it once the shut-down has begun.
template <class Part>
Part* GetRunningPlayerPart();

void RegisterPlayerInstance(CPlayer* player);
// Withdraws `player` only if it is still the one registered.
void WithdrawPlayerInstance(CPlayer* player);

}  // namespace ovix::mp
