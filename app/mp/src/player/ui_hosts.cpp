/*
 * Answers the requests that dialogs, lists and widgets make of their surroundings by passing them
 * on to the attached player, its settings, its event bus and the main screen's layers. Two
 * process-wide host objects do this: InstallUiHosts gives them the player and registers them,
 * RemoveUiHosts takes both steps back, and AttachDialogLayer supplies the layer in between, once a
 * GUI manager exists. The hosts test the player through Live before they use it; without one, a
 * request does nothing or gets a neutral answer. Per-frame targets are wrapped in bridges that the
 * dialog host owns while the player's update list points to them, so a bridge has to leave that
 * list before it is freed.
 */
#include "player/ui_hosts.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "db/db.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "player/event_bus.h"
#include "player/main_screen.h"
#include "player/player.h"
#include "player/player_hosts.h"
#include "player/update_target.h"
#include "playlists/play_list.h"
#include "services/seam_log.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/song_rows.h"
#include "ui/dialogs/window_data.h"
#include "ui/widgets/bottom_ctrls.h"
#include "ui/widgets/builders.h"
#include "ui/widgets/list_sort.h"
#include "ui/widgets/row_builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"

namespace ovix::mp {

namespace {

constexpr const char* kDialogLayerName = "Lyr[DIALOGS]";
// The screen-orientation setting as the dialogs read it: any, portrait, or
// landscape.
constexpr int32_t kOrientationAny = 0;
constexpr int32_t kOrientationPortrait = 1;
constexpr int32_t kOrientationLandscape = 3;

// A dialog-area per-frame target on the player's list of update targets.
class CFrameTargetBridge final : public IUpdateTarget {
public:
    // The target is borrowed. Its address is also the key by which RemoveUpdateTarget finds the
    // bridge again.
    explicit CFrameTargetBridge(IFrameTarget* target) : target_(target) {}
    void Update(uint32_t deltaMs) override {
        // The mark spans the whole call because the target may remove itself and then add another
        // target, which runs FreeRetired. Without it this bridge would be freed there and the
        // write after the call would land in freed memory. Nothing after the call touches target_,
        // which may be gone by then.
        running_ = true;
        target_->Update(deltaMs);
        running_ = false;
    }
    bool Running() const { return running_; }
    IFrameTarget* Target() const { return target_; }

private:
    IFrameTarget* target_;
    bool running_ = false;
};

// The attached player while it is still the process's one: a player that
// went without releasing its GUI is not called.
CPlayer* Live(CPlayer* attached) {
    // Only the addresses are compared; the attached pointer is not followed, so the test works
    // even when that player has already been destroyed.
    return attached != nullptr && GetPlayer() == attached ? attached : nullptr;
}

// The host dialogs and list rows talk to. Besides forwarding, it keeps the dialog stack and the
// bridges of the per-frame targets.
class CPlayerDialogHost final : public IDialogHost {
public:
    void Attach(CPlayer* player) { player_ = player; }
    // Borrows the layer without taking a reference; null means there is no GUI to put dialogs in.
    void SetLayer(ovix::gfx::IRenderableGroup* layer) { layer_ = layer; }

    ovix::gfx::IRenderableGroup* GetDialogLayer() override { return layer_; }
    CDialogStack* GetDialogStack() override { return &stack_; }
    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        if (Live(player_) != nullptr) player_->RequestFrameInterval(handle, ms);
    }
    void CancelFrameInterval(uint64_t& handle) override {
        // With no live player there is no request left to cancel, but the handle is still cleared
        // so that its holder does not go on treating it as an open request.
        if (Live(player_) != nullptr)
            player_->CancelFrameInterval(handle);
        else
            handle = 0;
    }
    void AddUpdateTarget(IFrameTarget* target) override {
        // The registered mark makes a second add of the same target do nothing, so a target has at
        // most one active bridge and removal can stop at the first match.
        if (Live(player_) == nullptr || target == nullptr || target->registered) return;
        // Bridges retired earlier are freed here, on the next add, and not at their removal; one
        // that is still inside its update stays for a later pass.
        FreeRetired();
        auto bridge = std::make_unique<CFrameTargetBridge>(target);
        // The wanted interval has to be in the bridge before the player receives it, and the
        // handle is read back only after that call.
        bridge->wantedFrameIntervalMs = target->frameIntervalMs;
        player_->AddUpdateTargetWithInterval(bridge.get());
        target->registered = true;
        target->frameRequest = bridge->frameIntervalHandle;
        // Moving the unique_ptr, or a later growth of the vector, does not move the bridge itself,
        // so the raw pointer given to the player stays good.
        active_.push_back(std::move(bridge));
    }
    void RemoveUpdateTarget(IFrameTarget* target) override {
        if (target == nullptr) return;
        auto found = std::find_if(active_.begin(), active_.end(),
                                  [target](const auto& b) { return b->Target() == target; });
        if (found != active_.end()) {
            // The bridge leaves the player's list first, as it may be destroyed at any later
            // FreeRetired. Without a live player there is no list to leave and only the host's own
            // bookkeeping is done.
            if (Live(player_) != nullptr) player_->RemoveUpdateTargetWithInterval(found->get());
            // A target may leave from inside its own update: its bridge goes
            // once it has returned.
            retired_.push_back(std::move(*found));
            // The slot holds a null pointer after the move; erasing it keeps active_ free of empty
            // entries, which the search above would dereference.
            active_.erase(found);
        }
        // Cleared even when no bridge was found, so that the target can be added again.
        target->registered = false;
        target->frameRequest = 0;
    }
    void OnUserActivity() override {
        if (Live(player_) != nullptr) player_->OnUserActivity();
    }
    void HapticFeedback() override {
        if (Live(player_) != nullptr) player_->HapticFeedback();
    }
    void UnsubscribeAll(void* listener) override {
        if (Live(player_) != nullptr && player_->eventBus)
            player_->eventBus->UnsubscribeAll(listener);
    }
    int32_t GetScreenOrientation() override {
        // Automatic rotation wins over the docked direction: with AutoRotate on the answer is 0
        // whatever RotateDockLandscape says; with it off, the answer is 3 or 1.
        if (Live(player_) == nullptr || player_->settings.AutoRotate) return kOrientationAny;
        return player_->settings.RotateDockLandscape ? kOrientationLandscape : kOrientationPortrait;
    }
    float GetListDamping() override {
        return Live(player_) != nullptr ? player_->settings.ListDamping3
                                        : IDialogHost::GetListDamping();
    }
    bool GetListHint() override { return Live(player_) != nullptr && player_->settings.UIListDemo; }

    // ---- Song lists: the track list, its song rows and their playing (the
    // browser's block answers the list, the rows, the roller and the layer).
    void SetTrackListList(CPlayList* list) override {
        // The player's holder takes the list over and lets go of the one it had, so a pointer
        // fetched earlier through GetTrackListList may no longer be valid after this.
        if (Live(player_) != nullptr) player_->mainList.reset(list);
    }
    UIPListFileEntry* NewSongRow() override {
        return Live(player_) != nullptr ? player_->NewSongRow() : nullptr;
    }
    void ReleaseSongRows() override {
        if (Live(player_) != nullptr) player_->ReleaseSongRows();
    }
    SSongRowOptions GetSongRowOptions() override {
        SSongRowOptions o;
        // Without a player the caller gets the options' own defaults.
        if (Live(player_) == nullptr) return o;
        o.numbering = player_->settings.TrListTrackNr;
        o.listDuration = player_->settings.TrListTime;
        o.albumLine = player_->settings.TrListAlbumInAlbum;
        return o;
    }
    void RegisterSongRow(UIPListFileEntry* row) override {
        if (Live(player_) != nullptr) player_->RegisterFileRow(row);
    }
    void UnregisterSongRow(UIPListFileEntry* row) override {
        if (Live(player_) != nullptr) player_->UnregisterFileRow(row);
    }
    int64_t GetCurrentTrackId() override {
        return Live(player_) != nullptr ? player_->GetCurrentTrackId() : 0;
    }
    // Any state in which the player is not playing counts as paused, but a missing player does
    // not.
    bool IsPaused() override { return Live(player_) != nullptr && !player_->playing; }
    const char* GetElapsedTimeText() override {
        return Live(player_) != nullptr ? player_->elapsedText : "";
    }
    int32_t GetTrackRating(int64_t trackId) override {
        // A result of 0 also covers a missing player or database, so callers cannot tell those
        // cases apart from a rating of 0.
        CDb* db = Live(player_) != nullptr ? GetPlayerDatabase() : nullptr;
        return db != nullptr ? db->GetRating(static_cast<uint64_t>(trackId)) : 0;
    }
    bool PlayListAt(CPlayList* list, const PLPosition& at, bool play) override {
        return Live(player_) != nullptr && player_->PlayListAtPosition(list, at, play);
    }
    void OpenSortWidget(IUIPListEntry* row) override;
    // SEAM: the fast-scroll slider follows the track list once it is built.
    void OnTrackListScrolled(int32_t) override { MP_SEAM("track list fast-scroll position"); }
    CPlayList* FindOrLoadPlayList(uint32_t kind, uint64_t id) override {
        if (Live(player_) == nullptr) return nullptr;
        return player_->FindOrLoadPlayList(static_cast<int32_t>(kind), id, nullptr);
    }

    // Library rows.
    void CloseOverlays() override {
        if (Live(player_) != nullptr) player_->CloseOverlays(false);
    }
    bool PromptSourceSetup(int32_t category) override {
        return Live(player_) != nullptr && player_->PromptSourceSetup(category) != 0;
    }
    void NavigateBrowser(int32_t category) override {
        if (Live(player_) != nullptr) player_->NavigateBrowser(category);
    }
    void OpenBrowserItem(IUIPListEntry* row, uint32_t flags) override {
        if (Live(player_) != nullptr) player_->OpenBrowserItem(row, flags);
    }
    void PostSaveBrowserPosition() override {
        if (Live(player_) != nullptr) player_->PostSaveBrowserPosition();
    }
    bool IsSourceScanning(uint32_t sourceId) override {
        // The state starts at 0, which is also the value for a full scan, so the call's own result
        // must be tested first. Otherwise a source with no scan at all would count as scanning.
        uint8_t state = 0;
        // A full scan reports 0; a refresh (1) leaves the source usable.
        return Live(player_) != nullptr && player_->GetSourceScanState(sourceId, &state) &&
               state == 0;
    }
    void ShowNotice(const char* key, const char* suffix) override {
        if (Live(player_) != nullptr) ShowPlayerNotice(*player_, key, suffix);
    }
    void PostSourceEnable(uint32_t sourceId, bool enable) override {
        // The flag is turned round: the player's call receives true to disable, so enable = true
        // is passed on as false.
        if (Live(player_) != nullptr) player_->PostSourceEnable(sourceId, !enable, true);
    }
    void RefreshSources(bool on) override {
        if (Live(player_) != nullptr) player_->RefreshSources(on);
    }
    void RefreshStreaming() override {
        if (Live(player_) != nullptr) player_->ShowCategory(8, true);
    }
    void PostListRefreshByIndex(int32_t category, bool flag) override {
        if (Live(player_) != nullptr) player_->PostListRefreshByIndex(category, flag);
    }
    bool IsGroupArtEnabled(uint32_t kind) override {
        // The setting is a bit mask with one bit per kind. With a mask of 10 (binary 1010), kind 3
        // gives 10 >> 3 = 1 and is on, while kind 2 gives 10 >> 2 = 2, whose lowest bit is 0, and
        // is off. The bound of 32 must be tested before the shift, since shifting a 32-bit value
        // by 32 or more is undefined.
        return Live(player_) != nullptr && kind < 32 &&
               ((static_cast<uint32_t>(player_->settings.UIGroupAArt) >> kind) & 1u) != 0;
    }
    void RequestRowArt(UIPListGroupEntry* row) override {
        if (row == nullptr) return;
        // Asked once per row, whether or not art arrives.
        row->rowFlags |= UIPListGroupEntry::kArtRequested;
        // SEAM: the browser's album-art loading for group rows comes with the
        // album-art area; the rows keep their kind's icon until then.
        MP_SEAM("group row album art");
    }
    void StartPlaylistRefresh(bool start) override {
        if (Live(player_) == nullptr) return;
        if (start)
            player_->PostPlaylistFolderScan();
        else
            player_->UpdateBusyIndicator(0);
    }
    void PostQueueClear(uint32_t kind, uint64_t id) override {
        if (Live(player_) != nullptr)
            player_->PostClearList({static_cast<int32_t>(kind), static_cast<int32_t>(id)});
    }

    // Library browser: its current category and the track list it binds a
    // play list to.
    CPlayList* GetTrackListList() override {
        // The list stays the player's; the caller only borrows it.
        return Live(player_) != nullptr ? player_->mainList.get() : nullptr;
    }
    std::vector<UIPListFileEntry*>* GetSongRows() override {
        // This is the player's own vector, not a copy: what a caller changes in it changes the
        // player's rows.
        return Live(player_) != nullptr ? &player_->songRows : nullptr;
    }
    ListRoller* GetTrackListRoller() override {
        return Live(player_) != nullptr ? ui::MainScreen().listRoller : nullptr;
    }
    ovix::gfx::IRenderableGroup* GetTrackListLayer() override {
        return Live(player_) != nullptr ? ui::MainScreen().listRollerLayer : nullptr;
    }
    int32_t GetBrowserCategory() override {
        // -1 stands for no player, so callers must not use the result as an index unchecked.
        return Live(player_) != nullptr ? static_cast<int32_t>(player_->currentCategory) : -1;
    }

    // Every target leaves the player's list (the GUI goes).
    void DropTargets() {
        while (!active_.empty()) RemoveUpdateTarget(active_.back()->Target());
        // The loop above ends because each removal erases the bridge whose target it was given.
        // The removed bridges have gathered in retired_, and this frees those not inside an
        // update.
        FreeRetired();
    }

private:
    // Must not free a running bridge, as Update still writes to it when its target returns.
    void FreeRetired() {
        retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                      [](const auto& b) { return !b->Running(); }),
                       retired_.end());
    }

    // Can outlast the player it points to, so it is read through Live before each use.
    CPlayer* player_ = nullptr;
    // Held by the GUI manager's item list while the GUI exists; not owned.
    ovix::gfx::IRenderableGroup* layer_ = nullptr;
    CDialogStack stack_;
    // Bridges the player's update list points to; an entry must be taken off that list before it
    // is destroyed.
    std::vector<std::unique_ptr<CFrameTargetBridge>> active_;
    // Bridges already off that list, kept until FreeRetired finds them outside their update.
    std::vector<std::unique_ptr<CFrameTargetBridge>> retired_;
};

// The host for widgets. It keeps nothing but the player pointer; the sort widget's slot and the
// keyboard text live in the player.
class CPlayerWidgetHost final : public ui::IWidgetHost {
public:
    void Attach(CPlayer* player) { player_ = player; }

    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        if (Live(player_) != nullptr) player_->RequestFrameInterval(handle, ms);
    }
    void CancelFrameInterval(uint64_t& handle) override {
        if (Live(player_) != nullptr)
            player_->CancelFrameInterval(handle);
        else
            handle = 0;
    }
    void PostRatingTask(int64_t trackId, int32_t rating) override {
        if (Live(player_) != nullptr)
            player_->PostSetRating(static_cast<uint64_t>(trackId), rating);
    }
    int64_t GetCurrentTrackId() override {
        return Live(player_) != nullptr ? player_->GetCurrentTrackId() : 0;
    }
    void ShowKeyboard(int32_t ownerKind, int32_t mode, const char16_t* text, bool show) override {
        if (Live(player_) != nullptr) player_->ShowKeyboard(ownerKind, mode, text, show);
    }
    void PostToggleKeyboard() override {
        if (Live(player_) != nullptr) player_->ToggleKeyboard();
    }
    std::u16string GetKeyboardText() override {
        // Returned by value, so the text a widget holds does not follow later typing.
        return Live(player_) != nullptr ? player_->keyboard.text : std::u16string();
    }
    void SetKeyboardText(const char16_t* text) override {
        if (Live(player_) != nullptr) player_->SetKeyboardText(text);
    }
    void HapticFeedback() override {
        if (Live(player_) != nullptr) player_->HapticFeedback();
    }

    // ---- List sorting: the player's sort-widget slot, the main screen's
    // layers and the bus.
    ui::ListSortWidget* GetSortWidget() override {
        // The player's slot has a more general type, so an empty slot or one holding another kind
        // of widget reads as null. Without a live player the base class answers, matching where
        // SetSortWidget stores the widget in that case.
        return Live(player_) != nullptr ? dynamic_cast<ui::ListSortWidget*>(player_->listSortWidget)
                                        : IWidgetHost::GetSortWidget();
    }
    void SetSortWidget(ui::ListSortWidget* widget) override {
        if (Live(player_) != nullptr)
            player_->listSortWidget = widget;
        else
            IWidgetHost::SetSortWidget(widget);
    }
    ovix::gfx::IRenderableGroup* GetMainScreenLayer(const char* name) override {
        // The null test has to come before the string_view is built, which would read through the
        // pointer.
        if (Live(player_) == nullptr || name == nullptr) return nullptr;
        const ui::SMainScreen& s = ui::MainScreen();
        const std::string_view wanted = name;
        // Names are compared by content. Only these two layers can be reached by name; any other
        // name gives null.
        if (wanted == "Lyr[PLIST]") return s.libraryPage;
        if (wanted == "Lyr[TOP-HOOK]") return s.topHook;
        return nullptr;
    }
    void SubscribeEvent(void* listener, const char* type, BusCallback callback) override {
        // The bus knows types by id, so the name is translated here; with no bus or no type name,
        // nothing is subscribed.
        if (Live(player_) != nullptr && player_->eventBus && type != nullptr)
            player_->eventBus->Subscribe(listener, EventTypeId(type), callback);
    }
    void UnsubscribeEvents(void* listener) override {
        if (Live(player_) != nullptr && player_->eventBus)
            player_->eventBus->UnsubscribeAll(listener);
    }

private:
    CPlayer* player_ = nullptr;
};

// Process-wide: the dialog stack outlives every GUI.
CPlayerDialogHost g_dialogHost;
CPlayerWidgetHost g_widgetHost;

// The sort widget takes over a row's drag: a song row's in its play list
// (with the bottom bar for a user playlist), a group row's in its list view.
void CPlayerDialogHost::OpenSortWidget(IUIPListEntry* row) {
    if (Live(player_) == nullptr || row == nullptr) return;
    // The song row is tried first with a checked cast. Any other row is taken to be a list-view
    // entry without a check, so a new kind of row that is neither needs its own branch before this
    // reaches it.
    if (auto* song = dynamic_cast<UIPListFileEntry*>(row))
        ui::ListSortWidget::Open(song);
    else
        ui::ListSortWidget::Open(static_cast<ListView::ListEntryBase*>(row));
}

// A list-view row's sort handle.
void OpenListEntrySort(ListView::ListEntryBase* entry) {
    // The list view stores this as a plain function with no host behind it, so it asks for the
    // current player itself; here Live amounts to a null test.
    if (Live(GetPlayer()) != nullptr) ui::ListSortWidget::Open(entry);
}

}  // namespace

}  // namespace ovix::mp

namespace ovix::mp::ui {

// Until GetPlayer returns this same player, the hosts answer as if none were attached. Both get
// the player before they are registered, so no dialog or widget finds a host that is still empty.
void InstallUiHosts(CPlayer& player) {
    // This builder and the sort opener below stay set after RemoveUiHosts, which takes back only
    // the hosts and the row builders.
    SetPlayStopBuilder(&CreatePlayStopButton);
    ListView::ListEntry::SetSortOpener(&OpenListEntrySort);
    g_dialogHost.Attach(&player);
    g_widgetHost.Attach(&player);
    SetDialogHost(&g_dialogHost);
    SetWidgetHost(&g_widgetHost);
    InstallRowBuilders();
}

// Returns false for a null manager, a failed allocation or a refused item; in each case the host
// keeps the layer it had before.
bool AttachDialogLayer(ovix::gfx::IGUIManager* manager) {
    if (manager == nullptr) return false;
    auto* layer = new (std::nothrow) ovix::gfx::CRenderableGroup();
    if (layer == nullptr) return false;
    layer->SetName(kDialogLayerName);
    // The manager takes the new layer's reference over and releases it with
    // its items.
    if (manager->AddItem(layer) != 0) {
        // A refused layer still belongs to this function, so its reference is dropped here.
        layer->Release();
        return false;
    }
    // Set only once the manager holds the layer, because the host itself keeps no reference that
    // would hold it alive.
    g_dialogHost.SetLayer(layer);
    return true;
}

void RestoreDialogs() { g_dialogHost.GetDialogStack()->RestoreAll(); }

void SaveDialogs() {
    // Without a player device the save is skipped and the caller is not told.
    if (util::PlayerDevice() != nullptr) g_dialogHost.GetDialogStack()->SaveState();
}

void RemoveUiHosts() {
    // Has to run while the player is still attached. After Attach(nullptr) the bridges would be
    // freed without leaving the player's update list, which would then point to freed memory.
    g_dialogHost.DropTargets();
    // Only forgotten, not released: the reference belongs to the GUI manager.
    g_dialogHost.SetLayer(nullptr);
    g_dialogHost.Attach(nullptr);
    g_widgetHost.Attach(nullptr);
    SetDialogHost(nullptr);
    SetWidgetHost(nullptr);
    UninstallRowBuilders();
}

// The stack is part of the process-wide host, so the reference holds before a player is installed
// and after it is removed.
CDialogStack& PlayerDialogStack() { return *g_dialogHost.GetDialogStack(); }

}  // namespace ovix::mp::ui
