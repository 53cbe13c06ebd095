/*
 * Collects the global logger's lines in memory for as long as a CCapturedLog lives, so that a test
 * can look at them. The constructor sets the logger up with Keep as its callback and the object as
 * user data; Keep appends lines, and Lines and CountHolding read them under the same mutex. The
 * destructor sets the logger up again without a callback, since the object is about to go.
 */
#include "captured_log.h"

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"

namespace ovix::mp::testing {

namespace {

void InitLogger(oxalcp::CLog::callback_t callback, void* self) {
    util::CreateLogger();
    oxalcp::CLog::settings_t settings;
    settings.flags = oxalcp::CLog::flag_ignore_config;  // no console, no files, no writer
    settings.callback = callback;
    settings.user_data = self;
    util::GetLogger()->init(&settings);
}

}  // namespace

CCapturedLog::CCapturedLog() {
    // This runs before the mutex is taken: Keep locks the same mutex, which is not recursive, and
    // the logger's start already produces a line.
    InitLogger(&Keep, this);
    // The logger's own line of its start is none of the test's.
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

CCapturedLog::~CCapturedLog() { InitLogger(nullptr, nullptr); }

void CCapturedLog::Keep(int32_t, int64_t, const char*, const char* text, size_t length, uint32_t,
                        void* self) {
    auto* log = static_cast<CCapturedLog*>(self);
    std::lock_guard<std::mutex> lock(log->mutex_);
    log->lines_.emplace_back(text, length);
}

std::vector<std::string> CCapturedLog::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

size_t CCapturedLog::CountHolding(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    for (const std::string& line : lines_) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

}  // namespace ovix::mp::testing
