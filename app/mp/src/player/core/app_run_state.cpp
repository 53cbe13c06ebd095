// The application's run state as the platform reports it (0 active, 1
// inactive, 2 in the background with work to finish) and the silent output
// that keeps the process alive meanwhile. The network and output
// consequences of a change are the run-state command's; here the state is
// stored and the keep-alive started or let go.
#include <utility>

#include "oxalib/interfaces.h"
#include "player/core/core_part.h"
#include "player/core/core_part_data.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {

namespace {

constexpr int32_t kRunActive = 0;
constexpr int32_t kRunInactive = 1;
constexpr int32_t kRunBackgroundWork = 2;

}  // namespace

void CPlayerCore::SetAppRunState(int32_t state) {
    core::CCorePart& part = CorePart();
    const int32_t previous = part.AppRunState();
    part.NoteAppRunState(state);
    if (state == kRunBackgroundWork) {
        if (EnterBackgroundKeepAlive()) return;
        // Nothing to keep alive for: the application is merely inactive.
        state = kRunInactive;
        part.NoteAppRunState(state);
    }
    // Back to the foreground from the background with or without work: the
    // silent output and its terminate checks are not needed any more.
    const bool activated = state == kRunActive && previous != kRunActive;
    const bool deactivated = state == kRunInactive && previous != kRunInactive;
    if (!activated && !deactivated) return;
    if (ovix::IDestroyable* output = part.TakeKeepAlive()) output->Destroy();
    DropQueuedTasks(kTaskTerminateCheck);
    PostNowPlayingUpdate();
}

int32_t CPlayerCore::AppRunState() const { return CorePart().AppRunState(); }

bool CPlayerCore::HoldsKeepAlive() const { return CorePart().HoldsKeepAlive(); }

void CPlayerCore::ReleaseBackgroundKeepAlive() {
    ovix::IDestroyable* output = CorePart().TakeKeepAlive();
    if (output == nullptr) return;
    output->Destroy();
    DropQueuedTasks(kTaskTerminateCheck);
    PostNowPlayingUpdate();
}

}  // namespace ovix::mp
