// The player's background services: the updater that runs the frames while
// the surface is gone, and the stop of the background threads at shut-down.
#include "fs/web_files.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "player/core/background_updater.h"
#include "player/core/core_part.h"

namespace ovix::mp {

namespace {

constexpr int32_t kUpdaterRunning = 1;
constexpr int32_t kUpdaterFailed = 0;

// At shut-down the web files' parked connections close with their handles,
// before the task processor that sweeps them stops.
void ResetWebFileClient() { fs::ClearWebHandles(); }

}  // namespace

int32_t CPlayerCore::StartPassiveUpdater() {
    if (passiveUpdater != nullptr) return kUpdaterRunning;
    passiveUpdater = std::make_unique<CPlayerPassiveUpdater>(*backgroundHost_);
    if (!passiveUpdater->Start()) {
        StopPassiveUpdater();
        return kUpdaterFailed;
    }
    return kUpdaterRunning;
}

void CPlayerCore::StopPassiveUpdater() {
    if (passiveUpdater == nullptr) return;
    passiveUpdater->Stop();
    passiveUpdater.reset();
}

int32_t CPlayerCore::GetFrameIntervalBackground() const {
    return static_cast<int32_t>(BackgroundFrameInterval(suspended, playing));
}

void CPlayerCore::StopBackgroundServices() {
    ResetWebFileClient();
    StopPassiveUpdater();
    if (CTaskProcessor* processor = online::GetTaskProcessor()) processor->Stop();
}

}  // namespace ovix::mp
