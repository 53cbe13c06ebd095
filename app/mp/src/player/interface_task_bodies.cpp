// Task bodies of interface work other threads ask for: a background job's
// result handed to its receiver on the main thread, and the settings dialog
// opened on the platform's request, the volume sliders brought up to date.
//
// Every body first checks that the node's type and payload size are its own
// and does nothing otherwise.
#include "ovixgfx/gui.h"
#include "player/app_state.h"
#include "player/player.h"
#include "player/task_body_helpers.h"
#include "player/task_queue.h"
#include "player/task_types.h"
#include "ui/dialogs/dialog_entries.h"

namespace ovix::mp {

namespace {

// The volume sliders are refreshed a second after the request, and once
// more a second later (a system volume may settle late).
constexpr uint32_t kVolumeRefreshDelayMs = 1000;

}  // namespace

void CPlayer::PostVolumeWidgetRefresh(uint8_t once) {
    STaskPayload<kTaskVolumeWidget>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskVolumeWidget>(&CPlayer::VolumeWidgetTask, &payload);
    if (payload == nullptr) {
        ReleaseTask(task);
        return;
    }
    task_bodies::WriteArgs(payload, once);
    taskQueue->PostTaskReplaceDelayed(task, kVolumeRefreshDelayMs);
}

void CPlayer::VolumeWidgetTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskVolumeWidget>>(task);
    if (payload == nullptr) return;
    RefreshVolumeWidgets();
    if (task_bodies::ReadArgs<kTaskVolumeWidget, uint8_t>(payload) == 0) PostVolumeWidgetRefresh(1);
}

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
