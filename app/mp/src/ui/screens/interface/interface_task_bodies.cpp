// Task bodies of interface work other threads ask for: a background job's
// result handed to its receiver on the main thread, and the settings dialog
// opened on the platform's request, the volume sliders brought up to date.
//
// Every body first checks that the node's type and payload size are its own
// and does nothing otherwise.
#include <memory>
#include <string>
#include <utility>

#include "ovixgfx/gui.h"
#include "player/core/task_body_helpers.h"
#include "player/host/interface_screens.h"
#include "player/state/app_state.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/widgets/panels/progress.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {

namespace {

// Task 65's words: the progress kind (0 ends), the count and the total; a
// scan's report carries its source id, files added and folders done.
struct SProgressUpdateArgs {
    int32_t kind;
    int32_t value;
    int32_t total;
};

// The volume sliders are refreshed a second after the request, and once
// more a second later (a system volume may settle late).
constexpr uint32_t kVolumeRefreshDelayMs = 1000;

}  // namespace

void CPlayerInterface::PostVolumeWidgetRefresh(uint8_t once) {
    STaskPayload<kTaskVolumeWidget>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskVolumeWidget>(BodyOf<&CPlayerInterface::VolumeWidgetTask>, &payload);
    if (payload == nullptr) {
        ReleaseTask(task);
        return;
    }
    task_bodies::WriteArgs(payload, once);
    InterfacePorts().TaskQueue().PostTaskReplaceDelayed(task, kVolumeRefreshDelayMs);
}

void CPlayerInterface::VolumeWidgetTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskVolumeWidget>>(task);
    if (payload == nullptr) return;
    InterfacePorts().PlayerDsp().RefreshVolumeWidgets();
    if (task_bodies::ReadArgs<kTaskVolumeWidget, uint8_t>(payload) == 0) PostVolumeWidgetRefresh(1);
}

void CPlayerInterface::DeliverResultTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskDeliverResult>>(task);
    if (payload == nullptr || InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    // The record and the receiver stay the task's: releasing it frees both.
    if (payload->receiver != nullptr) payload->receiver->Deliver(payload->result, 0);
    if (InterfacePorts().Resting()) InterfacePorts().OnUserActivity();
}

void CPlayerInterface::OpenSettingsTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskOpenSettings>>(task) == nullptr ||
        InterfacePorts().PlayerHost().InterfaceSuspended())
        return;
    // Open already: nothing, not even the pulse.
    if (InterfacePorts().GuiRoot() != nullptr &&
        InterfacePorts().GuiRoot()->FindWindow("SETTINGS") != nullptr)
        return;
    CloseOverlays(false);
    SettingsDialog::Show(GetPlatformKind());
    InterfacePorts().PlayerHost().HapticFeedback();
}

void CPlayerInterface::ProgressUpdateTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskProgressUpdate>>(task);
    if (payload == nullptr || InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    const auto args = task_bodies::ReadArgs<kTaskProgressUpdate, SProgressUpdateArgs>(payload);
    auto* widget = dynamic_cast<ui::IProgressWidget*>(ui::WidgetHost().GetProgressWidget());
    if (args.kind != 0) {
        if (widget != nullptr && widget->IsNoticeMode()) {
            // An idle notice takes the kind, which brings its progress up.
            widget->SetMode(args.kind);
            widget->SetNoticeText("");
        } else if (widget == nullptr) {
            widget = dynamic_cast<ui::IProgressWidget*>(ShowProgressWidget(args.kind));
        }
    }
    if (widget == nullptr) return;
    widget->SetCount(args.value);
    widget->SetTotal(args.total);
    // The text moves into the widget; without one its detail stays.
    if (payload->text != nullptr)
        widget->SetPathText(std::unique_ptr<std::string>(std::exchange(payload->text, nullptr)));
}

}  // namespace ovix::mp
