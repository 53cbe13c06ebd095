// The LAN host table's upkeep: the names answering hosts give, learnt from
// a scan of the subnet, for the saved SMB entries that name a host the
// system's resolver does not know.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "shares/smb_client.h"
#include "util/places/net_entry.h"

namespace ovix::mp::smb {

namespace {

// Refreshes under way (the network-state job waits for none).
std::atomic<uint32_t> g_refreshes{0};

bool ResolverKnows(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), "445", &hints, &found) != 0) return false;
    ::freeaddrinfo(found);
    return true;
}

// Keeps the address of each named server whose key `wanted` holds (all when
// null); true when one was new or changed.
bool Learn(const std::vector<SScannedServer>& servers,
           const std::map<std::string, std::string>* wanted) {
    bool changed = false;
    for (const SScannedServer& server : servers) {
        const std::string key = LanHostKey(server.name);
        if (key.empty() || (wanted != nullptr && wanted->count(key) == 0)) continue;
        if (wanted == nullptr && ResolverKnows(server.name)) continue;
        if (LanHostAddress(server.name) != server.address) {
            SetLanHostAddress(server.name, server.address);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

uint32_t LanRefreshCount() { return g_refreshes.load(); }

bool LearnLanHosts(const std::vector<SScannedServer>& servers) { return Learn(servers, nullptr); }

bool RefreshLanHosts(const std::string& subnet, uint32_t limit) {
    struct SCounting {
        SCounting() { ++g_refreshes; }
        ~SCounting() { --g_refreshes; }
    } counting;
    // The saved SMB entries that name their host, when the system's
    // resolver does not know it: its answer stays the first one.
    std::map<std::string, std::string> wanted;  // lower-cased name -> as written
    for (const SNetInfo& entry : NetEntries().List()) {
        if (entry.kind != 1) continue;
        const std::string host = EntryHostName(entry);
        if (host.empty() || ResolverKnows(host)) continue;
        wanted.emplace(LanHostKey(host), host);
    }
    if (wanted.empty()) return false;
    std::vector<SScannedServer> servers;
    if (!ScanSubnet(subnet, servers, limit, false)) return false;
    return Learn(servers, &wanted);
}

namespace {

std::string SubnetOf(const sockaddr_storage& address, const sockaddr_storage& mask) {
    const uint32_t bits = static_cast<uint32_t>(
        __builtin_popcount(reinterpret_cast<const sockaddr_in&>(mask).sin_addr.s_addr));
    return util::AddressText(address) + "/" + std::to_string(bits == 0 ? 24 : bits);
}

}  // namespace

bool RefreshLanHosts(uint32_t limit) {
    sockaddr_storage address{};
    sockaddr_storage mask{};
    if (util::GetLocalAddress(address, &mask) && address.ss_family == AF_INET)
        return RefreshLanHosts(SubnetOf(address, mask), limit);
    // No interface the usual rule takes for the LAN (names such as eth0 or
    // wlp2s0 on Linux): each IPv4 network the device is on, as the LAN
    // view lists them, loopback left out, within the one limit.
    bool changed = false;
    for (const util::SNetInterface& i : util::EnumerateInterfaces()) {
        if (limit == 0) break;
        if (!i.has_address || i.address.ss_family != AF_INET) continue;
        const uint32_t host =
            ntohl(reinterpret_cast<const sockaddr_in&>(i.address).sin_addr.s_addr);
        if ((host >> 24) == 127) continue;
        const uint32_t mask_bits =
            ntohl(reinterpret_cast<const sockaddr_in&>(i.netmask).sin_addr.s_addr);
        const uint64_t size = mask_bits == 0 ? 256 : uint64_t{~mask_bits} + 1;
        changed = RefreshLanHosts(SubnetOf(i.address, i.netmask), limit) || changed;
        limit = size >= limit ? 0 : limit - static_cast<uint32_t>(size);
    }
    return changed;
}

}  // namespace ovix::mp::smb
