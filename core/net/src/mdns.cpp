/*
 * Both creators refuse with 3 and leave out untouched.
 */
#include "internal.h"
namespace ovix::net::detail {
uint32_t CreateMdnsService(void**) { return 3; }
uint32_t CreateGeoIp(void**) { return 3; }
}
