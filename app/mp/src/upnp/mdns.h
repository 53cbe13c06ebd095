// The store of multicast-DNS sightings: for each of the four service types
// the player browses for (Chromecast receivers, FTP, SFTP and WebDAV
// servers) an entry with its query-result object, registered with the value
// 5000. One instance lives with the global services.
//
// Threads: made and deleted on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "services/global_services.h"

namespace ovix::mp {

class CMdns;

// The receiver of one service type's answers; belongs to its CMdns.
class MdnsQueryResult {
public:
    MdnsQueryResult(CMdns* owner, const char* service_type)
        : owner_(owner), service_type_(service_type) {}

    CMdns* GetOwner() const { return owner_; }
    const std::string& GetServiceType() const { return service_type_; }

private:
    CMdns* owner_;
    std::string service_type_;
};

class CMdns final : public util::IGlobalService {
public:
    static constexpr uint32_t kServiceTypeCount = 4;
    static constexpr int32_t kRegisteredValue = 5000;
    // In the order of the result objects.
    static const char* const kServiceTypes[kServiceTypeCount];

    // One registered service type.
    struct Service {
        std::string type;
        int32_t value = 0;  // the value the type was registered with
        MdnsQueryResult* result = nullptr;
    };

    // Makes the four result objects and registers the four types.
    CMdns();
    ~CMdns() override;

    // The entry of a registered type, or null.
    const Service* FindService(const std::string& type) const;
    size_t GetServiceCount() const { return services_.size(); }
    MdnsQueryResult* GetResult(uint32_t index) const {
        return index < kServiceTypeCount ? results_[index].get() : nullptr;
    }

private:
    void Register(const char* type, MdnsQueryResult* result, int32_t value);

    std::map<std::string, Service> services_;
    std::unique_ptr<MdnsQueryResult> results_[kServiceTypeCount];
};

}  // namespace ovix::mp
