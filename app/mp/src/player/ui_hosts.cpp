#include "player/ui_hosts.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "player/event_bus.h"
#include "player/main_screen.h"
#include "player/player.h"
#include "player/update_target.h"
#include "services/seam_log.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/window_data.h"
#include "ui/widgets/letter_strip.h"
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
    explicit CFrameTargetBridge(IFrameTarget* target) : target_(target) {}
    void Update(uint32_t deltaMs) override {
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
    return attached != nullptr && GetPlayer() == attached ? attached : nullptr;
}

class CPlayerDialogHost final : public IDialogHost {
public:
    void Attach(CPlayer* player) { player_ = player; }
    void SetLayer(ovix::gfx::IRenderableGroup* layer) { layer_ = layer; }

    ovix::gfx::IRenderableGroup* GetDialogLayer() override { return layer_; }
    CDialogStack* GetDialogStack() override { return &stack_; }
    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        if (Live(player_) != nullptr) player_->RequestFrameInterval(handle, ms);
    }
    void CancelFrameInterval(uint64_t& handle) override {
        if (Live(player_) != nullptr)
            player_->CancelFrameInterval(handle);
        else
            handle = 0;
    }
    void AddUpdateTarget(IFrameTarget* target) override {
        if (Live(player_) == nullptr || target == nullptr || target->registered) return;
        FreeRetired();
        auto bridge = std::make_unique<CFrameTargetBridge>(target);
        bridge->wantedFrameIntervalMs = target->frameIntervalMs;
        player_->AddUpdateTargetWithInterval(bridge.get());
        target->registered = true;
        target->frameRequest = bridge->frameIntervalHandle;
        active_.push_back(std::move(bridge));
    }
    void RemoveUpdateTarget(IFrameTarget* target) override {
        if (target == nullptr) return;
        auto found = std::find_if(active_.begin(), active_.end(),
                                  [target](const auto& b) { return b->Target() == target; });
        if (found != active_.end()) {
            if (Live(player_) != nullptr) player_->RemoveUpdateTargetWithInterval(found->get());
            // A target may leave from inside its own update: its bridge goes
            // once it has returned.
            retired_.push_back(std::move(*found));
            active_.erase(found);
        }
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
        if (Live(player_) == nullptr || player_->settings.AutoRotate) return kOrientationAny;
        return player_->settings.RotateDockLandscape ? kOrientationLandscape : kOrientationPortrait;
    }
    float GetListDamping() override {
        return Live(player_) != nullptr ? player_->settings.ListDamping3
                                        : IDialogHost::GetListDamping();
    }
    bool GetListHint() override { return Live(player_) != nullptr && player_->settings.UIListDemo; }

    // Every target leaves the player's list (the GUI goes).
    void DropTargets() {
        while (!active_.empty()) RemoveUpdateTarget(active_.back()->Target());
        FreeRetired();
    }

private:
    void FreeRetired() {
        retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                      [](const auto& b) { return !b->Running(); }),
                       retired_.end());
    }

    CPlayer* player_ = nullptr;
    // Held by the GUI manager's item list while the GUI exists; not owned.
    ovix::gfx::IRenderableGroup* layer_ = nullptr;
    CDialogStack stack_;
    std::vector<std::unique_ptr<CFrameTargetBridge>> active_;
    std::vector<std::unique_ptr<CFrameTargetBridge>> retired_;
};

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
        return Live(player_) != nullptr ? player_->keyboard.text : std::u16string();
    }
    void SetKeyboardText(const char16_t* text) override {
        if (Live(player_) != nullptr) player_->SetKeyboardText(text);
    }
    void HapticFeedback() override {
        if (Live(player_) != nullptr) player_->HapticFeedback();
    }

    // The track info block and bar.
    std::string GetTitleLine() override {
        std::string text;
        if (Live(player_) != nullptr) player_->GetTitleLine(text);
        return text;
    }
    std::string GetSecondLine(bool alternate) override {
        std::string text;
        if (Live(player_) != nullptr) player_->GetSecondLine(text, alternate);
        return text;
    }
    std::u16string GetNoticeText() override {
        if (Live(player_) == nullptr) return {};
        const WString& text = player_->noticeText;
        return std::u16string(reinterpret_cast<const char16_t*>(text.c_str()), text.length());
    }
    bool IsNoticeShown() override { return Live(player_) != nullptr && player_->noticeShown; }
    bool ScrollTags() override { return Live(player_) != nullptr && player_->settings.ScrollTags; }
    bool IsPlaying() override { return Live(player_) != nullptr && player_->playing; }
    // SEAM: the texts' rewrite request comes with the now-playing texts; none is pending.
    bool IsTextRefreshPending() override {
        MP_SEAM("text refresh request");
        return false;
    }
    bool IsUiSuspended() override { return Live(player_) != nullptr && player_->uiSuspended; }
    bool IsTrackChangeBusy() override { return Live(player_) != nullptr && player_->IsBusy(); }
    // SEAM: the registered play buttons come with the play controls; none shows a state yet.
    void ShowPlayButtonsPlaying() override { MP_SEAM("play buttons' playing look"); }
    void RequestLayout() override {
        if (Live(player_) != nullptr) player_->RequestLayout();
    }
    ovix::gfx::IRenderableGroup* GetDisplayLayer(bool) override {
        // The landscape and the normal layout hang their panels in the same
        // page of the main screen here.
        return ui::MainScreen().artworkPage;
    }
    void ShowBrowserAtCurrent() override {
        if (Live(player_) != nullptr) player_->ShowBrowserAtCurrent();
    }
    // SEAM: the song management dialog comes with the library management dialog entries.
    void ShowSongManagement() override { MP_SEAM("song management dialog"); }
    void Subscribe(void* listener, const char* typeName, EventCallback callback) override {
        if (Live(player_) != nullptr && player_->eventBus && typeName != nullptr)
            player_->eventBus->Subscribe(listener, EventTypeId(typeName), callback);
    }
    void UnsubscribeAll(void* listener) override {
        if (Live(player_) != nullptr && player_->eventBus)
            player_->eventBus->UnsubscribeAll(listener);
    }

    // The browser's scroll aids.
    void JumpToLetter(int32_t character) override {
        if (Live(player_) != nullptr) player_->JumpToLetter(character);
    }
    void ShowLetterStrip(bool shown) override {
        ui::SMainScreen& s = ui::MainScreen();
        if (s.letterIndex != nullptr && s.letterIndex->layer != nullptr && s.letterIndexEnabled)
            s.letterIndex->layer->SetVisible(shown ? 1 : 0);
    }

private:
    CPlayer* player_ = nullptr;
};

// Process-wide: the dialog stack outlives every GUI.
CPlayerDialogHost g_dialogHost;
CPlayerWidgetHost g_widgetHost;

}  // namespace

}  // namespace ovix::mp

namespace ovix::mp::ui {

void InstallUiHosts(CPlayer& player) {
    g_dialogHost.Attach(&player);
    g_widgetHost.Attach(&player);
    SetDialogHost(&g_dialogHost);
    SetWidgetHost(&g_widgetHost);
}

bool AttachDialogLayer(ovix::gfx::IGUIManager* manager) {
    if (manager == nullptr) return false;
    auto* layer = new (std::nothrow) ovix::gfx::CRenderableGroup();
    if (layer == nullptr) return false;
    layer->SetName(kDialogLayerName);
    // The manager takes the new layer's reference over and releases it with
    // its items.
    if (manager->AddItem(layer) != 0) {
        layer->Release();
        return false;
    }
    g_dialogHost.SetLayer(layer);
    return true;
}

void RestoreDialogs() { g_dialogHost.GetDialogStack()->RestoreAll(); }

void SaveDialogs() {
    if (util::PlayerDevice() != nullptr) g_dialogHost.GetDialogStack()->SaveState();
}

void RemoveUiHosts() {
    g_dialogHost.DropTargets();
    g_dialogHost.SetLayer(nullptr);
    g_dialogHost.Attach(nullptr);
    g_widgetHost.Attach(nullptr);
    SetDialogHost(nullptr);
    SetWidgetHost(nullptr);
}

CDialogStack& PlayerDialogStack() { return *g_dialogHost.GetDialogStack(); }

}  // namespace ovix::mp::ui
