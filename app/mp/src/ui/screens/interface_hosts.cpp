// The dialog host and the widget host through which the dialogs and the
// widgets reach the player, with their installation and removal around the
// GUI's build and release (player/ports/ui_hosts.h).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "analysis/recorder/recorder.h"
#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/track_records.h"
#include "fs/source_paths.h"
#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/slider.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/gui_build.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/ports/ui_hosts.h"
#include "player/ports/update_target.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "services/driver_session.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "sfxmini/sfx_mini.h"
#include "tracks/track_text.h"
#include "ui/dialogs/chooser_setups.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/dialogs/song_rows.h"
#include "ui/dialogs/window_data.h"
#include "ui/dsp/eq/eq_setup_dialog.h"
#include "ui/dsp/install.h"
#include "ui/general/install.h"
#include "ui/library/install.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/browser/file_removal.h"
#include "ui/screens/browser/group_dialog_link.h"
#include "ui/screens/browser/lan_view.h"
#include "ui/screens/browser/multi_select_link.h"
#include "ui/screens/browser/net_server_choosers.h"
#include "ui/screens/browser/song_dialog_link.h"
#include "ui/screens/browser/top_dialog_link.h"
#include "ui/screens/browser/upnp_choosers.h"
#include "ui/screens/interface/output_device_choice.h"
#include "ui/screens/interface/timer_position_calls.h"
#include "ui/screens/main/analysis_panels.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/screens/main/main_screen_controls.h"
#include "ui/screens/main/swipe.h"
#include "ui/screens/views/view_calls.h"
#include "ui/screens/whole_player.h"
#include "ui/widgets/controls/bottom_ctrls.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/edit_text_field.h"
#include "ui/widgets/controls/fast_scroll.h"
#include "ui/widgets/controls/letter_strip.h"
#include "ui/widgets/controls/list_dialog_makers.h"
#include "ui/widgets/controls/list_sort.h"
#include "ui/widgets/controls/row_builders.h"
#include "ui/widgets/panels/play_ctrl.h"
#include "ui/widgets/panels/top_ctrls.h"
#include "ui/widgets/panels/wait_dac.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"
#include "util/output_format.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kDialogLayerName = "Lyr[DIALOGS]";
// The main screen's equaliser plot, whose bars are its small spectrum.
constexpr const char* kEqPlotLayer = "Lyr[EQ-PLOT]";
// Units from the origin the dialog layer's box reaches on every side, past
// any surface's size.
constexpr float kDialogLayerReach = 100000;
// The screen-orientation setting as the dialogs read it: any, portrait, or
// landscape.
constexpr int32_t kOrientationAny = 0;
// The platform feature of a linear device volume (the wake alarm's volume).
constexpr uint32_t kLinearVolumeFeature = 21;
constexpr int32_t kOrientationPortrait = 1;
constexpr int32_t kOrientationLandscape = 3;
// The stop a record button asks for before it records (request flag 4).
constexpr uint32_t kStopForRecording = 4;
// The browser category of the radio stations.
constexpr uint32_t kRadioStationsCategory = 7;

// The preset a stage's id chooses (the first for an id out of range) as the
// `Words` words the widgets read; false without presets.
template <size_t Words, typename Presets>
bool CopyChosenPreset(const Presets& presets, int32_t id, uint32_t* words) {
    using Preset = typename Presets::value_type;
    // The whole preset is copied as raw words, so its size has to match the caller's array
    // exactly. A field added to a preset stops the build here instead of writing past an array of
    // 14 or 4 words.
    static_assert(sizeof(Preset) == Words * sizeof(uint32_t));
    // The caller's words stay untouched on this path, so they may be read after a true answer
    // alone.
    if (presets.empty()) return false;
    // With three presets, id 2 picks index 2, while ids 3 and -1 both fall back to index 0. The
    // list is known not to be empty by now, so index 0 exists.
    const size_t i = id >= 0 && static_cast<size_t>(id) < presets.size() ? id : 0;
    std::memcpy(words, &presets[i], sizeof(Preset));
    return true;
}

// The player's frame intervals as both hosts hand them on: none asked of a
// player that went, and a handle cancelled without one cleared.
void RequestPlayerFrames(CPlayerInterface* attached, uint64_t& handle, int32_t ms) {
    // Without a live player the handle keeps its value: a handle of 0 stays 0, which tells the
    // caller that no interval was asked for.
    if (CPlayerInterface* player = LivePlayer(attached))
        player->InterfacePorts().RequestFrameInterval(handle, ms);
}
void CancelPlayerFrames(CPlayerInterface* attached, uint64_t& handle) {
    if (CPlayerInterface* player = LivePlayer(attached))
        player->InterfacePorts().CancelFrameInterval(handle);
    else
        handle = 0;
}

// The player's event bus as both hosts hand it on: no listener is taken or
// dropped by a player that went or has no bus.
void SubscribeOnBus(CPlayerInterface* attached, void* listener, const char* typeName,
                    void (*callback)(void* listener, const void* argument)) {
    CPlayerInterface* player = LivePlayer(attached);
    // The name is turned into a numeric event type before it reaches the bus, so a null name has
    // to be refused first. The bus is given the bare listener pointer and hands it back to the
    // callback, so a listener has to leave through UnsubscribeOnBus before it is destroyed.
    if (player != nullptr && player->InterfacePorts().EventBus() && typeName != nullptr)
        player->InterfacePorts().EventBus()->Subscribe(listener, EventTypeId(typeName), callback);
}
void UnsubscribeOnBus(CPlayerInterface* attached, void* listener) {
    CPlayerInterface* player = LivePlayer(attached);
    // The listener pointer is the key here: one call ends its subscriptions to all event types, so
    // a listener needs no record of what it subscribed to.
    if (player != nullptr && player->InterfacePorts().EventBus())
        player->InterfacePorts().EventBus()->UnsubscribeAll(listener);
}

// The preset bound to {kind, id} (a genre, album or folder), one reference
// the caller releases; null when none is bound or the player does not hold
// the bound one.
SEQPresetRef* LockBoundEqPreset(CPlayerInterface* player, uint32_t kind, uint64_t id) {
    // The database is asked for only when there is a player, so a non-null `db` also proves
    // `player` non-null for the lock at the end.
    CDb* db = player != nullptr ? GetPlayerDatabase() : nullptr;
    SEqBinding binding;
    // The order of the tests matters: `binding` is filled by the lookup and its preset id is read
    // only after the lookup succeeded. A negative preset id counts as no binding.
    if (db == nullptr || !db->FindEqPresetBinding(kind, id, binding) || binding.presetId < 0)
        return nullptr;
    return player->InterfacePorts().PlayerDsp().LockEqPreset(binding.presetId);
}

// Answers the dialogs' questions and carries out their requests on the player. The one instance is
// process-wide while players come and go, so calls that need the player test LivePlayer first and
// otherwise do nothing or give a neutral answer such as null, 0 or false. After that test the
// methods use `player_` directly. The dialog stack belongs to the host itself and is answered with
// or without a player; the layer and the update targets are borrowed.
class CPlayerDialogHost final : public IDialogHost {
public:
    void Attach(CPlayerInterface* player) { player_ = player; }
    void SetLayer(ovix::gfx::IRenderableGroup* layer) { layer_ = layer; }

    // Null until AttachDialogLayer has succeeded and again after RemoveUiHosts, so a caller has to
    // expect null around the GUI's build and release.
    ovix::gfx::IRenderableGroup* GetDialogLayer() override { return layer_; }
    CDialogStack* GetDialogStack() override { return &stack_; }
    bool IsRightToLeft() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().RightToLeftLayout();
    }
    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        RequestPlayerFrames(player_, handle, ms);
    }
    void CancelFrameInterval(uint64_t& handle) override { CancelPlayerFrames(player_, handle); }
    void AddUpdateTarget(IUpdateTarget* target) override {
        // A target already marked as registered is turned away, which keeps it from standing twice
        // in `targets_` and on the player's list.
        if (LivePlayer(player_) == nullptr || target == nullptr || target->registered) return;
        player_->InterfacePorts().AddUpdateTargetWithInterval(target);
        // The host keeps its own list beside the player's so that DropTargets can take off exactly
        // what came in through here when the GUI goes.
        targets_.push_back(target);
    }
    void RemoveUpdateTarget(IUpdateTarget* target) override {
        if (target == nullptr) return;
        // A target may leave from inside its own update: the player's list
        // copes, and nothing here is freed.
        if (auto found = std::find(targets_.begin(), targets_.end(), target);
            found != targets_.end()) {
            // With the player gone there is no list to leave, but the target still goes from
            // `targets_` below, so no pointer to it stays behind in the host.
            if (LivePlayer(player_) != nullptr)
                player_->InterfacePorts().RemoveUpdateTargetWithInterval(target);
            targets_.erase(found);
        }
        // Reset even for a target the host did not know or whose player went: the flag is what
        // AddUpdateTarget tests, so a target left marked could not be added again.
        target->registered = false;
        target->frameIntervalHandle = 0;
    }
    void OnUserActivity() override {
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().OnUserActivity();
    }
    void HapticFeedback() override {
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().PlayerHost().HapticFeedback();
    }
    void Subscribe(void* listener, const char* typeName, BusCallback callback) override {
        SubscribeOnBus(player_, listener, typeName, callback);
    }
    void UnsubscribeAll(void* listener) override { UnsubscribeOnBus(player_, listener); }
    // Gives 0 with auto-rotate on or without a player, else 3 when RotateDockLandscape is set and
    // 1 when it is not. Auto-rotate is tested first, so the docked direction has no effect while
    // it is on.
    int32_t GetScreenOrientation() override {
        if (LivePlayer(player_) == nullptr ||
            player_->InterfacePorts().PlayerHost().Settings().AutoRotate)
            return kOrientationAny;
        return player_->InterfacePorts().PlayerHost().Settings().RotateDockLandscape
                   ? kOrientationLandscape
                   : kOrientationPortrait;
    }
    // Without a player the interface's own default damping is used, so a list still scrolls with a
    // sensible value.
    float GetListDamping() override {
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().PlayerHost().Settings().ListDamping3
                   : IDialogHost::GetListDamping();
    }
    bool GetListHint() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().Settings().UIListDemo;
    }

    // ---- Song lists: the track list, its song rows and their playing (the
    // browser's block answers the list, the rows, the roller and the layer).
    void SetTrackListList(CPlayList* list) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerLists().BindSongList(list);
    }
    UIPListFileEntry* NewSongRow() override {
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().Screens().NewSongRow()
                                              : nullptr;
    }
    void ReleaseSongRows() override {
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().Screens().ReleaseSongRows();
    }
    // The row options are a copy taken at the time of the call: rows built from it do not follow a
    // later change of the settings until they ask again.
    SSongRowOptions GetSongRowOptions() override {
        SSongRowOptions o;
        if (LivePlayer(player_) == nullptr) return o;
        o.numbering = player_->InterfacePorts().PlayerHost().Settings().TrListTrackNr;
        o.listDuration = player_->InterfacePorts().PlayerHost().Settings().TrListTime;
        o.albumLine = player_->InterfacePorts().PlayerHost().Settings().TrListAlbumInAlbum;
        return o;
    }
    void RegisterSongRow(UIPListFileEntry* row) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().RegisterFileRow(row);
    }
    void UnregisterSongRow(UIPListFileEntry* row) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().UnregisterFileRow(row);
    }
    int64_t GetCurrentTrackId() override {
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().PlayerLists().GetCurrentTrackId()
                   : 0;
    }
    // The plain opposite of playing, so a stopped player counts as paused as well. Without a
    // player the answer is false, which is not the same as saying that something plays.
    bool IsPaused() override {
        return LivePlayer(player_) != nullptr && !player_->InterfacePorts().IsPlaying();
    }
    // Points into the player's own text, which changes as playback goes on. A caller that needs
    // the value later has to copy it. Without a player it is an empty text, not null.
    const char* GetElapsedTimeText() override {
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().TimeTexts().elapsed : "";
    }
    // 0 stands both for a track the library has no rating for and for a library that cannot be
    // reached.
    int32_t GetTrackRating(int64_t trackId) override {
        CDb* db = LivePlayer(player_) != nullptr ? GetPlayerDatabase() : nullptr;
        return db != nullptr ? db->GetRating(static_cast<uint64_t>(trackId)) : 0;
    }
    bool PlayListAt(CPlayList* list, const PLPosition& at, bool play) override {
        // The arguments change places on the way: PlayFromList takes the play flag first, then the
        // list and the position.
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().Screens().PlayFromList(play, list, at);
    }
    void OpenSortWidget(IUIPListEntry* row) override;
    void OnTrackListScrolled(int32_t top_index) override {
        if (LivePlayer(player_) == nullptr) return;
        // The song list is no list view: it tells the slider itself, so a
        // user scrolling it gets the slider while the list enabled it.
        ui::FastScrollWidget* slider = ui::MainScreen().fastScroll;
        if (slider == nullptr || !slider->IsEnabled()) return;
        // The index is set before the slider is shown, so that it appears at the place the list
        // has scrolled to and not at its previous one.
        slider->SetTopIndex(top_index);
        slider->Show();
    }
    CPlayList* FindOrLoadPlayList(uint32_t kind, uint64_t id) override {
        if (LivePlayer(player_) == nullptr) return nullptr;
        return player_->InterfacePorts().PlayerLists().FindOrLoadPlayList(
            static_cast<int32_t>(kind), id, nullptr);
    }
    // The five bytes are, in order, dynamic, unique, random, auto and auto clear. GetEntrySettings
    // gives them to the dialog in the same order, the first four in `queueValue` and the last in
    // `queueFlag`, so a change of order has to be made in both places.
    void ApplyQueueOptions(const uint8_t flags[5]) override {
        if (LivePlayer(player_) == nullptr) return;
        player_->InterfacePorts().PlayerHost().SetQueueDynamic(flags[0] != 0);
        player_->InterfacePorts().PlayerHost().SetQueueUnique(flags[1] != 0);
        player_->InterfacePorts().PlayerHost().SetQueueRandom(flags[2] != 0);
        // The last two options have no setter on the player's host and are written straight into
        // the stored row values; the first three go through setters.
        player_->InterfacePorts().PlayerHost().MutableRowValues().QueueAuto = flags[3] != 0;
        player_->InterfacePorts().PlayerHost().MutableRowValues().QueueAutoClear = flags[4] != 0;
        // Marked whether or not anything changed.
        player_->InterfacePorts().SetDirtyFlag(settings::kAreaMisc);
    }
    bool IsQueueOpen() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerLists().FindQueuePlayList(kQueueListId, false) !=
                   nullptr;
    }
    bool ExportQueue() override {
        if (LivePlayer(player_) == nullptr) return false;
        CPlayList* queue =
            player_->InterfacePorts().PlayerLists().FindQueuePlayList(kQueueListId, false);
        // A queue that does not exist is treated like one that could not be written: both give
        // false, show the failure notice and leave a line in the log.
        const bool written = queue != nullptr && queue->ExportQueue();
        if (!written) {
            player_->InterfacePorts().ShowFailedNotice();
            if (oxalcp::CLog* log = util::GetLogger())
                log->information("MP", "notice NOTIFY__FAILED: the queue was not exported");
        }
        // The rescan brings the new file into the library; posted after a
        // failure too (it finds nothing new then).
        player_->InterfacePorts().Screens().PostPlaylistFolderScan();
        return written;
    }
    void ShowAddToPlaylist(int32_t kind, uint64_t id, uint64_t entry) override {
        if (LivePlayer(player_) != nullptr)
            ShowAddToPlaylistFor(player_->InterfacePorts().Screens(), kind, id, entry);
    }
    bool IsPlaylistOptionOn() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().Settings().OptPlaylist;
    }
    // The browser's multi-selection, kept by the player.
    bool IsMultiSelectMode() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().ScreensPart().MultiSelectOn();
    }
    int32_t GetSelectionKind() override {
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().Screens().GetSelectionKind()
                   : 0;
    }
    bool IsSelected(const SRowKey& key) override {
        // A row is told apart by three values together, its kind, its id and its track id.
        // SetSelected passes the same three, so a row is found again exactly as it was marked.
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().Screens().IsItemSelected(static_cast<int32_t>(key.kind),
                                                                  key.id, key.trackId);
    }
    void SetSelected(const SRowKey& key, bool selected) override {
        // Outside multi-select mode the call does nothing, so a late tap cannot build up a
        // selection that no one sees.
        if (LivePlayer(player_) == nullptr ||
            !player_->InterfacePorts().ScreensPart().MultiSelectOn())
            return;
        const auto kind = static_cast<int32_t>(key.kind);
        // A row is added only when it is not selected yet, so selecting it twice makes no second
        // SelectItem call. Deselecting goes through without that test.
        if (selected &&
            !player_->InterfacePorts().Screens().IsItemSelected(kind, key.id, key.trackId))
            player_->InterfacePorts().Screens().SelectItem(kind, key.id, key.trackId);
        else if (!selected)
            player_->InterfacePorts().Screens().DeselectItem(kind, key.id, key.trackId);
    }

    // Library rows.
    void CloseOverlays() override {
        if (LivePlayer(player_) != nullptr) player_->CloseOverlays(false);
    }
    bool PromptSourceSetup(int32_t category) override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PromptSourceSetup(category) != 0;
    }
    void NavigateBrowser(int32_t category) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().NavigateBrowser(category);
    }
    void OpenBrowserItem(IUIPListEntry* row, uint32_t flags) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().OpenBrowserItem(row, flags);
    }
    void PostSaveBrowserPosition() override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().PostSaveBrowserPosition();
    }
    bool IsSourceScanning(uint32_t sourceId) override {
        // The value is read only after GetSourceScanState has returned true, because && works from
        // left to right. Without that order the 0 set here would make an unknown source look like
        // one in a full scan.
        uint8_t state = 0;
        // A full scan reports 0; a refresh (1) leaves the source usable.
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerLists().GetSourceScanState(sourceId, &state) &&
               state == 0;
    }
    void ShowNotice(const char* key, const char* suffix) override {
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().ShowPlayerNotice(key, suffix);
    }
    void PostSourceEnable(uint32_t sourceId, bool enable) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PostSourceEnable(sourceId, !enable, true);
    }
    void RefreshSources(bool on) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerLists().RefreshSources(on);
    }
    // The sources list's switch of the source recordings go to.
    bool IsRecordTargetSource(uint32_t sourceId) override {
        // The recorder is asked directly and no player is needed. Source id 0 is answered with
        // false even if the recorder's target is 0, so a row without an id does not show as the
        // target.
        const CRecorder* recorder = CRecorder::Instance();
        return recorder != nullptr && sourceId != 0 && recorder->TargetSource() == sourceId;
    }
    void SetRecordTargetSource(uint32_t sourceId) override {
        if (CRecorder* recorder = CRecorder::Instance()) recorder->SetTargetSource(sourceId);
    }
    bool IsScanInProgress() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerLists().IsScanInProgress();
    }
    bool GetSourceScanState(uint32_t sourceId, uint8_t* state) override {
        // Without a player the answer is false and `*state` is not written, so the caller may read
        // it after a true answer alone.
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerLists().GetSourceScanState(sourceId, state);
    }
    void SetSourceAutoRefresh(uint32_t sourceId, bool on) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerLists().SetSourceAutoRefresh(
                static_cast<int32_t>(sourceId), on);
    }
    void RenameSource(uint32_t sourceId, const char16_t* name) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerLists().RenameSource(static_cast<int32_t>(sourceId),
                                                                 name);
    }
    bool CanServeSourceOverFtp(uint32_t sourceId) override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerLists().CanServeSourceOverFtp(
                   static_cast<int32_t>(sourceId));
    }
    uint32_t FtpServerSource() override {
        // The player keeps a signed id, while the dialogs use an unsigned one with 0 for none.
        // Values of 0 and below all become 0; without this test a stored -1 would turn into
        // 4294967295.
        if (LivePlayer(player_) == nullptr || player_->InterfacePorts().FtpServerSource() <= 0)
            return 0;
        return static_cast<uint32_t>(player_->InterfacePorts().FtpServerSource());
    }
    void SetFtpServerSource(uint32_t sourceId) override {
        if (LivePlayer(player_) == nullptr) return;
        player_->InterfacePorts().SetFtpServerSource(static_cast<int32_t>(sourceId));
        // The flag marks the area in which the choice is stored, so that the new source is part of
        // the next save.
        player_->InterfacePorts().SetDirtyFlag(settings::kAreaMisc);
    }
    void RescanSource(uint32_t sourceId) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerLists().RescanSource(static_cast<int32_t>(sourceId));
    }
    void EditSourceFolders(uint32_t sourceId) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().EditSourceFolders(static_cast<int32_t>(sourceId));
    }
    IDialogWindow* ShowSourceSelection() override {
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().Screens().ShowSourceSelection()
                   : nullptr;
    }
    void PostNamedCommand(const char* name) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PostNamedCommand(name, nullptr, 0, 0);
    }
    void RefreshStreaming() override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerLists().ShowCategory(8, true);
    }
    void PostListRefreshByIndex(int32_t category, bool flag) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().PostListRefreshByIndex(category, flag);
    }

    // The equaliser preset bound to a genre, album or folder row, when the
    // player holds it.
    bool HasBoundEqPreset(uint32_t kind, uint64_t id) override {
        // The lookup hands out a counted reference even though only its existence matters here, so
        // it is given back at once. Leaving out the release would keep the preset alive for good.
        SEQPresetRef* preset = LockBoundEqPreset(LivePlayer(player_), kind, id);
        if (preset == nullptr) return false;
        ReleaseEqPresetRef(preset);
        return true;
    }
    // The row's equaliser button: the set-up of the bound preset.
    void ShowBoundEqPreset(uint32_t kind, uint64_t id) override {
        SEQPresetRef* preset = LockBoundEqPreset(LivePlayer(player_), kind, id);
        if (preset == nullptr) return;
        // The reference is held for as long as Show runs and given back after it, so the preset
        // cannot go away while the dialog is being set up from it.
        CEqSetupDialog::Show(preset, false, false);
        ReleaseEqPresetRef(preset);
    }

    bool IsGroupArtEnabled(uint32_t kind) override {
        // The setting holds one bit per row kind. With the value 40 (binary 101000), kinds 3 and 5
        // are on and kind 4 is off: 40 >> 3 is 5, whose lowest bit is 1, and 40 >> 4 is 2, whose
        // lowest bit is 0. Kinds of 32 and above are refused first, because shifting a 32-bit
        // value that far is undefined.
        return LivePlayer(player_) != nullptr && kind < 32 &&
               ((static_cast<uint32_t>(
                     player_->InterfacePorts().PlayerHost().Settings().UIGroupAArt) >>
                 kind) &
                1u) != 0;
    }
    void RequestRowArt(UIPListGroupEntry* row) override {
        if (row == nullptr) return;
        // Asked once per row, whether or not art arrives.
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().RequestItemArtIcon(row);
        else
            row->rowFlags |= UIPListGroupEntry::kArtRequested;
    }
    // The playlists row's refresh switch: on posts the recount of the
    // playlist files, off withdraws a queued one; the task indicator follows.
    void StartPlaylistRefresh(bool start) override {
        if (LivePlayer(player_) == nullptr) return;
        // The request is posted or withdrawn before the indicator is updated, so that the
        // indicator is worked out from the new state of the queue.
        player_->InterfacePorts().PlayerLists().PostExtPlaylistRecount(start);
        player_->UpdateBusyIndicator(0);
    }
    void PostQueueClear(uint32_t kind, uint64_t id) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PostClearList({static_cast<int32_t>(kind), id});
    }

    // Library browser: its current category and the track list it binds a
    // play list to.
    CPlayList* GetTrackListList() override {
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().PlayerLists().SongList()
                                              : nullptr;
    }
    const std::vector<UIPListFileEntry*>* GetSongRows() override {
        // This is the player's own vector and not a copy. Rows that are registered or released
        // later change it, so a loop over it must not add or remove song rows.
        return LivePlayer(player_) != nullptr ? &player_->InterfacePorts().ScreensPart().SongRows()
                                              : nullptr;
    }
    ListRoller* GetTrackListRoller() override {
        // The roller belongs to the main screen's record, yet it is given out only while a player
        // is there, like the list and the rows that are used together with it.
        return LivePlayer(player_) != nullptr ? ui::MainScreen().listRoller : nullptr;
    }
    ovix::gfx::IRenderableGroup* GetTrackListLayer() override {
        return LivePlayer(player_) != nullptr ? ui::MainScreen().listRollerLayer : nullptr;
    }
    int32_t GetBrowserCategory() override {
        // -1 means no player and so no category. 0 is not used for that, because it would pass for
        // a category number.
        return LivePlayer(player_) != nullptr
                   ? static_cast<int32_t>(player_->InterfacePorts().ScreensPart().CurrentCategory())
                   : -1;
    }
    // 1 while the radio category's root layer, which lists the stations,
    // is the current one: a long press there manages a station.
    int32_t GetCurrentLayerMode() override {
        if (LivePlayer(player_) == nullptr) return 0;
        // The layer may be null, which gives mode 0, as does a station category opened deeper:
        // category 7 at depth 1 gives 1 and at depth 2 gives 0.
        const auto* layer = player_->InterfacePorts().Screens().GetCurrentBrowserLayer();
        return layer != nullptr && layer->category == kRadioStationsCategory && layer->depth == 1
                   ? 1
                   : 0;
    }

    // List dialogs, their choosers and the dialog creation entries.
    void TakeUILock() override {
        if (LivePlayer(player_) != nullptr) player_->SetMeterHold(false);
    }
    void ReleaseUILock() override {
        if (LivePlayer(player_) != nullptr) player_->SetMeterHold(true);
    }
    bool IsUISuspended() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().InterfaceSuspended();
    }
    IDialogWindow* OpenTextEntry(const char16_t* text, int32_t mode, TextEntryDone done,
                                 void* user) override {
        if (LivePlayer(player_) == nullptr) return nullptr;
        // The dialog is returned whatever its class is. The callback is set only when it is the
        // text field dialog, so `done` is not called through this path for another kind.
        IDialogWindow* entry = player_->OpenTextEntryDialog(text, mode);
        // The entry hands its accepted text to the caller.
        if (auto* field = dynamic_cast<ui::EditTextFieldDialog*>(entry))
            field->SetResultCallback(done, user);
        return entry;
    }
    void ClearTextEntryDone(IDialogWindow* entry) override {
        // Lets a caller that closes before its text entry take its callback back, since the entry
        // would otherwise call `done` with a `user` pointer that is no longer valid. It needs no
        // player, and a null entry passes the cast as null and is ignored.
        if (auto* field = dynamic_cast<ui::EditTextFieldDialog*>(entry))
            field->SetResultCallback(nullptr, nullptr);
    }
    void OpenExternalUrl(const char* url) override {
        if (LivePlayer(player_) != nullptr && url != nullptr)
            player_->InterfacePorts().OpenExternalUrl(url);
    }
    void SetKeyboardText(const char16_t* text) override {
        if (LivePlayer(player_) != nullptr) player_->SetKeyboardText(text);
    }
    void GetEntrySettings(SDialogEntrySettings& out) override {
        // The record is reset before the player is looked for, so a caller without a player reads
        // defaults and not what an earlier call left there.
        out = SDialogEntrySettings();
        if (LivePlayer(player_) == nullptr) return;
        // The settings the player holds today; the others keep their zeros
        // until their settings exist.
        const SSettingsBlock& s = player_->InterfacePorts().PlayerHost().Settings();
        out.dither = s.DitherType;
        // Two stores feed this record: the settings block `s`, and the row values that hold
        // further options of the player. The places that write the options back have to use the
        // same store as the line that reads them here.
        out.playerFlags = player_->InterfacePorts().PlayerHost().RowValues().resamplerFlags;
        out.autoGain[0] = s.AGPSens;
        out.autoGain[1] = s.AGPResetGainValue;
        out.autoGainOn = s.AGP ? 1 : 0;
        out.loopType = s.PbModeType;
        out.plistOnceRewind = s.PlistOnceRewind ? 1 : 0;
        out.sequentialRewind = player_->InterfacePorts().PlayerLists().SequentialRewind() ? 1 : 0;
        const SSettingRowValues& r = player_->InterfacePorts().PlayerHost().RowValues();
        out.wake.time = r.wakeTime;
        out.wake.duration = r.wakeDuration;
        out.wake.weekdays = static_cast<uint32_t>(s.Weekdays);
        out.wake.volume = r.wakeVolume;
        out.wake.groupType = r.wakeGroupType;
        out.wake.groupGuid = r.wakeGroupGuid;
        // The wake timer's use type is kept with the playback part's timer marks and not among the
        // settings. ApplyWakeTimer writes it to the same place.
        const playback::SWakeRestore& wake =
            player_->InterfacePorts().PlaybackPart().TimerMarks().WakeRestore();
        out.wake.useType = wake.UseType;
        out.wakeVolumeControl = wake.VolumeCtrl ? 1 : 0;
        // Both conditions are needed: the user's hardware gain option and a platform that reports
        // the feature. Either one missing gives false.
        out.wakeLinearVolume =
            s.HWGainSlider && util::GetPlatformFeature(kLinearVolumeFeature) != 0;
        out.twelveHourClock = r.ClockMode != 0 ? 1 : 0;
        out.removeSetting = r.IgnoreDefChoice ? 1 : 0;
        // The queue options as the queue's dialog keeps them: dynamic,
        // unique, random and auto in the four bytes, auto clear beside.
        const uint8_t queue[4] = {static_cast<uint8_t>(r.QueueDynamic ? 1 : 0),
                                  static_cast<uint8_t>(r.QueueUnique ? 1 : 0),
                                  static_cast<uint8_t>(r.QueueRandom ? 1 : 0),
                                  static_cast<uint8_t>(r.QueueAuto ? 1 : 0)};
        // The four flags are copied as bytes in memory order, so `queueValue` has to be read byte
        // by byte and not as a number, whose value would depend on the byte order of the machine.
        // Dynamic and random on, the others off, gives the bytes 1, 0, 1, 0.
        std::memcpy(&out.queueValue, queue, sizeof(queue));
        out.queueFlag = r.QueueAutoClear ? 1 : 0;
        // The preset list's per-category switches; the categories the player
        // keeps none for are listed.
        for (uint8_t& listed : out.eqPresetSettings) listed = 1;
        // The index is the browser category. The three assignments come after the loop, which
        // first lists all categories; the other way round the loop would overwrite these switches
        // with 1.
        out.eqPresetSettings[3] = s.EQPresetListFilerGenre ? 1 : 0;
        out.eqPresetSettings[5] = s.EQPresetListFilerAlbum ? 1 : 0;
        out.eqPresetSettings[9] = s.EQPresetListFilerFolder ? 1 : 0;
        // The lyrics entry copies byte 1 first: wake lock, auto-open, same
        // location, time stamps.
        out.lyrics[0] = s.LyricsWakeLock ? 1 : 0;
        // The middle two lyrics flags come from the row values and the outer two from the settings
        // block, so all four cannot be taken from one record.
        out.lyrics[1] = player_->InterfacePorts().PlayerHost().RowValues().LyricsAuto ? 1 : 0;
        out.lyrics[2] = player_->InterfacePorts().PlayerHost().RowValues().LyricsSameLoc ? 1 : 0;
        out.lyrics[3] = s.LyricsTs ? 1 : 0;
    }
    void ApplyWakeTimer(const SWakeTimerValues& v) override {
        if (LivePlayer(player_) == nullptr) return;
        // The remaining wake values are stored first and SetWakeTimer is called last, because it
        // arms the alarm and marks the row for the save: what it arms and saves then already has
        // the new volume, weekdays and group. The time is not stored here but handed to that call.
        SSettingRowValues& r = player_->InterfacePorts().PlayerHost().MutableRowValues();
        r.wakeDuration = v.duration;
        player_->InterfacePorts().PlayerHost().MutableSettings().Weekdays =
            static_cast<int32_t>(v.weekdays);
        r.wakeVolume = v.volume;
        r.wakeGroupType = v.groupType;
        r.wakeGroupGuid = v.groupGuid;
        player_->InterfacePorts().PlaybackPart().TimerMarks().WakeRestore().UseType = v.useType;
        // Stores the time, arms the alarm and marks the row for the save.
        player_->InterfacePorts().SetWakeTimer(v.time, true, true);
    }
    int64_t GetWallClock() override {
        // Falls back to the interface's own clock, so a dialog that shows the time keeps working
        // without a player.
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().WallClockNow()
                                              : IDialogHost::GetWallClock();
    }
    bool IsUiVisible() override {
        // Without a player the interface counts as visible, unlike most answers of this host,
        // which are false then.
        return LivePlayer(player_) == nullptr ||
               player_->InterfacePorts().InterfaceVisibility() == frame::kUiVisible;
    }
    bool ApplyPlaybackMode(int32_t loop_type, bool plist_once_rewind,
                           bool sequential_rewind) override {
        if (LivePlayer(player_) == nullptr) return false;
        SSettingsBlock& s = player_->InterfacePorts().PlayerHost().MutableSettings();
        // The loop type is set through the player, which reports whether it changed. It is called
        // on its own line so that it runs in any case and is not skipped by a short-circuited
        // test.
        bool changed = player_->InterfacePorts().SetPlaybackModeType(loop_type);
        // Both switches are compared with their stored values before the lines below overwrite
        // them. Compared afterwards they would always be equal, and a change of a switch alone
        // would not be saved. With the loop type unchanged and the rewind going from off to on,
        // `changed` becomes true here.
        changed = changed || s.PlistOnceRewind != plist_once_rewind ||
                  player_->InterfacePorts().PlayerLists().SequentialRewind() != sequential_rewind;
        s.PlistOnceRewind = plist_once_rewind;
        player_->InterfacePorts().PlayerLists().SetSequentialRewind(sequential_rewind);
        if (changed) player_->InterfacePorts().SetDirtyFlag(settings::kAreaPlistBehaviour);
        return changed;
    }
    void UnbindDeviceFromEQPresets(int64_t device_id) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerDsp().UnbindDeviceFromEQPresets(device_id);
    }
    void UnbindDeviceFromFCPresets(int64_t device_id) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerDsp().UnbindDeviceFromFCPresets(device_id);
    }
    int32_t GetSleepMinutesLeft() override {
        // Reads the same timer that StartSleepTimerMinutes starts; 0 stands in when there is no
        // player.
        return LivePlayer(player_) != nullptr
                   ? SleepTimerMinutesLeft(player_->InterfacePorts().Timer(frame::kSleepTimer))
                   : 0;
    }
    int32_t GetLastSleepMinutes() override {
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().PlayerHost().RowValues().LastSleepTime
                   : 0;
    }
    void StartSleepTimerMinutes(int32_t minutes) override {
        // The rules for minutes, such as 0 as a cancel that does not replace the last duration,
        // are kept in StartSleepTimerFor; this call only makes sure that a player is there.
        if (LivePlayer(player_) != nullptr) ui::StartSleepTimerFor(*player_, minutes);
    }
    bool GetTrackPositionSource(STrackPositionSource& source) override {
        // False has two causes a caller cannot tell apart: no player, or the current track was
        // asked for and none plays.
        return LivePlayer(player_) != nullptr && ui::ReadTrackPosition(*player_, source);
    }
    void ApplyTrackPosition(const STrackPositionApply& apply) override {
        if (LivePlayer(player_) != nullptr) ui::ApplyTrackPosition(*player_, apply);
    }
    void GetTopControlIds(std::vector<int32_t>& out) override {
        // The list is emptied first, so that without a player the caller does not go on with old
        // ids. With one it gets a copy, which the dialog can change freely until SetTopControlIds
        // hands it back.
        out.clear();
        if (LivePlayer(player_) != nullptr)
            out = player_->InterfacePorts().PlayerHost().RowValues().panelTopControls;
    }
    bool IsTopControlOffered(int32_t id) override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().Screens().IsTopCtrlAvailable(id);
    }
    void SetTopControlIds(const std::vector<int32_t>& ids) override {
        if (LivePlayer(player_) != nullptr) player_->ResetTopCtrlList(ids);
    }
    void GetDspButtons(std::vector<util::SDspButtonRecord>& out) override {
        // As with the top controls, the caller gets a copy: nothing changes in the player until
        // SetDspButtons is called with the edited list.
        out.clear();
        if (LivePlayer(player_) != nullptr)
            out = player_->InterfacePorts().PlayerHost().RowValues().dspButtons;
    }
    void GetDefaultDspButtons(std::vector<util::SDspButtonRecord>& out) override {
        // The default buttons come from the player when there is one, else from the interface's
        // base version. GetDspButtonName chooses the same way, so names and buttons come from one
        // source.
        if (LivePlayer(player_) != nullptr)
            player_->GetDefaultDspButtons(out);
        else
            IDialogHost::GetDefaultDspButtons(out);
    }
    void SetDspButtons(const std::vector<util::SDspButtonRecord>& buttons) override {
        if (LivePlayer(player_) == nullptr) return;
        // The new list is stored before the bar is rebuilt, because RebuildDspButtonBar is given
        // no list and has to find the buttons in the player.
        player_->InterfacePorts().PlayerHost().MutableRowValues().dspButtons = buttons;
        player_->RebuildDspButtonBar();
        // "SETTING__UI_DSP" keeps the list.
        player_->InterfacePorts().SetDirtyFlag(settings::kAreaUiDsp);
    }
    std::string GetDspButtonName(int32_t id) override {
        return LivePlayer(player_) != nullptr ? player_->GetDspButtonName(id)
                                              : IDialogHost::GetDspButtonName(id);
    }
    std::string GetDspButtonImage(int32_t id) override {
        const char* image =
            LivePlayer(player_) != nullptr ? player_->GetDspButtonImage(id) : nullptr;
        // A missing image becomes an empty text, since a std::string must not be made from a null
        // pointer.
        return image != nullptr ? image : "";
    }

    // Every target leaves the player's list (the GUI goes).
    void DropTargets() {
        while (!targets_.empty()) RemoveUpdateTarget(targets_.back());
    }

private:
    // Not owned. InstallUiHosts sets it and RemoveUiHosts clears it; in between it is read through
    // LivePlayer, because the player can go before the host is told.
    CPlayerInterface* player_ = nullptr;
    // Held by the GUI manager's item list while the GUI exists; not owned.
    ovix::gfx::IRenderableGroup* layer_ = nullptr;
    // Held by value, so it lives as long as the host does and not as long as a GUI. RemoveUiHosts
    // leaves its content alone, which is what lets RestoreDialogs bring dialogs back in a new GUI.
    CDialogStack stack_;
    // The dialogs' and widgets' targets on the player's list; not owned.
    std::vector<IUpdateTarget*> targets_;
};

// Does for the widgets what the dialog host does for the dialogs: it answers their questions from
// the player, the main screen's record or the recorder, and passes their commands on. It follows
// the same rule of testing LivePlayer before the player is used. Frame intervals and event
// subscriptions go through the helpers shared with the dialog host. The widgets and layers it
// hands out stay the property of the player or the screen.
class CPlayerWidgetHost final : public ui::IWidgetHost {
public:
    void Attach(CPlayerInterface* player) { player_ = player; }
    bool IsRightToLeft() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().RightToLeftLayout();
    }
    float GetLowestPlotFrequency() override {
        return LivePlayer(player_) != nullptr
                   ? static_cast<float>(
                         player_->InterfacePorts().PlayerHost().Settings().BodePlotMin)
                   : 0;
    }

    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        RequestPlayerFrames(player_, handle, ms);
    }
    void CancelFrameInterval(uint64_t& handle) override { CancelPlayerFrames(player_, handle); }
    void PostRatingTask(int64_t trackId, int32_t rating) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PostSetRating(static_cast<uint64_t>(trackId), rating);
    }
    int64_t GetCurrentTrackId() override {
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().PlayerLists().GetCurrentTrackId()
                   : 0;
    }
    void ShowKeyboard(int32_t ownerKind, int32_t mode, const char16_t* text, bool show) override {
        if (LivePlayer(player_) != nullptr) player_->ShowKeyboard(ownerKind, mode, text, show);
    }
    void PostToggleKeyboard() override {
        if (LivePlayer(player_) != nullptr) player_->ToggleKeyboard();
    }
    std::u16string GetKeyboardText() override {
        // A copy of the text, so the caller may keep it while the user goes on typing.
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().ScreensPart().Keyboard().text
                   : std::u16string();
    }
    void SetKeyboardText(const char16_t* text) override {
        if (LivePlayer(player_) != nullptr) player_->SetKeyboardText(text);
    }
    void HapticFeedback() override {
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().PlayerHost().HapticFeedback();
    }

    // ---- List sorting: the player's sort-widget slot, the main screen's
    // layers and the bus.
    ui::ListSortWidget* GetSortWidget() override {
        // The player's slot holds a general window, so the cast answers null for an empty slot and
        // for another class. Get and set choose between this slot and the base class's own one by
        // the same test, so a widget stored without a player is found again without one.
        return LivePlayer(player_) != nullptr
                   ? dynamic_cast<ui::ListSortWidget*>(
                         player_->InterfacePorts().ScreensPart().ListSortWidget())
                   : IWidgetHost::GetSortWidget();
    }
    void SetSortWidget(ui::ListSortWidget* widget) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().ScreensPart().SetListSortWidget(widget);
        else
            IWidgetHost::SetSortWidget(widget);
    }
    ovix::gfx::IRenderableGroup* GetMainScreenLayer(const char* name) override {
        // The null test comes before the name is made into a string_view, which must not be built
        // from a null pointer.
        if (LivePlayer(player_) == nullptr || name == nullptr) return nullptr;
        const ui::SMainScreen& s = ui::MainScreen();
        const std::string_view wanted = name;
        // The names are compared by content, and a layer that the main screen has not built is
        // answered with its null pointer. A caller therefore cannot tell an unknown name from a
        // layer that is not there.
        if (wanted == "Lyr[PLIST]") return s.libraryPage;
        if (wanted == "Lyr[TOP-HOOK]") return s.topHook;
        if (wanted == "Lyr[MOV-X]") return s.moveLayer;
        if (wanted == "Lyr[VTOP-HOOK]") return s.vTopHook;
        if (wanted == "Lyr[L-DISP-LINKER]") return s.artworkPage;
        return nullptr;
    }

    // ---- The full-page spectrum: the rates, switches, bars and markers are
    // the player's.
    int32_t GetSpectrumDisplayRate() override {
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().PlayerPanels().GetSpectrumRates().display
                   : 44100;
    }
    int32_t GetFreqScaleType() override {
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().PlayerHost().Settings().FreqScaleType
                   : 0;
    }
    bool GetSpectrumFollowTrack() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().SoundOptions().SpectrTrackFreqMax;
    }
    void SetFreqScaleType(int32_t type) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerPanels().SetFreqScaleType(type);
    }
    void SetSpectrumFollowTrack(bool on) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerPanels().SetSpectrumFollowTrack(on);
    }
    void SetDirtyFlag(uint32_t bit) override {
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().SetDirtyFlag(bit);
    }
    // The main screen's display mode is its analysis panel mode (the stored
    // "DspWidgets"); the waveform takes its place from it.
    int32_t GetDisplayMode() override {
        // The stored setting is mapped to a panel mode and not passed on as it is, so widgets must
        // not compare the answer with the raw setting.
        return LivePlayer(player_) != nullptr
                   ? AnalysisPanelMode(player_->InterfacePorts().PlayerHost().Settings().DspWidgets)
                   : 0;
    }
    int32_t GetOutputRate() override {
        // The fallback is a real rate and not 0, so that a widget that divides by it or scales an
        // axis with it still gets a usable number. GetSpectrumDisplayRate falls back to the same
        // 44100.
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().PlayerDsp().GetOutputFrequency()
                   : 44100;
    }
    bool GetLockDspPlot() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().Settings().LockDSPPlot;
    }
    void SetLockDspPlot(bool locked) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerHost().MutableSettings().LockDSPPlot = locked;
    }
    // The spectrum page's bars: the analyser computes spectra while the
    // first one is there.
    void SetSpectrumBandCount(int32_t count) override {
        // Stores the count alone. The bars are handed over one by one through SetSpectrumBar, and
        // the markers are built again in AttachSpectrumMeters.
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().Meters().barCount = count;
    }
    void SetSpectrumBar(int32_t index, ovix::gfx::ILineGroup* bar) override {
        CPlayerInterface* p = LivePlayer(player_);
        // The index goes straight into a fixed array of kMaxBars, so anything outside 0 to
        // kMaxBars - 1 is dropped here.
        if (p == nullptr || index < 0 || index >= CPlayerScreens::SMeterState::kMaxBars) return;
        // Whether the first bar was there has to be read before the slot is overwritten on the
        // next line, or the test below would compare the new bar with itself.
        const bool wasShown = p->InterfacePorts().Meters().bars[0] != nullptr;
        p->InterfacePorts().Meters().bars[static_cast<size_t>(index)] = bar;
        // Bar 0 stands for the whole row, and the analyser is told only when it comes or goes.
        // Null to a bar asks for spectra, a bar to null ends them, and one bar replaced by another
        // makes no call. Bars 1 and up change nothing here.
        if (index == 0 && wasShown != (bar != nullptr))
            p->InterfacePorts().PlayerDsp().SetSpectrumWanted(bar != nullptr);
    }
    bool GetCompressorSettings(uint32_t words[14]) override {
        if (LivePlayer(player_) == nullptr) return false;
        // The preset is given as 14 raw words in the order of its fields, so the widget that reads
        // them depends on the preset's layout. False means that there is no player or no preset.
        return CopyChosenPreset<14>(
            player_->InterfacePorts().PlayerDsp().DspOptions().compressorPresets,
            player_->InterfacePorts().PlayerDsp().DspOptions().compressorId, words);
    }
    bool GetAgcSettings(uint32_t words[4]) override {
        if (LivePlayer(player_) == nullptr) return false;
        // Works as for the compressor, with 4 words: an id out of range shows the first preset
        // instead of failing.
        return CopyChosenPreset<4>(player_->InterfacePorts().PlayerDsp().DspOptions().agcPresets,
                                   player_->InterfacePorts().PlayerDsp().DspOptions().agcId, words);
    }
    int32_t GetSpectrumScale() override {
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().Meters().verticalScale
                                              : 0;
    }
    void SetSpectrumScale(int32_t scale) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Meters().verticalScale = scale;
    }
    // The markers go with the bars: made again for their count and put on
    // their layer (back on the player page with null).
    void AttachSpectrumMeters(ovix::gfx::IRenderableGroup* layer, int32_t bands) override {
        CPlayerInterface* p = LivePlayer(player_);
        if (p == nullptr) return;
        // The order is fixed: the count is stored first because BuildMarkerGraph is given none,
        // and the graph is attached last because building makes it anew.
        p->InterfacePorts().Meters().barCount = bands;
        p->InterfacePorts().PlayerPanels().BuildMarkerGraph();
        p->InterfacePorts().PlayerPanels().AttachMarkerGraph(layer);
    }
    void ResetSpectrumDisplay() override {
        if (LivePlayer(player_) != nullptr)
            ovix::mp::ResetSpectrumDisplay(player_->InterfacePorts().PlayerPanels());
    }
    // The main screen's small spectrum is the equaliser plot's row of bars
    // on the display page: the full page lies over it while it is open.
    void SetSmallSpectrumVisible(bool visible) override {
        if (LivePlayer(player_) == nullptr) return;
        ovix::gfx::IRenderableGroup* page = ui::MainScreen().displayPage;
        // The plot is looked up by its name at each call and no pointer is kept, so a page that
        // was rebuilt or has no plot needs no special care: nothing is found and nothing is shown.
        ovix::gfx::IRenderable* plot = page != nullptr ? page->FindByName(kEqPlotLayer) : nullptr;
        if (plot != nullptr) plot->SetVisible(visible ? 1 : 0);
    }
    // Page k lies at its slot's place on the swiped layer (the wide layout
    // puts the display page first).
    int32_t GetMainScreenPageIndex(int32_t page) override {
        // Only pages 0 to 2 have an entry in the slot table; another number comes back unchanged
        // and does not index the table. With slots {1, 0, 2}, page 0 lies at place 1 and page 5
        // stays 5.
        if (page < 0 || page > 2) return page;
        return util::ScreenGrid().panelSlots[page];
    }
    // While the interface goes, or once it is gone: nothing is left to give
    // the meters back to.
    bool IsUiTearingDown() override {
        CPlayerInterface* p = LivePlayer(player_);
        // The tests run from left to right, so the GUI root and the screens are asked only when
        // there is a player. Any one of the three makes the answer true.
        return p == nullptr || p->InterfacePorts().GuiRoot() == nullptr ||
               ui::IsGuiBusy(p->InterfacePorts().Screens());
    }
    TouchCallback GetMainScreenTouchCallback() override { return &ui::OnMainLayerEvent; }
    // The curve shows while the equaliser is on and the main screen's plot
    // shows its curve (the plot draws one only with its option on).
    ovix::gfx::IRenderableGroup* CreateSpectrumEqCurve(const float size[2], const float origin[2],
                                                       float dbSpan, int32_t rate) override {
        CPlayerInterface* p = LivePlayer(player_);
        // This return stands before the preset is taken, so there is no reference to give back on
        // this path.
        if (p == nullptr || !p->InterfacePorts().PlayerHost().Settings().EqEnabled ||
            !p->InterfacePorts().PlayerHost().Settings().BodePlotSpec)
            return nullptr;
        // The current preset comes with a reference that this method has to release. It is held
        // until the curve has been made from it and then released whether or not a curve came out,
        // so a null curve leaves no reference behind.
        SEQPresetRef* reference = p->InterfacePorts().PlayerDsp().GetCurrentEqPreset();
        ovix::gfx::IRenderableGroup* curve =
            p->InterfacePorts().PlayerPanels().CreateEqResponseCurve(
                reference, p->InterfacePorts().PlayerDsp().DspOptions().eqChannel, size, origin,
                dbSpan, rate, p->InterfacePorts().PlayerHost().Settings().PlotEQSumm);
        ReleaseEqPresetRef(reference);
        return curve;
    }
    void Subscribe(void* listener, const char* typeName, EventCallback callback) override {
        SubscribeOnBus(player_, listener, typeName, callback);
    }
    void UnsubscribeAll(void* listener) override { UnsubscribeOnBus(player_, listener); }

    // Play controls.
    ui::SPlayCtrlFacts GetPlayCtrlFacts() override {
        // A fresh record is filled at each call, so the widgets see one state of the player and
        // not a mix of old and new. Without a player they get the record's defaults. The texts in
        // it are pointers into the player, so the record is meant to be used at once and not kept.
        ui::SPlayCtrlFacts f;
        CPlayerInterface* p = LivePlayer(player_);
        if (p == nullptr) return f;
        const SSettingsBlock& s = p->InterfacePorts().PlayerHost().Settings();
        f.playing = p->InterfacePorts().IsPlaying();
        f.playIntent = p->InterfacePorts().PlayWhenLoaded();
        f.capturing = util::IsCaptureRunning();
        // Without a recorder both fields keep their defaults, while `capturing` is asked for
        // separately and does not depend on the recorder object.
        if (const CRecorder* recorder = CRecorder::Instance()) {
            f.captureObject = recorder->HasCapture();
            f.recorderPaused = recorder->IsWritePaused();
        }
        // One of the three is enough: a list that is open, an entry that is chosen or a sound that
        // is loaded.
        f.hasListOrTrack = p->InterfacePorts().PlayerLists().ActiveList() != nullptr ||
                           p->InterfacePorts().CurrentEntry() != nullptr ||
                           p->InterfacePorts().GetCurrentSoundSlot() != nullptr;
        // During a capture no track counts as loaded, even if the player still holds a sound.
        f.trackLoaded = !f.capturing && p->InterfacePorts().GetCurrentSoundSlot() != nullptr;
        // Either of two marks makes the length unknown, the one kept with the time texts or the
        // one kept with the track. The widgets get the two as one answer.
        f.streamWithoutLength = p->InterfacePorts().TimeTexts().unknownLength ||
                                p->InterfacePorts().TrackFlags().unknownLength;
        f.streamSource = p->InterfacePorts().IsStreamSource();
        f.radioStream = p->InterfacePorts().StationPlays();
        f.uiSuspended = p->InterfacePorts().PlayerHost().InterfaceSuspended();
        f.hourFormat = p->InterfacePorts().TimeTexts().longFormat;
        f.variableBitrate = p->InterfacePorts().VariableBitrate();
        f.listBrowsable = p->InterfacePorts().PlayerLists().ActiveList() != nullptr &&
                          p->InterfacePorts().PlayerLists().ActiveList()->IsBrowsable();
        // -1 says that no list is active. The list is tested before its type is read, as it is for
        // `listBrowsable` above.
        f.listKind = p->InterfacePorts().PlayerLists().ActiveList() != nullptr
                         ? p->InterfacePorts().PlayerLists().ActiveList()->type
                         : -1;
        f.albumArtIcon = p->InterfacePorts().Art().icon != nullptr;
        // The list button carries the art when the album art is hidden or when the panel setting
        // is 1 or 3. With the art not hidden and the setting at 2 it is false.
        f.artOnListButton = p->InterfacePorts().PlayerHost().RowValues().HideAlbumArt ||
                            s.DspWidgets == 1 || s.DspWidgets == 3;
        f.loopMode = s.PbModeType;
        f.loopOn = s.PbMode;
        f.abStage = p->InterfacePorts().PlaybackModes().abPending;
        f.rating = p->InterfacePorts().PlayerLists().GetCurrentRating();
        f.ratingShown = p->InterfacePorts().PlayerHost().RowValues().Rating;
        f.trackFmt = s.TrackFmt;
        f.pbTimer = p->InterfacePorts().TimeLabelMode();
        f.largeTimerLabel = p->InterfacePorts().PlayerHost().RowValues().LargeTimerLbl;
        f.autoHide = s.AutoHidePlayCtrl;
        f.scrollTags = s.ScrollTags;
        f.loopButton = s.PbModeButton;
        f.tapTitleCtrl = s.TapTitleCtrl;
        f.feature24 = util::GetPlatformFeature(24) != 0;
        f.feature25 = util::GetPlatformFeature(25) != 0;
        f.panelColour = PanelColour(*p);
        const float opacity = PanelOpacity(*p, false);
        // An opacity of 0 or below is taken as not set and drawn as fully opaque, so the panel
        // cannot vanish by it: 0.6 stays 0.6, while 0 becomes 1.0.
        f.panelOpacity = opacity > 0 ? opacity : 1.0f;
        // An empty text is handed on as null, so a widget tests the pointer alone to learn that
        // there is no time to show. The remaining and total times follow the same rule.
        f.elapsed = p->InterfacePorts().TimeTexts().elapsed[0] != 0
                        ? p->InterfacePorts().TimeTexts().elapsed
                        : nullptr;
        f.remaining = p->InterfacePorts().TimeTexts().remaining[0] != 0
                          ? p->InterfacePorts().TimeTexts().remaining
                          : nullptr;
        f.total = p->InterfacePorts().TimeTexts().total[0] != 0
                      ? p->InterfacePorts().TimeTexts().total
                      : nullptr;
        // The cast reads the stored characters as 16-bit units, so the strings behind it have to
        // hold such units. The pointers are good only until the player changes these texts.
        f.bitsText =
            reinterpret_cast<const char16_t*>(p->InterfacePorts().FormatTexts().bitDepth.c_str());
        f.rateText =
            reinterpret_cast<const char16_t*>(p->InterfacePorts().FormatTexts().rate.c_str());
        f.bitrateText =
            reinterpret_cast<const char16_t*>(p->InterfacePorts().FormatTexts().bitRate.c_str());
        f.formatText = p->InterfacePorts().FormatTexts().format;
        return f;
    }
    void QueueCommand(int32_t id, int32_t a, int32_t b) override {
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().QueueCommand(id, a, b);
    }
    bool OpenAllSongs() override {
        if (LivePlayer(player_) == nullptr) return false;
        player_->InterfacePorts().OpenAllSongs(false, false);
        // The call's success is judged by its effect: whether a list is active afterwards. A list
        // that was active before gives true as well.
        return player_->InterfacePorts().PlayerLists().ActiveList() != nullptr;
    }
    // Both go into the interface row at the next save.
    void SetFormatPanelMode(int32_t mode) override {
        if (LivePlayer(player_) == nullptr) return;
        // The setting is changed at once, while the flag leaves the writing to the next save, so
        // several changes in a row cost one save.
        player_->InterfacePorts().PlayerHost().MutableSettings().TrackFmt = mode;
        player_->InterfacePorts().SetDirtyFlag(ui::PlayCtrlWidget::kSettingsBit);
    }
    void SetLargeTimerLabel(bool on) override {
        if (LivePlayer(player_) == nullptr) return;
        player_->InterfacePorts().PlayerHost().MutableRowValues().LargeTimerLbl = on;
        player_->InterfacePorts().SetDirtyFlag(ui::PlayCtrlWidget::kSettingsBit);
    }
    ui::SProgressCallbacks GetProgressCallbacks() override {
        // Plain functions, so they can be given out before a player is there. Their order is the
        // slider's movement, the slider's state and the progress bar's events, as the record
        // expects them.
        return {&ui::OnPositionSlider, &ui::OnPositionSliderState, &ui::OnProgressBarEvent};
    }
    void SetPlayControls(IDialogWindow* widget, ovix::gfx::IGUISlider* slider) override {
        if (LivePlayer(player_) == nullptr) return;
        // The controls are put in their slot before the progress is refreshed, because the refresh
        // is not given the slider and has to find it there. Null for both empties the slot and
        // skips the refresh.
        player_->InterfacePorts().ScreensPart().SetPlayControls(widget, slider);
        // The slider shows where playback stands at once.
        if (slider != nullptr) player_->InterfacePorts().SeekToFraction(-1, false, false);
    }
    IDialogWindow* GetPlayControls() override {
        return LivePlayer(player_) != nullptr
                   ? player_->InterfacePorts().ScreensPart().PlayControls()
                   : nullptr;
    }
    void RegisterPlayButton(ovix::gfx::IGUIItem* button, bool add) override {
        // A registered button is set to the present play state at once and follows later changes
        // through RefreshPlayControls, which walks the stored pointers. A button therefore has to
        // be taken off with `add` false before it is destroyed.
        if (LivePlayer(player_) == nullptr) return;
        if (add)
            player_->RegisterPlayButton(button);
        else
            player_->UnregisterPlayButton(button);
    }
    void OnPlayControlsOpened() override {
        if (LivePlayer(player_) != nullptr) player_->OnPlayControlsOpened();
    }
    void OnPlayControlsClosed() override {
        if (LivePlayer(player_) != nullptr) player_->OnPlayControlsClosed();
    }
    void OnPlayControlsInPlace() override {
        // For whoever follows the run: the panel's buttons are where they
        // are drawn from here on.
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "play controls: in place");
    }
    // The track info block and bar.
    std::string GetTitleLine() override {
        std::string text;
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().Screens().GetTitleLine(text);
        return text;
    }
    std::string GetSecondLine(bool alternate) override {
        std::string text;
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().GetSecondLine(text, alternate);
        return text;
    }
    std::u16string GetNoticeText() override {
        if (LivePlayer(player_) == nullptr) return {};
        const WString& text = player_->InterfacePorts().NoticeText();
        // The length is passed along with the characters, so the copy does not depend on a
        // terminator. The caller owns the result, and a later notice does not change it.
        return std::u16string(reinterpret_cast<const char16_t*>(text.c_str()), text.length());
    }
    bool IsNoticeShown() override {
        return LivePlayer(player_) != nullptr && player_->InterfacePorts().NoticeShown();
    }
    bool ScrollTags() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().Settings().ScrollTags;
    }
    bool IsPlaying() override {
        return LivePlayer(player_) != nullptr && player_->InterfacePorts().IsPlaying();
    }
    // The player sets no text-refresh flag: a change of the texts reaches the
    // panels through the tag update event, which rewrites their lines.
    bool IsTextRefreshPending() override { return false; }
    bool IsUiSuspended() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().InterfaceSuspended();
    }
    bool IsTrackChangeBusy() override {
        return LivePlayer(player_) != nullptr && player_->InterfacePorts().IsBusy();
    }
    void ShowPlayButtonsPlaying() override {
        // Shows the real state and not a fixed one: RefreshPlayControls works out whether playback
        // runs or is about to start and writes that to the play buttons, the current track's rows
        // and the controls. After a pause the same call shows the pause.
        if (LivePlayer(player_) != nullptr) player_->RefreshPlayControls();
    }
    void RequestLayout() override {
        if (LivePlayer(player_) != nullptr) player_->RequestLayout();
    }
    ovix::gfx::IRenderableGroup* GetDisplayLayer(bool) override {
        // The landscape and the normal layout hang their panels in the same
        // page of the main screen here.
        return ui::MainScreen().artworkPage;
    }
    void ShowBrowserAtCurrent() override {
        if (LivePlayer(player_) != nullptr) player_->ShowBrowserAtCurrent();
    }
    void ShowSongManagement() override {
        if (LivePlayer(player_) != nullptr)
            SongManageDialog::Show(
                nullptr,
                static_cast<uint64_t>(player_->InterfacePorts().PlayerLists().GetCurrentTrackId()));
    }
    void AutoHidePlayControls() override {
        if (LivePlayer(player_) != nullptr) player_->AutoHidePlayControls();
    }
    void ToggleTrackCategory() override {
        if (LivePlayer(player_) != nullptr) player_->ToggleTrackCategoryWidget();
    }
    // The entries answer null while their dialogs' classes are not registered.
    bool OpenPlaybackModeSetup() override {
        return LivePlayer(player_) != nullptr && PlaybackModeSetupDialog::Show() != nullptr;
    }
    bool OpenRecordingSetup() override {
        return LivePlayer(player_) != nullptr &&
               SRecordSetupDialogEventListener::ShowChooser() != nullptr;
    }
    void PostTrackPositionHold(int32_t delayMs) override {
        if (LivePlayer(player_) == nullptr) return;
        // One hold at a time: a new one replaces a queued one.
        oxautil::EventObject* task =
            MakeTaskOf<kTaskTrackPosition>(BodyOf<&CPlayerInterface::TrackPositionTask>);
        // Without a task nothing is posted, and a hold that was queued before stays as it was.
        if (task == nullptr) return;
        // The delay makes the hold: with 1000 ms, a finger lifted after 600 ms leads to
        // CancelTrackPositionHold, which drops the task before it runs. TrackPositionTask tests
        // the player's state again when it does run, since the track or the list may have gone in
        // the meantime.
        task->delay = static_cast<uint32_t>(delayMs);
        player_->InterfacePorts().PostTaskReplace(task);
    }
    void CancelTrackPositionHold() override {
        // The queued task is found by its number, so no pointer to it has to be kept between the
        // press and the release.
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().DropQueuedTasks(kTaskTrackPosition);
    }
    bool GetBitrateReading(uint32_t& kbps) override {
        return LivePlayer(player_) != nullptr && player_->InterfacePorts().GetFormatInfo(kbps);
    }
    void SetShownBitrate(uint32_t kbps) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().SetBitrate(static_cast<int32_t>(kbps));
    }
    bool GetOutputFormat(util::SOutputFormat& out) override {
        if (LivePlayer(player_) == nullptr) return false;
        // The format is written out even when the answer is false. A rate of 0 means that no
        // output is known, and the other fields should not be used then.
        out = player_->InterfacePorts().GetOutputFormat();
        return out.rate != 0;
    }
    bool GetMarkerInputs(ui::SMarkerInputs& out) override {
        // Markers need a loaded sound to stand on. Without one `out` is not touched.
        if (LivePlayer(player_) == nullptr ||
            player_->InterfacePorts().GetCurrentSoundSlot() == nullptr)
            return false;
        // The duration is not stored as such but made from the two parts: 60,000 ms played and
        // 180,000 ms left give 240,000 ms.
        out.durationMs = player_->InterfacePorts().PlaybackInfo().positionMs +
                         player_->InterfacePorts().PlaybackInfo().remainingMs;
        out.sampleRate = player_->InterfacePorts().SoundRate();
        out.startOffsetMs = player_->InterfacePorts().PlayRangeStart();
        // A negative start means that no play range is set. 0 is a real start, so it counts as
        // set.
        out.offsetFlag = player_->InterfacePorts().PlayRangeStart() >= 0;
        out.abStart = player_->InterfacePorts().PlaybackModes().abPointA;
        out.abLength = player_->InterfacePorts().PlaybackModes().abLength;
        out.position = player_->InterfacePorts().PlaybackInfo().positionFrames;
        // The adjustment is handed on with the track it was made for, because it can belong to
        // another track than the current one. The reader has to compare the id before using the
        // two values below.
        out.rangeId = static_cast<int64_t>(player_->InterfacePorts().RangeAdjustment().trackGuid);
        out.rangeStart = player_->InterfacePorts().RangeAdjustment().startAdded;
        out.rangeExtent = player_->InterfacePorts().RangeAdjustment().lengthAdded;
        return true;
    }
    // A record button's press without a capture: the recorder opens its
    // capture and file (a long press only opens them, paused).
    bool PrepareRecording(bool longPress) override {
        CRecorder* recorder = CRecorder::Instance();
        // The player and the recorder are both tested before the last call, so the recorder opens
        // nothing when either of them is missing.
        return LivePlayer(player_) != nullptr && recorder != nullptr &&
               recorder->PrepareRecording(longPress);
    }

    // The browser's scroll aids.
    ListView* GetBrowserListView() override {
        if (LivePlayer(player_) == nullptr) return nullptr;
        CPlayerState::SBrowserLayer* layer =
            player_->InterfacePorts().Screens().GetCurrentBrowserLayer();
        // The view stays owned by its layer, and the bare pointer is good only as long as that
        // layer is. A layer without a list view gives null as well.
        return layer != nullptr ? layer->listView.get() : nullptr;
    }
    int32_t GetBrowserSongCount() override {
        CPlayList* list = BrowserSongList();
        // -1 says that the browser shows no song list at all, while 0 is a song list without
        // entries. Callers have to keep the two apart.
        return list != nullptr ? static_cast<int32_t>(list->GetEntryCount()) : -1;
    }
    char16_t GetEntryLetter(ListView* view, int32_t index) override {
        // The view is tested before its entries are counted, and the index against both ends,
        // since it comes from a position on the scroll aid and may be out of date with the list.
        if (view == nullptr || index < 0 || index >= static_cast<int32_t>(view->Entries().size()))
            return 0;
        // A list view can hold rows of other classes, which have no index letter. The cast finds
        // them and they give 0, the same as an index out of range.
        auto* row = dynamic_cast<IUIPListEntry*>(view->Entries()[static_cast<size_t>(index)]);
        return row != nullptr ? static_cast<char16_t>(row->indexLetter) : 0;
    }
    void ResetBrowserSongList() override {
        CPlayList* list = BrowserSongList();
        // An empty list has no first group, and asking for its front is undefined, so the method
        // leaves before that.
        if (list == nullptr || list->groups.empty()) return;
        // The position is a pair: the first group and the first entry inside it. It is moved in
        // the list itself, and the view is then drawn from it on the next line.
        list->position = {list->groups.begin(), list->groups.front()->entries.begin()};
        RefreshListViewAtCurrent(*list, ui::MainScreen().listRoller, true);
    }
    // The browser's scroll aids.
    void ResetSearchState() override {
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().Screens().ResetFind();
    }
    bool ShowBrowserSongAt(int32_t index, char16_t& letter) override {
        // Cleared before any test, so the caller reads 0 and no old letter on each way out,
        // including a failed one.
        letter = 0;
        CPlayList* list = BrowserSongList();
        PLPosition at{};
        // The plain index is turned into a group and an entry by the list, which also refuses an
        // index it has no entry for. The view is not moved then.
        if (list == nullptr || !list->PositionAt(at, index)) return false;
        RefreshListView(*list, at, ui::MainScreen().listRoller, true, true, false);
        // Artists' songs say where the drag is by their letter.
        if (const PLEntry* entry = list->EntryAt(at); entry != nullptr && list->type == 1)
            letter = static_cast<char16_t>(util::GetSortLetter(entry->titleText));
        return true;
    }
    void JumpToLetter(int32_t character) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().JumpToLetter(character);
    }
    void ShowLetterStrip(bool shown) override {
        ui::SMainScreen& s = ui::MainScreen();
        // The strip is touched only while it is enabled. With it switched off the call neither
        // shows nor hides it, so a request to show it cannot bring it back against the setting.
        if (s.letterIndex != nullptr && s.letterIndex->layer != nullptr && s.letterIndexEnabled)
            s.letterIndex->layer->SetVisible(shown ? 1 : 0);
    }

    void EndRecording() override {
        if (CRecorder* recorder = CRecorder::Instance()) recorder->Stop(false);
    }
    void StopPlaybackForRecording() override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().StopPlayback(kStopForRecording, 0);
    }
    void StartSpinAnimation(ovix::gfx::IRenderable* item) override {
        if (LivePlayer(player_) != nullptr) player_->StartSpinAnimation(item);
    }

    // The meters and the text entry.
    bool IsAudioActive() override {
        return LivePlayer(player_) != nullptr && player_->IsAudioActive();
    }
    bool ReadAnalyserLevel(float& value) override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerDsp().ReadMeterLevel(value);
    }
    uint32_t GetFrameStep() override {
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().FrameDelta()
                                              : IWidgetHost::GetFrameStep();
    }
    // The lyrics view.
    int64_t GetPlaybackPositionMs() override {
        if (LivePlayer(player_) == nullptr) return 0;
        // Zeroed first and then filled by a fresh query, not taken from the values the player
        // keeps for its own display. No sound and a failed query both give position 0.
        ovix::sfx::SSoundPlaybackInfo info{};
        ovix::sfx::ISound* sound = player_->InterfacePorts().GetCurrentSoundSlot();
        return sound != nullptr && player_->InterfacePorts().GetPlaybackInfo(sound, info, true)
                   ? info.positionMs
                   : 0;
    }
    void SeekToMs(int64_t ms) override {
        if (LivePlayer(player_) == nullptr || player_->InterfacePorts().CurrentSound() == 0) return;
        player_->InterfacePorts().SeekSound(player_->InterfacePorts().CurrentSound(), 0, ms);
        // The stored playback values are read again right after the seek. Without this they would
        // show the old position until their next regular update.
        player_->InterfacePorts().RefreshPlaybackInfo();
    }
    void HandlePlayPause(int32_t state, ovix::gfx::IRenderable* button) override {
        if (LivePlayer(player_) != nullptr) ui::OnPlayPauseButton(state, button);
    }
    bool LyricsTimestamps() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().Settings().LyricsTs;
    }
    bool LyricsWakeLock() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().Settings().LyricsWakeLock;
    }
    void SetLyricsWakeReason(bool on) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerHost().SetWakeRequestLyrics(on);
    }
    void ShowMainPanel() override {
        if (LivePlayer(player_) != nullptr) player_->ShowMainPanel();
    }
    int64_t GetLyricsOffset(uint64_t id) override {
        CDb* db = LivePlayer(player_) != nullptr ? GetPlayerDatabase() : nullptr;
        return db != nullptr ? db->GetLyricsOffset(id) : 0;
    }
    void StoreLyricsOffset(uint64_t id, int64_t offset) override {
        CDb* db = LivePlayer(player_) != nullptr ? GetPlayerDatabase() : nullptr;
        if (db == nullptr) return;
        SLyrics setup;
        setup.id = id;
        // The offset is limited while it is still 64 bits wide and made narrower afterwards: -500
        // becomes 0 and 3,000,000,000 becomes 2,147,483,647. The other order would wrap a large
        // value before it could be limited.
        setup.offset = static_cast<int32_t>(std::clamp<int64_t>(offset, 0, INT32_MAX));
        db->SetLyricsOffset(setup);
    }
    void ForgetLyricsOffset(uint64_t id) override {
        CDb* db = LivePlayer(player_) != nullptr ? GetPlayerDatabase() : nullptr;
        if (db != nullptr) db->DeleteLyricsSetup(id);
    }
    std::string GetPasteboardText() override {
        std::string text;
        if (LivePlayer(player_) != nullptr) platform::GetPasteboardText(text);
        return text;
    }
    // The standby clock.
    int32_t GetUiVisibility() override {
        // Without a player the interface is reported as visible, the same answer that the dialog
        // host's IsUiVisible gives.
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().InterfaceVisibility()
                                              : frame::kUiVisible;
    }
    void SetUiVisibility(int32_t state) override {
        if (LivePlayer(player_) != nullptr) player_->SetUiVisibility(state);
    }
    bool HasSleepTimer() override {
        return LivePlayer(player_) != nullptr && player_->InterfacePorts().HasActiveTimer();
    }
    bool HasWakeAlarm() override {
        // The next alarm is a time, with 0 for none, so this asks whether one is armed and not
        // whether the wake timer has settings.
        return LivePlayer(player_) != nullptr && player_->InterfacePorts().NextWakeAlarm() != 0;
    }
    void OpenSleepTimerDialog() override {
        if (LivePlayer(player_) != nullptr) SleepTimerDialog::Show();
    }
    void OpenWakeTimerDialog() override {
        if (LivePlayer(player_) != nullptr) WakeTimerDialog::Show();
    }
    void CancelWakeAlarm() override {
        if (LivePlayer(player_) != nullptr) player_->InterfacePorts().CancelWakeTimer(true);
    }
    bool ClockWakeLockOption() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().Settings().ClockWakeLock;
    }
    void SetClockWakeLock(bool on) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().PlayerHost().SetWakeRequestClock(on);
    }
    void ShowSideBorders(bool shown) override {
        ui::SMainScreen& screen = ui::MainScreen();
        for (ovix::gfx::IRectangle* strip : {screen.sidePanelLeft, screen.sidePanelRight})
            if (strip != nullptr) strip->SetVisible(shown ? 1 : 0);
    }

    // The gain panel.
    ovix::gfx::IRenderableGroup* GetVolumeLayer() override { return ui::MainScreen().volumePanel; }
    ovix::gfx::IRenderableGroup* GetVolumeLayerHolder() override {
        ovix::gfx::IRenderableGroup* layer = ui::MainScreen().volumePanel;
        // The parent is cast because a plain item has no children to manage. A panel that is not
        // attached anywhere gives a null parent, which the cast passes on as null.
        return layer != nullptr ? dynamic_cast<ovix::gfx::IRenderableGroup*>(layer->GetParent())
                                : nullptr;
    }
    void SetVolumeLayerMode(bool preamp, bool global) override {
        if (LivePlayer(player_) != nullptr) player_->SetVolumeLayerMode(preamp, global);
    }
    void RestoreVolumeLayer() override {
        if (LivePlayer(player_) != nullptr) player_->RestoreVolumeLayer();
    }
    bool IsMainScreenHidden() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().ScreensPart().InterfaceLocked();
    }
    int32_t GetScreenPage() override {
        if (LivePlayer(player_) == nullptr) return 0;
        // The two pages exclude each other in this order: page 1 is asked first, then page 2, and
        // 0 stands for anything else as well as for no player.
        return player_->IsScreenPage1() ? 1 : player_->IsScreenPage2() ? 2 : 0;
    }
    bool HasOpenDialogs() override {
        return LivePlayer(player_) != nullptr && player_->HasOpenDialogs();
    }
    // The top strip takes its panel's height while it is out; hidden or
    // sliding up it leaves the room free.
    float GetTopControlsHeight() override {
        if (LivePlayer(player_) == nullptr || !player_->IsTopControlsOpen()) return 0;
        const auto* strip = dynamic_cast<const ui::TopCtrlWidget*>(
            player_->InterfacePorts().ScreensPart().TopControls());
        // The slot can hold nothing or another class, and either gives height 0, as a closed strip
        // does. The caller then has the whole room.
        return strip != nullptr ? static_cast<float>(strip->PanelHeight()) : 0;
    }
    int32_t GetBaseFrameInterval() override {
        // The fallback of 16 ms is about 60 frames a second, since 1000 / 16 is 62.5.
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().BaseFrameInterval() : 16;
    }

    // The progress dialog.
    void MakeDisplayPath(std::string& path) override { fs::MakeDisplayPath(path); }

    // The wait strip lives in the player's slot while there is a player.
    IDialogWindow* GetWaitWidget() override {
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().ScreensPart().WaitWidget()
                                              : ui::IWidgetHost::GetWaitWidget();
    }
    void SetWaitWidget(IDialogWindow* widget) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().ScreensPart().SetWaitWidget(widget);
        else
            ui::IWidgetHost::SetWaitWidget(widget);
    }
    void EndDacMode() override {
        // The wish is asked for only with a live player. When there is none to take, the method
        // ends here, so neither the window is closed nor the USB device opened.
        if (LivePlayer(player_) == nullptr ||
            !player_->InterfacePorts().PlayerHost().TakeDacModeWindowWish())
            return;
        ovix::gfx::IGUIManager* gui = ui::GuiManagerOf(nullptr);
        // The window is looked up by its id at this moment, because the host keeps no pointer to
        // it. Without a GUI or without the window the closing step is skipped and the device is
        // still opened.
        ovix::gfx::IGUIWindow* window =
            gui != nullptr ? gui->FindWindow(ui::DacModeWidget::kWindowId) : nullptr;
        // A dialog already closing (the one whose release ends the mode) is left be.
        IDialogWindow* dialog = IDialogWindow::FromObject(window);
        if (dialog != nullptr && window->IsClosing() == 0) dialog->OnBack(true);
        player_->InterfacePorts().PostOpenUsbDevice(false, false);
    }

    // The track category bar.
    bool GetTrackCategoryFacts(ui::STrackCategoryFacts& f) override {
        // Three outcomes are told apart: false without a player, true with `present` left as it
        // was when nothing is playing, and true with `present` set when the facts below are filled
        // in.
        if (LivePlayer(player_) == nullptr) return false;
        CPlayerInterface& p = *player_;
        PLEntry* entry = p.InterfacePorts().CurrentEntry();
        if (p.InterfacePorts().PlayerLists().ActiveList() == nullptr || entry == nullptr)
            return true;
        f.present = true;
        for (int i = 0; i < CPlayerState::kCategoryCount; ++i)
            f.shown[i] = p.InterfacePorts().PlayerHost().CategoryShown(i);
        CDb* db = GetPlayerDatabase();
        // Album id 0 means that the track has no album, so the library is not searched for it. An
        // id the library does not know gives null too, and `albumFound` is false in both cases.
        CDb::SAlbumProto* album =
            db != nullptr && entry->albumId != 0 ? db->FindAlbum(entry->albumId) : nullptr;
        f.albumFound = album != nullptr;
        f.albumId = entry->albumId;
        if (album != nullptr) {
            // The year is read only from an album that was found. An album without a date leaves
            // `hasYear` false, so the year key alone does not tell whether there is a year.
            f.hasYear = album->date.size() != 0;
            f.yearKey = AlbumYearKey(album->date);
        }
        f.artistId = entry->artistId;
        f.genreId = entry->genre;
        // The folder is not part of the play list's entry and comes from the library's track
        // record. A track the library does not hold, as one played from outside it, gets folder 0.
        CDb::SMusicProto* track = db != nullptr ? db->FindTrackDetails(entry->id) : nullptr;
        f.folderId = track != nullptr ? track->folder : 0;
        f.pathText = p.InterfacePorts().PlayerLists().ActiveList()->browserText;
        return true;
    }
    void OpenBrowserAtTrackCategory(int32_t category) override {
        if (LivePlayer(player_) == nullptr) return;
        // The order carries the result: the browser first goes to the category, then into the
        // track's item inside it, then the library page is brought into view. The position is
        // saved last, so that what is stored is the item and not the category's top.
        player_->InterfacePorts().Screens().NavigateBrowser(category);
        OpenTrackItemInBrowser(category);
        ui::SnapToLibraryPage(player_);
        player_->InterfacePorts().Screens().PostSaveBrowserPosition();
    }
    // The browser walks into the playing track's own item of the category
    // (its album, artist, genre, folder or year).
    void OpenTrackItemInBrowser(int32_t category) {
        RevealCurrentTrack(player_->InterfacePorts().Screens(), category);
    }
    bool ShowGroupManagement(int32_t rowKind, uint64_t id) override {
        if (LivePlayer(player_) == nullptr) return false;
        const SItemKey key = {rowKind, id};
        // The kind is used twice, in the key that names the item and as the kind of row the dialog
        // is opened for. True means that a dialog really opened.
        return ShowGroupManageDialog(key, rowKind) != nullptr;
    }

    // The playing-now card.
    std::string GetAlbumText() override { return TrackText(util::kTagAlbum); }
    std::string GetArtistText() override { return TrackText(util::kTagArtist); }
    void PostPlatformMessage(const char* name) override {
        if (LivePlayer(player_) == nullptr) return;
        player_->InterfacePorts().PlayerHost().PostPlatformMessage(name, false);
        // A command sent to the platform counts as user activity, like a touch on the screen does.
        player_->InterfacePorts().OnUserActivity();
    }
    int32_t GetSleepTimerLeftMs() override {
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().GetSleepTimerLeftMs() : 0;
    }
    int32_t GetSleepMinutes() override {
        return LivePlayer(player_) != nullptr
                   ? SleepTimerMinutesLeft(player_->InterfacePorts().Timer(frame::kSleepTimer))
                   : 0;
    }
    bool HoldsAlbumArt() override {
        // Tests the art item and not the icon, so it can be true while GetAlbumArtIcon still
        // answers null.
        return LivePlayer(player_) != nullptr && player_->InterfacePorts().Art().item != nullptr;
    }
    ovix::gfx::ITexture* GetAlbumArtIcon() override {
        return LivePlayer(player_) != nullptr ? player_->InterfacePorts().Art().icon : nullptr;
    }
    void ReloadAlbumArt() override {
        if (LivePlayer(player_) == nullptr) return;
        // Twice: the first fade ends the one running, the second starts over;
        // then the loader reads the art again for whoever shows it now.
        player_->StartAlbumArtFade(nullptr);
        player_->StartAlbumArtFade(nullptr);
        player_->InterfacePorts().PostAlbumArtRefresh();
    }
    bool IsLargeArt() override {
        return LivePlayer(player_) != nullptr &&
               player_->InterfacePorts().PlayerHost().AlbumArtFlag() != 0;
    }
    void SetAlbumArtAreaSize(float width, float height) override {
        if (LivePlayer(player_) == nullptr) return;
        player_->InterfacePorts().Art().size[0] = width;
        player_->InterfacePorts().Art().size[1] = height;
    }
    void ResetAlbumArtArea() override {
        if (LivePlayer(player_) != nullptr) player_->ResetAlbumArtArea();
    }

    // The library category strip.
    std::vector<int32_t> GetLibraryCategoryOrder() override {
        if (LivePlayer(player_) == nullptr) return {};
        const auto& order = player_->InterfacePorts().Screens().CategoryOrder();
        // The order is copied into a vector of its own, so the strip can walk through it while the
        // player changes its order.
        return {order.begin(), order.end()};
    }
    bool IsLibraryCategoryShown(int32_t category) override {
        // The range is tested before the category is looked up, so -1 and kCategoryCount are
        // answered with false and do not reach the player's table.
        return LivePlayer(player_) != nullptr && category >= 0 &&
               category < CPlayerState::kCategoryCount &&
               player_->InterfacePorts().PlayerHost().CategoryShown(category);
    }
    bool InsertIntoLibraryPage(ovix::gfx::IRenderableGroup* layer) override {
        ui::SMainScreen& s = ui::MainScreen();
        if (LivePlayer(player_) == nullptr || s.libraryPage == nullptr || layer == nullptr)
            return false;
        ovix::gfx::IRenderableGroup* header = s.libraryHeader;
        // The header serves as the reference for the new layer's place only while it hangs in this
        // very page. If it is missing or hangs elsewhere, the layer is added to the page without a
        // reference.
        if (header != nullptr && header->GetParent() == s.libraryPage)
            return s.libraryPage->Insert(layer, header, 1) == 0;
        // Add and Insert report success with 0, which is turned into true here. On false the page
        // has not taken the layer.
        return s.libraryPage->Add(layer, 0) == 0;
    }
    // The list layer's own place: the layout sets its bottom above the
    // header's buttons and its height to whole rows under the top strip's
    // room, so neither the page's height nor the header's tells where it
    // ends.
    bool GetLibraryListArea(float& bottom, float& height) override {
        const ui::SMainScreen& s = ui::MainScreen();
        if (LivePlayer(player_) == nullptr || s.listEntries == nullptr) return false;
        bottom = s.listEntries->position.y;
        height = ui::HeightInUnits(s.listEntries);
        // A list without height is not laid out yet and gives false. Both values have been written
        // by then, so the caller has to go by the answer and not by the values.
        return height > 0;
    }
    void SetCategoryButtonState(int32_t state) override {
        if (ovix::gfx::IGUIButton* button = ui::MainScreen().categoryButton)
            button->SetValue(state, 0);
    }
    void SwitchBrowserCategory(int32_t category) override {
        if (LivePlayer(player_) != nullptr)
            player_->InterfacePorts().Screens().NavigateBrowser(category);
    }
    bool ShowTopManagement(int32_t category) override {
        return LivePlayer(player_) != nullptr && ShowTopManageDialog(category) != nullptr;
    }

private:
    // The play list the browser's song list shows for its current layer.
    CPlayList* BrowserSongList() {
        if (LivePlayer(player_) == nullptr) return nullptr;
        CPlayerState::SBrowserLayer* layer =
            player_->InterfacePorts().Screens().GetCurrentBrowserLayer();
        // A layer that shows groups or folders has no song list of its own. The player's song list
        // may still hold the one bound earlier, so this test keeps the scroll aids from moving a
        // list that is not on the screen.
        if (layer == nullptr || !layer->ShowsList()) return nullptr;
        return player_->InterfacePorts().PlayerLists().SongList();
    }

    std::string TrackText(uint32_t kind) {
        if (LivePlayer(player_) == nullptr) return {};
        // `kind` indexes the record's texts directly, so it has to be one of the tag constants, as
        // the two callers above pass them.
        return util::ToUtf8(player_->InterfacePorts().TrackTextRecord().text[kind]);
    }

    // Set and cleared together with the dialog host's pointer, so that both hosts speak to the
    // same player.
    CPlayerInterface* player_ = nullptr;
};

// Process-wide: the dialog stack outlives every GUI.
CPlayerDialogHost g_dialogHost;
// Static like the dialog host, because SetWidgetHost stores its address: the pointer stays good
// from one GUI to the next, and only the attached player changes.
CPlayerWidgetHost g_widgetHost;

// The sort widget takes over a row's drag: a song row's in its play list
// (with the bottom bar for a user playlist), a group row's in its list view.
void CPlayerDialogHost::OpenSortWidget(IUIPListEntry* row) {
    if (LivePlayer(player_) == nullptr || row == nullptr) return;
    // A song row is recognised by its class first, since it sorts entries of a play list. Any
    // other row goes to the overload for list-view entries, and the cast there picks that
    // overload.
    if (auto* song = dynamic_cast<UIPListFileEntry*>(row))
        ui::ListSortWidget::Open(song);
    else
        ui::ListSortWidget::Open(static_cast<ListView::ListEntryBase*>(row));
}

// A list-view row's sort handle.
void OpenListEntrySort(ListView::ListEntryBase* entry) {
    // Called through a plain function pointer and not through the host, so it finds the player by
    // itself. It stays set after RemoveUiHosts and does nothing while there is no live player.
    if (LivePlayer(GetPlayerPart<CPlayerInterface>()) != nullptr) ui::ListSortWidget::Open(entry);
}

}  // namespace

}  // namespace ovix::mp

namespace ovix::mp::ui {

// Has to run before dialogs or widgets are created, since they reach the player through what is
// set here. RemoveUiHosts takes the hosts, dialog registrations and openers away again, so a line
// added here usually needs its opposite there.
void InstallUiHosts(CPlayerInterface& player) {
    SetPlayStopBuilder(&CreatePlayStopButton);
    ListView::ListEntry::SetSortOpener(&OpenListEntrySort);
    // Both hosts get their player before they are made known below, so the first call that comes
    // in through them already finds it.
    g_dialogHost.Attach(&player);
    g_widgetHost.Attach(&player);
    SetDialogHost(&g_dialogHost);
    SetWidgetHost(&g_widgetHost);
    InstallTopCtrlHost(player);
    InstallRowBuilders();
    InstallListDialogMakers();
    dspdialogs::RegisterDialogs();
    general::RegisterDialogs();
    libdialogs::RegisterDialogs();
    // These five links take the player's screens directly and not one of the hosts. They hold a
    // pointer into the player, which is why RemoveUiHosts sets them back to null before the player
    // goes.
    InstallSongDialogHost(&player.InterfacePorts().Screens());
    InstallTopDialogHost(&player.InterfacePorts().Screens());
    InstallFileRemovalHost(&player.InterfacePorts().Screens());
    InstallMultiSelectHost(&player.InterfacePorts().Screens());
    InstallGroupDialogsHost(&player.InterfacePorts().Screens());
    // The four choosers and openers are switched with a flag: true registers them, and the same
    // functions are called with false at the removal.
    RegisterOutputDeviceOpener(true);
    RegisterNetServerChoosers(true);
    RegisterUpnpChoosers(true);
    RegisterLanView(true);
}

bool AttachDialogLayer(ovix::gfx::IGUIManager* manager) {
    if (manager == nullptr) return false;
    // The nothrow form gives null when memory runs out, which the next line turns into a false
    // answer instead of an exception.
    auto* layer = new (std::nothrow) ovix::gfx::CRenderableGroup();
    if (layer == nullptr) return false;
    layer->SetName(kDialogLayerName);
    // A group is drawn only while its box meets the screen, and a group's
    // box is its own, not its children's: the layer's spans any surface the
    // windows are laid out for. Its touch box spans the same: the GUI manager
    // offers a touch to a top-level layer only inside that box, and the layer
    // hands it to the window under it; a touch no window takes goes on to
    // the layers below.
    layer->SetBoxes(-kDialogLayerReach, -kDialogLayerReach, kDialogLayerReach, kDialogLayerReach);
    // The manager takes the new layer's reference over and releases it with
    // its items.
    if (manager->AddItem(layer) != 0) {
        // On failure the manager has not taken the reference, so it is still this function's own
        // and has to be released here, or the layer would leak.
        layer->Release();
        return false;
    }
    // The host learns of the layer only after the manager has accepted it, so GetDialogLayer
    // cannot hand out a layer that was just released. The host adds no reference of its own.
    g_dialogHost.SetLayer(layer);
    return true;
}

// Works on the stack that outlives the GUI, so dialogs saved by SaveDialogs before a release can
// come back after the next build. The hosts have to be installed by then, because the dialogs use
// them.
void RestoreDialogs() { g_dialogHost.GetDialogStack()->RestoreAll(); }

void SaveDialogs() {
    // Without a player device the saved state is left as it is, so a late call cannot replace a
    // good state with one taken while nothing can be shown.
    if (util::PlayerDevice() != nullptr) g_dialogHost.GetDialogStack()->SaveState();
}

// The order matters at the start: first what still needs the player, then the pointers to it, then
// the global host pointers and the registrations. The content of the dialog stack is kept;
// ClearPlayerDialogs is the call that empties it.
void RemoveUiHosts() {
    // Has to come before the player is detached: RemoveUpdateTarget takes a target off the
    // player's list only while a player is attached, and later the list would keep pointers to
    // widgets that are gone.
    g_dialogHost.DropTargets();
    g_dialogHost.SetLayer(nullptr);
    // From here on both hosts answer as they do without a player, so a widget that still holds a
    // host pointer gets neutral answers.
    g_dialogHost.Attach(nullptr);
    g_widgetHost.Attach(nullptr);
    SetDialogHost(nullptr);
    SetWidgetHost(nullptr);
    RemoveTopCtrlHost();
    UninstallRowBuilders();
    dspdialogs::UnregisterDialogs();
    general::UnregisterDialogs();
    libdialogs::UnregisterDialogs();
    // Null ends the links to the player's screens that were made at the installation, so none of
    // them points into a player that is going away.
    InstallSongDialogHost(nullptr);
    InstallTopDialogHost(nullptr);
    InstallFileRemovalHost(nullptr);
    InstallMultiSelectHost(nullptr);
    InstallGroupDialogsHost(nullptr);
    // With false the output device opener is replaced by null under its script name, so a script's
    // request no longer reaches the function.
    RegisterOutputDeviceOpener(false);
    RegisterNetServerChoosers(false);
    RegisterUpnpChoosers(false);
    RegisterLanView(false);
}

// Never null and independent of any player or GUI, since it is a member of the static host.
CDialogStack& PlayerDialogStack() { return *g_dialogHost.GetDialogStack(); }

// Empties the stack itself, so RestoreDialogs has nothing from before to bring back. RemoveUiHosts
// does not do this, and a caller that wants a fresh start has to call it.
void ClearPlayerDialogs() { PlayerDialogStack().Clear(); }

}  // namespace ovix::mp::ui
