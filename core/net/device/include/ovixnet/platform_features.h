#pragma once
// Start-up settings of the player's platform that the networking core relies on.

#include <csignal>
#include <cstdint>

namespace ovix::mp::util {

using SignalHandler = void (*)(int);

// Runs once at start-up, before any network device is used: among its settings it makes
// the process ignore SIGPIPE (a peer that closed must not kill the process on a send).
// Answers the previous SIGPIPE disposition; has no failure of its own.
SignalHandler InitPlatformFeatures(uint32_t first = 0, uint32_t second = 0);

}  // namespace ovix::mp::util
