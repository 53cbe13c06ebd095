// The main screen's panels: which page the swiped layer rests on, the play
// controls made on first use and shown on the first page, the arrangement of
// the panels after a refresh or a page change, the auto-hide, and closing
// the overlays a tap outside them dismisses.
//
// Threads: the main thread, under the global player lock.
#include <cstdint>

#include "ovixgfx/slider.h"
#include "player/frame_timers.h"
#include "player/main_screen.h"
#include "player/main_screen_controls.h"
#include "player/player.h"
#include "player/process_services.h"
#include "services/seam_log.h"
#include "ui/widgets/gain_ctrl.h"
#include "ui/widgets/lookup_ctrl.h"
#include "ui/widgets/play_ctrl.h"
#include "ui/widgets/track_category.h"
#include "ui/widgets/track_info.h"
#include "ui/widgets/widget_host.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {

namespace {

// The page table: the first page (now playing, with the play controls) at
// the layer's origin, the controls page one page width to the left, the
// library two.
constexpr int32_t kPageTable[3] = {0, -1, -2};
// The page row's y.
constexpr int32_t kHomeHeight = 0;

bool RestsOnPage(const CPlayer& player, int32_t k) {
    if (player.uiSuspended || ui::MainScreen().moveLayer == nullptr) return false;
    const util::SMainScreenPage& page = util::MainScreenPage();
    const int32_t width = ui::CurrentMainLayout().pageWidth;
    return page.offset[0] == kPageTable[k] * width && page.offset[1] == kHomeHeight;
}

ui::IPlayCtrlWidget* PlayControlsOf(CPlayer& player) {
    return dynamic_cast<ui::IPlayCtrlWidget*>(player.playControls);
}

// SEAM: the top controls strip comes with its widget; nothing is shown yet.
void ShowTopStrip() { MP_SEAM("top controls widget"); }

void HideLibraryCategoryBar() {
    if (IDialogWindow* strip = ui::WidgetHost().GetLibraryCategoryWidget()) strip->OnBack(true);
}

// SEAM: the top-bar and DSP panels come with their widgets; nothing to close yet.
void CloseTopBarAndDspPanels() { MP_SEAM("top-bar and DSP panels"); }

void HideLetterLookup() {
    if (ui::LookupCtrlWidget* lookup = ui::WidgetHost().GetLookupWidget()) lookup->OnBack(true);
}

}  // namespace

bool CPlayer::IsScreenPage0() const { return RestsOnPage(*this, 0); }

bool CPlayer::IsScreenPage1() const { return RestsOnPage(*this, 1); }

bool CPlayer::IsScreenPage2() const { return RestsOnPage(*this, 2); }

void CPlayer::ShowPlayControls() {
    if (uiSuspended || uiVisibility != frame::kUiVisible || CountOpenDialogs() != 0 ||
        !IsScreenPage0())
        return;
    if (ui::IPlayCtrlWidget* controls = PlayControlsOf(*this)) {
        controls->OnBack(false);
        if (gfx::IGUIWindow* window = controls->GetWindow()) {
            const gfx::SGUIWindowParams p = {ui::PlayCtrlWidget::kEventTouched, 0, 0};
            window->PostEvent(2, &p);
        }
        return;
    }
    // The panel keeps its slot itself (the widget host's SetPlayControls);
    // a failed open leaves it empty for the next call.
    ui::PlayCtrlWidget::Show(false);
}

void CPlayer::ShowTopControls() {
    if (uiSuspended || uiVisibility != frame::kUiVisible || CountOpenDialogs() != 0) return;
    ShowTopStrip();
}

void CPlayer::ShowMainPanel() {
    if (util::IsShuttingDown() || closing || uiSuspended) return;
    ShowPlayControls();
    ShowTopControls();
}

void CPlayer::ArrangePanels() {
    // Page tests only while the interface is up. The first page shows the
    // play controls; elsewhere the first page's overlays and the keyboard
    // go.
    if (!uiSuspended && IsScreenPage0()) {
        ShowPlayControls();
        ShowTopControls();
        ui::CloseGainControl(*this);
        HideLetterLookup();
    } else {
        if (!uiSuspended && (IsScreenPage1() || IsScreenPage2())) ShowTopControls();
        if (uiSuspended || !IsScreenPage1()) HideLibraryCategoryBar();
        ui::CloseGainControl(*this);
        HideLetterLookup();
        CloseKeyboard();
    }
    if (uiVisibility != frame::kUiVisible) {
        if (ui::IPlayCtrlWidget* controls = PlayControlsOf(*this)) controls->OnBack(true);
    }
    timers[frame::kFrameRateTimer] = {frame::kRechooseDelayMs, 0};
}

void CPlayer::AutoHidePlayControls() {
    if (ui::IPlayCtrlWidget* controls = PlayControlsOf(*this)) controls->OnBack(true);
}

void CPlayer::CloseOverlays(bool closeMainPanels) {
    if (closeMainPanels) CloseTopBarAndDspPanels();
    ui::CloseGainControl(*this);
    HideLetterLookup();
    if (keyboard.visible) KeyboardEnter();
}

void CPlayer::OnPlayControlsOpened() {
    if (util::IsShuttingDown()) return;
    // The track info bar gives the play controls its place.
    if (IDialogWindow* bar = ui::WidgetHost().GetTrackInfoBar()) bar->OnBack(true);
    const ui::SBusArg none{0, 0};
    DispatchOnBus("DEVENT_TYPE__MAIN_SCR_CHANGED", &none);
}

void CPlayer::OnPlayControlsClosed() {
    if (util::IsShuttingDown() || uiReleasing) return;
    // The track info bar takes the place back; without one a new bar is made.
    if (IDialogWindow* bar = ui::WidgetHost().GetTrackInfoBar())
        bar->OnBack(false);
    else if (!uiSuspended)
        ui::TrackInfoWidget::Show(false);
    const ui::SBusArg none{0, 0};
    DispatchOnBus("DEVENT_TYPE__MAIN_SCR_CHANGED", &none);
}

}  // namespace ovix::mp

namespace ovix::mp {

IDialogWindow* CPlayer::ShowGainControl(bool touched) {
    if (uiSuspended) return nullptr;
    return ui::GainCtrlWidget::Show(touched);
}

// The volume layer shows the volume slider, or the preamp slider, or (for
// the gain panel) the global-volume slider alone.
void CPlayer::SetVolumeLayerMode(bool preamp, bool global) {
    ui::SMainScreen& screen = ui::MainScreen();
    const bool shown[3] = {!preamp && !global, preamp && !global, global};
    ui::SMainSlider* sliders[3] = {&screen.volume, &screen.preamp, &screen.global};
    for (int i = 0; i < 3; ++i)
        if (sliders[i]->slider != nullptr) sliders[i]->slider->SetVisible(shown[i] ? 1 : 0);
    if (guiRoot != nullptr) RefreshVolumeDisplay();
}

// The play controls' category button: the bar comes (or comes back).
void CPlayer::ToggleTrackCategoryWidget() {
    if (!uiSuspended) ui::TrackCategoryWidget::Show();
}

// The normal display: the preamp slider when the user chose it, else the
// volume slider.
void CPlayer::RestoreVolumeLayer() { SetVolumeLayerMode(rowValues.gainSliderShown, false); }

}  // namespace ovix::mp
