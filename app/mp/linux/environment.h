// One environment variable, absent or set (possibly to "").
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace ovix::mp::host {

inline std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace ovix::mp::host
