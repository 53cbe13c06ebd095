/*
 * Keeps one process-wide set of names and logs a warning only for a name not yet in it.
 */
#include "db/seam_log.h"

#include <mutex>
#include <set>
#include <string_view>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"

namespace ovix::mp::db {

void LogSeamOnce(const char* name) {
    // Guards `reported`: the names already logged.
    static std::mutex mutex;
    // Views do not copy the characters, hence the lifetime asked of `name`.
    static std::set<std::string_view> reported;
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (!reported.insert(name).second) return;
    }
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_warning, "DB", "%s: not available", name);
}

}  // namespace ovix::mp::db
