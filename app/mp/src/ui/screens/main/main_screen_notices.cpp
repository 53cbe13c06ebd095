// What the main screen does after a change of state: the deferred re-layout
// that several changes ask for at once (one queued call, the last request
// winning), the four change notifications that widgets listening on the bus
// follow, the refresh of the whole screen after a change of state (and the
// time labels' formats it resets), and a turn of the screen asked for by the
// platform; and the notices' answers (the hi-resolution, privacy, source and
// damaged-library notices).
//
// Threads: the main thread, under the global player lock.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "db/db.h"
#include "online/install.h"
#include "online/news_feed.h"
#include "player/core/event_bus.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/dsp/option_writes.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/player_hosts.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/screens/main/track_info_bar.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {

// Named, not anonymous: the unity build joins the player's files.
namespace main_notices {

// The re-layout waits a frame, so that a burst of changes (a panel opening
// while the track changes) lays the screen out once.
constexpr uint32_t kLayoutDelayMs = 16;
// The position ticker's period while it runs.
constexpr int32_t kTickerPeriodMs = 50;

constexpr uint32_t kPrivacyBit = 0x20;

// The deferred re-layout's posted body: the screen laid out again in the
// layout kind it already has. A turn goes through ApplyOrientationLayout,
// which also moves the home page; this one leaves the pages where they are.
void RunDeferredLayout(const UserDataList&) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr || player->InterfacePorts().GuiRoot() == nullptr ||
        player->InterfacePorts().PlayerHost().InterfaceSuspended() ||
        player->InterfacePorts().ScreensPart().LayoutKind() == CPlayerState::kLayoutNone)
        return;
    ui::LayoutMainScreen(*player, player->InterfacePorts().ScreensPart().LayoutKind());
}

// The key the deferred re-layout is queued under: one call at a time.
const int kLayoutKey = 0;

void AnnounceMainScreenChange(CPlayerInterface& player) {
    const ui::SBusArg none{0, 0};
    player.InterfacePorts().DispatchOnBus("DEVENT_TYPE__MAIN_SCR_CHANGED", &none);
}

void HideTrackCategoryBar() {
    if (IDialogWindow* bar = ui::WidgetHost().GetTrackCategoryWidget()) bar->OnBack(true);
}

void HideTrackInfoBar() {
    if (IDialogWindow* bar = ui::WidgetHost().GetTrackInfoBar()) bar->OnBack(true);
}

bool ShuttingDown(const CPlayerInterface& player) {
    return util::IsShuttingDown() || player.InterfacePorts().Closing();
}

}  // namespace main_notices

using namespace main_notices;

void CPlayerInterface::RequestLayout() {
    InterfacePorts().PostCall(&RunDeferredLayout, &kLayoutKey, {}, true, kLayoutDelayMs);
}

void CPlayerInterface::OnArtChanged() {
    RequestLayout();
    AnnounceMainScreenChange(*this);
}

void CPlayerInterface::OnMainScreenChanged() {
    if (ShuttingDown(*this)) return;
    RequestLayout();
    AnimateAlbumArt();
    AnnounceMainScreenChange(*this);
}

void CPlayerInterface::OnMainScreenShown() {
    HideTrackCategoryBar();
    HideTrackInfoBar();
    // A track still opening says so in the track texts until it plays.
    // (The busy indicators that would spin beside it wait for their
    // widgets.)
    if (InterfacePorts().IsBusy()) {
        InterfacePorts().ShowLoadingNotice();
        InterfacePorts().PostNowPlayingUpdate();
    }
    RequestLayout();
    AnimateAlbumArt();
    ApplyLevelDisplayCloseRule(*this);
    AnnounceMainScreenChange(*this);
}

void CPlayerInterface::OnTrackChanged() {
    if (ShuttingDown(*this)) return;
    InterfacePorts().SeekToFraction(-1, false, true);
    HideTrackCategoryBar();
    RequestLayout();
    AnimateAlbumArt();
    // The bar gives way to the play controls while they are open.
    if (!InterfacePorts().PlayerHost().InterfaceSuspended())
        ui::ShowTrackInformation(InterfacePorts().Screens());
    ApplyLevelDisplayMakeRule(*this);
    AnnounceMainScreenChange(*this);
}

void CPlayerInterface::OnOrientationRequest(int32_t mode) {
    InterfacePorts().PlayerHost().SetOrientation(mode);
    if (InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    // A screen that may not rotate keeps the layout its landscape option
    // names; any other request is only remembered for when it may.
    const int32_t docked = InterfacePorts().PlayerHost().Settings().RotateDockLandscape
                               ? CPlayerState::kLayoutLandscape
                               : CPlayerState::kLayoutPortrait;
    if (!InterfacePorts().PlayerHost().Settings().AutoRotate && mode != docked) return;
    if (mode == InterfacePorts().ScreensPart().LayoutKind()) return;
    RestackPanels();
    ApplyOrientationLayout(mode, false);
    InterfacePorts().OnUserActivity();
}

void CPlayerInterface::RefreshMainScreen() {
    const bool visible = InterfacePorts().InterfaceVisibility() == frame::kUiVisible;
    if (visible) {
        InterfacePorts().PlayerPanels().BuildEqPlot();
        if (!InterfacePorts().PlayerHost().InterfaceSuspended()) {
            // The label is set only when its text changes.
            const char* fadeKey =
                InterfacePorts().PlaybackModes().crossfadeMode ? "LBL__CROSSFADE" : "LBL__FADE";
            if (InterfacePorts().PlaybackModes().fadeLabelKey == nullptr ||
                std::strcmp(InterfacePorts().PlaybackModes().fadeLabelKey, fadeKey) != 0)
                InterfacePorts().PlaybackModes().fadeLabelKey = fadeKey;
        }
        InterfacePorts().UpdateFormatTexts();
        if (InterfacePorts().GuiRoot() != nullptr)
            InterfacePorts().UpdateTimeTexts(InterfacePorts().TimeTexts().longFormat);
        InterfacePorts().PlayerDsp().UpdateReplayGainState();
        InterfacePorts().PostLyrics(nullptr);
        InterfacePorts().PostRatingRefresh();
        InterfacePorts().PlayerPanels().LayoutMeterBar();
        ResetTimeFormats();
        // The band switch never scrolls past the current preset's bands.
        if (InterfacePorts().PlayerDsp().DspOptions().currentEqPreset != nullptr)
            InterfacePorts().PlayerPanels().ClampEqBandOffset(
                InterfacePorts().PlayerDsp().DspOptions().currentEqPreset);
        else
            dsp::StoreEqBandOffset(InterfacePorts().PlayerDsp(), 0);
        InterfacePorts().RechooseFrameRateLater();
    }
    ArrangePanels();
    if (!InterfacePorts().PlayerHost().InterfaceSuspended()) {
        const SEventArg wake{kEventArgBool,
                             InterfacePorts().PlayerHost().RowValues().wakeTime != 0 ? 1 : 0};
        InterfacePorts().DispatchOnBus("DEVENT_TYPE__TIMER_WAKE", &wake);
    }
}

void CPlayerInterface::ResetTimeFormats() {
    // The analysis starts again from silence under the new labels.
    InterfacePorts().PlayerDsp().SetAgpActive(false);
    InterfacePorts().PlayerHost().UpdateTimeFormats();
    if (InterfacePorts().Timer(frame::kPositionTimer).period > 0)
        InterfacePorts().ArmTimer(frame::kPositionTimer, kTickerPeriodMs);
    InterfacePorts().PlayerPanels().UpdateMeterWidgets();
}

void CPlayerInterface::CheckDatabaseNotice() {
    if (ShuttingDown(*this) || InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    CDb* db = GetPlayerDatabase();
    if (db != nullptr && !db->DamageMessage().empty())
        InterfacePorts().PostNamedCommand("BAD_DB", nullptr, 0, 0);
}

// The hi-resolution and privacy notices leave their pending bit and mark the
// notice row for saving, so that they do not come again; a declined privacy
// notice ends the application.
void CPlayerInterface::OnNoticeClosed(const char* key, bool accepted) {
    if (ShuttingDown(*this) || InterfacePorts().PlayerHost().InterfaceSuspended() || key == nullptr)
        return;
    struct SNotice {
        const char* key;
        uint32_t bit;
    };
    static constexpr SNotice kHiRes[] = {
        {"HIRES", 0x01}, {"HIRES_USB", 0x02}, {"HIRES_DAP", 0x04}, {"HIRES_EXL", 0x08}};
    const std::string_view name = key;
    if (name == "SOURCE") {
        ShowPlayControls();
        ShowTopControls();
        return;
    }
    for (const SNotice& n : kHiRes) {
        if (name != n.key) continue;
        InterfacePorts().PlayerHost().AcknowledgeNotices(n.bit);
        InterfacePorts().SetDirtyFlag(settings::kAreaAi);
        return;
    }
    if (name == "PRIV_POLICY") {
        if (accepted) {
            InterfacePorts().PlayerHost().AcknowledgeNotices(kPrivacyBit);
            InterfacePorts().SetDirtyFlag(settings::kAreaAi);
        } else {
            util::MarkShuttingDown();
        }
        return;
    }
    if (name == "BAD_DB") {
        if (CDb* db = GetPlayerDatabase()) db->DamageMessage().clear();
        return;
    }
    if (name == "NEWS") {
        // However it closed, the item shown is seen; the next waits an hour.
        CNewsFeed* news = online::GetNewsFeed();
        const NewsItemRef shown = news != nullptr ? news->Shown() : nullptr;
        if (shown == nullptr) return;
        CDb* db = GetPlayerDatabase();
        if (news->Dismiss(shown.get(), db != nullptr ? db->GetConnection() : nullptr))
            InterfacePorts().PostNewsNotice(true);
        InterfacePorts().NoteNewsItems(static_cast<int32_t>(news->Count()));
    }
}

}  // namespace ovix::mp
