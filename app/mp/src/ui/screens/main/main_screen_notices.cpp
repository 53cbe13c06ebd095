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
    if (player == nullptr || player->GuiRoot() == nullptr ||
        player->PlayerHost().InterfaceSuspended() ||
        player->ScreensPart().LayoutKind() == CPlayerInterface::kLayoutNone)
        return;
    ui::LayoutMainScreen(*player, player->ScreensPart().LayoutKind());
}

// The key the deferred re-layout is queued under: one call at a time.
const int kLayoutKey = 0;

void AnnounceMainScreenChange(CPlayerInterface& player) {
    const ui::SBusArg none{0, 0};
    player.DispatchOnBus("DEVENT_TYPE__MAIN_SCR_CHANGED", &none);
}

void HideTrackCategoryBar() {
    if (IDialogWindow* bar = ui::WidgetHost().GetTrackCategoryWidget()) bar->OnBack(true);
}

void HideTrackInfoBar() {
    if (IDialogWindow* bar = ui::WidgetHost().GetTrackInfoBar()) bar->OnBack(true);
}

bool ShuttingDown(const CPlayerInterface& player) {
    return util::IsShuttingDown() || player.Closing();
}

}  // namespace main_notices

using namespace main_notices;

void CPlayerInterface::RequestLayout() {
    PostCall(&RunDeferredLayout, &kLayoutKey, {}, true, kLayoutDelayMs);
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
    if (IsBusy()) {
        PlayerPlayback().ShowLoadingNotice();
        PostNowPlayingUpdate();
    }
    RequestLayout();
    AnimateAlbumArt();
    ApplyLevelDisplayCloseRule(*this);
    AnnounceMainScreenChange(*this);
}

void CPlayerInterface::OnTrackChanged() {
    if (ShuttingDown(*this)) return;
    PlayerPlayback().SeekToFraction(-1, false, true);
    HideTrackCategoryBar();
    RequestLayout();
    AnimateAlbumArt();
    // The bar gives way to the play controls while they are open.
    if (!PlayerHost().InterfaceSuspended()) ui::ShowTrackInformation(*this);
    ApplyLevelDisplayMakeRule(*this);
    AnnounceMainScreenChange(*this);
}

void CPlayerInterface::OnOrientationRequest(int32_t mode) {
    PlayerHost().SetOrientation(mode);
    if (PlayerHost().InterfaceSuspended()) return;
    // A screen that may not rotate keeps the layout its landscape option
    // names; any other request is only remembered for when it may.
    const int32_t docked =
        PlayerHost().Settings().RotateDockLandscape ? kLayoutLandscape : kLayoutPortrait;
    if (!PlayerHost().Settings().AutoRotate && mode != docked) return;
    if (mode == ScreensPart().LayoutKind()) return;
    RestackPanels();
    ApplyOrientationLayout(mode, false);
    OnUserActivity();
}

void CPlayerInterface::RefreshMainScreen() {
    const bool visible = InterfaceVisibility() == frame::kUiVisible;
    if (visible) {
        PlayerPanels().BuildEqPlot();
        if (!PlayerHost().InterfaceSuspended()) {
            // The label is set only when its text changes.
            const char* fadeKey =
                PlayerPlayback().PlaybackModes().crossfadeMode ? "LBL__CROSSFADE" : "LBL__FADE";
            if (PlayerPlayback().PlaybackModes().fadeLabelKey == nullptr ||
                std::strcmp(PlayerPlayback().PlaybackModes().fadeLabelKey, fadeKey) != 0)
                PlayerPlayback().PlaybackModes().fadeLabelKey = fadeKey;
        }
        PlayerPlayback().UpdateFormatTexts();
        if (GuiRoot() != nullptr)
            PlayerPlayback().UpdateTimeTexts(PlayerPlayback().TimeTexts().longFormat);
        PlayerDsp().UpdateReplayGainState();
        PostLyrics(nullptr);
        PostRatingRefresh();
        PlayerPanels().LayoutMeterBar();
        ResetTimeFormats();
        // The band switch never scrolls past the current preset's bands.
        if (PlayerDsp().DspOptions().currentEqPreset != nullptr)
            PlayerPanels().ClampEqBandOffset(PlayerDsp().DspOptions().currentEqPreset);
        else
            dsp::StoreEqBandOffset(PlayerDsp(), 0);
        RechooseFrameRateLater();
    }
    ArrangePanels();
    if (!PlayerHost().InterfaceSuspended()) {
        const SEventArg wake{kEventArgBool, PlayerHost().RowValues().wakeTime != 0 ? 1 : 0};
        DispatchOnBus("DEVENT_TYPE__TIMER_WAKE", &wake);
    }
}

void CPlayerInterface::ResetTimeFormats() {
    // The analysis starts again from silence under the new labels.
    PlayerDsp().SetAgpActive(false);
    PlayerHost().UpdateTimeFormats();
    if (Timer(frame::kPositionTimer).period > 0) ArmTimer(frame::kPositionTimer, kTickerPeriodMs);
    PlayerPanels().UpdateMeterWidgets();
}

void CPlayerInterface::CheckDatabaseNotice() {
    if (ShuttingDown(*this) || PlayerHost().InterfaceSuspended()) return;
    CDb* db = GetPlayerDatabase();
    if (db != nullptr && !db->DamageMessage().empty()) PostNamedCommand("BAD_DB", nullptr, 0, 0);
}

// The hi-resolution and privacy notices leave their pending bit and mark the
// notice row for saving, so that they do not come again; a declined privacy
// notice ends the application.
void CPlayerInterface::OnNoticeClosed(const char* key, bool accepted) {
    if (ShuttingDown(*this) || PlayerHost().InterfaceSuspended() || key == nullptr) return;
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
        PlayerHost().AcknowledgeNotices(n.bit);
        SetDirtyFlag(settings::kAreaAi);
        return;
    }
    if (name == "PRIV_POLICY") {
        if (accepted) {
            PlayerHost().AcknowledgeNotices(kPrivacyBit);
            SetDirtyFlag(settings::kAreaAi);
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
            PostNewsNotice(true);
        NoteNewsItems(static_cast<int32_t>(news->Count()));
    }
}

}  // namespace ovix::mp
