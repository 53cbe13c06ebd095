// How the host describes the machine and the user's language to the core.
#pragma once

#include <optional>
#include <string>

namespace ovix::mp::host {

// The locale the core selects its language by: the first set and non-empty of
// LC_ALL, LC_MESSAGES and LANG, without its codeset (".UTF-8") and modifier
// ("@euro"); "en_US" for none and for the portable "C" and "POSIX" locales.
std::string LocaleFrom(const std::optional<std::string>& lc_all,
                       const std::optional<std::string>& lc_messages,
                       const std::optional<std::string>& lang);
std::string LocaleFromEnvironment();

// "machine|Linux|sysname|release", cut to 254 characters.
std::string DeviceDescription(const std::string& machine, const std::string& sysname,
                              const std::string& release);
// The same from uname; empty parts when uname fails.
std::string ReadDeviceDescription();

}  // namespace ovix::mp::host
