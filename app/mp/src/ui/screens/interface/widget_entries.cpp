// The widgets the player keeps in step with playback: the play-state items
// (the play buttons of the panels and of the current track's song rows,
// whose state follows playback) and the animated widgets with their
// frame-interval requests, the refresh of the play controls when playback
// changes, the end of the skip a held next or previous runs, and the hold
// of a time label.
//
// Threads: the main thread, under the global player lock.
#include <cstdint>

#include "ovixgfx/gui_item.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/state/frame_timers.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/song_rows.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/widgets/panels/play_ctrl.h"

namespace ovix::mp {

namespace {

// The state a play-state item shows: on while playback runs, else the play
// intent (a start is on its way).
int32_t PlayStateValue(const CPlayerInterface& player) {
    return player.InterfacePorts().IsPlaying() || player.InterfacePorts().PlayWhenLoaded() ? 1 : 0;
}

}  // namespace

void AddPlayStateWidget(CPlayerInterface& player, ovix::gfx::IGUIItem* widget) {
    if (widget == nullptr) return;
    player.InterfacePorts().ScreensPart().AddPlayStateWidget(widget);
    widget->SetValue(PlayStateValue(player), 0);
}

void RemovePlayStateWidget(CPlayerInterface& player, ovix::gfx::IGUIItem* widget) {
    player.InterfacePorts().ScreensPart().RemovePlayStateWidget(widget);
}

void CPlayerInterface::RegisterPlayButton(ovix::gfx::IGUIItem* button) {
    AddPlayStateWidget(*this, button);
}

void CPlayerInterface::UnregisterPlayButton(ovix::gfx::IGUIItem* button) {
    RemovePlayStateWidget(*this, button);
}

void AddAnimatedWidget(CPlayerInterface& player, IDialogWindow* widget, int32_t intervalMs) {
    if (widget == nullptr || player.InterfacePorts().ScreensPart().IsAnimated(widget)) return;
    uint64_t handle = 0;
    player.InterfacePorts().RequestFrameInterval(handle, intervalMs);
    player.InterfacePorts().ScreensPart().AddAnimated(widget, handle);
}

void RemoveAnimatedWidget(CPlayerInterface& player, IDialogWindow* widget) {
    uint64_t handle = player.InterfacePorts().ScreensPart().RemoveAnimated(widget);
    if (handle != 0) {
        player.InterfacePorts().CancelFrameInterval(handle);
        player.InterfacePorts().RearmFrameTimer();
    }
}

void CPlayerInterface::SetAnimatedWidgetsRunning(bool running) {
    if (!running && InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    for (const auto& entry : InterfacePorts().ScreensPart().Animated())
        entry.first->SetAnimationRunning(running);
}

void CPlayerInterface::UpdatePlayControls() {
    auto* controls =
        dynamic_cast<ui::IPlayCtrlWidget*>(InterfacePorts().ScreensPart().PlayControls());
    if (controls == nullptr || InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    // The slider stays where the finger holds it.
    ovix::gfx::IGUIItem* slider = InterfacePorts().ScreensPart().PositionSlider();
    if (slider != nullptr && !InterfacePorts().SeekHeld() && !InterfacePorts().SeekPending())
        slider->SetValue(InterfacePorts().GetPositionFraction(), 0);
    controls->Update();
}

void CPlayerInterface::EndSkip() {
    InterfacePorts().DropQueuedTasks(kTaskSkip);
    InterfacePorts().EndSkipFrames();
    InterfacePorts().RechooseFrameRateLater();
}

// Task 94: a time label held for 1000 ms opens the current entry's track
// position dialog.
void CPlayerInterface::TrackPositionTask(oxautil::EventObject*) {
    if (InterfacePorts().PlayerHost().InterfaceSuspended() ||
        InterfacePorts().PlayerLists().ActiveList() == nullptr ||
        InterfacePorts().CurrentEntry() == nullptr)
        return;
    // Entry 0: the dialog opens on the track playing now.
    TrackPositionDialogDialog::Show(TrackPositionDialogDialog::SPosition{});
}

void CPlayerInterface::RefreshPlayControls() {
    const int32_t value = PlayStateValue(*this);
    for (ovix::gfx::IGUIItem* item : InterfacePorts().ScreensPart().PlayStateWidgets())
        item->SetValue(value, 0);
    // The rows of the current track show its play state as well: they took
    // it when they were bound or the track started, and a pause, a stop at
    // the list's end or a play again of the same track changes it with no
    // track change. A row left at pause would take its next tap for a pause.
    const uint8_t playing = InterfacePorts().IsPlaying() ? 1 : 0;
    for (UIPListFileEntry* row : InterfacePorts().ScreensPart().CurrentRows())
        row->SetPlaying(&playing);
    if (auto* controls =
            dynamic_cast<ui::PlayCtrlWidget*>(InterfacePorts().ScreensPart().PlayControls()))
        controls->Refresh();
}

}  // namespace ovix::mp
