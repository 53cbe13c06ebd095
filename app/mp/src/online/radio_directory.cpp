#include "online/radio_directory.h"

#include "util/ids.h"

namespace ovix::mp {

namespace {

uint32_t SiteId(const std::string& site) {
    return static_cast<uint32_t>(util::Crc64Hash(site.data(), site.size()));
}

radio::SRadioProviderInfo MakeProvider(const char* name, const char* organisation,
                                       const char* site) {
    radio::SRadioProviderInfo p;
    p.name = name;
    p.organisation = organisation;
    p.siteAddress = site != nullptr ? site : "";
    p.id = SiteId(p.siteAddress);
    return p;
}

}  // namespace

CRadioDirectory::CRadioDirectory(const char* icecast_site, const char* shoutcast_site) {
    providers_[kIcecast] = MakeProvider("Icecast", "Xiph.Org Foundation", icecast_site);
    providers_[kShoutcast] = MakeProvider("Shoutcast", "Shoutcast SPRL", shoutcast_site);
}

CRadioDirectory::~CRadioDirectory() {
    DropProvider(kIcecast);
    DropProvider(kShoutcast);
}

void CRadioDirectory::SetSiteAddress(uint32_t index, const std::string& address) {
    radio::SRadioProviderInfo& p = providers_[index & 1];
    if (p.siteAddress == address) return;
    DropProvider(index);
    p.siteAddress = address;
    p.id = SiteId(address);
}

void CRadioDirectory::DropProvider(uint32_t index) {
    radio::SRadioProviderInfo& p = providers_[index & 1];
    if (p.provider != nullptr) p.provider->Release();
    p.provider = nullptr;
    // A download of the dropped object still under way is ignored when it ends.
    p.busy = false;
}

}  // namespace ovix::mp
