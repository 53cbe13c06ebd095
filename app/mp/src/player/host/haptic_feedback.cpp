// The haptic feedback of a button press: asked for on the main thread, it
// is posted as a task (at most one waits; presses in a burst vibrate once)
// whose body calls the platform's vibration with the configured duration.
#include "player/host/player_object.h"
#include "player/ports/host_ports.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {

namespace {

// How long a press waits for the next one before the vibration.
constexpr uint32_t kHapticDelayMs = 16;

}  // namespace

void CPlayerHost::HapticFeedback() {
    if (!Vibrator() || InterfaceSuspended()) return;
    oxautil::EventObject* task = MakeTaskOf<kTaskHaptic>(BodyOf<&CPlayer::HapticTask>);
    task->delay = kHapticDelayMs;
    HostPorts().TaskQueue().PostTaskReplace(task);
}

void CPlayerHost::HapticTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskHaptic>>(task) == nullptr) return;
    platform::Vibrate(Settings().VibratorDur);
}

}  // namespace ovix::mp
