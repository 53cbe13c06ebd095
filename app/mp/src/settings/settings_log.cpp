/*
 * Packs the variable arguments into a va_list and forwards them under the fixed category
 * "Settings".
 */
#include "settings/settings_log.h"

#include <cstdarg>

#include "services/app_log.h"

namespace ovix::mp::settings {

void LogSettings(int level, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    util::LogFormatLine(level, "Settings", format, args);
    va_end(args);
}

}  // namespace ovix::mp::settings
