/*
 * Builds the two strings that tell the core about the user's language and the machine. Each has a
 * pure function that takes its inputs as arguments and a thin wrapper that reads them, from the
 * environment or from uname, so the rules run on any values. Nothing here fails: missing input
 * ends in a default locale or in empty parts.
 */
#include "linux/host_identity.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "linux/environment.h"

namespace ovix::mp::host {
namespace {

constexpr size_t kDescriptionLimit = 254;
constexpr const char kDefaultLocale[] = "en_US";

}  // namespace

std::string LocaleFrom(const std::optional<std::string>& lc_all,
                       const std::optional<std::string>& lc_messages,
                       const std::optional<std::string>& lang) {
    std::string locale;
    // An empty variable counts as unset, but "C" does not: LC_ALL=C ends the search and gives
    // "en_US" even when LANG names a language.
    for (const auto* value : {&lc_all, &lc_messages, &lang}) {
        if (*value && !(*value)->empty()) {
            locale = **value;
            break;
        }
    }
    // "de_DE.UTF-8@euro" is cut at index 5 to "de_DE". The cut comes before the comparison below
    // so that "C.UTF-8" is also taken as "C".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return kDefaultLocale;
    return locale;
}

std::string LocaleFromEnvironment() {
    return LocaleFrom(EnvironmentValue("LC_ALL"), EnvironmentValue("LC_MESSAGES"),
                      EnvironmentValue("LANG"));
}

std::string DeviceDescription(const std::string& machine, const std::string& sysname,
                              const std::string& release) {
    std::string text = machine + "|Linux|" + sysname + "|" + release;
    if (text.size() > kDescriptionLimit) text.resize(kDescriptionLimit);
    return text;
}

std::string ReadDeviceDescription() {
    utsname names{};
    // The result is then "|Linux||": the separators stay, so the parts keep their positions.
    if (::uname(&names) != 0) return DeviceDescription("", "", "");
    return DeviceDescription(names.machine, names.sysname, names.release);
}

}  // namespace ovix::mp::host
