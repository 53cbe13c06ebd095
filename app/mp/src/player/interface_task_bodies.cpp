// Task bodies of interface work other threads ask for: a background job's
// result handed to its receiver on the main thread, and the settings dialog
// opened on the platform's request.
//
// Every body first checks that the node's type and payload size are its own
// and does nothing otherwise.
#include "ovixgfx/gui.h"
#include "player/app_state.h"
#include "player/player.h"
#include "player/task_types.h"
#include "ui/dialogs/dialog_entries.h"

namespace ovix::mp {

void CPlayer::DeliverResultTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskDeliverResult>>(task);
    if (payload == nullptr || uiSuspended) return;
    // The record and the receiver stay the task's: releasing it frees both.
    if (payload->receiver != nullptr) payload->receiver->Deliver(payload->result, 0);
    if (resting) OnUserActivity();
}

void CPlayer::OpenSettingsTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskOpenSettings>>(task) == nullptr || uiSuspended) return;
    // Open already: nothing, not even the pulse.
    if (guiRoot != nullptr && guiRoot->FindWindow("SETTINGS") != nullptr) return;
    CloseOverlays(false);
    SettingsDialog::Show(GetPlatformKind());
    HapticFeedback();
}

}  // namespace ovix::mp
