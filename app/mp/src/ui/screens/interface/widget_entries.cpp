// The widgets the player keeps in step with playback: the play-state items
// (the play buttons of the panels, whose state follows playback) and the
// animated widgets with their frame-interval requests, the refresh of the
// play controls when playback changes, the end of the skip a held next or
// previous runs, and the hold of a time label.
//
// Threads: the main thread, under the global player lock.
#include <algorithm>
#include <cstdint>

#include "ovixgfx/gui_item.h"
#include "player/player.h"
#include "player/state/frame_timers.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/screens/whole_player.h"
#include "ui/widgets/panels/play_ctrl.h"

namespace ovix::mp {

namespace {

// The state a play-state item shows: on while playback runs, else the play
// intent (a start is on its way).
int32_t PlayStateValue(const CPlayer& player) {
    return player.IsPlaying() || player.playWhenLoaded ? 1 : 0;
}

}  // namespace

void CPlayerScreens::AddPlayStateWidget(ovix::gfx::IGUIItem* widget) {
    if (widget == nullptr) return;
    if (std::find(playStateWidgets.begin(), playStateWidgets.end(), widget) ==
        playStateWidgets.end())
        playStateWidgets.push_back(widget);
    widget->SetValue(PlayStateValue(WholePlayer(*this)), 0);
}

void CPlayerScreens::RemovePlayStateWidget(ovix::gfx::IGUIItem* widget) {
    playStateWidgets.erase(std::remove(playStateWidgets.begin(), playStateWidgets.end(), widget),
                           playStateWidgets.end());
}

void CPlayerScreens::RegisterPlayButton(ovix::gfx::IGUIItem* button) { AddPlayStateWidget(button); }

void CPlayerScreens::UnregisterPlayButton(ovix::gfx::IGUIItem* button) {
    RemovePlayStateWidget(button);
}

void CPlayerScreens::AddAnimatedWidget(IDialogWindow* widget, int32_t intervalMs) {
    if (widget == nullptr) return;
    for (const auto& entry : animatedWidgets)
        if (entry.first == widget) return;
    uint64_t handle = 0;
    RequestFrameInterval(handle, intervalMs);
    animatedWidgets.emplace_back(widget, handle);
}

void CPlayerScreens::RemoveAnimatedWidget(IDialogWindow* widget) {
    auto found = std::find_if(animatedWidgets.begin(), animatedWidgets.end(),
                              [widget](const auto& entry) { return entry.first == widget; });
    if (found == animatedWidgets.end()) return;
    uint64_t handle = found->second;
    animatedWidgets.erase(found);
    if (handle != 0) {
        CancelFrameInterval(handle);
        RearmFrameTimer();
    }
}

void CPlayerScreens::SetAnimatedWidgetsRunning(bool running) {
    if (!running && uiSuspended) return;
    for (const auto& entry : animatedWidgets) entry.first->SetAnimationRunning(running);
}

void CPlayerScreens::UpdatePlayControls() {
    auto* controls = dynamic_cast<ui::IPlayCtrlWidget*>(playControls);
    if (controls == nullptr || uiSuspended) return;
    // The slider stays where the finger holds it.
    if (progressSlider != nullptr && !SeekHeld() && !SeekPending())
        progressSlider->SetValue(GetPositionFraction(), 0);
    controls->Update();
}

void CPlayerScreens::EndSkip() {
    DropQueuedTasks(kTaskSkip);
    if (skipFrameRequest != 0) CancelFrameInterval(skipFrameRequest);
    timers[frame::kFrameRateTimer] = {frame::kRechooseDelayMs, 0};
}

void CPlayerScreens::TrackPositionTask(oxautil::EventObject*) {
    if (uiSuspended || ActiveList() == nullptr || CurrentEntry() == nullptr) return;
    // Entry 0: the dialog opens on the track playing now.
    TrackPositionDialogDialog::Show(TrackPositionDialogDialog::SPosition{});
}

void CPlayerScreens::RefreshPlayControls() {
    const int32_t value = PlayStateValue(WholePlayer(*this));
    for (ovix::gfx::IGUIItem* item : playStateWidgets) item->SetValue(value, 0);
    if (auto* controls = dynamic_cast<ui::PlayCtrlWidget*>(playControls)) controls->Refresh();
}

}  // namespace ovix::mp
