// The player's side of the top control strip: what the strip shows (the
// page the main screen rests on, the configured items that are available,
// the timers and the output), what its buttons ask (page scrolls, the play
// controls, the item actions), and the player's slot of the open strip.
//
// Threads: the main thread, under the global player lock.
#include "ovixgfx/gui.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/ui_hosts.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/screens/main/swipe.h"
#include "ui/screens/whole_player.h"
#include "ui/widgets/panels/top_ctrls.h"
#include "ui/widgets/widget_host.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"
#include "util/tables/top_ctrl_table.h"

namespace ovix::mp {

// Named, not anonymous: the unity build joins the area's files.
namespace top_ctrls_host {

// The browser category of the folders, whose one-level list kind 21 opens.
constexpr uint32_t kKindFoldersOneLevel = 21;
// The toast text of an addition to the queue.
constexpr int32_t kToastEnqueued = 6;

int32_t RestingPage(const CPlayerInterface& player) {
    if (player.IsScreenPage0()) return 0;
    if (player.IsScreenPage1()) return 1;
    if (player.IsScreenPage2()) return 2;
    return -1;
}

// One page along the moving layer towards page `page` (0 now playing, 1 the
// controls): the pages' slots on the layer say which way, as a landscape
// screen puts the controls page first.
void StepTowardsPage(CPlayerInterface* player, int32_t page) {
    const int32_t now = RestingPage(*player);
    if (now < 0 || now == page) return;
    const int32_t* slots = util::ScreenGrid().panelSlots;
    ui::AnimateMainScreenPage(player, slots[now] > slots[page] ? 1 : -1, 0);
}

// The output plays to a network renderer or receiver.
bool NetworkOutputChosen() {
    const CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    return player != nullptr && player->InterfacePorts().EngineOptions().networkOutput != nullptr;
}

// Back from the network device to the device's output: the output-device
// task with none.
void SwitchToLocalOutput() {
    if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
        player->InterfacePorts().PostNetOutputDevice(nullptr);
}

// The current track joins the play queue (at the place the queue's own
// random-insert option picks), as a copy, so that the queue outlives the
// list it plays from; false when no track is current or the queue could
// not take it.
bool EnqueueCurrentTrack(CPlayerInterface& player) {
    if (player.InterfacePorts().CurrentEntry() == nullptr) return false;
    CPlayList* queue = player.InterfacePorts().PlayerLists().FindQueuePlayList(kQueueListId, true);
    if (queue == nullptr || !queue->AddEntryRandom(player.InterfacePorts().CurrentEntry(), true))
        return false;
    queue->UpdateEntryTitles();
    queue->RebuildIndex();
    // Shown and stored, but not played: the track plays already.
    player.InterfacePorts().PlayerLists().SelectPlayList(queue, true, false);
    return true;
}

// The removal of the current track from its list, confirmed in the
// removal dialog; none opens without a current track.
void ConfirmCurrentTrackRemoval(CPlayerInterface& player) {
    if (player.InterfacePorts().PlayerLists().ActiveList() == nullptr ||
        player.InterfacePorts().CurrentEntry() == nullptr)
        return;
    const uint64_t list[2] = {
        static_cast<uint64_t>(player.InterfacePorts().PlayerLists().ActiveList()->type),
        player.InterfacePorts().PlayerLists().ActiveList()->id};
    FileRemoveDialog::Show(list, player.InterfacePorts().CurrentEntry()->id);
}

// The folders category shows the library's folders one level at a time
// already: the item opens it as it is.
void OpenOneLevelFolderList(CPlayerInterface&) {}

class CTopCtrlHost final : public ui::ITopCtrlHost {
public:
    void Attach(CPlayerInterface* player) { player_ = player; }

    ui::STopCtrlFacts GetTopCtrlFacts() override {
        ui::STopCtrlFacts f;
        CPlayerInterface* p = LivePlayer(player_);
        if (p == nullptr) return f;
        f.page = RestingPage(*p);
        f.uiSuspended = p->InterfacePorts().PlayerHost().InterfaceSuspended();
        for (const int32_t kind : p->InterfacePorts().PlayerHost().RowValues().panelTopControls)
            if (p->InterfacePorts().Screens().IsTopCtrlAvailable(kind))
                f.items.push_back(static_cast<uint32_t>(kind));
        f.sleepOption = p->InterfacePorts().PlayerHost().Settings().OptSleepTimer;
        f.wakeOption = p->InterfacePorts().PlayerHost().Settings().OptWakeTimer;
        const int32_t leftMs = p->InterfacePorts().GetSleepTimerLeftMs();
        f.sleepTimerOn = leftMs > 0;
        f.sleepMinutesLeft =
            f.sleepTimerOn ? SleepTimerMinutesLeft(p->InterfacePorts().Timer(frame::kSleepTimer))
                           : -1;
        f.wakeAlarmSet = p->InterfacePorts().NextWakeAlarm() != 0;
        f.wakeAlarmSeconds =
            static_cast<int32_t>(p->InterfacePorts().PlayerHost().RowValues().wakeTime);
        // The Linux host keeps no 12-hour clock setting: times read 24-hour.
        f.clock24h = true;
        f.networkOutput = NetworkOutputChosen();
        f.panelColour = PanelColour(*p);
        const float opacity = PanelOpacity(*p, true);
        f.panelOpacity = opacity > 0 ? opacity : 1.0f;
        return f;
    }
    ui::ITopCtrlWidget* GetTopControls() override {
        CPlayerInterface* p = LivePlayer(player_);
        return p != nullptr ? dynamic_cast<ui::ITopCtrlWidget*>(
                                  p->InterfacePorts().ScreensPart().TopControls())
                            : nullptr;
    }
    void SetTopControls(ui::ITopCtrlWidget* widget) override {
        if (CPlayerInterface* p = LivePlayer(player_))
            p->InterfacePorts().ScreensPart().SetTopControls(widget);
    }
    void OnTopControlsChanged(bool destroyed) override {
        CPlayerInterface* p = LivePlayer(player_);
        if (p == nullptr || (destroyed && p->InterfacePorts().ScreensPart().GuiReleasing())) return;
        // A strip that goes is a change of the main screen (its re-layout
        // and the art's step); a new one asks for the re-layout alone.
        if (destroyed)
            p->OnMainScreenChanged();
        else
            p->OnArtChanged();
    }
    void OnTopControlsHidden() override {
        if (CPlayerInterface* p = LivePlayer(player_)) p->ResetAlbumArtArea();
    }
    ovix::gfx::IRenderableGroup* GetEqualiserLayer() override {
        return LivePlayer(player_) != nullptr ? ui::MainScreen().eqPanel : nullptr;
    }
    void ShowScreenPage(int32_t page) override {
        CPlayerInterface* p = LivePlayer(player_);
        if (p == nullptr) return;
        if (page == 2) {
            ui::SnapToLibraryPage(p);
        } else if (page == 1) {
            StepTowardsPage(p, 1);
        }
    }
    void SnapToFirstPage() override {
        if (CPlayerInterface* p = LivePlayer(player_)) StepTowardsPage(p, 0);
    }
    void BringUpPlayControls() override {
        if (CPlayerInterface* p = LivePlayer(player_)) p->ShowPlayControls();
    }
    void OnTopCtrlItem(uint32_t kind, bool longPress, bool pressedOn) override {
        if (CPlayerInterface* p = LivePlayer(player_))
            ovix::mp::OnTopCtrlItem(*p, kind, longPress, pressedOn);
    }

private:
    CPlayerInterface* player_ = nullptr;
};

CTopCtrlHost g_topCtrlHost;

}  // namespace top_ctrls_host

using namespace top_ctrls_host;

void OnTopCtrlItem(CPlayerInterface& player, uint32_t kind, bool longPress, bool pressedOn) {
    if (player.InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    switch (kind) {
        case 1:
            if (!longPress && player.InterfacePorts().GetSleepTimerLeftMs() > 0)
                player.CancelSleepTimer();
            else
                SleepTimerDialog::Show();
            return;
        case 2:
            // A short press disarms an armed alarm; the time of day stays.
            if (!longPress && player.InterfacePorts().NextWakeAlarm() != 0)
                player.InterfacePorts().CancelWakeTimer(true);
            else
                WakeTimerDialog::Show();
            return;
        case 3:
            ReplayGainSetupDialog::Show();
            return;
        case 5:
            if (longPress || !NetworkOutputChosen())
                player.InterfacePorts().Screens().ShowUpnpSelection(false);
            else if (!pressedOn)
                SwitchToLocalOutput();
            return;
        case 6:
            if (EnqueueCurrentTrack(player))
                player.InterfacePorts().PostToast(kToastEnqueued, nullptr);
            return;
        case 7:
            if (player.InterfacePorts().PlayerLists().ActiveList() != nullptr &&
                player.InterfacePorts().CurrentEntry() != nullptr)
                // The list's whole id: a playlist file's is 64-bit.
                ShowAddToPlaylistFor(
                    player.InterfacePorts().Screens(),
                    static_cast<int32_t>(player.InterfacePorts().PlayerLists().ActiveList()->type),
                    player.InterfacePorts().PlayerLists().ActiveList()->id,
                    player.InterfacePorts().CurrentEntry()->id);
            return;
        case 8:
            ConfirmCurrentTrackRemoval(player);
            return;
        case 9:
            player.InterfacePorts().Screens().ShowGlobalSearch(false);
            return;
        case 11:
            EQPresetDialog::Show(false);
            return;
        default:
            break;
    }
    const int32_t category = ui::TopCtrlCategoryIndex(kind);
    if (category < 0) return;
    if (StepBackToCategoryTop(player.InterfacePorts().Screens()) &&
        player.InterfacePorts().Screens().NavigateBrowser(category)) {
        if (kind == kKindFoldersOneLevel) OpenOneLevelFolderList(player);
        if (!player.IsScreenPage2()) ui::SnapToLibraryPage(&player);
    }
    player.InterfacePorts().Screens().PostSaveBrowserPosition();
}

void CPlayerInterface::ResetTopCtrlList(const std::vector<int32_t>& controls) {
    // The interface row keeps the list; the open strip builds its row again.
    InterfacePorts().PlayerHost().MutableRowValues().panelTopControls.clear();
    for (const int32_t id : controls)
        if (util::GetTopCtrlName(id) != nullptr)
            InterfacePorts().PlayerHost().MutableRowValues().panelTopControls.push_back(id);
    InterfacePorts().SetDirtyFlag(settings::kAreaUi);
    auto* strip = dynamic_cast<ui::ITopCtrlWidget*>(InterfacePorts().ScreensPart().TopControls());
    if (strip == nullptr || strip->GetWindow() == nullptr) return;
    const ovix::gfx::SGUIWindowParams rebuild = {ui::TopCtrlWidget::kEventRebuild, 0, 0};
    strip->GetWindow()->PostEvent(kWindowMessage, &rebuild);
}

const char* CPlayerInterface::GetTopCtrlIcon(int32_t controlId) const {
    return util::GetTopCtrlIcon(controlId);
}

const char* CPlayerInterface::GetTopCtrlName(int32_t controlId) const {
    return util::GetTopCtrlName(controlId);
}

bool CPlayerInterface::IsTopControlsOpen() const {
    auto* strip = dynamic_cast<ui::ITopCtrlWidget*>(InterfacePorts().ScreensPart().TopControls());
    return strip != nullptr && !strip->IsRetracted();
}

}  // namespace ovix::mp

namespace ovix::mp::ui {

void InstallTopCtrlHost(CPlayerInterface& player) {
    g_topCtrlHost.Attach(&player);
    SetTopCtrlHost(&g_topCtrlHost);
}

void RemoveTopCtrlHost() {
    g_topCtrlHost.Attach(nullptr);
    SetTopCtrlHost(nullptr);
}

}  // namespace ovix::mp::ui
