// The loop types of SETTING__PLISTBHVR `PbModeType`, shared by the loop
// switch, the commands, the end-of-track rules and the list operations.
#pragma once

#include <cstdint>

namespace ovix::mp {

enum ELoopType : int32_t {
    kLoopList = 0,
    kLoopTrack = 1,
    kLoopSingle = 2,
    kLoopAB = 3,
    kLoopListOnce = 4,
    kLoopSequential = 5,
    kLoopSingleNext = 6,
};

}  // namespace ovix::mp
