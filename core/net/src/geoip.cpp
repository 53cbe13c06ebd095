/*
 * Refuses creation with 3 and leaves the out pointer untouched.
 */
#include "internal.h"
namespace ovix::net::detail {
uint32_t CreateGeoIp(void**) { return 3; }
}
