/*
 * Registers the maker of the CMdns store under util::kServiceMdns and looks the store up by the
 * same key.
 */
#include "upnp/services.h"

#include "upnp/mdns.h"
#include "util/global_services.h"

namespace ovix::mp::upnp {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceMdns, &util::MakeGlobalService<CMdns>);
}

CMdns* GetMdns() { return util::GlobalServiceAs<CMdns>(util::kServiceMdns); }

}  // namespace ovix::mp::upnp
