#include "fs/mount_table.h"

namespace ovix::mp::fs {

const char* CMountTable::Prefix(uint32_t slot) {
    static constexpr const char* kPrefixes[kSlotCount] = {
        "usd0://", "usd1://", "usd2://", "usd3://", "usd4://", "usd5://", "usd6://", "usd7://",
    };
    return slot < kSlotCount ? kPrefixes[slot] : nullptr;
}

}  // namespace ovix::mp::fs
