// The compressor's set-up dialog: ratio, threshold, knee, attack, release,
// output gain, look-ahead and RMS window of the selected preset, a limiter
// switch (ratio 60), the side-chain filter's switch and its row (a tap opens
// the filter set-up on the preset's filter record), and the preset
// selector. Changes are live; Done pushes the preset once more and marks the
// compressor's settings row; Undo gives the selected preset its factory
// values; Cancel puts back the presets and the selection of the opening.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>

#include "player/state/dsp_options.h"
#include "ui/dsp/dynamics/dynamics_preset_dialog.h"

namespace ovix::mp {

class CCompressorSetupDialog final
    : public dspdialogs::TDynamicsPresetDialog<CCompressorSetupDialog, SCompressorPreset,
                                               ui::CPlotCompressor> {
public:
    static constexpr const char* kWindowId = "COMPRESSOR-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__COMPRESSOR_TITLE";
    static constexpr uint32_t kPendingFilter = 256;

    // The rows' maps from slider positions (0 to 10000) and back.
    static float RatioFromPos(int32_t position);
    static int32_t RatioPos(float ratio);
    // The release's label: one decimal from 1000 ms, two from 1, three below.
    static int32_t ReleaseFormat(float ms);
    static int32_t AttackFormat(float ms);

    static const dspdialogs::SPresetKind<Presets>& PresetKind();

    CCompressorSetupDialog(IGUIWindowData* data, const void*) : TDynamicsPresetDialog(data) {}

    ovix::gfx::IGUIItem* LimiterSwitch() const { return limiter_; }
    ovix::gfx::IGUIItem* FilterSwitch() const { return filterSwitch_; }
    ListView::ListEntry* FilterRow() const { return filterRow_; }

    static void OnLimiterSwitch(int32_t value, ovix::gfx::IRenderable* control);
    static void OnFilterSwitch(int32_t value, ovix::gfx::IRenderable* control);
    static void OnFilterRow(int32_t value, ovix::gfx::IRenderable* panel);

protected:
    const dspdialogs::SDynamicsRow* Rows(size_t& count) const override;
    float* LiveValues() override;
    bool BuildExtraRows() override;
    void RefreshExtra(bool full) override;
    void PlotRange(int32_t range[2]) const override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;

private:
    ovix::gfx::IGUIItem* limiter_ = nullptr;
    ovix::gfx::IGUIItem* filterSwitch_ = nullptr;
    ListView::ListEntry* filterRow_ = nullptr;
    // The side-chain record as the row last showed it: an edit in the
    // filter dialog marks the filter pending.
    SFilterRecord shownFilter_{};
};

}  // namespace ovix::mp
