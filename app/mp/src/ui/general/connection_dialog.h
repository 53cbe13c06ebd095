// The connection and controls dialog: how the player reacts to an output
// connected or pulled, the charger, its own start and the media button. The
// options live in the dialog's window data and reach the player on Done; the
// output kinds whose arrival starts playback have a chooser of their own
// (the first row's button), which writes the player's mask when it is done.
// Rows of platform features the host does not serve (the power rows without
// feature 3, the proximity rows without 11 and 12) are not built, and Done
// leaves their options as they are.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "ui/dialogs/list_chooser.h"
#include "ui/general/setup_dialog.h"

namespace ovix::mp {

class CPlayerScreens;

class CConnectionSetupDialog final : public general::TFieldsSetupDialog<CConnectionSetupDialog> {
public:
    static constexpr const char* kWindowId = "CONNCTRL-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__CONTROLS_TITLE";
    static constexpr const char* kShowName = "ConnectionAndControlsSetupDialog::Show";

    struct SFields {
        float signalVolume = 0.7f;     // 0.01 to 1
        int32_t playOnStartDelay = 1;  // seconds, 0 to 60
        uint8_t resetAutoPlay = 0;
        uint8_t jackAutoStop = 1;
        uint8_t jackAutoDsp = 0;
        uint8_t playOnStart = 0;
        uint8_t mediaButton = 1;
        uint8_t mediaButtonLongPress = 1;
        uint8_t mediaButtonSignal = 0;
        uint8_t a2dp = 1;
        uint8_t avrcp = 1;
        uint8_t powerAutoPlay = 0;
        uint8_t powerAutoStop = 0;
        uint8_t proximity = 0;
        uint8_t proximityUi = 1;
        uint8_t scrobble = 0;
    };
    // The player's options now.
    static SFields FromPlayer(const CPlayerScreens& player);
    // Done: the options to the player in their order, the platform's
    // feature switches deciding which; the "SETTING__MISC" row marked.
    static void Apply(CPlayerScreens& player, const SFields& f);
    // Undo: the fixed defaults, and Done then clears the auto-play mask.
    static void Reset(SFields& f);
    // The refresh's clamps (a typed NaN takes the default).
    static void Clamp(SFields& f);
    // Slider positions 0 to 10000 to values and back.
    static int32_t DelayFromPos(int32_t position);
    static float VolumeFromPos(int32_t position);
    static int32_t DelayPos(int32_t seconds);
    static int32_t VolumePos(float volume);

    // The output-kind chooser's listener: a pending copy of the player's
    // auto-play mask, written back when the chooser is done.
    class SDevTypeDialogResultListener final : public ui::IListSelectDialog::IEventListener {
    public:
        explicit SDevTypeDialogResultListener(uint32_t mask) : pending_(mask) {}
        void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
        void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void GetDefaultState(ui::IListSelectDialog* chooser, int64_t id, uint8_t& state) override;
        void OnDefaultsApplied(ui::IListSelectDialog* chooser) override;
        void OnApplied(ui::IListSelectDialog* chooser) override;
        uint32_t Pending() const { return pending_; }

    private:
        uint32_t pending_;
    };

    explicit CConnectionSetupDialog(IGUIWindowData* data) : TFieldsSetupDialog(data) {}

    bool Build() override;
    void OnEditDone(void* editor) override;
    // Clamps, the value labels, the switches; with `move` the sliders too.
    void Refresh(bool move);
    ui::IListSelectDialog* ShowOutputKindChooser();
    general::SSliderRow& DelayRow() { return delay_; }
    general::SSliderRow& VolumeRow() { return volume_; }
    ListView::ListEntry* StartRow() const { return startRow_; }
    ListView::ListEntry* SignalRow() const { return signalRow_; }
    // A tap on the start or the button-sound row: the row and its slider
    // swap places.
    void SwapWithSlider(ListView::ListEntry* row, general::SSliderRow& slider);

    static void OnAutoPlayButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnStartRow(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnSignalRow(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnDelaySlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SFields::playOnStartDelay, &DelayFromPos>(value, slider);
    }
    static void OnVolumeSlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SFields::signalVolume, &VolumeFromPos>(value, slider);
    }

private:
    general::SSliderRow delay_, volume_;
    ListView::ListEntry* startRow_ = nullptr;
    ListView::ListEntry* signalRow_ = nullptr;
};

}  // namespace ovix::mp
