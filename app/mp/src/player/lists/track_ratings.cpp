// Track ratings: a change takes effect at once in memory (the current
// track's record, the library's rating cache, the platform), while the row
// is written by the task processor a second later, so that a quick series
// of taps on the stars writes it once, with the last value.
#include "player/lists/track_ratings.h"

#include <memory>
#include <string>

#include "db/db.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/lists_ports.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "playlists/source_tasks.h"

namespace ovix::mp {

namespace ratings {

namespace {

using QueueLock = oxa::threads::unique_lock<oxa::threads::mutex>;

// The queued rating writes of the track (every one for track 0). The caller
// holds the queue's mutex.
oxautil::EventQueue::event_list QueuedWrites(oxautil::EventQueue& queue, uint64_t trackId) {
    oxautil::EventQueue::event_list all, mine;
    queue.collect(kBgSetRating, all);
    for (oxautil::EventObject* task : all) {
        const auto* record = TaskPayload<SSetRatingTask>(*task, kBgSetRating);
        if (record != nullptr && (trackId == 0 || record->trackId == trackId)) mine.push_back(task);
    }
    return mine;
}

}  // namespace

bool PostRatingWrite(CTaskProcessor& processor, uint64_t trackId, int32_t rating,
                     uint32_t delayMs) {
    SSetRatingTask record;
    record.head.handler = &OnSetRating;
    record.trackId = trackId;
    record.rating = rating;
    oxautil::EventObject* task = NewTask(kBgSetRating, record);
    oxautil::EventQueue::event_list taken;
    {
        oxautil::EventQueue& queue = processor.Queue();
        QueueLock lock(queue.mutex());
        taken = QueuedWrites(queue, trackId);
        for (oxautil::EventObject* old : taken) queue.unlink(old);
        if (task != nullptr) {
            task->delay = delayMs;
            queue.add(task);
        }
    }
    for (oxautil::EventObject* old : taken) CTaskProcessor::ReleaseTask(old);
    if (task == nullptr) return false;
    processor.Wake();
    return true;
}

uint32_t CountQueuedWrites(CTaskProcessor& processor, uint64_t trackId) {
    oxautil::EventQueue& queue = processor.Queue();
    QueueLock lock(queue.mutex());
    return static_cast<uint32_t>(QueuedWrites(queue, trackId).size());
}

}  // namespace ratings

void CPlayerLists::SetTrackRating(uint64_t trackId, int32_t rating, bool store) {
    if (trackId == 0) return;
    CDb* db = GetPlayerDatabase();
    std::string source;
    if (static_cast<int64_t>(trackId) == GetCurrentTrackId()) {
        if (!Lists().NoteRating(trackId, rating)) return;
        if (db != nullptr) db->SetCachedRating(trackId, rating);
        Ports().GetSoundSourceName(Ports().CurrentSound(), source);
    } else {
        if (db != nullptr) {
            db->SetCachedRating(trackId, rating);
            db->GetTrackFilePath(trackId, source);
        }
    }
    platform::NotifyRatingChanged(static_cast<int64_t>(trackId), source.c_str(), rating);
    if (!store) return;
    if (CTaskProcessor* processor = online::GetTaskProcessor())
        ratings::PostRatingWrite(*processor, trackId, rating);
}

int32_t CPlayerLists::GetCurrentRating() const {
    const int64_t current = GetCurrentTrackId();
    if (current == 0) return 0;
    int32_t recorded = 0;
    if (Lists().RecordedRating(static_cast<uint64_t>(current), recorded)) return recorded;
    CDb* db = GetPlayerDatabase();
    return db != nullptr ? db->FindCachedRating(static_cast<uint64_t>(current)) : 0;
}

}  // namespace ovix::mp
