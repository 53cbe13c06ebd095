// The automatic gain control's set-up dialog: target gain, RMS window and
// the lower and upper limits of the gain the control may apply, for the
// selected preset, with the gain curve over the input level and the preset
// selector. Changes are live; Done pushes the preset once more and marks the
// AGC's settings row; Undo gives the selected preset its factory values;
// Cancel puts back the presets and the selection of the opening. A lower
// limit above the upper one is kept as it stands.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>

#include "player/state/dsp_options.h"
#include "ui/dsp/dynamics/dynamics_setup_base.h"
#include "ui/dsp/preset_setup.h"
#include "ui/widgets/meters/dynamics_plots.h"

namespace ovix::mp {

class CAgcSetupDialog final
    : public dspdialogs::TDspSetupDialog<CAgcSetupDialog, dspdialogs::CDynamicsSetupDialog> {
public:
    static constexpr const char* kWindowId = "AGC-SETUP";

    using Presets = std::array<SAgcPreset, 3>;
    using CWindowData = dspdialogs::TPresetData<CAgcSetupDialog, Presets>;
    static const dspdialogs::SPresetKind<Presets>& PresetKind();

    CAgcSetupDialog(IGUIWindowData* data, const void* params);

    bool CreateWindow() override;
    ui::IPlot& Plot() override { return plot_; }
    ui::CPlotAgc& AgcPlot() { return plot_; }
    SAgcPreset* LivePreset();

protected:
    const dspdialogs::SDynamicsRow* Rows(size_t& count) const override;
    float* LiveValues() override;
    int32_t SelectedPreset() const override;
    void SelectPreset(int32_t index) override;
    void PushPreset() override;
    void FeedPlot() override;
    void PlotRange(int32_t range[2]) const override;

private:
    ui::CPlotAgc plot_;
};

}  // namespace ovix::mp
