// The one player's start part, for the start's callbacks and the threads
// that reach it outside a call made on it (the recorder's host and its
// copies' jobs): null outside the player's life, as GetPlayer is. Made where
// the whole object is seen (host/player_part_pointers.cpp).
//
// Threads: any; the part lives as long as the player.
#pragma once

namespace ovix::mp::start {

class CStartPart;

CStartPart* GetStartPart();

}  // namespace ovix::mp::start
