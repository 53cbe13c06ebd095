// The spectrum analyser's set-up dialog: peak hold, the frequency axis
// following the source's rate, linear or logarithmic frequency scale, the
// flattening, and three sliders (sensitivity, display delay, level scale)
// whose value boxes take typed values; the refresh clamps them. Done hands
// the values to the player's spectrum setters and marks the "SETTING__UI"
// row only.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/general/setup_dialog.h"

namespace ovix::mp {

class CPlayerInterface;

class CSpectrumSetupDialog final : public general::TFieldsSetupDialog<CSpectrumSetupDialog> {
public:
    static constexpr const char* kWindowId = "SPECTRUM-SETUP";
    static constexpr const char* kTitleKey = "LBL__SPECTRUM_ANALYZER";
    static constexpr const char* kShowName = "SpectrumSetupDialog::Show";
    static constexpr float kDefaultSensitivity = 0.45f;
    static constexpr float kFlatScale = 0.615f;
    static constexpr float kPlainScale = 0.505f;

    struct SFields {
        float sensitivity = kDefaultSensitivity;  // 0.05 to 1
        float scale = kFlatScale;                 // 0.05 to 1
        int32_t delay = 0;                        // ms, 0 to 5000
        bool delayedPeaks = true;
        bool followSourceFreq = false;
        bool linearScale = false;
        bool flat = true;
    };
    static SFields FromPlayer(const CPlayerInterface& player);
    static void Apply(CPlayerInterface& player, const SFields& f);
    static void Reset(SFields& f) { f = SFields(); }
    static void Clamp(SFields& f);
    // Slider positions 0 to 10000 to values and back.
    static float SensitivityFromPos(int32_t position);
    static float ScaleFromPos(int32_t position);
    static int32_t DelayFromPos(int32_t position);
    static int32_t SensitivityPos(float value);
    static int32_t DelayPos(int32_t ms);

    explicit CSpectrumSetupDialog(IGUIWindowData* data) : TFieldsSetupDialog(data) {}

    bool Build() override;
    void OnEditDone(void* editor) override { Refresh(true); }
    void OnSwitched(const SSwitch& bound) override;
    // The full refresh (`full`: clamps, switches, labels and sliders) or the
    // plain one after a slider move (switches and labels).
    void Refresh(bool full);
    general::SSliderRow& SensitivityRow() { return sensitivity_; }
    general::SSliderRow& DelayRow() { return delay_; }
    general::SSliderRow& ScaleRow() { return scale_; }

    static void OnSensitivitySlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SFields::sensitivity, &SensitivityFromPos>(value, slider);
    }
    static void OnDelaySlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SFields::delay, &DelayFromPos>(value, slider);
    }
    static void OnScaleSlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SFields::scale, &ScaleFromPos>(value, slider);
    }
    // A double tap: the slider's field takes its default.
    static void OnSliderMultiPress(uint32_t count, ovix::gfx::IGUISlider* slider);

private:
    general::SSliderRow sensitivity_, delay_, scale_;
};

}  // namespace ovix::mp
