// The screens' members of the player (CPlayerScreens and the layers on it,
// declared with the player's parts) are the top of the object: they alone
// hand the whole player on to the screens' own functions, which take it
// whole, and a member of a lower layer reaches the layers above it so too.
// The parts below the screens never reach the object above them.
#pragma once

#include "player/player.h"

namespace ovix::mp {

inline CPlayer& WholePlayer(CPlayerScreens& top) { return static_cast<CPlayer&>(top); }

// The player a host of the screens was attached to while it is still the
// process's one: a player that went without releasing its GUI is not called.
inline CPlayer* LivePlayer(CPlayer* attached) {
    return attached != nullptr && GetPlayer() == attached ? attached : nullptr;
}
inline const CPlayer& WholePlayer(const CPlayerScreens& top) {
    return static_cast<const CPlayer&>(top);
}

}  // namespace ovix::mp
