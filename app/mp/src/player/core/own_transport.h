// The player's side of its own renderer's transport (upnp/srv/transport.h).
#pragma once

namespace ovix::mp {

class CPlayer;

// Lends the transport its calls into the player; once, at start.
void InstallOwnTransportHooks();
// The play state and track changes reach the transport's events. Main
// thread, once per player.
void SubscribeOwnTransport(CPlayer& player);

}  // namespace ovix::mp
