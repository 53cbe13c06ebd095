// Linux hosts: whether the picture the last frame drew is the one the screen
// settles on, so that a host can take its screenshot then and not while
// something is still moving or waiting to change it.
#include "ovixgfx/device.h"
#include "oxautil/eventobject.h"
#include "player/app_entry.h"
#include "player/gui_build.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "player/task_types.h"
#include "uikit/image_items.h"

extern "C" bool APP_IsSteady() {
    ovix::mp::PlayerLockScope lock;
    ovix::mp::CPlayer* player = ovix::mp::GetPlayer();
    if (player == nullptr || !ovix::mp::ui::IsGuiBuilt() || player->uiSuspended ||
        player->inBackground)
        return false;
    // A rebuild or release still to run changes the picture; so does a track
    // still opening (its texts, its art, the play controls' times).
    if (ovix::mp::ui::IsRebuildRequested() || ovix::mp::ui::IsReleaseRequested()) return false;
    if (player->IsBusy()) return false;
    if (ovix::gfx::IDevice* device = ovix::mp::util::PlayerDevice())
        if (device->CountRunningAnimators() != 0) return false;
    oxautil::EventQueue& queue = player->GetTaskQueue();
    oxa::threads::unique_lock<oxa::threads::mutex> guard(queue.mutex());
    if (queue.ready().count != 0) return false;
    // Only delayed tasks are left (ready is empty): the picture waits for
    // those that may draw.
    oxautil::EventQueue::iterator delayed(queue);
    for (oxautil::EventObject* task = delayed.first(); task != nullptr; task = delayed.next())
        if (!ovix::mp::TaskDrawsNothing(task->event_type)) return false;
    return true;
}
