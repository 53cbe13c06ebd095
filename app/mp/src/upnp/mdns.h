// The store of multicast-DNS sightings: for each of the four service types
// the player browses for (Chromecast receivers, FTP, SFTP and WebDAV
// servers) an entry with its query-result object, registered with the value
// 5000, the infos of the services seen, keyed by address, and the monitors
// told of every sighting and loss. It owns the networking core's mDNS query
// service. One instance lives with the global services.
//
// Threads: made, started, stopped and deleted on the main thread (or the
// core's start and stop path); AddMonitor and RemoveMonitor from the main
// thread. Answers arrive on the query service's thread "net-mdns": found
// calls run with the entry's mutex held and the info map unlocked, lost calls
// with both the info map's write lock and the entry's mutex held, so a monitor
// must not add or remove monitors of the same type from inside a call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ovixnet/address.h"
#include "ovixnet/mdns.h"
#include "oxalib/lists.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "services/global_services.h"

namespace ovix::mp {

class CMdns;

// One service seen on the network; shared by the store and by monitors that
// keep it (add_ref), freed with its last reference.
struct SMdnsServiceInfo : public oxa::pointers::reference_counted {
    std::string name;                        // the instance name as the record gave it
    net::Address address;                    // with the record's port
    std::map<std::string, std::string> txt;  // keys in byte order
    int64_t last_seen_ms = 0;                // the store's clock
};

// The receiver of one service type's answers; belongs to its CMdns.
class MdnsQueryResult final : public net::IMdnsService::IQueryResult {
public:
    MdnsQueryResult(CMdns* owner, const char* service_type)
        : owner_(owner), service_type_(service_type) {}

    // The object belongs to its CMdns: destroying it through the interface
    // does nothing.
    void Destroy() override {}
    void OnResults(net::IMdnsService::SResult** results, int count) override;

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
    // Services not seen for this long are forgotten at the next answer batch.
    static constexpr int64_t kExpiryMs = 120000;
    // In the order of the result objects.
    static const char* const kServiceTypes[kServiceTypeCount];

    // Told of every sighting (found, first and repeated) and every loss.
    class Monitor {
    public:
        virtual ~Monitor() = default;
        virtual void Found(SMdnsServiceInfo* info) = 0;
        virtual void Lost(SMdnsServiceInfo* info) = 0;
    };

    // One registered service type.
    struct Service {
        std::string type;
        int32_t value = 0;  // the value the type was registered with
        MdnsQueryResult* result = nullptr;
        oxa::threads::mutex mutex;       // guards monitors; held while monitors are called
        std::vector<Monitor*> monitors;  // in the order added, each once
        // Infos by address key; the map holds one reference to each.
        oxa::threads::thread_map_rw<long long, SMdnsServiceInfo*> infos;
    };

    // The clock of last-seen times, in milliseconds.
    using Clock = int64_t (*)();

    // Makes the four result objects and registers the four types.
    CMdns();
    ~CMdns() override;

    // Creates (once) and starts the query service on any interface. True when
    // it exists already, or was created and started.
    bool Start();
    // Destroys the query service; infos and monitors stay.
    void Stop();
    // Asks the query service for `type` for `ms` milliseconds; nothing before
    // Start or for an unregistered type.
    void Query(const std::string& type, int32_t ms);
    void AddMonitor(const std::string& type, Monitor* monitor);
    void RemoveMonitor(const std::string& type, Monitor* monitor);

    // One answer batch of `type` (the result objects call it): every record
    // updated, then the type's old infos expired.
    void OnResults(const std::string& type, net::IMdnsService::SResult** results, int count);

    // The entry of a registered type, or null.
    const Service* FindService(const std::string& type) const;
    size_t GetServiceCount() const { return services_.size(); }
    MdnsQueryResult* GetResult(uint32_t index) const {
        return index < kServiceTypeCount ? results_[index].get() : nullptr;
    }
    bool HasQueryService() const { return service_ != nullptr; }
    // The clock (default: the monotonic milliseconds).
    void SetClock(Clock clock) { clock_ = clock; }
    // Its time now: the clock of every last-seen time, which a monitor that
    // ages infos itself must compare with.
    int64_t NowMs() const { return clock_(); }

private:
    void Register(const char* type, MdnsQueryResult* result, int32_t value);
    Service* Find(const std::string& type);
    void Update(Service& service, const net::IMdnsService::SResult& record, int64_t now);
    void Expire(Service& service, int64_t now);

    net::IMdnsService* service_ = nullptr;  // owned; none until Start
    std::map<std::string, Service> services_;
    std::unique_ptr<MdnsQueryResult> results_[kServiceTypeCount];
    Clock clock_;
};

// The display name of a service: TXT "fn"; else from the instance name
// ("Living-Room-TV-1a2b3c" gives "Living Room TV", "Office.local" gives
// "Office"); else `fallback` (null: empty).
std::string GetMdnsFriendlyName(const SMdnsServiceInfo& info, const char* fallback);

}  // namespace ovix::mp
