// The core's process state beside the player: the platform kind and the
// device-id hash the start keeps.
//
// Threads: written by the start and the stop under the global player lock;
// read on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovix::mp {

// The platform kind of the last start (0 before one).
int32_t GetPlatformKind();
// The SHA-1 of the bytes as 40 upper-case hexadecimal digits.
std::string HashDeviceId(std::string_view id);

}  // namespace ovix::mp
