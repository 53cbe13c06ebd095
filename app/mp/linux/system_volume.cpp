/*
 * Keeps the volume and tells the core's sets from outside changes by two times, one for the last
 * accepted set and one for a report that is running.
 */
#include "linux/system_volume.h"

#include "linux/platform_commands.h"

namespace ovix::mp::host {
namespace {

constexpr int32_t kVolumeScale = 10000;
constexpr int64_t kVolumeReportB = 3;

}  // namespace

CSystemVolume::ESetResult CSystemVolume::SetFromCore(double volume, int64_t now_ms) {
    // With a report begun at 5000, a set at 6000 is still its echo; one at 6001 is not.
    const int64_t notify = notify_at_ms_.load();
    // The core's answer to a report in progress: its own value coming back.
    if (notify != 0 && now_ms - notify < kQuietMs + 1) return ESetResult::kEcho;
    set_at_ms_.store(now_ms);
    if (volume == value_.load()) return ESetResult::kUnchanged;
    value_.store(volume);
    return ESetResult::kChanged;
}

bool CSystemVolume::ChangeFromOutside(double volume, int64_t now_ms, const Send& send) {
    value_.store(volume);
    if (now_ms - set_at_ms_.load() <= kQuietMs) return false;
    // 0 means no report, so a report at time 0 is marked 1.
    notify_at_ms_.store(now_ms == 0 ? 1 : now_ms);
    if (send)
        send(PCMD_SYSTEM_VOLUME, kCommandAtOnce | kCommandOrdinary,
             static_cast<int32_t>(volume * kVolumeScale), kVolumeReportB);
    notify_at_ms_.store(0);
    return true;
}

}  // namespace ovix::mp::host
