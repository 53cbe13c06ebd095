// The crossfeed set-up dialog: the response of the selected crossfeed preset
// (the direct and the crossed path), its cut-off frequency and feed level
// on two sliders with typed values, and the three preset buttons. Every
// edit goes into the player's preset at once and reaches the master mix at
// the next frame, so the user hears it while dragging. Done keeps the edits
// and marks the "SETTING__DSP_CF" row; Cancel puts back the three presets
// and the index of the opening; Undo gives the selected preset its factory
// values.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>

#include "player/state/dsp_options.h"
#include "ui/dsp/stereo/preset_plot_dialog.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp {

class CCrossfeedSetupDialog final
    : public dspdialogs::TPresetPlotDialog<CCrossfeedSetupDialog, std::array<SCrossfeedPreset, 3>> {
public:
    static constexpr const char* kWindowId = "CROSSFEED-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__CROSSFEED_TITLE";
    static constexpr int32_t kPlotRange[2] = {-18, 0};
    static constexpr float kMinFrequency = 250.0f;
    static constexpr float kMinLevel = 0.01f, kMaxLevel = 17.0f;
    // `pending`: what moved since the last refresh.
    static constexpr uint32_t kFrequencyMoved = 1, kLevelMoved = 2;

    static const dspdialogs::SPresetKind<Presets>& PresetKind();

    // Without window data the dialog makes its own from the player.
    explicit CCrossfeedSetupDialog(IGUIWindowData* data) : TPresetPlotDialog(data) {}

    // Slider positions 0 to 10000 to values and back.
    static float FrequencyFromPos(int32_t position);
    static float LevelFromPos(int32_t position);
    static int32_t FrequencyPos(float frequency);
    static int32_t LevelPos(float level);
    // The refresh's limits: 250 Hz to half the output rate, 0.01 to 17 dB; a
    // NaN becomes the lower bound.
    static void Clamp(SCrossfeedPreset& preset, int32_t output_rate);

    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    // Clamps the selected preset, writes the labels, feeds the plot and the
    // master mix; with `move_sliders` the sliders follow the values.
    void Refresh(bool move_sliders);
    // The rows between the plot and the preset buttons.
    void ClearRows() { frequency_ = level_ = {}; }
    void AddRows();
    // However fast a slider moves, the rest follows once a frame.
    void SliderMoved(uint32_t moved) { pending_ |= moved; }

    general::SSliderRow& FrequencyRow() { return frequency_; }
    general::SSliderRow& LevelRow() { return level_; }
    uint32_t Pending() const { return pending_; }

    static void OnFrequencySlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SCrossfeedPreset::Frequency, &FrequencyFromPos, kFrequencyMoved>(value,
                                                                                        slider);
    }
    static void OnLevelSlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SCrossfeedPreset::Level, &LevelFromPos, kLevelMoved>(value, slider);
    }

private:
    general::SSliderRow frequency_, level_;
    uint32_t pending_ = 0;
};

}  // namespace ovix::mp
