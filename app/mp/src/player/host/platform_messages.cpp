// The named interface messages the player sends the platform shell (callback
// 18): at once, or through a task of its own so that the shell hears them
// from the frame, after the work that caused them.
#include "player/core/task_body_helpers.h"
#include "player/host/host_part.h"
#include "player/host/player_object.h"
#include "player/ports/host_ports.h"
#include "player/ports/platform_callbacks.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {

namespace {

// The delay of a queued message.
constexpr int32_t kPlatformMessageDelayMs = 1;

// The payload's argument: the message name, static text (not owned).
struct SPlatformMessageArgs {
    const char* name;
};

}  // namespace

void CPlayerHost::PostPlatformMessage(const char* name, bool immediate) {
    if (name == nullptr) return;
    if (immediate) {
        platform::PostUiMessage(name, "");
        return;
    }
    STaskPayload<kTaskPlatformMessage>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskPlatformMessage>(BodyOf<&CPlayer::PlatformMessageTask>, &payload);
    if (payload == nullptr) {
        ReleaseTask(task);
        return;
    }
    task_bodies::WriteArgs(payload, SPlatformMessageArgs{name});
    HostPorts().PostTaskDelayed(task, kPlatformMessageDelayMs);
}

void CPlayerHost::SendPlatformMessageNow(const char* name) {
    if (name == nullptr) return;
    HostPorts().RunQueuedTasksNow(kTaskPlatformMessage);
    platform::PostUiMessage(name, "");
}

void CPlayerHost::PlatformMessageTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskPlatformMessage>>(task);
    if (payload == nullptr) return;
    const auto args = task_bodies::ReadArgs<kTaskPlatformMessage, SPlatformMessageArgs>(payload);
    if (args.name != nullptr) platform::PostUiMessage(args.name, "");
}

}  // namespace ovix::mp
