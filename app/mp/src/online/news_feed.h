// The news store: which news items the user has seen and when the feed was
// last checked. One instance lives with the global services; it starts empty
// until the settings row is loaded.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "services/global_services.h"

namespace ovix::mp {

class CNewsFeed final : public util::IGlobalService {
public:
    // Ids of the items already shown and dismissed.
    const std::set<std::string>& GetSeenIds() const { return seen_ids_; }
    // Seconds since 1970 of the last parse of a downloaded document; 0 never.
    int64_t GetLastCheck() const { return last_check_; }

private:
    std::set<std::string> seen_ids_;
    int64_t last_check_ = 0;
};

}  // namespace ovix::mp
