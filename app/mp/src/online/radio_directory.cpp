#include "online/radio_directory.h"

#include "util/ids.h"

namespace ovix::mp {

namespace {

radio::SRadioProviderInfo MakeProvider(const char* name, const char* organisation,
                                       const char* site) {
    radio::SRadioProviderInfo p;
    p.name = name;
    p.organisation = organisation;
    p.siteAddress = site != nullptr ? site : "";
    p.id = static_cast<uint32_t>(util::Crc64Hash(p.siteAddress.data(), p.siteAddress.size()));
    return p;
}

}  // namespace

CRadioDirectory::CRadioDirectory(const char* icecast_site, const char* shoutcast_site) {
    providers_[kIcecast] = MakeProvider("Icecast", "Xiph.Org Foundation", icecast_site);
    providers_[kShoutcast] = MakeProvider("Shoutcast", "Shoutcast SPRL", shoutcast_site);
}

}  // namespace ovix::mp
