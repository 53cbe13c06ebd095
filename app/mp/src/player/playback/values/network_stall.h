// The stall watch of a playing network track: a track whose position stands
// while it plays (its buffer ran dry, a read waits for the server) shows the
// loading notice instead of a frozen "playing", until it moves again. The
// playback part holds one (playback_part_data.h); the per-frame update looks
// at the position and shows or takes down the notice.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>
#include <utility>

namespace ovix::mp::playback {

class CNetworkStall {
public:
    // What a look at the track's position makes of the watch: the position
    // of `sound` at `now` (the monotonic clock's ms). kMoved: the watch
    // starts again there (another sound, or the position moved); kNoticeEnds:
    // the same, the stall's notice of another sound goes; kResumed: the
    // same, the notice of this sound goes (it sends again); kStands: it
    // stands, not yet 1500 ms or with its notice shown already; kStalled: it
    // has stood 1500 ms, the notice is to show (once).
    enum class EStallStep : uint8_t { kMoved, kNoticeEnds, kResumed, kStands, kStalled };
    EStallStep Step(uint32_t sound, int64_t positionMs, uint64_t now) {
        if (watch_.sound != sound || watch_.positionMs != positionMs) {
            const SWatch before = std::exchange(watch_, {sound, positionMs, now, false});
            if (!before.shown) return EStallStep::kMoved;
            return before.sound == sound ? EStallStep::kResumed : EStallStep::kNoticeEnds;
        }
        if (watch_.shown || now - watch_.sinceMs < kNoticeMs) return EStallStep::kStands;
        watch_.shown = true;
        return EStallStep::kStalled;
    }
    // The stall's notice shows; it is taken down (the watch goes on).
    bool NoticeShown() const { return watch_.shown; }
    void NoticeTakenDown() { watch_.shown = false; }

private:
    static constexpr uint64_t kNoticeMs = 1500;

    // The sound watched, its position when it last moved and the monotonic
    // time of that, and whether its loading notice shows.
    struct SWatch {
        uint32_t sound = 0;
        int64_t positionMs = -1;
        uint64_t sinceMs = 0;
        bool shown = false;
    };
    SWatch watch_;
};

}  // namespace ovix::mp::playback
