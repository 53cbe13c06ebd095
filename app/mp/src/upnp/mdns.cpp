/*
 * Turns batches of mDNS answers into a table of reference-counted infos per service type and tells
 * monitors of sightings and losses. A query hands the type's result object to the network service;
 * that object passes its answers to OnResults, which updates the records first and then expires
 * old infos. The table of types is filled only in the constructor, so later lookups take no lock,
 * while each entry guards its infos and its monitors with separate mutexes.
 */
#include "upnp/mdns.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "ovixnet/module.h"
#include "ovixnet/module_services.h"
#include "util/steady_ms.h"

namespace ovix::mp {

namespace {

constexpr uint32_t kMdnsServiceVersion = 1;

}  // namespace

const char* const CMdns::kServiceTypes[kServiceTypeCount] = {
    "_googlecast._tcp.local",
    "_ftp._tcp.local",
    "_sftp-ssh._tcp.local",
    "_webdav._tcp.local",
};

void MdnsQueryResult::OnResults(net::IMdnsService::SResult** results, int count) {
    owner_->OnResults(service_type_, results, count);
}

CMdns::CMdns() : clock_(&util::SteadyMs) {
    for (uint32_t i = 0; i < kServiceTypeCount; ++i) {
        results_[i] = std::make_unique<MdnsQueryResult>(this, kServiceTypes[i]);
        Register(kServiceTypes[i], results_[i].get(), kRegisteredValue);
    }
}

CMdns::~CMdns() {
    Stop();  // no answer arrives after this
    for (auto& [type, s] : services_) {
        std::lock_guard<oxa::threads::rw_mutex> write(s.infos.mutex());
        // Drops only the map's reference; an info that a monitor has retained with add_ref
        // outlives the store.
        for (auto& [key, info] : s.infos.container()) info->release();
        s.infos.container().clear();
        std::lock_guard<oxa::threads::mutex> hold(s.mutex);
        s.monitors.clear();
    }
}

void CMdns::Register(const char* type, MdnsQueryResult* result, int32_t value) {
    // Creates the entry in place. Map nodes do not move, so pointers returned by Find stay valid
    // as long as the store.
    Service& s = services_[type];
    s.type = type;
    s.value = value;
    s.result = result;
}

const CMdns::Service* CMdns::FindService(const std::string& type) const {
    auto it = services_.find(type);
    return it != services_.end() ? &it->second : nullptr;
}

CMdns::Service* CMdns::Find(const std::string& type) {
    auto it = services_.find(type);
    return it != services_.end() ? &it->second : nullptr;
}

bool CMdns::Start() {
    if (service_ != nullptr) return true;
    const SIdRecord id{net::kClassMdnsService, kMdnsServiceVersion, net::kModuleId};
    void* out = nullptr;
    if (net::CreateInstance(&id, &out) != 0 || out == nullptr) return false;
    // Kept even when the start fails: the next Start reports success.
    service_ = static_cast<net::IMdnsService*>(out);
    const net::Address* any = nullptr;
    return service_->Start(&any, sizeof any) == 0;
}

void CMdns::Stop() {
    if (service_ == nullptr) return;
    service_->Destroy();
    service_ = nullptr;
}

void CMdns::Query(const std::string& type, int32_t ms) {
    Service* s = Find(type);
    if (service_ == nullptr || s == nullptr) return;
    service_->Query(type.c_str(), s->result, ms);
}

void CMdns::AddMonitor(const std::string& type, Monitor* monitor) {
    Service* s = Find(type);
    if (s == nullptr || monitor == nullptr) return;
    std::lock_guard<oxa::threads::mutex> hold(s->mutex);
    // A monitor added twice is kept once, so it gets one call per sighting and a single removal is
    // enough.
    if (std::find(s->monitors.begin(), s->monitors.end(), monitor) == s->monitors.end()) {
        s->monitors.push_back(monitor);
    }
}

void CMdns::RemoveMonitor(const std::string& type, Monitor* monitor) {
    Service* s = Find(type);
    if (s == nullptr) return;
    // Found and Lost are called under this mutex, so once the removal returns no call for this
    // type is still running in the monitor.
    std::lock_guard<oxa::threads::mutex> hold(s->mutex);
    s->monitors.erase(std::remove(s->monitors.begin(), s->monitors.end(), monitor),
                      s->monitors.end());
}

void CMdns::OnResults(const std::string& type, net::IMdnsService::SResult** results, int count) {
    Service* s = Find(type);
    if (s == nullptr) return;
    // One reading serves the whole batch: a record updated here has age 0 in Expire and cannot be
    // dropped by its own batch. An empty batch still expires old infos.
    const int64_t now = clock_();
    for (int i = 0; i < count; ++i) {
        if (results != nullptr && results[i] != nullptr) Update(*s, *results[i], now);
    }
    Expire(*s, now);
}

void CMdns::Update(Service& service, const net::IMdnsService::SResult& record, int64_t now) {
    // IPv4 wins when the record carries both addresses. The port is set before the key is taken,
    // so the key comes from the completed address.
    net::Address address(record.ipv4.is_valid() ? record.ipv4 : record.ipv6);
    if (!address.is_valid()) return;  // no address to reach or key it by
    address.set_port(static_cast<uint16_t>(std::clamp(record.port, 0, 65535)));
    const long long key = static_cast<long long>(address.key());
    SMdnsServiceInfo* info = nullptr;
    {
        std::lock_guard<oxa::threads::rw_mutex> write(service.infos.mutex());
        auto& map = service.infos.container();
        auto it = map.find(key);
        if (it == map.end()) {
            // Name and TXT pairs are copied only at the first sighting; a known key just gets its
            // time refreshed until it expires. strnlen bounds each copy for a field filled to its
            // end without a terminator.
            info = new SMdnsServiceInfo;
            info->name.assign(record.name, strnlen(record.name, sizeof record.name));
            info->address = address;
            const int pairs = std::clamp(record.txt_count, 0, 128);
            for (int i = 0; i < pairs; ++i) {
                const auto& t = record.txt[i];
                info->txt[std::string(t.key, strnlen(t.key, sizeof t.key))] =
                    std::string(t.value, strnlen(t.value, sizeof t.value));
            }
            map.emplace(key, info);
        } else {
            info = it->second;
        }
        info->last_seen_ms = now;
        // This extra reference keeps the info alive through the monitor calls below, which run
        // after the map lock is released.
        info->add_ref();
    }
    {
        std::lock_guard<oxa::threads::mutex> hold(service.mutex);
        for (Monitor* m : service.monitors) m->Found(info);
    }
    info->release();
}

void CMdns::Expire(Service& service, int64_t now) {
    std::lock_guard<oxa::threads::rw_mutex> write(service.infos.mutex());
    auto& map = service.infos.container();
    for (auto it = map.begin(); it != map.end();) {
        SMdnsServiceInfo* info = it->second;
        // An info aged 119999 ms stays, one aged 120000 ms goes.
        if (now - info->last_seen_ms < kExpiryMs) {
            ++it;
            continue;
        }
        {
            // The monitor mutex is taken inside the map lock, the same order as in the destructor;
            // Update never holds both. Lost runs before the map's reference is released, so the
            // pointer is still valid during the call.
            std::lock_guard<oxa::threads::mutex> hold(service.mutex);
            for (Monitor* m : service.monitors) m->Lost(info);
        }
        info->release();
        it = map.erase(it);
    }
}

std::string GetMdnsFriendlyName(const SMdnsServiceInfo& info, const char* fallback) {
    auto fn = info.txt.find("fn");
    // A present "fn" is returned even when empty; the fallback is not used then.
    if (fn != info.txt.end()) return fn->second;
    std::string name;
    std::vector<std::string> parts;
    if (!info.name.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t dash = info.name.find('-', start);
            if (dash == std::string::npos) {
                // A "-" at the very end adds no empty part.
                if (start < info.name.size() || parts.empty()) {
                    parts.push_back(info.name.substr(start));
                }
                break;
            }
            parts.push_back(info.name.substr(start, dash - start));
            start = dash + 1;
        }
        // Without a separating dash the name is cut at its first dot. "TV-" also ends up as one
        // part and, having no dot, gives "TV" below.
        if (parts.size() == 1) {
            const size_t dot = parts[0].find('.');
            if (dot != std::string::npos) name = parts[0].substr(0, dot);
        }
    }
    if (name.empty() && !parts.empty()) {
        if (parts.size() == 1) {
            name = parts[0];
        } else {
            // The last part is left out as a suffix: "Office-1f.local" splits into "Office" and
            // "1f.local" and gives "Office". For "-x" only the empty first part remains, so the
            // fallback applies.
            for (size_t i = 0; i + 1 < parts.size(); ++i) {
                if (i > 0) name += ' ';
                name += parts[i];
            }
        }
    }
    if (name.empty() && fallback != nullptr) name = fallback;
    return name;
}

}  // namespace ovix::mp
