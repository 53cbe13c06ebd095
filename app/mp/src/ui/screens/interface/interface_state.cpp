// The interface state the frame interval depends on: the visibility of the
// player's screen, the drawing pause on a static screen, the sleep timer and
// its display value, the busy indicators and the vibration options.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "analysis/recorder/recorder.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "player/core/event_bus.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/host/touch_pointer.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/widgets/controls/bottom_ctrls.h"
#include "ui/widgets/controls/list_sort.h"
#include "ui/widgets/controls/lookup_ctrl.h"
#include "ui/widgets/meters/frequency_widget.h"
#include "ui/widgets/meters/rms.h"
#include "ui/widgets/meters/waveform.h"
#include "ui/widgets/panels/clock.h"
#include "ui/widgets/panels/gain_ctrl.h"
#include "ui/widgets/panels/library_category.h"
#include "ui/widgets/panels/play_ctrl.h"
#include "ui/widgets/panels/playing_now.h"
#include "ui/widgets/panels/top_ctrls.h"
#include "ui/widgets/panels/track_category.h"
#include "ui/widgets/panels/track_info.h"
#include "ui/widgets/panels/wait_dac.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

using namespace frame;

constexpr int32_t kSleepNoticeMs = 2000;
constexpr int32_t kSleepBlinkMs = 250;
// The sleep button steps by a quarter of an hour up to an hour and a half.
constexpr int64_t kSleepStepMs = 900000;
constexpr int64_t kSleepLimitMs = 5400000;
// Past this much counted time a press rounds down instead of up.
constexpr int64_t kSleepFreshMs = 59999;

// The screens, widgets and overlays come with the GUI; until then the
// interface never exists while these are asked, and they answer "nothing
// open".

// The library browser opens no pop-up window of its own (its menus and
// choosers are dialogs, which stay as they are): none to close when the
// interface goes idle, none to bring back.
void CloseBrowserPopups() {}
void RestoreBrowserPopups() {}

// The standby clock as the interface leaves a state: leaving the normal
// state shows it (or cancels a pending close of the open one), leaving the
// hidden state closes it. Only with the clock feature on.
void StepClockWidget(const CPlayerInterface& player, bool close) {
    IDialogWindow* clock = ui::WidgetHost().GetClockWidget();
    if (close) {
        if (clock != nullptr) clock->OnBack(true);
    } else if (clock != nullptr) {
        clock->OnBack(false);
    } else if (player.InterfacePorts().PlayerHost().Settings().OptClock) {
        ui::ClockWidget::Show();
    }
}

// Lays the main screen out again for the current orientation: the reported
// one while the screen may rotate, else the docked one.
void RelayoutMainScreen(CPlayerInterface& player) {
    player.ApplyOrientationLayout(
        player.InterfacePorts().PlayerHost().Settings().AutoRotate
            ? player.InterfacePorts().PlayerHost().Orientation()
        : player.InterfacePorts().PlayerHost().Settings().RotateDockLandscape
            ? CPlayerState::kLayoutLandscape
            : CPlayerState::kLayoutPortrait,
        false);
}

bool PlayingNowWidgetOpen() { return ui::WidgetHost().GetPlayingNowWidget() != nullptr; }

// After a visibility change the open card makes way for a new one (unless
// the interface is suspended).
void ReopenPlayingNowWidget(const CPlayerInterface& player) {
    ui::IWidgetHost& host = ui::WidgetHost();
    if (IDialogWindow* open = host.GetPlayingNowWidget()) {
        open->OnBack(true);
        host.SetPlayingNowWidget(nullptr);
    }
    if (!player.InterfacePorts().PlayerHost().InterfaceSuspended())
        ui::PlayingNowInfoWidget::Show();
}

// No operation of the player registers itself as long: its long work runs
// on the background task processor, which the task indicator shows.
bool LongOperationRegistered() { return false; }

// This player's main screen places no icon or frame for the two busy
// indicators (no layout of it names them): their shown state and blink phase
// are kept, and nothing is drawn.
void ShowIndicator(bool, bool, bool) {}

bool RecorderCapturing() {
    const CRecorder* recorder = CRecorder::Instance();
    return recorder != nullptr && recorder->IsCapturing();
}

// The task indicator's busy condition: the background task processor runs or
// holds its play-list recount.
bool TaskProcessorBusy() {
    CTaskProcessor* processor = online::GetTaskProcessor();
    return processor != nullptr && processor->IsQueuedOrRunning(kBgRecountPlaylists);
}

}  // namespace

int32_t SleepTimerMinutesLeft(const core::SIntervalTimer& timer) {
    if (timer.period <= 0) return 0;
    const int64_t left = static_cast<int64_t>(timer.period) - timer.elapsed;
    if (left >= 1000 && left <= kSleepFreshMs) return 1;
    if (left < 1000) return 0;
    const int64_t seconds = left / 1000;
    return static_cast<int32_t>((seconds + seconds % 60) / 60);
}

void CPlayerInterface::SetUiVisibility(int32_t state) {
    screens::CVisibilityStep& step = InterfacePorts().ScreensPart().VisibilityStep();
    const std::optional<int32_t> before = step.Change(state);
    if (!before) return;
    const int32_t old = *before;
    const bool playingNowOpen = PlayingNowWidgetOpen();
    if (old == kUiVisible) {
        if (InterfacePorts().GuiRoot() != nullptr) CloseBrowserPopups();
        const auto result = static_cast<uint8_t>(InterfacePorts().PollPlaybackState());
        if (InterfacePorts().TakePollResult(result)) {
            InterfacePorts().ArmTimer(kIdleSuspendTimer, result != 0 ? kIdleSuspendDelayMs : 0);
            InterfacePorts().PlayerPanels().UpdateMeterWidgets();
            InterfacePorts().RechooseFrameRateLater();
        }
        InterfacePorts().RefreshState();
        StartAlbumArtFade(nullptr);
        if (InterfacePorts().GuiRoot() != nullptr) StepClockWidget(*this, false);
        step.NoteClockStepped();
    } else if (old == kUiHidden) {
        if (step.BeginResume() && InterfacePorts().GuiRoot() != nullptr)
            StepClockWidget(*this, true);
        InterfacePorts().OnResumeFromSuspend();
        if (InterfacePorts().GuiRoot() != nullptr) {
            RelayoutMainScreen(*this);
            RestoreBrowserPopups();
            ArrangePanelsSeenAgain(*this);
        }
        step.EndResume();
    }
    if (playingNowOpen) ReopenPlayingNowWidget(*this);
    InterfacePorts().PlayerPanels().UpdateMeterWidgets();
}

bool CPlayerInterface::IsLongOperationRunning() { return LongOperationRegistered(); }

void CPlayerInterface::SetSleepTimer(const int32_t* timeMs) {
    if (!InterfacePorts().PlayerHost().Settings().OptSleepTimer) return;
    const core::SIntervalTimer& timer = InterfacePorts().Timer(kSleepTimer);
    int64_t period;
    if (timeMs != nullptr) {
        if (*timeMs <= 0) {
            CancelSleepTimer();
            return;
        }
        period = *timeMs;
    } else {
        if (timer.period >= kSleepLimitMs) {
            CancelSleepTimer();
            return;
        }
        const bool runs = timer.period > 0;
        const int64_t left = runs ? static_cast<int64_t>(timer.period) - timer.elapsed : 0;
        const int64_t steps = (left + kSleepStepMs) / kSleepStepMs;
        const bool exact = (left + kSleepStepMs) % kSleepStepMs == 0;
        period = (runs && timer.elapsed > kSleepFreshMs) || exact ? steps * kSleepStepMs
                                                                  : (steps + 1) * kSleepStepMs;
    }
    InterfacePorts().ArmTimer(kSleepTimer, static_cast<int32_t>(period));
    InterfacePorts().ArmTimer(kSleepNoticeTimer, kSleepNoticeMs);
    InterfacePorts().ArmTimer(kSleepBlinkTimer, kSleepBlinkMs);
    const SEventArg on{kEventArgBool, 1};
    InterfacePorts().DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP", &on);
    const SEventArg minutes{kEventArgInt,
                            SleepTimerMinutesLeft(InterfacePorts().Timer(kSleepTimer))};
    InterfacePorts().DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP_VALUE", &minutes);
}

void CPlayerInterface::StartSleepTimer(const int32_t* durationMs) { SetSleepTimer(durationMs); }

void CPlayerInterface::CancelSleepTimer() {
    for (int index : {kSleepTimer, kSleepNoticeTimer, kSleepBlinkTimer, kSleepDisplayTimer})
        InterfacePorts().StopTimer(index);
    if (InterfacePorts().GuiRoot() != nullptr) {
        const SEventArg off{kEventArgBool, 0};
        InterfacePorts().DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP", &off);
    }
}

void CPlayerInterface::UpdateLongOpIndicator(int32_t mode) {
    if (InterfacePorts().GuiRoot() == nullptr) return;
    const bool busy = IsLongOperationRunning();
    screens::CScreensPart& part = InterfacePorts().ScreensPart();
    if (!part.IndicatorShown(screens::EIndicator::kLongOperation) && !busy && mode == -1) return;
    const bool blink = part.StepIndicator(screens::EIndicator::kLongOperation, busy);
    ShowIndicator(busy, blink, false);
    if (InterfacePorts().IsDrawingPaused()) InterfacePorts().RearmFrameTimer();
}

CPlayerState::SIndicatorColours CPlayerInterface::GetIndicatorColours(bool toggle) {
    const CUITheme* theme = GetThemeStore();
    CPlayerState::SIndicatorColours colours;
    UnpackColour(theme != nullptr ? theme->buttonLabelColour : CUITheme::kDefaultButtonLabelColour,
                 1.0f, colours.first.data());
    UnpackColour(theme != nullptr ? theme->buttonLedColour : CUITheme::kDefaultButtonLedColour,
                 1.0f, colours.second.data());
    if (IsLongOperationRunning()) {
        const screens::EIndicator longOp = screens::EIndicator::kLongOperation;
        const bool blink = toggle ? InterfacePorts().ScreensPart().FlipIndicatorBlink(longOp)
                                  : InterfacePorts().ScreensPart().IndicatorBlink(longOp);
        if (blink) colours.first = {1.0f, 1.0f, 0.0f, 1.0f};
        colours.second = {1.0f, 1.0f, 0.8f, 1.0f};
    }
    return colours;
}

void CPlayerInterface::UpdateBusyIndicator(int32_t mode) {
    if (InterfacePorts().GuiRoot() == nullptr) return;
    const bool busy = TaskProcessorBusy();
    screens::CScreensPart& part = InterfacePorts().ScreensPart();
    if (!busy && !part.IndicatorShown(screens::EIndicator::kTasks) && mode == -1) return;
    const bool blink = part.StepIndicator(screens::EIndicator::kTasks, busy);
    ShowIndicator(busy, blink, true);
    if (InterfacePorts().IsDrawingPaused()) InterfacePorts().RearmFrameTimer();
}

bool IsMainScreenWidget(const CPlayerInterface& player, IDialogWindow* window) {
    if (window == nullptr) return false;
    ui::IWidgetHost& host = ui::WidgetHost();
    // The panels the main screen lays over its own pages; any other window
    // (a settings dialog, a chooser, the lyrics, the clock) covers it.
    const IDialogWindow* const recorded[] = {
        player.InterfacePorts().ScreensPart().PlayControls(),
        player.InterfacePorts().ScreensPart().TopControls(),
        host.GetGainWidget(),
        host.GetSpectrumWidget(),
        host.GetTrackCategoryWidget(),
        host.GetLibraryCategoryWidget(),
        host.GetLookupWidget(),
        host.GetBottomCtrlsWidget(),
        host.GetWaitWidget(),
        host.GetTrackInfoBar(),
        host.GetWaveformWidget(),
        host.GetRmsWidget(),
    };
    if (std::find(std::begin(recorded), std::end(recorded), window) != std::end(recorded))
        return true;
    // A widget the player has already let go of (the meters when their
    // panel mode goes off) may still fade out in its window.
    static constexpr std::string_view kWidgetWindows[] = {
        ui::PlayCtrlWidget::kWindowId,      ui::TopCtrlWidget::kWindowId,
        ui::GainCtrlWidget::kWindowId,      ui::SpectrumWidget::kWindowId,
        ui::TrackCategoryWidget::kWindowId, ui::LibraryCategoryWidget::kWindowId,
        ui::LookupCtrlWidget::kWindowId,    ui::BottomCtrlsWidget::kWindowId,
        ui::WaitWidget::kWindowId,          ui::TrackInfoWidget::kWindowId,
        ui::WaveformWidget::kWindowId,      ui::RmsWidget::kWindowId,
    };
    gfx::IGUIWindow* own = window->GetWindow();
    const char* name = own != nullptr ? own->GetName() : nullptr;
    if (name == nullptr) return false;
    return std::find(std::begin(kWidgetWindows), std::end(kWidgetWindows), name) !=
           std::end(kWidgetWindows);
}

int32_t CPlayerInterface::CountOpenDialogs() const {
    if (InterfacePorts().GuiRoot() == nullptr || InterfacePorts().PlayerHost().InterfaceSuspended())
        return 0;
    // 1 as soon as one window that is not closing is not one of the main
    // screen's own widgets.
    for (gfx::IGUIWindow* window : InterfacePorts().GuiRoot()->GetWindows())
        if (window != nullptr && !window->IsClosing() &&
            !IsMainScreenWidget(*this, IDialogWindow::FromObject(window)))
            return 1;
    return 0;
}

bool CPlayerInterface::ScreenLetsDrawingPause() const {
    // A display shown below its regular size would also pause under a meter
    // hold; a desktop window the user sizes freely reports no such size.
    return InterfacePorts().ScreensPart().PlayControls() != nullptr || IsTopControlsOpen();
}

bool CPlayerInterface::ScreenKeepsDrawing() const {
    if (TouchPointerHasPendingTouches()) return true;
    ui::IWidgetHost& host = ui::WidgetHost();
    if (host.GetClockWidget() != nullptr || host.GetWaitWidget() != nullptr ||
        host.GetTrackCategoryWidget() != nullptr || host.GetLibraryCategoryWidget() != nullptr ||
        host.GetLookupWidget() != nullptr || host.GetSortWidget() != nullptr ||
        host.GetBottomCtrlsWidget() != nullptr)
        return true;
    // The main window is animating: an animator runs (a panel sliding, a
    // page settling after a swipe), the level needle falls back by the clock
    // or the art fades in. Animators advance only in drawn frames, so a pause
    // would stop them where they stand.
    if (gfx::IDevice* device = util::PlayerDevice())
        if (device->CountRunningAnimators() != 0) return true;
    if (ui::IRmsWidget* meter = host.GetRmsWidget())
        if (meter->IsMovingToRest()) return true;
    if (IsAlbumArtSettling(*this)) return true;
    // A picture decoding on the loader thread shows in the first frame
    // drawn after it is done.
    return util::ImageLoadsInFlight() != 0;
}

bool CPlayerInterface::HasOpenDialogs() const { return CountOpenDialogs() != 0; }

bool CPlayerInterface::IsAudioActive() const {
    return InterfacePorts().IsPlaying() || RecorderCapturing();
}

bool CPlayerInterface::IsRecorderCapturing() const { return RecorderCapturing(); }

void CPlayerInterface::SetVibrator(bool on) {
    if (on == InterfacePorts().PlayerHost().Vibrator()) return;
    InterfacePorts().PlayerHost().StoreVibrator(on);
    platform::NotifySettingChanged("Vibrator");
}

void CPlayerInterface::SetVibratorDuration(int32_t durationMs) {
    InterfacePorts().PlayerHost().MutableSettings().VibratorDur = durationMs;
}

void CPlayerInterface::ApplyOrientationLayout(int32_t layout, bool force) {
    if (InterfacePorts().GuiRoot() == nullptr) return;
    // A screen that may not rotate keeps its docked layout.
    const int32_t docked = InterfacePorts().PlayerHost().Settings().RotateDockLandscape
                               ? CPlayerState::kLayoutLandscape
                               : CPlayerState::kLayoutPortrait;
    if (!InterfacePorts().PlayerHost().Settings().AutoRotate && !force && layout != docked) return;
    const bool changed = InterfacePorts().ScreensPart().TakeLayout(layout);
    if (!changed && !force) return;
    InterfacePorts().PlayerDsp().ResetLevelDisplays();
    ui::LayoutMainScreen(*this, layout);
    // The pages lie a page unit apart for this layout: the home follows.
    util::SetMainScreenHomeAtCurrentPage();
    RefreshAlbumArtItem();
}

}  // namespace ovix::mp
