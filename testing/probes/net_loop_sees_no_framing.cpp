// area: ovixnet_loop
// The event loop carries bytes; framings and processors sit above it.
#include "ovixnet/core_device.h"
#include "ovixnet/framing.h"
