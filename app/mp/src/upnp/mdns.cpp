#include "upnp/mdns.h"

namespace ovix::mp {

const char* const CMdns::kServiceTypes[kServiceTypeCount] = {
    "_googlecast._tcp.local",
    "_ftp._tcp.local",
    "_sftp-ssh._tcp.local",
    "_webdav._tcp.local",
};

CMdns::CMdns() {
    for (uint32_t i = 0; i < kServiceTypeCount; ++i) {
        results_[i] = std::make_unique<MdnsQueryResult>(this, kServiceTypes[i]);
        Register(kServiceTypes[i], results_[i].get(), kRegisteredValue);
    }
}

CMdns::~CMdns() = default;

void CMdns::Register(const char* type, MdnsQueryResult* result, int32_t value) {
    Service& s = services_[type];
    s.type = type;
    s.value = value;
    s.result = result;
}

const CMdns::Service* CMdns::FindService(const std::string& type) const {
    auto it = services_.find(type);
    return it != services_.end() ? &it->second : nullptr;
}

}  // namespace ovix::mp
