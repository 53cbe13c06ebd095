// The player's side of a library dialog area's host, as each link installs
// it: one object over the player, set for the area while the player runs.
//
// Threads: the main thread, at the player's start and stop.
#pragma once

#include <memory>

namespace ovix::mp {

class CPlayerScreens;

// Takes out the host `set` installed and lets it go, then, with a player,
// sets a new `Host` over it, held in `held`. Without a player none is left.
template <class Host, class Interface>
void ReinstallHost(std::unique_ptr<Host>& held, void (*set)(Interface*), CPlayerScreens* player) {
    set(nullptr);
    held.reset();
    if (player == nullptr) return;
    held = std::make_unique<Host>(*player);
    set(held.get());
}

}  // namespace ovix::mp
