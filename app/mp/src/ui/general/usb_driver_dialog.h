// The direct USB output's set-up dialog: digital output, release while idle,
// the hardware volume (control, linear scale through a chooser of its own,
// replacing the system volume, lower and upper limits), ignoring audio
// focus, and three transfer tweaks. The values live in the window data and
// reach the player on Done; the USB output opens again when a value it uses
// changed while it is the current output. Typed limits show as typed; Done
// hands the player each clamped to 0 to 1 (a NaN as its reset value).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "ui/dialogs/list_chooser.h"
#include "ui/general/setup_dialog.h"

namespace ovix::mp {

class CPlayerCore;
class CPlayerCore;

class CUsbDriverSetupDialog final : public general::TFieldsSetupDialog<CUsbDriverSetupDialog> {
public:
    static constexpr const char* kWindowId = "USB_DRV-SETUP";
    static constexpr const char* kTitleKey = "DLG_HW__DIRECT_USB_TITLE";
    static constexpr const char* kShowName = "USBDriverSetupDialog::Show";

    struct SFields {
        float minVolume = 0.0f;
        float maxVolume = 1.0f;
        bool releaseIdle = false;
        bool replaceVolume = true;
        bool linearVolume = false;
        bool volumeCtrl = true;
        bool digital = false;
        bool noCIface = false;
        bool forceUac1 = false;
        bool force1MsPacket = false;
        bool ignoreAudioFocus = false;
    };
    static SFields FromPlayer(const CPlayerCore& player);
    // What Done did beyond storing the values.
    struct SApplied {
        bool resumePosted = false;
        bool reopened = false;
    };
    static SApplied Apply(CPlayerCore& player, const SFields& f);
    static void Reset(SFields& f) { f = SFields(); }
    // The limits as the player gets them: 0 to 1, a NaN as 0 and 1.
    static float PlayerMinVolume(float typed);
    static float PlayerMaxVolume(float typed);
    static float MinFromPos(int32_t position) { return static_cast<float>(position) * 0.000099f; }
    static float MaxFromPos(int32_t position) { return static_cast<float>(position) * 0.0001f; }

    // The volume-scale chooser's listener: it finds the dialog again by its
    // window name and edits only its linear-scale flag, on Done.
    class SVolumeTypeResultListener final : public ui::IListSelectDialog::IEventListener {
    public:
        explicit SVolumeTypeResultListener(std::string parent) : parent_(std::move(parent)) {}
        void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
        void OnApplied(ui::IListSelectDialog* chooser) override;
        void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void GetDefaultChoice(ui::IListSelectDialog* chooser, int64_t& id) override;
        void GetDefaultState(ui::IListSelectDialog* chooser, int64_t id, uint8_t& state) override;
        void OnDefaultsApplied(ui::IListSelectDialog* chooser) override;
        bool Linear() const { return linear_; }

    private:
        SFields* ParentFields() const;
        std::string parent_;
        bool linear_ = false;
    };

    explicit CUsbDriverSetupDialog(IGUIWindowData* data) : TFieldsSetupDialog(data) {}

    bool Build() override;
    void OnEditDone(void* editor) override { Refresh(true); }
    // The switches and value labels; with `move` the sliders too.
    void Refresh(bool move);
    ui::IListSelectDialog* ShowVolumeTypeChooser();
    general::SSliderRow& MinRow() { return min_; }
    general::SSliderRow& MaxRow() { return max_; }

    static void OnVolumeCtrlRow(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnMinSlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SFields::minVolume, &MinFromPos>(value, slider);
    }
    static void OnMaxSlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SFields::maxVolume, &MaxFromPos>(value, slider);
    }

private:
    general::SSliderRow min_, max_;
};

}  // namespace ovix::mp
