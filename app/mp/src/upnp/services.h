// The UPnP, DLNA and Chromecast share of the player's global services: the
// mDNS store, made and deleted with the services.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp {
class CMdns;
}

namespace ovix::mp::upnp {

// Installs how the mDNS store is made; the player core calls it before
// util::CreateGlobalServices.
void InstallGlobalServiceFactories();

// The store while it exists, else null.
CMdns* GetMdns();

}  // namespace ovix::mp::upnp
