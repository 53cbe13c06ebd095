/*
 * Counts failed logins per address in one table and turns each count into a pause. The public
 * methods take the mutex themselves, and the doubling sits in a helper that expects it held, so a
 * failure is counted and priced in one critical section. Stale records are not swept; their age is
 * checked when they are looked up.
 */
#include "ftpd/login_delays.h"

#include <algorithm>

namespace ftp_srv_impl {

CLoginDelays::CLoginDelays(uint32_t first_ms, uint32_t longest_ms)
    : first_ms_(first_ms), longest_ms_(std::max(first_ms, longest_ms)) {}

void CLoginDelays::SetDelays(uint32_t first_ms, uint32_t longest_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    first_ms_ = first_ms;
    longest_ms_ = std::max(first_ms, longest_ms);
}

uint32_t CLoginDelays::DelayAfter(uint32_t failures) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return DelayAfterLocked(failures);
}

// The caller must hold mutex_, which is not recursive; Failed calls this instead of DelayAfter for
// that reason.
uint32_t CLoginDelays::DelayAfterLocked(uint32_t failures) const {
    if (failures == 0 || first_ms_ == 0) return 0;
    uint64_t delay = first_ms_;
    // With 500 and 4000, failures 1 to 4 give 500, 1000, 2000 and 4000, and later ones stay there.
    // Stopping at the ceiling also keeps the 64-bit product from overflowing.
    for (uint32_t n = 1; n < failures && delay < longest_ms_; ++n) delay *= 2;
    return static_cast<uint32_t>(std::min<uint64_t>(delay, longest_ms_));
}

uint32_t CLoginDelays::Failed(uint32_t address, int64_t now_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = records_.find(address);
    if (it == records_.end()) {
        if (records_.size() >= kAddresses) {
            // Room for the new one: the address that failed longest ago.
            auto oldest = records_.begin();
            for (auto r = records_.begin(); r != records_.end(); ++r)
                if (r->second.last_ms < oldest->second.last_ms) oldest = r;
            records_.erase(oldest);
        }
        it = records_.emplace(address, SRecord{}).first;
    } else if (now_ms - it->second.last_ms >= kForgetMs) {
        // The record is reused, so this failure counts as the first again.
        it->second.failures = 0;
    }
    SRecord& record = it->second;
    // Stops at the maximum, as wrapping to 0 would mean no pause.
    if (record.failures < UINT32_MAX) ++record.failures;
    record.last_ms = now_ms;
    return DelayAfterLocked(record.failures);
}

void CLoginDelays::Succeeded(uint32_t address) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.erase(address);
}

uint32_t CLoginDelays::Failures(uint32_t address, int64_t now_ms) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = records_.find(address);
    if (it == records_.end() || now_ms - it->second.last_ms >= kForgetMs) return 0;
    return it->second.failures;
}

size_t CLoginDelays::Remembered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
}

}  // namespace ftp_srv_impl
