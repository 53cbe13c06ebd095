// The UPnP, DLNA and Chromecast share of the player's global services: the
// mDNS store, made and deleted with the services; and the UPnP control
// point's front object, made by the network start and deleted by the UPnP
// stop.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp {
class CChromecast;
class CMdns;
class CUPnP;
}  // namespace ovix::mp

namespace ovix::mp::upnp {

// Installs how the mDNS store is made; the player core calls it before
// util::CreateGlobalServices.
void InstallGlobalServiceFactories();

// The store while it exists, else null.
CMdns* GetMdns();

// Installs the making and deleting of the control point's front object into
// the network services' hooks; the player core calls it before
// util::StartNetServices.
void InstallNetServiceHooks();
// The front object while it exists, else null.
CUPnP* GetUPnP();
// The Chromecast front, made and deleted together with the UPnP front; null
// while there is none.
CChromecast* GetChromecast();

}  // namespace ovix::mp::upnp
