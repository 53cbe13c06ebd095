// The player's side of the network outputs: what the host hands over before
// the start (the trusted Cast roots, the network interface), and what the
// network-output facade and the Cast sender need of the player.
//
// Threads: the seeds are set before the start and read on the main thread.
#pragma once

#include <string>

namespace ovix::mp {

// The roots file the host named ("" when none); it becomes "CastRootsFile".
std::string CastRootsSeed();
// Installs the player's Cast host and the facade's player hooks; the
// process services call it once before the global services are made.
void InstallNetOutputHost();
// Hands the web files the player's in-stream title hooks: asked for while
// "NetMeta" is on, each station's block shown as its song (player_texts.cpp).
void InstallStreamTitleHooks();
// Copies the options the Cast sender reads on its own threads from the
// player's settings (main thread, under the player lock).
void SyncNetOutputOptions();

}  // namespace ovix::mp
