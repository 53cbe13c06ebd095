#pragma once
// Creators of the country table and multicast DNS classes, each defined in the file of its
// class. The create entry lists them.

#include <cstdint>

namespace ovix::net::detail {
uint32_t CreateGeoIp(void** out);
uint32_t CreateMdnsService(void** out);
}  // namespace ovix::net::detail
