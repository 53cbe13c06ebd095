// The platform's Wi-Fi reachability reports: the post that carries one to the
// main thread, and its body, which keeps the report and takes the network up
// or down with it.
//
// Threads: the post on any thread (only the insertion runs under the task
// queue's mutex); the body on the main thread.
#include <cstdint>

#include "player/core/player_posts.h"
#include "player/host/player_object.h"
#include "player/ports/host_ports.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {

void CPlayerHost::PostWifiState(int32_t reachable, bool replace, uint32_t delayMs) {
    STaskPayload<kTaskReachability>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskReachability>(BodyOf<&CPlayer::WifiStateTask>, &payload);
    if (payload == nullptr) {
        ReleaseTask(task);
        return;
    }
    SetTaskArgs(payload, SWifiStateArgs{reachable});
    task->delay = delayMs;
    if (replace)
        HostPorts().PostTaskReplace(task);
    else
        HostPorts().PostTask(task);
}

void CPlayerHost::WifiStateTask(oxautil::EventObject* task) {
    SWifiStateArgs args{};
    if (!GetTaskArgs<kTaskReachability>(task, args)) return;
    // Coming back while the application goes into the background, suspended
    // and silent: the report waits for the return to the foreground.
    const bool away =
        HostPorts().AppRunState() == 1 && HostPorts().Suspended() && !HostPorts().IsPlaying();
    if (!TakeReachabilityReport(args.reachable != 0, away)) return;
    // Coming up still waits for the network option (the availability's own
    // rule); going down always follows.
    // The LAN view follows the network-state event this sends on a change.
    HostPorts().SetNetworkAvailable(NetworkReachable());
}

}  // namespace ovix::mp
