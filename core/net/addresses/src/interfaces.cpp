// Interface enumeration over getifaddrs and the two collection classes.

#include "ovixnet/interfaces.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>

#include "ovixnet/addresses_creators.h"
#include "ovixnet/descriptor.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

namespace {

// Translates the system's flag bits into the module's own; bits without a counterpart here are
// dropped.
uint32_t map_flags(unsigned int f) {
    uint32_t out = 0;
    if (f & IFF_UP) out |= kIfUp;
    if (f & IFF_LOOPBACK) out |= kIfLoopback;
    if (f & IFF_POINTOPOINT) out |= kIfPointToPoint;
    if (f & IFF_BROADCAST) out |= kIfBroadcast;
    if (f & IFF_MULTICAST) out |= kIfMulticast;
    return out;
}

// Gathers the union of the classes of all addresses passed in for one interface and family. Bits
// are only ever added, so a class already present need not be tested again.
void add_kinds(uint32_t& kinds, const Address& a) {
    const int32_t f = a.family();
    const uint8_t* b = a.raw();
    if (!(kinds & kClassPrivate) && IsPrivateAddress(f, b)) kinds |= kClassPrivate;
    if (!(kinds & kClassLoopback) && IsLoopbackAddress(f, b)) kinds |= kClassLoopback;
    if (!(kinds & kClassLinkLocal) && IsLinkLocalAddress(f, b)) kinds |= kClassLinkLocal;
    if (!(kinds & kClassBroadcast) && IsBroadcastAddress(f, b)) kinds |= kClassBroadcast;
    if (!(kinds & kClassMulticast) && IsMulticastAddress(f, b)) kinds |= kClassMulticast;
}

// Every family other than AF_INET6 gets the IPv4 size, so callers filter out other families before
// using the result.
int sockaddr_length(const sockaddr* sa) {
    if (sa == nullptr) return 0;
    return sa->sa_family == AF_INET6 ? static_cast<int>(sizeof(sockaddr_in6))
                                     : static_cast<int>(sizeof(sockaddr_in));
}

// The system's interface address list, freed with the function that made it.
struct FreeInterfaceAddresses {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};
using InterfaceAddresses = std::unique_ptr<ifaddrs, FreeInterfaceAddresses>;

}  // namespace

// Appends one record per interface that has at least one valid IPv4 or IPv6 address; an interface
// with only a link-level entry yields none. The records are allocated here and the caller frees
// them with FreeInterfaceList. Existing entries of the list are kept.
uint32_t ListInterfaces(InterfaceList* list) {
    if (list == nullptr) return result::bad_argument;
    // The socket is never bound or used for traffic; it only gives the interface ioctls below a
    // descriptor to work on.
    const Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) return result::no_socket;
    const int fd = socket.get();
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0 || first == nullptr) return result::socket_setup;
    const InterfaceAddresses all(first);
    // Link-level and IP entries are joined by name in whichever order they arrive: hardware
    // addresses wait here for a record to be made, and by_name finds a record made earlier.
    std::map<std::string, std::pair<uint64_t, uint32_t>> link_level;
    std::map<std::string, InterfaceRecord*> by_name;
    for (ifaddrs* ifa = all.get(); ifa != nullptr; ifa = ifa->ifa_next) {
        if (ifa->ifa_name == nullptr || ifa->ifa_name[0] == 0 || ifa->ifa_addr == nullptr) continue;
        const std::string name = ifa->ifa_name;
        const int family = ifa->ifa_addr->sa_family;
        if (family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
            if (ll->sll_halen == 0) continue;
            // At most six bytes are kept, and the length can claim more than that. They are copied
            // in memory order into a zeroed integer, so on a little-endian machine
            // 02:00:00:00:00:01 becomes 0x010000000002.
            const uint32_t n = ll->sll_halen < 6 ? ll->sll_halen : 6;
            uint64_t hw = 0;
            std::memcpy(&hw, ll->sll_addr, n);
            link_level[name] = {hw, n};
            if (auto it = by_name.find(name); it != by_name.end()) {
                it->second->hw_address = hw;
                it->second->hw_length = n;
            }
            continue;
        }
        if (family != AF_INET && family != AF_INET6) continue;
        Address a(ifa->ifa_addr, sockaddr_length(ifa->ifa_addr));
        if (!a.is_valid()) continue;
        auto found = by_name.find(name);
        if (found == by_name.end()) {
            auto* r = new InterfaceRecord;
            list->push_back(r);
            by_name[name] = r;
            if (auto ll = link_level.find(name); ll != link_level.end()) {
                r->hw_address = ll->second.first;
                r->hw_length = ll->second.second;
            }
            r->addresses.emplace(a.key(), a);
            r->name = name;
            ifreq req{};
            std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", name.c_str());
            // ifr_flags is a signed short; the cast stops its top bit from spreading into the
            // upper half when it is widened. If the call fails, the record keeps its initial
            // flags.
            if (::ioctl(fd, SIOCGIFFLAGS, &req) == 0)
                r->flags = map_flags(static_cast<unsigned short>(req.ifr_flags));
            add_kinds(family == AF_INET ? r->ipv4_kinds : r->ipv6_kinds, a);
            // The system has one index per interface, so both families get the same number.
            r->ipv4_index = r->ipv6_index = static_cast<int32_t>(if_nametoindex(name.c_str()));
            // The flags and the MTU share one union inside the request, so the old answer is
            // cleared while the name beside it is kept.
            std::memset(&req.ifr_ifru, 0, sizeof req.ifr_ifru);
            if (::ioctl(fd, SIOCGIFMTU, &req) == 0) r->mtu = static_cast<uint32_t>(req.ifr_mtu);
            // Netmask and peer address come from the interface's first accepted IP entry only;
            // later entries add just their address and kinds. The length follows the family of the
            // address, not that of the mask.
            if (ifa->ifa_netmask != nullptr)
                r->netmask.set_sockaddr(ifa->ifa_netmask, sockaddr_length(ifa->ifa_addr));
            // On Linux the broadcast and destination addresses are two names for the same pointer,
            // so the interface flags decide whether and how it is read.
            if ((r->flags & kIfBroadcast) && ifa->ifa_broadaddr != nullptr)
                r->peer_address.set_sockaddr(ifa->ifa_broadaddr, sockaddr_length(ifa->ifa_addr));
            else if ((r->flags & kIfPointToPoint) && ifa->ifa_dstaddr != nullptr)
                r->peer_address.set_sockaddr(ifa->ifa_dstaddr, sockaddr_length(ifa->ifa_addr));
        } else {
            found->second->addresses.emplace(a.key(), a);
            add_kinds(family == AF_INET ? found->second->ipv4_kinds : found->second->ipv6_kinds, a);
        }
    }
    return 0;
}

void FreeInterfaceList(InterfaceList* list) {
    if (list == nullptr) return;
    for (InterfaceRecord* r : *list) delete r;
    list->clear();
}

// Builds a complete interface list for each call and takes the first record holding the address.
// The result is 0 for null, for other families, when listing fails and when nothing matches; the
// system does not use 0 as an interface index.
int32_t InterfaceIndexOf(const sockaddr* address) {
    if (address == nullptr || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        return 0;
    Address a(address, sockaddr_length(address));
    const uint64_t key = a.key();
    InterfaceList list;
    int32_t index = 0;
    if (ListInterfaces(&list) == 0) {
        for (InterfaceRecord* r : list) {
            if (r->addresses.count(key) != 0) {
                index = address->sa_family == AF_INET ? r->ipv4_index : r->ipv6_index;
                break;
            }
        }
    }
    FreeInterfaceList(&list);
    return index;
}

// Finds the interface by comparing address text, so ip_text must be spelled the way
// Address::ip_text writes it. The first match decides, and an address found on no interface gives
// false.
bool IsInterfaceUp(const char* ip_text) {
    if (ip_text == nullptr) return false;
    const Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) return false;
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) return true;
    const InterfaceAddresses all(first);
    bool up = false;
    for (ifaddrs* ifa = all.get(); ifa != nullptr; ifa = ifa->ifa_next) {
        if (ifa->ifa_addr == nullptr || ifa->ifa_name == nullptr) continue;
        const int family = ifa->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        Address a(ifa->ifa_addr, sockaddr_length(ifa->ifa_addr));
        if (std::strcmp(a.ip_text(), ip_text) != 0) continue;
        ifreq req{};
        std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", ifa->ifa_name);
        // The flags are asked for afresh through the socket; a failed query counts as down.
        up = ::ioctl(socket.get(), SIOCGIFFLAGS, &req) == 0 && (req.ifr_flags & IFF_UP) != 0;
        break;
    }
    return up;
}

// ----- interface record and collections -----

SNetInterfaceInfo::SNetInterfaceInfo(const SNetInterfaceInfo& other) { *this = other; }

// The copy constructor runs through here as well, and replace reads the old pointers, so the four
// lists must already be null or valid when this starts.
SNetInterfaceInfo& SNetInterfaceInfo::operator=(const SNetInterfaceInfo& o) {
    // Without this test, self-assignment would release each list and then clone from the pointer
    // just released.
    if (this == &o) return *this;
    std::memcpy(name, o.name, sizeof name);
    flags = o.flags;
    mtu = o.mtu;
    hw_address = o.hw_address;
    hw_length = o.hw_length;
    ipv4_index = o.ipv4_index;
    ipv4_kinds = o.ipv4_kinds;
    address = o.address;
    netmask = o.netmask;
    peer_address = o.peer_address;
    ipv6_index = o.ipv6_index;
    ipv6_kinds = o.ipv6_kinds;
    // Each record owns its own lists, so they are cloned and not shared. Clone can return null
    // when memory runs out, which leaves that list null.
    auto replace = [](IAddressCollection*& mine, IAddressCollection* theirs) {
        if (mine) mine->Release();
        mine = theirs ? theirs->Clone() : nullptr;
    };
    replace(ipv4_list, o.ipv4_list);
    replace(ipv6_addresses, o.ipv6_addresses);
    replace(ipv6_list2, o.ipv6_list2);
    replace(ipv6_list3, o.ipv6_list3);
    return *this;
}

SNetInterfaceInfo::~SNetInterfaceInfo() {
    for (IAddressCollection* c : {ipv4_list, ipv6_addresses, ipv6_list2, ipv6_list3})
        if (c) c->Release();
}

// Walks the source with its own cursor, so cloning disturbs an iteration in progress on it:
// afterwards the cursor is back at 0. An empty source gives an empty copy, and null is returned
// only when the copy cannot be allocated.
template <class Iface, class Item, uint32_t ClassId>
Iface* CCollection<Iface, Item, ClassId>::Clone() {
    // The copy is of this very class (the one its class id makes).
    Iface* copy = new (std::nothrow) CCollection;
    if (copy == nullptr) return nullptr;
    if (First()) {
        do {
            copy->Add(Current());
        } while (Next());
    }
    cursor_ = 0;
    return copy;
}

// Clone is defined in a source file and not in the header, so these instantiations provide the
// code other translation units link to. Another element type would need its own line here.
template class CCollection<IAddressCollection, Address, 0x86c228c9>;
template class CCollection<IInterfaceCollection, SNetInterfaceInfo, 0x3fe3919c>;

namespace detail {
uint32_t CreateInterfaceCollection(void** out) {
    return CreateAs<IInterfaceCollection, CInterfaceCollection>(out);
}
uint32_t CreateAddressCollection(void** out) {
    return CreateAs<IAddressCollection, CAddressCollection>(out);
}
}  // namespace detail

}  // namespace ovix::net
