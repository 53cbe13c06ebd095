// The screens' members of the player (CPlayerScreens and the layers on it,
// declared with the player's parts) are the top of the object. A member or a
// helper of a lower layer that must act on a layer above it (the browser
// snapping the main screen to its page, a view opening the interface's
// panels) reaches it here, where the climb is said once; each such call says
// why. The interface's layer stands beside the tower, so the climb goes
// through the screens' port, never a cast: the object is a CPlayer, whose
// own members (its life and its context) the screens never call. The parts
// below the screens never reach the object above them.
#pragma once

#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"

namespace ovix::mp {

inline CPlayerInterface& WholePlayer(CPlayerScreens& top) {
    return top.ScreensLayerPorts().Interface();
}
inline const CPlayerInterface& WholePlayer(const CPlayerScreens& top) {
    return top.ScreensLayerPorts().Interface();
}

// The player a host of the screens was attached to (as the layer the host
// acts on) while it is still the process's one: a player that went without
// releasing its GUI is not called.
template <class Layer>
Layer* LivePlayer(Layer* attached) {
    return attached != nullptr && GetPlayerPart<Layer>() == attached ? attached : nullptr;
}

}  // namespace ovix::mp
