// The skeleton of a dynamics stage's set-up dialog on the player's three
// presets, written once: its window data (the presets of the opening for
// Cancel), the window that follows the play state, the selected live preset,
// the switch to another preset (off and on again while the stage runs) and
// the push of the live preset to the stage. A dialog on it is its stage's
// row of player calls (`PresetKind()`), its title (`kTitleKey`), its rows
// and the kind of its plot, which the skeleton keeps and feeds the live
// preset.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>

#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/common/dsp_setup_base.h"
#include "ui/dsp/common/preset_setup.h"
#include "ui/dsp/dynamics/dynamics_setup_base.h"
#include "ui/widgets/meters/dynamics_plots.h"

namespace ovix::mp::dspdialogs {

template <class Dialog, class Preset, class PlotView>
class TDynamicsPresetDialog : public TDspSetupDialog<Dialog, CDynamicsSetupDialog> {
public:
    using Presets = std::array<Preset, CDynamicsSetupDialog::kPresetCount>;
    using CWindowData = TPresetData<Dialog, Presets>;

    bool CreateWindow() override {
        if (this->Data() == nullptr) return false;
        DialogHost().Subscribe(static_cast<CDynamicsSetupDialog*>(this), "DEVENT_TYPE__PLAY_STATE",
                               &CDynamicsSetupDialog::OnPlayState);
        return this->InitWindow(Dialog::kWindowId, Dialog::kTitleKey, nullptr,
                                &Dialog::CreateFromWindowData);
    }
    ui::IPlot& Plot() override { return plot_; }
    PlotView& ResponsePlot() { return plot_; }
    // The selected live preset, or null without a player.
    Preset* LivePreset() {
        CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
        return player != nullptr ? &Dialog::PresetKind().of(*player)[Slot(*player)] : nullptr;
    }
    // The selected slot; a selection out of range counts as the first.
    static size_t Slot(const CPlayerCore& player) {
        const int32_t id = Dialog::PresetKind().index(player);
        return id >= 0 && id < static_cast<int32_t>(CDynamicsSetupDialog::kPresetCount)
                   ? static_cast<size_t>(id)
                   : 0;
    }

protected:
    // Without window data the dialog makes its own from the player.
    explicit TDynamicsPresetDialog(IGUIWindowData* data) {
        this->TakeData(data, data == nullptr ? CWindowData::FromPlayer() : nullptr);
    }

    int32_t SelectedPreset() const override {
        CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
        return player != nullptr ? static_cast<int32_t>(Slot(*player)) : 0;
    }
    void SelectPreset(int32_t index) override {
        CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
        if (player == nullptr) return;
        const auto& kind = Dialog::PresetKind();
        if (kind.enabled(*player)) {
            kind.setEnabled(*player, false);
            kind.select(*player, index);
            kind.setEnabled(*player, true);
        } else {
            kind.select(*player, index);
        }
    }
    void PushPreset() override {
        if (CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>())
            Dialog::PresetKind().push(*player);
    }
    void FeedPlot() override {
        if (Preset* p = LivePreset()) plot_.SetPreset(p, sizeof *p);
    }

    PlotView plot_;
};

}  // namespace ovix::mp::dspdialogs
