// Resolution through the system resolver, reverse lookup, subnets and classification.

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ovixnet/address.h"
#include "ovixnet/result.h"

namespace ovix::net {

SResult ResolveHost(ResolveCallback callback, Address* target, int32_t family, int32_t kind,
                    const char* host) {
    SResult r;
    int32_t fam = -1;
    char name[256];
    uint16_t port = 0;
    uint32_t scope = 0;
    if (host == nullptr || !ParseAddressText(host, &fam, name, &port, &scope)) {
        r.code = 15;
        return r;
    }
    if (family == kFamilyUnset && host[0] >= '0' && host[0] <= '9') family = fam;
    addrinfo hints{};
    hints.ai_family = family == kFamilyIPv4   ? AF_INET
                      : family == kFamilyIPv6 ? AF_INET6
                                              : AF_UNSPEC;
    hints.ai_socktype = kind == kKindStream ? SOCK_STREAM : kind == kKindDatagram ? SOCK_DGRAM : 0;
    char service[16];
    std::snprintf(service, sizeof service, "%u", port);
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(name, port != 0 ? service : nullptr, &hints, &list);
    if (rc != 0) {
        r.code = 1;
        r.system_code = rc;
        std::snprintf(r.text, sizeof r.text, "%s", gai_strerror(rc));
        return r;
    }
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        if (callback != nullptr && !callback(ai->ai_addr, ai->ai_addrlen, target)) break;
    }
    freeaddrinfo(list);
    return r;
}

SResult Address::Resolve(int32_t family, int32_t kind, const char* host) {
    if (host == nullptr) {
        SResult r;
        r.code = 3;
        return r;
    }
    return ResolveHost(
        [](const sockaddr* sa, socklen_t len, Address* target) {
            if (sa->sa_family != AF_INET && sa->sa_family != AF_INET6) return true;
            return target->set_sockaddr(sa, static_cast<int>(len)) != 0;
        },
        this, family, kind, host);
}

uint32_t Address::reverse_lookup(CString* name) const {
    if (!is_valid()) return result::bad_address;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len) != 0) return result::bad_address;
    char host[1024];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return result::failed;
    if (name != nullptr) name->assign(host);
    return 0;
}

uint32_t Address::classify() const {
    const int32_t f = family();
    const uint8_t* b = raw();
    uint32_t k = 0;
    if (IsPrivateAddress(f, b)) k |= kClassPrivate;
    if (IsLoopbackAddress(f, b)) k |= kClassLoopback;
    if (IsBroadcastAddress(f, b)) k |= kClassBroadcast;
    if (IsMulticastAddress(f, b)) k |= kClassMulticast;
    if (IsLinkLocalAddress(f, b)) k |= kClassLinkLocal;
    return k;
}

void MakePrefixMask(uint8_t (&out)[16], int bits) {
    std::memset(out, 0, 16);
    if (bits < 0) bits = 0;
    if (bits > 128) bits = 128;
    for (int i = 0; i < bits; ++i) out[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
}

uint32_t ParseSubnet(SSubnet* out, const char* text) {
    if (out == nullptr) return result::bad_argument;
    *out = SSubnet{};
    if (text == nullptr) return result::bad_argument;
    if (*text == 0) return result::bad_address;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s", text);
    char* slash = std::strchr(buf, '/');
    if (slash == nullptr) return result::bad_argument;
    *slash = 0;
    const char* after = slash + 1;
    Address a;
    if (a.set_host(buf) != 0) return result::bad_address;
    uint8_t mask[16];
    if (a.family() == kFamilyIPv6) {
        MakePrefixMask(mask, std::atoi(after));
    } else if (a.family() == kFamilyIPv4) {
        uint8_t m4[16] = {};
        if (TextToAddress(kFamilyIPv4, after, m4) == 1) {
            std::memset(mask, 0, 16);
            std::memcpy(mask, m4, 4);
        } else {
            uint8_t full[16];
            MakePrefixMask(full, std::atoi(after));
            std::memset(mask, 0, 16);
            std::memcpy(mask, full, 4);
        }
    } else {
        return result::bad_argument;
    }
    for (int i = 0; i < 16; ++i) out->address[i] = a.raw()[i] & mask[i];
    std::memcpy(out->mask, mask, 16);
    out->family = a.family();
    return 0;
}

bool IsPrivateAddress(int32_t family, const uint8_t* b) {
    if (b == nullptr) return false;
    if (family == kFamilyIPv4) {
        return b[0] == 0 || b[0] == 10 || b[0] == 127 || (b[0] == 172 && (b[1] & 0xF0) == 16) ||
               (b[0] == 169 && b[1] == 254) || (b[0] == 192 && b[1] == 168);
    }
    if (family == kFamilyIPv6) return IsLoopbackAddress(family, b) || b[0] == 0xFD;
    return false;
}

bool IsLoopbackAddress(int32_t family, const uint8_t* b) {
    if (b == nullptr) return false;
    if (family == kFamilyIPv4) return b[0] == 127;
    if (family == kFamilyIPv6) {
        for (int i = 0; i < 15; ++i)
            if (b[i] != 0) return false;
        return b[15] == 1;
    }
    return false;
}

bool IsLinkLocalAddress(int32_t family, const uint8_t* b) {
    if (b == nullptr) return false;
    if (family == kFamilyIPv4) return b[0] == 169 && b[1] == 254;
    if (family == kFamilyIPv6) return b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
    return false;
}

bool IsBroadcastAddress(int32_t family, const uint8_t* b) {
    if (b == nullptr || family != kFamilyIPv4) return false;
    return b[0] == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255;
}

bool IsMulticastAddress(int32_t family, const uint8_t* b) {
    if (b == nullptr) return false;
    // IPv4 multicast is the whole of 224.0.0.0/4, not only the administratively scoped 239/8.
    if (family == kFamilyIPv4) return (b[0] & 0xF0) == 0xE0;
    if (family == kFamilyIPv6) return b[0] == 0xFF;
    return false;
}

bool ReadHostName(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return false;
    if (gethostname(buffer, size) != 0) return false;
    buffer[size - 1] = 0;
    return buffer[0] != 0;
}

}  // namespace ovix::net
