// The surround set-up dialog: the band of the selected surround preset as a
// band-pass response, its low and high edges, attenuation and delay on four
// sliders with typed values, and the eight preset buttons. Edits reach the
// player's preset and the master mix at once. Done marks the
// "SETTING__DSP_RACE" row; Cancel puts back the eight presets and the index
// of the opening; Undo gives the selected preset its factory values.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>

#include "player/state/dsp_options.h"
#include "ui/dsp/stereo/preset_plot_dialog.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp {

class CSurroundSetupDialog final
    : public dspdialogs::TPresetPlotDialog<CSurroundSetupDialog, std::array<SSurroundPreset, 8>> {
public:
    static constexpr const char* kWindowId = "SURROUND-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__SURROUND_TITLE";
    static constexpr int32_t kPlotRange[2] = {-4, 0};

    static const dspdialogs::SPresetKind<Presets>& PresetKind();

    explicit CSurroundSetupDialog(IGUIWindowData* data) : TPresetPlotDialog(data) {}

    // Slider positions 0 to 10000 to values and back.
    static int32_t LowFromPos(int32_t position);
    static int32_t HighFromPos(int32_t position);
    static float AttenuationFromPos(int32_t position);
    static float DelayFromPos(int32_t position);
    static int32_t LowPos(int32_t low);
    static int32_t HighPos(int32_t high);
    static int32_t AttenuationPos(float attenuation);
    static int32_t DelayPos(float delay);
    // The refresh's limits: 10 to 800 Hz, 4000 to 16000 Hz, 0.5 to 10 dB,
    // 20 to 210 µs; a NaN becomes the lower bound, the edges are read as
    // signed numbers.
    static void Clamp(SSurroundPreset& preset);

    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    void Refresh(bool move_sliders);
    // The rows between the plot and the preset buttons.
    void ClearRows() { low_ = high_ = attenuation_ = delay_ = {}; }
    void AddRows();
    void SliderMoved(uint32_t) { Refresh(false); }

    general::SSliderRow& LowRow() { return low_; }
    general::SSliderRow& HighRow() { return high_; }
    general::SSliderRow& AttenuationRow() { return attenuation_; }
    general::SSliderRow& DelayRow() { return delay_; }

    static void OnLowFrequencySlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SSurroundPreset::lowFrequency, &LowFromPos>(value, slider);
    }
    static void OnHighFrequencySlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SSurroundPreset::highFrequency, &HighFromPos>(value, slider);
    }
    static void OnAttenuationSlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SSurroundPreset::attenuation, &AttenuationFromPos>(value, slider);
    }
    static void OnDelaySlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SSurroundPreset::delay, &DelayFromPos>(value, slider);
    }

private:
    general::SSliderRow low_, high_, attenuation_, delay_;
};

}  // namespace ovix::mp
