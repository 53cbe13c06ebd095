// Interface listing by flags, and the host name.

#include "ovixnet/local_host.h"

#include <cstdio>
#include <cstring>

#include "ovixnet/addresses_creators.h"
#include "ovixnet/result.h"

namespace ovix::net {

namespace {

// An interface without any address kind passes. Otherwise an excluded bit wins over a required
// one, and `required` 0 asks for nothing: kinds 6 with required 2 and excluded 4 fails.
bool kinds_pass(uint32_t kinds, uint32_t required, uint32_t excluded) {
    if (kinds == 0) return true;
    if ((kinds & excluded) != 0) return false;
    return required == 0 || (kinds & required) != 0;
}

}  // namespace

uint32_t EnumerateInterfaces(IInterfaceCollection** out, uint32_t required, uint32_t excluded,
                             uint32_t options) {
    if (out == nullptr) return result::missing_out;
    *out = nullptr;
    void* made = nullptr;
    // On failure `*out` stays null.
    const uint32_t code = detail::CreateInterfaceCollection(&made);
    if (code != 0) return code;
    auto* collection = static_cast<IInterfaceCollection*>(made);
    *out = collection;
    InterfaceList list;
    ListInterfaces(&list);  // a failure leaves the list empty
    // Bit 0 is tested against the interface flags only. With `required` 1 the kind test gets 0 and
    // so demands nothing.
    const uint32_t r2 = required & ~1u, x2 = excluded & ~1u;
    for (InterfaceRecord* r : list) {
        // A `required` of 0 shares no bit with any flags, so it selects no interface at all.
        if ((r->flags & required) == 0 || (r->flags & excluded) != 0) continue;
        if ((options & kEnumerateIPv4) && !kinds_pass(r->ipv4_kinds, r2, x2)) continue;
        if ((options & kEnumerateIPv6) && !kinds_pass(r->ipv6_kinds, r2, x2)) continue;
        SNetInterfaceInfo info;
        // A name longer than the field is cut and still ends in a zero.
        std::snprintf(info.name, sizeof info.name, "%s", r->name.c_str());
        info.flags = r->flags;
        info.mtu = r->mtu;
        info.hw_address = r->hw_address;
        info.hw_length = r->hw_length;
        info.ipv4_index = r->ipv4_index;
        info.ipv4_kinds = r->ipv4_kinds;
        info.netmask = r->netmask;
        info.peer_address = r->peer_address;
        info.ipv6_index = r->ipv6_index;
        info.ipv6_kinds = r->ipv6_kinds;
        bool have_v4 = false;
        // Only the first IPv4 address is reported, but every IPv6 address is added. The IPv6
        // collection is made when the first such address turns up; if that fails, the address is
        // left out and the next one tries again.
        for (const auto& [key, address] : r->addresses) {
            if ((options & kEnumerateIPv4) && !have_v4 && address.family() == kFamilyIPv4) {
                info.address = address;
                have_v4 = true;
            }
            if ((options & kEnumerateIPv6) && address.family() == kFamilyIPv6) {
                if (info.ipv6_addresses == nullptr) {
                    void* a = nullptr;
                    if (detail::CreateAddressCollection(&a) == 0)
                        info.ipv6_addresses = static_cast<IAddressCollection*>(a);
                }
                if (info.ipv6_addresses != nullptr) info.ipv6_addresses->Add(&address);
            }
        }
        collection->Add(&info);
    }
    // The records belong to the list, so they are freed only after each chosen one has been copied
    // into an `info` and added.
    FreeInterfaceList(&list);
    return 0;
}

uint32_t GetHostName(CString* out) {
    if (out == nullptr) return result::bad_argument;
    // The name goes through a local buffer, so the caller's string is unchanged when reading
    // fails.
    char name[1024] = {};
    if (!ReadHostName(name, sizeof name)) return result::failed;
    out->assign(name);
    return 0;
}

}  // namespace ovix::net
