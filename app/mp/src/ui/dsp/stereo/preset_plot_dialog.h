// The skeleton of a stereo stage's set-up dialog on the player's numbered
// presets, written once: the response plot in its place, the dialog's own
// rows, the row of numbered preset buttons (one lit: a lit one cannot be
// unlit), and the sliders that write the selected preset's fields. A dialog
// on it is its stage's row of player calls (`PresetKind()`), its plot's
// range (`kPlotRange`), its rows (`ClearRows()`, `AddRows()`),
// `Refresh(move_sliders)`, and what a slider's move does then
// (`SliderMoved(moved)`); a typed value and a preset shown anew
// (`ShowPreset()`) refresh it with its sliders moved.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ovixgfx/gui_item.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dsp/common/dsp_setup_base.h"
#include "ui/dsp/common/preset_setup.h"
#include "ui/dsp/stereo/stereo_setup_parts.h"
#include "ui/general/setup_rows.h"
#include "ui/widgets/meters/plot_views.h"

namespace ovix::gfx {
class IGUIButton;
}  // namespace ovix::gfx

namespace ovix::mp::dspdialogs {

template <class Dialog, class PresetArray>
class TPresetPlotDialog : public TDialogOnData<Dialog, general::CSetupListDialog>,
                          public ui::IPlotEventListener {
public:
    using Presets = PresetArray;
    using CWindowData = TPresetData<Dialog, Presets>;
    using Preset = typename Presets::value_type;

    bool CreateWindow() override {
        if (Data() == nullptr) return false;
        return this->InitWindow(Dialog::kWindowId, Dialog::kTitleKey, nullptr,
                                &Dialog::CreateFromWindowData);
    }
    bool Build() override {
        CWindowData* data = Data();
        CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
        ListView* view = this->EnsureListView();
        if (data == nullptr || player == nullptr || view == nullptr) return false;
        const int32_t top = view->GetTopIndex();
        if (place_.StartList(*this) == nullptr) return false;
        this->switches_.clear();
        presetButtons_.clear();
        self().ClearRows();
        data->shownPreset = nullptr;

        plot_.Reset(1, false);
        plot_.SetEventListener(this);
        data->plotOwner = {&plot_, this};
        bool built = place_.AddPlot(*this, plot_, data->plotOwner, Dialog::kPlotRange);
        if (built) {
            self().AddRows();
            built = AddNumberedButtonRow(
                *this, std::vector<std::string>(std::tuple_size_v<Presets>),
                static_cast<int32_t>(Slot(*player)), &OnPresetButton, presetButtons_);
        }
        if (built) self().Refresh(true);
        view->SetTopIndex(top, true);
        return built;
    }
    void OnEditDone(void*) override { self().Refresh(true); }
    void ShowPreset() { self().Refresh(true); }
    void OnPlotLockChanged(bool) override {
        this->Rebuild();
        DialogHost().OnUserActivity();
    }

    const std::vector<ovix::gfx::IGUIButton*>& PresetButtons() const { return presetButtons_; }
    ui::CPlotFilter& Plot() { return plot_; }

    static void OnPresetButton(int32_t value, ovix::gfx::IRenderable* button) {
        const SIDButtonUData* ud = ButtonIndexOf(button);
        auto* dialog = ud != nullptr ? dynamic_cast<Dialog*>(ud->dialog) : nullptr;
        CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
        if (dialog == nullptr || player == nullptr) return;
        // A selected preset cannot be deselected.
        if (value == 0) {
            if (auto* b = dynamic_cast<ovix::gfx::IGUIItem*>(button)) b->SetValue(1, 0);
            return;
        }
        const auto index = static_cast<int32_t>(ud->index);
        const auto& kind = Dialog::PresetKind();
        if (index == kind.index(*player)) return;
        LightOnly(dialog->presetButtons_, index);
        kind.select(*player, index);
        dialog->ShowPreset();
        DialogHost().HapticFeedback();
    }

protected:
    explicit TPresetPlotDialog(IGUIWindowData* data)
        : TDialogOnData<Dialog, general::CSetupListDialog>(data) {
        if (data == nullptr) this->SetWindowData(CWindowData::FromPlayer(), 0);
    }

    CWindowData* Data() { return dynamic_cast<CWindowData*>(this->GetWindowData()); }

    // The selected slot, within the presets.
    static size_t Slot(const CPlayerCore& player) {
        const auto last = static_cast<int32_t>(std::tuple_size_v<Presets>) - 1;
        return static_cast<size_t>(std::clamp(Dialog::PresetKind().index(player), 0, last));
    }
    // The selected preset of the player, or null.
    static Preset* Selected() {
        CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
        return player != nullptr ? &Dialog::PresetKind().of(*player)[Slot(*player)] : nullptr;
    }

    // A slider of the selected preset: its field takes the value of the
    // position, then the dialog's `SliderMoved(Moved)`.
    template <auto Field, auto FromPos, uint32_t Moved = 0>
    static void SetFromSlider(int32_t value, ovix::gfx::IRenderable* slider) {
        auto* dialog = general::CSetupListDialog::Of<Dialog>(slider);
        Preset* preset = Selected();
        if (dialog == nullptr || preset == nullptr) return;
        using Target = std::remove_reference_t<decltype(preset->*Field)>;
        preset->*Field = static_cast<Target>(FromPos(value));
        dialog->SliderMoved(Moved);
    }

    ui::CPlotFilter plot_;
    // Dropped before the plot: the pinned plot's frame holds its box.
    CPlotPlace place_;
    std::vector<ovix::gfx::IGUIButton*> presetButtons_;

private:
    Dialog& self() { return static_cast<Dialog&>(*this); }
};

}  // namespace ovix::mp::dspdialogs
