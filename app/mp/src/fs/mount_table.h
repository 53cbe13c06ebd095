// The remembered mount bindings: one folder text per mount slot 0 to 7, whose
// paths the player names by the prefixes "usd0://" to "usd7://". The mount
// code makes the one table; the global services delete it at shut-down.
//
// Threads: the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "services/global_services.h"

namespace ovix::mp::fs {

class CMountTable final : public util::IGlobalService {
public:
    static constexpr uint32_t kSlotCount = 8;

    // "usd0://" to "usd7://"; null for a slot past 7.
    static const char* Prefix(uint32_t slot);

    // The folder bound to a slot; empty when none.
    std::string folders[kSlotCount];
};

}  // namespace ovix::mp::fs
