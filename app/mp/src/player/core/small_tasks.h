// The rules of the player's small posts that a test can check without a
// clock (small_tasks.cpp).
#pragma once

#include <cstdint>

namespace ovix::mp::small_tasks {

// The news feed is fetched again only after a whole day has gone by.
inline constexpr int64_t kNewsFetchPeriodS = 86400;

// Whether a fetch is due at `now` after one at `lastFetch` (both seconds
// since 1970; 0 for never fetched).
bool NewsFetchDue(int64_t lastFetch, int64_t now);

// SMB connections close after a quiet minute; the sweep looks every 30 s
// while any is open, and the share layer asks for it when it makes one.
inline constexpr int64_t kSmbIdleMs = 60000;
inline constexpr uint32_t kSmbSweepPeriodMs = 30000;
void PostSmbSweep();

}  // namespace ovix::mp::small_tasks
