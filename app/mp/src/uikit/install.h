// The screen kit's share of the player's global services: the theme store,
// made and deleted with the services, and the localisation seam's theme
// colour read from it.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp::uikit {

// Installs how the theme store is made and where the theme colour comes
// from; the player core calls it before util::CreateGlobalServices.
void InstallGlobalServiceFactories();

}  // namespace ovix::mp::uikit
