// The interface set-up: rows to the appearance set-up, the optional
// features, the library's top views, the top panel's and DSP buttons and
// the spectrum set-up; then the switches of haptic feedback (with its
// vibration duration), the screen locks, full screen, rotation, wallpaper,
// swiping, the automatic return to the main screen, playing a track by a
// tap and the history. Switches and the slider edit a private copy of the
// player's options; Done writes it through the player's setters and marks
// "SETTING__MISC" and "SETTING__UI" for saving. The optional features apply
// in their own chooser.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/window_data.h"
#include "ui/general/setup_dialog.h"

namespace ovix::gfx {
class IGUISlider;
class IGUITextLabel;
}  // namespace ovix::gfx

namespace ovix::mp {
class CPlayerInterface;
}

namespace ovix::mp::general {

// The options the dialog edits.
struct SInterfaceOptions {
    float listDamping = 0;        // "ListDamping3" x 10, 0 to 1
    int32_t activeFrameRate = 0;  // 1000 / "ActiveFPSSleepTime", 20 to 100
    float artPulsation = 0;       // -0.97 to 0.97
    int32_t fastSeekTime = 0;     // 0 to 60000
    int32_t rewindPercent = 0;    // 0 to 90
    int32_t stopFadeOut = 0;      // 0 to 10000
    int32_t widgetIntensity = 0;  // 0 to 100
    int32_t vibrationMs = 0;      // 10 to 250
    uint8_t history = 0, playLock = 0, wakeLock = 0, clockWakeLock = 0, powerLock = 0,
            fullScreen = 0, autoRotate = 0, rotateDockLandscape = 0, wallpaper = 0, swipeScreen = 0,
            swipePlay = 0, listDemo = 0, trackTapPlays = 0, vibrator = 0, clockModeZero = 0;
};

// Copies the player's options; writes them back (Done); the built-in
// options (Undo); keeps the numbers in their ranges.
void LoadInterfaceOptions(const CPlayerInterface& player, SInterfaceOptions& o);
void ApplyInterfaceOptions(const SInterfaceOptions& o, CPlayerInterface& player);
void ResetInterfaceOptions(SInterfaceOptions& o);
void ClampInterfaceOptions(SInterfaceOptions& o);
// The vibration slider's map: 10 to 250 ms over positions 0 to 10000.
int32_t VibrationOfPosition(int32_t position);
int32_t PositionOfVibration(int32_t ms);

class UISetupDialog final : public TDialogOnData<UISetupDialog> {
public:
    static constexpr const char* kWindowId = "UI-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__UI_TITLE";

    // Done keeps the numbers in their ranges and writes the options; Undo
    // puts the built-in ones in.
    using SFields = SInterfaceOptions;
    using CWindowData = TFieldsData<UISetupDialog>;
    static void Apply(CPlayerInterface& player, SInterfaceOptions& o);
    static void Reset(SInterfaceOptions& o) { ResetInterfaceOptions(o); }

    // The optional-features chooser's listener: a working copy of the
    // player's flags, applied on the chooser's Done when one differs; gone
    // after a change, it has the interface rebuilt.
    class SOptFeaturesDialogResultListener final : public ui::IListSelectDialog::IEventListener {
    public:
        SOptFeaturesDialogResultListener();
        ~SOptFeaturesDialogResultListener() override;
        void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
        void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void GetDefaultState(ui::IListSelectDialog* chooser, int64_t id, uint8_t& state) override;
        void OnApplied(ui::IListSelectDialog* chooser) override;

        static constexpr int32_t kFeatures = 9;
        uint8_t flags[kFeatures] = {};

    private:
        bool changed_ = false;
    };

    // Without kept data, a copy of the player's options.
    explicit UISetupDialog(IGUIWindowData* data);
    static void Register(bool on);

    bool CreateWindow() override { return InitOnFields(kTitleKey, nullptr); }
    bool Build() override;
    void Activate(bool active) override;
    void OnEditDone(void* editor) override;

    // The ranges kept, the vibration label and every switch shown; with
    // `slider` the vibration slider moved to its value.
    void Refresh(bool slider);
    ui::IListSelectDialog* ShowOptionalFeatures();

    static void OnSwitch(int32_t state, ovix::gfx::IRenderable* control);
    static void OnRow(int32_t value, ovix::gfx::IRenderable* row);
    static void OnHapticRow(int32_t value, ovix::gfx::IRenderable* row);
    static void OnVibrationSlider(int32_t position, ovix::gfx::IRenderable* slider);

private:
    bool AddSwitchRow(const char* title_key, const char* description_key, uint8_t* byte);

    // Each switch with the byte it shows, in row order (held by the rows).
    std::vector<std::pair<ovix::gfx::IGUIItem*, uint8_t*>> switches_;
    std::vector<ovix::gfx::IRenderable*> rowPanels_;  // rows 1 to 6, held by the rows
    ListView::ListEntry* hapticRow_ = nullptr;
    ovix::gfx::IRenderableGroup* vibrationGroup_ = nullptr;
    ovix::gfx::IGUISlider* vibrationSlider_ = nullptr;
    ovix::gfx::IGUITextLabel* vibrationLabel_ = nullptr;
};

}  // namespace ovix::mp::general
