// Linux hosts: whether the picture the last frame drew is the one the screen
// settles on, so that a host can take its screenshot then and not while
// something is still moving or waiting to change it.
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixgfx/device.h"
#include "oxautil/eventobject.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/app_entry.h"
#include "player/ports/gui_build.h"
#include "player/start/start_services.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/task_types.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/widgets/meters/rms.h"
#include "ui/widgets/panels/library_category.h"
#include "ui/widgets/panels/top_ctrls.h"
#include "ui/widgets/panels/track_category.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"

namespace {

using ovix::mp::CPlayerInterface;

// A reachability report draws only through the network's availability. Its
// coming up starts what needs the network (the remote link, the analysis
// queues' network jobs, the FTP share), none of which shows on its own,
// unless network devices are looked for at once: for an open chooser of them
// or for the media server and renderer options. Its going down checks the
// library's network sources again, which may change the lists.
bool ReachabilityDrawsNothing(const CPlayerInterface& player, oxautil::EventObject* task) {
    ovix::mp::SWifiStateArgs args{};
    if (!ovix::mp::GetTaskArgs<ovix::mp::kTaskReachability>(task, args)) return false;
    // The availability the report leads to: up only with the network
    // option on (else as it is), down whenever unreachable.
    const bool now = player.InterfacePorts().NetworkAvailable();
    bool after = now;
    if (args.reachable == 0)
        after = false;
    else if (player.InterfacePorts().PlayerHost().Settings().OptNetwork)
        after = true;
    if (after == now) return true;
    return after && !player.InterfacePorts().ScreensPart().UpnpChoosers().AnyOpen() &&
           !player.InterfacePorts().PlayerHost().Settings().UPnPDMR &&
           !player.InterfacePorts().PlayerHost().Settings().UPnPDMS;
}

// The lists refresh rebuilds the library views unless the browser was built
// after it was asked for (and none is held back) and starts the art again
// when asked: with neither to do it draws nothing. Its main-list part has no
// list to refresh (the main screen's pages hold none of their own).
bool ListsRefreshDrawsNothing(const CPlayerInterface& player, oxautil::EventObject* task) {
    ovix::mp::SListsRefreshArgs args{};
    if (!ovix::mp::GetTaskArgs<ovix::mp::kTaskListsRefresh>(task, args)) return false;
    const bool builtSinceAsk = player.InterfacePorts().ScreensPart().BrowserBuiltSinceRefreshAsk();
    return builtSinceAsk && !player.InterfacePorts().PlayerHost().InterfaceSuspended() &&
           !player.InterfacePorts().PlayerLists().BrowserRebuildPending() && args.resetArt == 0;
}

// The volume sliders' refresh reads the level again and moves the sliders
// to the levels held: only a level that moved since changes the picture (the
// other levels' changes move their sliders as they are made).
bool VolumeRefreshDrawsNothing(const CPlayerInterface& player) {
    return player.InterfacePorts().PlayerDsp().VolumeLevelToShow() ==
           player.InterfacePorts().PlayerDsp().VolumeLevel();
}

// A named command (a first start's prompt, a desktop's request) waits while
// a dialog is open and is posted again: until the dialog closes, which
// changes the picture itself, it draws nothing.
bool NamedCommandDrawsNothing(const CPlayerInterface& player) { return player.HasOpenDialogs(); }

// The control point's idle check, queued minutes ahead while it runs, stops
// it (the choosers' and outputs' rows change) only while no chooser of
// network devices is open; with one open it only queues itself again. A
// restart always may draw.
bool IdleCheckDrawsNothing(const CPlayerInterface& player, oxautil::EventObject* task) {
    ovix::mp::SNetOutputRestartArgs args{};
    if (!ovix::mp::GetTaskArgs<ovix::mp::kTaskNetOutputRestart>(task, args)) return false;
    return args.restart == 0 && player.InterfacePorts().ScreensPart().UpnpChoosers().AnyOpen();
}

// A posted call may run anything, so it may draw, but for the recorder's
// set-up: queued for the frames after the start's first, it only lists the
// inputs (into the log) and chooses one, and the first picture does not
// wait for it.
bool PostedCallDrawsNothing(oxautil::EventObject* task) {
    ovix::mp::SPostedCallArgs call{};
    return ovix::mp::GetTaskArgs<ovix::mp::kTaskCall>(task, call) &&
           ovix::mp::IsRecorderSetupCall(call.key);
}

bool QueuedTaskDrawsNothing(const CPlayerInterface& player, oxautil::EventObject* task) {
    const uint32_t type = task->event_type;
    if (ovix::mp::TaskDrawsNothing(type)) return true;
    if (type == ovix::mp::kTaskCall) return PostedCallDrawsNothing(task);
    if (!ovix::mp::TaskDrawsWhenItChanges(type)) return false;
    switch (type) {
        case ovix::mp::kTaskReachability:
            return ReachabilityDrawsNothing(player, task);
        case ovix::mp::kTaskListsRefresh:
            return ListsRefreshDrawsNothing(player, task);
        case ovix::mp::kTaskNamedCommand:
            return NamedCommandDrawsNothing(player);
        case ovix::mp::kTaskVolumeWidget:
            return VolumeRefreshDrawsNothing(player);
        case ovix::mp::kTaskNetOutputRestart:
            return IdleCheckDrawsNothing(player, task);
        default:
            return false;
    }
}

// An image on its way: a texture decoding on the loader thread, or the
// artwork of a library row still looked up by the task processor (its answer
// comes back as a task, then loads as a texture).
bool ImageOnItsWay() {
    if (ovix::mp::util::ImageLoadsInFlight() != 0) return true;
    ovix::mp::CTaskProcessor* processor = ovix::mp::online::GetTaskProcessor();
    return processor != nullptr && processor->IsQueuedOrRunning(ovix::mp::kBgLoadArtwork);
}

// A category strip on its way in or out moves by its own frames' ticks, which
// no animator counts.
bool CategoryStripSliding() {
    ovix::mp::ui::IWidgetHost& host = ovix::mp::ui::WidgetHost();
    if (auto* strip =
            dynamic_cast<ovix::mp::ui::LibraryCategoryWidget*>(host.GetLibraryCategoryWidget()))
        if (strip->Sliding()) return true;
    auto* bar = dynamic_cast<ovix::mp::ui::TrackCategoryWidget*>(host.GetTrackCategoryWidget());
    return bar != nullptr && bar->Sliding();
}

// A dialog's list still rolling: the hint that shows a list can scroll (it
// opens two rows down and rolls back to the first), or a fling's coast,
// moves by the roller's own clock, which no animator counts either.
bool DialogListRolling(const CPlayerInterface& player) {
    if (player.InterfacePorts().GuiRoot() == nullptr) return false;
    for (ovix::gfx::IGUIWindow* window : player.InterfacePorts().GuiRoot()->GetWindows()) {
        if (window == nullptr || window->IsClosing()) continue;
        ovix::mp::IDialogWindow* dialog = ovix::mp::IDialogWindow::FromObject(window);
        ovix::mp::ListView* list = dialog != nullptr ? dialog->GetListView() : nullptr;
        if (list != nullptr && list->GetRoller().IsCoasting()) return true;
    }
    return false;
}

// So does the top strip, with its handle.
bool TopStripSliding(const CPlayerInterface& player) {
    const auto* strip = dynamic_cast<const ovix::mp::ui::TopCtrlWidget*>(
        player.InterfacePorts().ScreensPart().TopControls());
    return strip != nullptr && strip->Sliding();
}

}  // namespace

extern "C" bool APP_IsSteady() {
    ovix::mp::PlayerLockScope lock;
    ovix::mp::CPlayerInterface* player = ovix::mp::GetPlayerPart<CPlayerInterface>();
    if (player == nullptr || !ovix::mp::ui::IsGuiBuilt() ||
        player->InterfacePorts().PlayerHost().InterfaceSuspended() ||
        player->InterfacePorts().PlayerHost().InBackground())
        return false;
    // A rebuild or release still to run changes the picture; so does a track
    // still opening (its texts, its art, the play controls' times).
    if (ovix::mp::ui::IsRebuildRequested() || ovix::mp::ui::IsReleaseRequested()) return false;
    if (player->InterfacePorts().IsBusy()) return false;
    if (ovix::gfx::IDevice* device = ovix::mp::util::PlayerDevice())
        if (device->CountRunningAnimators() != 0) return false;
    // What moves by the clock rather than by an animator: the level meter's
    // needle on its way down, the art fading in.
    if (ovix::mp::ui::IRmsWidget* meter = ovix::mp::ui::WidgetHost().GetRmsWidget())
        if (meter->IsMovingToRest()) return false;
    if (IsAlbumArtSettling(*player)) return false;
    if (CategoryStripSliding() || TopStripSliding(*player) || DialogListRolling(*player))
        return false;
    if (ImageOnItsWay()) return false;
    // A library update held back while a scan or a track open runs: the
    // library reloads once they are done, with nothing queued meanwhile.
    if (player->InterfacePorts().PlayerLists().DeferredDbUpdates() != 0) return false;
    oxautil::EventQueue& queue = player->InterfacePorts().GetTaskQueue();
    oxa::threads::unique_lock<oxa::threads::mutex> guard(queue.mutex());
    if (queue.ready().count != 0) return false;
    // Only delayed tasks are left (ready is empty): the picture waits for
    // those that may draw.
    oxautil::EventQueue::iterator delayed(queue);
    for (oxautil::EventObject* task = delayed.first(); task != nullptr; task = delayed.next())
        if (!QueuedTaskDrawsNothing(*player, task)) return false;
    return true;
}
