// The rating record of the current track, and the delayed writer of rating
// rows: a burst of changes to one track within the write delay stores the
// row once, with the last value.
#pragma once

#include <cstdint>

namespace ovix::mp {

class CTaskProcessor;

// The current track's rating while it has one; the player holds it through
// one shared pointer and drops it when the rating goes to 0.
struct SRating {
    uint64_t trackId = 0;
    int32_t rating = 0;
    int32_t applied = 0;  // the rating last applied (0 in a new record)
};

namespace ratings {

// How long a rating change waits before its row is written.
constexpr uint32_t kWriteDelayMs = 1000;

// Takes every queued rating write of the track out of the processor's queue
// and queues a new one for `rating` (0 removes the row), `delayMs` later.
// False when the processor is missing or the task could not be made.
bool PostRatingWrite(CTaskProcessor& processor, uint64_t trackId, int32_t rating,
                     uint32_t delayMs = kWriteDelayMs);

// The number of queued rating writes of the track (0 for 0: every track).
uint32_t CountQueuedWrites(CTaskProcessor& processor, uint64_t trackId);

}  // namespace ratings
}  // namespace ovix::mp
