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
#include <vector>

#include "player/state/dsp_options.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dsp/dsp_setup_base.h"
#include "ui/dsp/preset_setup.h"
#include "ui/general/setup_rows.h"
#include "ui/widgets/meters/plot_views.h"

namespace ovix::gfx {
class IGUIButton;
}  // namespace ovix::gfx

namespace ovix::mp {

class CSurroundSetupDialog final
    : public TDialogOnData<CSurroundSetupDialog, general::CSetupListDialog>,
      public ui::IPlotEventListener {
public:
    static constexpr const char* kWindowId = "SURROUND-SETUP";

    using Presets = std::array<SSurroundPreset, 8>;
    static const dspdialogs::SPresetKind<Presets>& PresetKind();
    class CWindowData final : public dspdialogs::TPresetData<CSurroundSetupDialog, Presets> {
    public:
        const SSurroundPreset* shownPreset = nullptr;
        ui::SPlotOwner plotOwner;
    };

    explicit CSurroundSetupDialog(IGUIWindowData* data);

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

    bool CreateWindow() override;
    bool Build() override;
    void OnEditDone(void* editor) override { Refresh(true); }
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    void OnPlotLockChanged(bool locked) override;
    void Refresh(bool move_sliders);
    void OnPresetReset() { Refresh(true); }

    general::SSliderRow& LowRow() { return low_; }
    general::SSliderRow& HighRow() { return high_; }
    general::SSliderRow& AttenuationRow() { return attenuation_; }
    general::SSliderRow& DelayRow() { return delay_; }
    const std::vector<ovix::gfx::IGUIButton*>& PresetButtons() const { return presetButtons_; }
    ui::CPlotFilter& Plot() { return plot_; }

    static void OnLowFrequencySlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnHighFrequencySlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnAttenuationSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnDelaySlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnPresetButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    CWindowData* Data() { return dynamic_cast<CWindowData*>(GetWindowData()); }
    // The selected preset of the player, or null.
    static SSurroundPreset* Selected();

    general::SSliderRow low_, high_, attenuation_, delay_;
    std::vector<ovix::gfx::IGUIButton*> presetButtons_;
    ui::CPlotFilter plot_;
    // Dropped before the plot: the pinned plot's frame holds its box.
    dspdialogs::CPlotPlace place_;
};

}  // namespace ovix::mp
