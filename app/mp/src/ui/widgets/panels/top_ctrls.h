// The top control strip: the row of buttons that hangs from the top edge of
// the main screen. Three fixed buttons (to the controls page, settings, to
// the library page), between them the user's chosen item buttons (timers,
// output choice, queue and playlist actions, search, equaliser presets,
// library shortcuts) with small value labels under the timer items, and a
// fold-out handle that brings the strip back once it has slid away. On the
// portrait layout the strip stays; in the wide and compact layouts it slides
// up out of view when the main screen leaves its first page and comes back
// on demand (the handle, a downward swipe, the player's open event).
//
// The strip only asks: a tap becomes a player command or a call of its
// host, which the player installs; the strip reads what it shows from the
// host's facts. Coordinates are layout units, y growing upwards.
//
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ovixgfx/input_event.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/panels/top_ctrls_state.h"

namespace ovix::gfx {
class IGUIButton;
class IGUITextLabel;
class IRectangle;
class IRenderable;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

class ITopCtrlWidget;

// What the strip shows, read from the player at each build and refresh.
struct STopCtrlFacts {
    // The page the main screen rests on (0 first, 1 controls, 2 library),
    // -1 while it rests on none.
    int32_t page = 0;
    bool spectrumOpen = false;
    // The configured item kinds that pass their availability test, in the
    // user's order.
    std::vector<uint32_t> items;
    bool sleepOption = false;  // "SleepTimer"
    bool wakeOption = false;   // "WakeTimer"
    bool sleepTimerOn = false;
    int32_t sleepMinutesLeft = -1;
    bool wakeAlarmSet = false;
    int32_t wakeAlarmSeconds = 0;
    bool clock24h = true;
    bool networkOutput = false;
    // The interface colour (0xRRGGBB) and its opacity for the strip.
    uint32_t panelColour = 0;
    float panelOpacity = 1.0f;
    bool uiSuspended = false;
};

// What the strip asks of the player beyond the widget host. The defaults
// answer as a player without a main screen: nothing to show, nothing done.
class ITopCtrlHost {
public:
    virtual ~ITopCtrlHost() = default;
    virtual STopCtrlFacts GetTopCtrlFacts() { return {}; }
    // The player's top-controls slot (the strip's constructor does not set
    // it; Create does, the destructor clears it when it still points here).
    virtual ITopCtrlWidget* GetTopControls() { return slot_; }
    virtual void SetTopControls(ITopCtrlWidget* widget) { slot_ = widget; }
    // The strip was made or destroyed: the main screen re-lays itself out.
    virtual void OnTopControlsChanged(bool destroyed) {}
    // The strip went into hiding: the album art takes its next step.
    virtual void OnTopControlsHidden() {}
    // The main screen's equaliser layer "Lyr[EQ]", or null.
    virtual ovix::gfx::IRenderableGroup* GetEqualiserLayer() { return nullptr; }
    // Scrolls the main screen to page 1 or 2; snaps it back to page 0.
    virtual void ShowScreenPage(int32_t page) {}
    virtual void SnapToFirstPage() {}
    // Brings up the play controls (the handle opened the strip on page 0).
    virtual void BringUpPlayControls() {}
    // An item's tap or long press; `pressedOn` is the button's state after
    // the press (the output item takes it back itself first).
    virtual void OnTopCtrlItem(uint32_t kind, bool longPress, bool pressedOn) {}

private:
    ITopCtrlWidget* slot_ = nullptr;
};
// The installed host (the defaults when none is); null restores them.
ITopCtrlHost& TopCtrlHost();
void SetTopCtrlHost(ITopCtrlHost* host);

class ITopCtrlWidget : public IDialogWindow {
public:
    // Hidden or sliding up.
    virtual bool IsRetracted() = 0;
};

class TopCtrlWidget final : public ITopCtrlWidget {
public:
    static constexpr const char* kWindowId = "TOP-CTRL";
    static constexpr uint32_t kLongPressMs = mp::kLongPressMs;
    static constexpr int32_t kFrameIntervalMs = 10;
    // User event codes (window event type 2).
    static constexpr uint32_t kEventOpenClose = 0;  // value 0 opens, else closes
    static constexpr uint32_t kEventSleepTimer = 1;
    static constexpr uint32_t kEventWakeAlarm = 2;
    static constexpr uint32_t kEventPageButtons = 3;
    static constexpr uint32_t kEventRebuild = 4;
    static constexpr uint32_t kEventItemOn = 5;
    static constexpr uint32_t kEventItemOff = 6;
    static constexpr uint32_t kEventSpinSettings = 7;
    // The player command of the settings button.
    static constexpr int32_t kCommandSettings = 27;

    struct SItem {
        uint32_t kind = 0;
        ovix::gfx::IGUIButton* button = nullptr;
        ovix::gfx::IGUITextLabel* label = nullptr;
    };

    // The creation entry: constructs and opens the strip; null when it could
    // not be made (the dialog framework destroyed it then).
    static IDialogWindow* Show(int32_t flag);

    explicit TopCtrlWidget(int32_t flag);
    ~TopCtrlWidget() override;

    bool Create(ovix::gfx::IDevice* device) override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    // true closes the strip for good once it has slid up; false takes that
    // back while it runs.
    bool OnBack(bool hide) override;
    bool IsRetracted() override { return strip_.IsRetracted(); }

    // Whether the strip or its handle is on its way: both move by the
    // strip's own frames' ticks, which no animator counts.
    bool Sliding() const { return frameRequest_ != 0; }
    // State the player and the tests read.
    const STopStrip& Strip() const { return strip_; }
    int32_t Columns() const { return columns_; }
    int32_t PanelHeight() const { return panelHeight_; }
    bool Overlaps() const { return overlaps_; }
    const std::vector<SItem>& Items() const { return items_; }
    ovix::gfx::IGUIButton* ControlsButton() { return controlsButton_; }
    ovix::gfx::IGUIButton* ControlsNowButton() { return controlsNowButton_; }
    ovix::gfx::IGUIButton* SettingsButton() { return settingsButton_; }
    ovix::gfx::IGUIButton* LibraryButton() { return libraryButton_; }
    ovix::gfx::IGUIButton* LibraryNowButton() { return libraryNowButton_; }
    ovix::gfx::IGUIButton* HandleButton() { return handleButton_; }
    ovix::gfx::IRenderable* PageBackdrop() { return pageBackdrop_; }
    SItem* FindItem(uint32_t kind);

    // Toolkit callbacks.
    static void OnPage1Button(int32_t state, ovix::gfx::IRenderable* item);
    static void OnPage2Button(int32_t state, ovix::gfx::IRenderable* item);
    static void OnSettingsButton(int32_t state, ovix::gfx::IRenderable* item);
    static void OnHandleButton(int32_t state, ovix::gfx::IRenderable* item);
    static void OnItemButton(int32_t state, ovix::gfx::IRenderable* item);
    static ovix::gfx::SEventAnswer OnBackgroundPress(void* event, ovix::gfx::IObject* object);
    static ovix::gfx::SEventAnswer OnWindowTouch(void* event, ovix::gfx::IObject* object);

private:
    void RequestFrames();
    void DropFrames();
    bool ShouldBeOpen();
    // The stay-open rule, with the frame interval when a slide starts.
    void StayOpen();
    bool BuildFixedButtons();
    void BuildItemRow();
    void ReleaseItems();
    void FillItems();
    void ShowPageButtons();
    void SetItemState(SItem& item, bool on);
    void PlaceValueLabel(SItem& item, const std::string& text);
    void OnFrameTick(uint64_t time, uint32_t dt) override;
    void OnTouch(const ovix::gfx::SGUIEvent* event);
    void ComputeOverlaps();
    ovix::gfx::IGUIButton* MakeFlatButton(const char* image, ovix::gfx::GUIValueCallback click,
                                          int32_t column, float dx);

    static void OnWakeEvent(void* listener, const void* argument);
    static void OnSleepEvent(void* listener, const void* argument);
    static void OnSleepValueEvent(void* listener, const void* argument);
    static void OnNetworkDeviceEvent(void* listener, const void* argument);

    std::vector<SItem> items_;
    ovix::gfx::IGUIButton* libraryButton_ = nullptr;
    ovix::gfx::IGUIButton* libraryNowButton_ = nullptr;
    ovix::gfx::IGUIButton* controlsButton_ = nullptr;
    ovix::gfx::IGUIButton* controlsNowButton_ = nullptr;
    ovix::gfx::IGUIButton* settingsButton_ = nullptr;
    ovix::gfx::IGUIButton* handleButton_ = nullptr;
    ovix::gfx::IRenderable* pageBackdrop_ = nullptr;
    ovix::gfx::IRenderableGroup* parent_ = nullptr;
    float rest_[2] = {0, 0};
    STopStrip strip_;
    bool overlaps_ = true;
    bool wide_ = false;
    int32_t flag_ = 0;
    int32_t panelHeight_ = 74;
    int32_t columns_ = 0;
    STopSwipe swipe_;
    uint64_t frameRequest_ = 0;
    bool subscribed_ = false;
};

// The colour of an item's button: the theme's button foreground (colour
// table entry 12) and 0.9 for the list, queue, playlist, removal, search
// and preset kinds; for the others the theme's "button_led" colour with
// alpha 1 and 0.7. Out: red, green, blue, alpha, then the button's alpha.
void GetTopCtrlItemColour(uint32_t kind, float out[5]);
// The share of the play controls' height the main-screen layout reserves.
float GetPlayCtrlHeightFactor();

}  // namespace ovix::mp::ui
