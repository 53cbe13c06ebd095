/*
 * Keeps a process-wide set of the names reported so far and a list of them in first-report order,
 * and logs a name only when the set accepts it as new.
 */
#include "services/unavailable_log.h"

#include <mutex>
#include <set>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"

namespace ovix::mp::util {

namespace {

// Guards g_seen and g_order.
std::mutex g_seenMutex;
std::set<std::string> g_seen;
std::vector<std::string> g_order;

}  // namespace

bool LogUnavailableOnce(const char* category, const std::string& name) {
    {
        std::lock_guard<std::mutex> hold(g_seenMutex);
        if (!g_seen.insert(name).second) return false;
        g_order.push_back(name);
    }
    // Logging comes after the lock's scope, so other reporting threads do not wait for the
    // logger's output.
    if (oxalcp::CLog* log = GetLogger())
        log->print(oxalcp::level_warning, category, "%s: not available", name.c_str());
    return true;
}

std::vector<std::string> LoggedUnavailable() {
    std::lock_guard<std::mutex> hold(g_seenMutex);
    return g_order;
}

}  // namespace ovix::mp::util
