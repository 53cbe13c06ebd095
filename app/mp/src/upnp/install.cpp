/*
 * Keeps the two front objects in atomic pointers and gives the network services hooks that make
 * and delete them, while the mDNS store is registered as a factory and looked up among the global
 * services on request. Getters load with acquire to match the release store, so a non-null pointer
 * leads to a fully constructed object.
 */
#include "upnp/install.h"

#include <atomic>

#include "services/global_services.h"
#include "upnp/chromecast.h"
#include "upnp/mdns.h"
#include "upnp/upnp.h"

namespace ovix::mp::upnp {

namespace {

// Written only on the core's start and stop path.
std::atomic<CUPnP*> g_upnp{nullptr};
std::atomic<CChromecast*> g_chromecast{nullptr};

void CreateUPnP() {
    if (g_chromecast.load(std::memory_order_acquire) == nullptr) {
        g_chromecast.store(new CChromecast, std::memory_order_release);
    }
    if (g_upnp.load(std::memory_order_acquire) == nullptr) {
        g_upnp.store(new CUPnP, std::memory_order_release);
    }
}

void DeleteUPnP() {
    // The pointer becomes null before the destructor runs, so the getter already returns null
    // meanwhile; a repeated call deletes null, which does nothing.
    delete g_upnp.exchange(nullptr, std::memory_order_acq_rel);
    delete g_chromecast.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceMdns, &util::MakeGlobalService<CMdns>);
}

CMdns* GetMdns() { return util::GlobalServiceAs<CMdns>(util::kServiceMdns); }

void InstallNetServiceHooks() {
    // Starting from the current hooks leaves the other members as they were set.
    util::SNetServiceHooks hooks = util::GetNetServiceHooks();
    hooks.create_upnp = &CreateUPnP;
    hooks.delete_upnp = &DeleteUPnP;
    util::SetNetServiceHooks(hooks);
}

CUPnP* GetUPnP() { return g_upnp.load(std::memory_order_acquire); }

CChromecast* GetChromecast() { return g_chromecast.load(std::memory_order_acquire); }

}  // namespace ovix::mp::upnp
