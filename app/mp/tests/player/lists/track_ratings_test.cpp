// The delayed rating writes in the task processor's queue: a newer change
// of a track takes the place of its queued write, so a burst of changes
// writes once, with the last value; other tracks keep their own.
#include "player/lists/track_ratings.h"

#include <gtest/gtest.h>

#include <vector>

#include "online/task_processor.h"
#include "online/task_records.h"

namespace ovix::mp {
namespace {

// The queued writes, in queue order, as (track, rating).
std::vector<std::pair<uint64_t, int32_t>> Queued(CTaskProcessor& processor) {
    std::vector<std::pair<uint64_t, int32_t>> out;
    oxautil::EventQueue& queue = processor.Queue();
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
    oxautil::EventQueue::event_list all;
    queue.collect(kBgSetRating, all);
    for (oxautil::EventObject* task : all)
        if (const auto* r = TaskPayload<SSetRatingTask>(*task, kBgSetRating))
            out.emplace_back(r->trackId, r->rating);
    return out;
}

TEST(TrackRatings, ANewerChangeReplacesTheQueuedWriteOfItsTrack) {
    struct SCase {
        const char* what;
        std::vector<std::pair<uint64_t, int32_t>> changes;
        std::vector<std::pair<uint64_t, int32_t>> queued;
    };
    const SCase cases[] = {
        {"five changes of one track", {{7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}}, {{7, 5}}},
        {"two tracks", {{7, 4}, {9, 2}}, {{7, 4}, {9, 2}}},
        {"back to the first track", {{7, 4}, {9, 2}, {7, 1}}, {{9, 2}, {7, 1}}},
        {"cleared last", {{7, 4}, {7, 0}}, {{7, 0}}},
    };
    for (const SCase& c : cases) {
        // Not started: posted tasks wait in the queue.
        CTaskProcessor processor;
        for (const auto& [track, rating] : c.changes)
            ASSERT_TRUE(ratings::PostRatingWrite(processor, track, rating)) << c.what;
        EXPECT_EQ(Queued(processor), c.queued) << c.what;
        EXPECT_EQ(ratings::CountQueuedWrites(processor, 0), c.queued.size()) << c.what;
        EXPECT_EQ(ratings::CountQueuedWrites(processor, 7), 1u) << c.what;
        EXPECT_EQ(ratings::CountQueuedWrites(processor, 8), 0u) << c.what;
    }
}

TEST(TrackRatings, AWriteWaitsItsDelay) {
    CTaskProcessor processor;
    ASSERT_TRUE(ratings::PostRatingWrite(processor, 7, 3));
    oxautil::EventQueue& queue = processor.Queue();
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
    oxautil::EventObject* task = queue.find(kBgSetRating);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->delay, ratings::kWriteDelayMs);
}

}  // namespace
}  // namespace ovix::mp
