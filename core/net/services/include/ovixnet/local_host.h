#pragma once
// What the local machine looks like on the network: its interfaces filtered by their flags,
// and its host name. Both read the system afresh on every call and may run on any thread.

#include <cstdint>

#include "ovixnet/interfaces.h"
#include "ovixnet/string.h"

namespace ovix::net {

// Options of EnumerateInterfaces.
inline constexpr uint32_t kEnumerateIPv4 = 0x01;  // fill `address`, filter on the IPv4 kinds
inline constexpr uint32_t kEnumerateIPv6 = 0x02;  // fill `ipv6_addresses`, filter on IPv6 kinds

// Fills a new collection (the caller's reference) with every interface whose flags share a
// bit with `required` and none with `excluded`, with the address-kind tests the options ask
// for. 0; 4 without out; the create entry's code when no collection can be made.
uint32_t EnumerateInterfaces(IInterfaceCollection** out, uint32_t required, uint32_t excluded,
                             uint32_t options);
// 0 and the host name; 3 without a string; 1 when the name cannot be read.
uint32_t GetHostName(CString* out);

}  // namespace ovix::net
