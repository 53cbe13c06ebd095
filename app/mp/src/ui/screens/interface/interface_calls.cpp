// The calls the player makes into its screens (player/ports/screen_calls.h)
// that are not a main screen's own: the cards and widgets the player's
// operations keep in step, the song rows of the current track and the
// windows a new preset list rebuilds.
#include "ovixgfx/gui.h"
#include "player/core/player_instance.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/ports/screen_calls.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/song_rows.h"
#include "ui/general/genai_dialog.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/panels/gain_ctrl.h"
#include "ui/widgets/panels/lyrics.h"
#include "ui/widgets/panels/play_ctrl.h"
#include "ui/widgets/panels/playing_now.h"
#include "ui/widgets/panels/track_info.h"
#include "ui/widgets/panels/wait_dac.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp::ui {

// The button pointer is tested on each call, so a main screen without this button makes the call
// do nothing. The on state goes to the button as value 1, off as 0.
void ShowAutoGainButton(bool on) {
    if (gfx::IGUIButton* button = MainScreen().agpButton) button->SetValue(on ? 1 : 0, 0);
}

void RewindMainList() {
    if (ListRoller* roller = MainScreen().listRoller) roller->Rewind();
}

// Works together with ShowRowLengths: while playback is stopped, a row that reports
// ShowsLengthAfterStop is passed over, so a late position such as 0 cannot overwrite its length.
// Once IsPlaying is true, every current row takes the position again.
void ShowRowProgress(const CPlayerScreens& player, int64_t positionMs) {
    UIPListFileEntry::STimeRecord record;
    // Only this slot of the record is filled in here, with the position in milliseconds.
    record.values[3] = positionMs;
    for (UIPListFileEntry* row : player.ScreensPart().CurrentRows()) {
        // A stopped track's rows keep the length they took at its stop
        // until it plays again.
        if (!player.ScreensLayerPorts().IsPlaying() && row->ShowsLengthAfterStop()) continue;
        row->UpdateTime(record, false);
    }
}

void ShowRowLengths(const CPlayerScreens& player) {
    for (UIPListFileEntry* row : player.ScreensPart().CurrentRows()) row->ShowLengthAfterStop();
}

// Hiding when no card is open does nothing, so callers need not check first.
void ShowPlayingNowCard(bool show) {
    if (show) {
        PlayingNowInfoWidget::Show();
    } else if (IDialogWindow* open = WidgetHost().GetPlayingNowWidget()) {
        open->OnBack(true);
    }
}

void ShowSleepMinutesOnCard(int32_t minutes) {
    // A dynamic_cast of a null pointer gives null, so a closed card and a window of another type
    // both end here without a call.
    if (auto* card = dynamic_cast<IPlayingNowInfoWidget*>(WidgetHost().GetPlayingNowWidget()))
        card->SetSleepMinutes(minutes);
}

void UpdateTrackInfoBar() {
    if (auto* bar = dynamic_cast<ITrackInfoWidget*>(WidgetHost().GetTrackInfoBar())) bar->Update();
}

// Takes no player argument, so it looks the screens part up itself and returns quietly while that
// part or its GUI root does not exist. The lyrics view is found by window id on each call, and no
// pointer to it is kept between calls.
void FollowLyrics(bool reset) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (player == nullptr || player->GuiRoot() == nullptr) return;
    gfx::IGUIWindow* window = player->GuiRoot()->FindWindow(LyricsWidget::kWindowId);
    if (auto* view = IDialogWindow::FromObjectAs<LyricsWidget>(window)) view->FollowPosition(reset);
}

void UpdatePlayControls(CPlayerScreens& player) {
    if (auto* controls = dynamic_cast<IPlayCtrlWidget*>(player.ScreensPart().PlayControls()))
        controls->Update();
}

void NoteGainChange() { GainCtrlWidget::NoteGainChange(); }

bool VisualWidgetShown() {
    IWidgetHost& host = WidgetHost();
    // One open widget of the three is enough.
    return host.GetWaveformWidget() != nullptr || host.GetRmsWidget() != nullptr ||
           host.GetSpectrumWidget() != nullptr;
}

bool ClockShown() { return WidgetHost().GetClockWidget() != nullptr; }

void HideClock() {
    if (IDialogWindow* clock = WidgetHost().GetClockWidget()) clock->OnBack(true);
}

void ShowDacModeWindow() { DacModeWidget::Show(); }

void ShowThemeChoice() { ThemeListDialog::Show(); }

void ShowLanguageChoice() { LanguageSelectDialog::Show(); }

bool OpenDialogByWindowId(const char* window_id) {
    // The qualification is required: the bare name would find this function first and call it
    // without end.
    return ovix::mp::OpenDialogByWindowId(window_id) != nullptr;
}

void ShowGeneratedReplyDialog(int32_t kind) { GenAIDialog::Show(kind); }

void DeliverGeneratedResult(const std::string& text, uint32_t promptUnits, uint32_t replyUnits,
                            bool success, uint32_t requestNumber) {
    general::DeliverGenAIResult(text, promptUnits, replyUnits, success, requestNumber);
}

// Rebuilds the window only if it is found and has a list view; a window that is not found is not
// opened.
void RebuildListWindow(gfx::IGUIManager* gui, const char* id) {
    if (gui == nullptr) return;
    IDialogWindow* dialog = IDialogWindow::FromObject(gui->FindWindow(id));
    if (dialog != nullptr && dialog->GetListView() != nullptr) dialog->Rebuild();
}

// The screens' areas make no global service of their own.
void InstallScreenServiceFactories() {}

}  // namespace ovix::mp::ui
