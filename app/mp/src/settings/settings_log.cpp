#include "settings/settings_log.h"

#include <cstdarg>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"

namespace ovix::mp::settings {

void LogSettings(int level, const char* format, ...) {
    oxalcp::CLog* log = util::GetLogger();
    if (log == nullptr) return;
    std::va_list args;
    va_start(args, format);
    log->post(level, "Settings", format, true, &args, 0);
    va_end(args);
}

}  // namespace ovix::mp::settings
