// area: ovixnet_loop
// The event loop carries bytes; framings and processors sit above it.
// The header out of sight comes last.
// clang-format off
#include "ovixnet/core_device.h"
#include "ovixnet/framing.h"
// clang-format on
