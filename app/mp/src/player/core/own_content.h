// The player's side of its own media server's ContentDirectory
// (upnp/srv/content_directory.h): the library walk of one Browse answer.
#pragma once

namespace ovix::mp {

// Lends the server its walk; once, at start.
void InstallOwnContentHooks();

}  // namespace ovix::mp
