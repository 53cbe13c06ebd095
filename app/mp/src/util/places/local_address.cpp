// The local address among the network interfaces. The networking core's
// interface list is not used here: getifaddrs gives the same enumeration.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>

#include "oxalib/text.h"
#include "util/places/net_entry.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"

namespace ovix::mp::util {

namespace {

bool NameStartsWith(const std::string& name, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes) {
        if (oxa::strings::starts_with_nocase(name, p)) return true;
    }
    return false;
}

}  // namespace

std::string AddressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  sizeof text);
    } else if (address.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                  sizeof text);
    }
    return text;
}

std::vector<SNetInterface> EnumerateInterfaces() {
    std::vector<SNetInterface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr) continue;
        SNetInterface* record = nullptr;
        for (auto& r : out) {
            if (r.name == a->ifa_name) record = &r;
        }
        if (record == nullptr) {
            out.emplace_back();
            record = &out.back();
            record->name = a->ifa_name;
        }
        if ((a->ifa_flags & IFF_BROADCAST) != 0) record->flags |= kInterfaceBroadcast;
        if (!record->has_address && a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET) {
            record->has_address = true;
            std::memcpy(&record->address, a->ifa_addr, sizeof(sockaddr_in));
            if (a->ifa_netmask != nullptr) {
                std::memcpy(&record->netmask, a->ifa_netmask, sizeof(sockaddr_in));
            }
        }
    }
    freeifaddrs(list);
    return out;
}

int FindTunnelInterface(const std::vector<SNetInterface>& interfaces) {
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        if (interfaces[i].has_address &&
            NameStartsWith(interfaces[i].name, {"ppp", "pptp", "tun", "utun", "p2p"})) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int FindLanInterface(const std::vector<SNetInterface>& interfaces) {
    int candidate = -1;
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const SNetInterface& n = interfaces[i];
        if (NameStartsWith(n.name, {"en", "bridge"})) {
            candidate = n.has_address ? static_cast<int>(i) : -1;
        } else if (candidate < 0 && n.has_address) {
            const bool private_lan = (n.flags & kInterfaceBroadcast) != 0 &&
                                     AddressText(n.address).rfind("192.168.", 0) == 0;
            if (private_lan || interfaces.size() == 1) candidate = static_cast<int>(i);
        }
    }
    return candidate;
}

bool GetLocalAddress(const std::vector<SNetInterface>& interfaces, bool prefer_direct,
                     sockaddr_storage& address, sockaddr_storage* netmask) {
    if (interfaces.empty()) return false;
    int found = prefer_direct ? FindTunnelInterface(interfaces) : FindLanInterface(interfaces);
    if (found < 0) {
        found = prefer_direct ? FindLanInterface(interfaces) : FindTunnelInterface(interfaces);
    }
    if (found < 0) return false;
    address = interfaces[found].address;
    if (netmask != nullptr) *netmask = interfaces[found].netmask;
    return true;
}

bool GetLocalAddress(sockaddr_storage& address, sockaddr_storage* netmask) {
    return GetLocalAddress(EnumerateInterfaces(),
                           Player().GetOption(EPlayerOption::NetPreferDirect), address, netmask);
}

}  // namespace ovix::mp::util
