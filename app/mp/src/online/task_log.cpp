#include "online/task_log.h"

#include <atomic>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"

namespace ovix::mp::tasklog {

namespace {

constexpr const char* kCategory = "TASKS";

// One bit per type number below 64 (the processor's types end at 37).
std::atomic<uint64_t> g_no_body_logged{0};

}  // namespace

void NoBodyOnce(uint32_t type) {
    const uint64_t bit = 1ull << (type < 64 ? type : 63);
    if ((g_no_body_logged.fetch_or(bit, std::memory_order_relaxed) & bit) != 0) return;
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->print(oxalcp::level_warning, kCategory, "task type %u not available: released unrun",
                   type);
    }
}

void HandlerThrew(uint32_t type) {
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->print(oxalcp::level_error, kCategory, "task type %u: handler threw", type);
    }
}

void ReleaseThrew(uint32_t type) {
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->print(oxalcp::level_error, kCategory, "task type %u: release threw", type);
    }
}

void JobThrew(const char* name) {
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->print(oxalcp::level_error, kCategory, "job %s: body threw", name);
    }
}

void CommitFailed(const char* name, uint32_t areas) {
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->print(oxalcp::level_error, kCategory,
                   "commit of transaction \"%s\" failed; settings areas 0x%08X saved again", name,
                   areas);
    }
}

}  // namespace ovix::mp::tasklog
