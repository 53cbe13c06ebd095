#include "upnp/services.h"

#include "upnp/mdns.h"
#include "util/global_services.h"

namespace ovix::mp::upnp {

namespace {

util::IGlobalService* MakeMdns() { return new CMdns; }

}  // namespace

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceMdns, &MakeMdns);
}

CMdns* GetMdns() { return static_cast<CMdns*>(util::GetGlobalService(util::kServiceMdns)); }

}  // namespace ovix::mp::upnp
