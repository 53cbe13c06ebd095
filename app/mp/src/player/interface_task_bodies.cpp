// Task bodies of interface work other threads ask for: a background job's
// result handed to its receiver on the main thread.
//
// Every body first checks that the node's type and payload size are its own
// and does nothing otherwise.
#include "player/player.h"
#include "player/task_types.h"

namespace ovix::mp {

void CPlayer::DeliverResultTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskDeliverResult>>(task);
    if (payload == nullptr || uiSuspended) return;
    // The record and the receiver stay the task's: releasing it frees both.
    if (payload->receiver != nullptr) payload->receiver->Deliver(payload->result, 0);
    if (resting) OnUserActivity();
}

}  // namespace ovix::mp
