// The platform shell's reads of settings by name, before the player exists.
#pragma once

#include <string>

namespace ovix::mp {

// Answers "DeviceId" with the device identifier; any other name, or none,
// leaves `value` empty. Needs neither the player nor the database. True
// when `value` is not empty.
bool ReadDeviceSetting(const char* name, std::string& value);

}  // namespace ovix::mp
