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
#include "ui/dsp/dynamics/dynamics_preset_dialog.h"

namespace ovix::mp {

class CAgcSetupDialog final
    : public dspdialogs::TDynamicsPresetDialog<CAgcSetupDialog, SAgcPreset, ui::CPlotAgc> {
public:
    static constexpr const char* kWindowId = "AGC-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__AGC_TITLE";

    static const dspdialogs::SPresetKind<Presets>& PresetKind();

    CAgcSetupDialog(IGUIWindowData* data, const void*) : TDynamicsPresetDialog(data) {}

protected:
    const dspdialogs::SDynamicsRow* Rows(size_t& count) const override;
    float* LiveValues() override;
    void PlotRange(int32_t range[2]) const override;
};

}  // namespace ovix::mp
