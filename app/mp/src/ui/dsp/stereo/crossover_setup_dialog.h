// The crossover set-up dialog: for each speaker of a 7.1 layout with side
// speakers a filter (or, in 2.1 emulation, a high-pass range), an
// attenuation and a delay shown as time or as the distance sound travels in
// it, over the crossover's three presets. Every change goes into the
// player's live preset at once and on to the engine's crossover effect
// while the crossover is on; the plot shows the selected speaker's filter.
// Done pushes the preset once more and marks "SETTING__DSP_CROSSOVER";
// Cancel puts back the three presets and the index of the opening; Undo
// gives the selected preset its factory values; Settings opens the
// crossover's settings dialog as this dialog's child.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "player/state/dsp_options.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dsp/common/dsp_setup_base.h"
#include "ui/dsp/common/preset_setup.h"
#include "ui/general/setup_rows.h"
#include "ui/widgets/meters/plot_views.h"

namespace ovix::gfx {
class IGUIButton;
class IGUITextLabel;
}  // namespace ovix::gfx

namespace ovix::mp {

struct SEQBand;

class CCrossoverSetupDialog final
    : public TDialogOnData<CCrossoverSetupDialog, general::CSetupListDialog>,
      public ui::IPlotEventListener {
public:
    static constexpr const char* kWindowId = "CROSSOVER-SETUP";
    // The speakers the dialog shows: the 7.1 layout with side speakers.
    static constexpr uint64_t kSpeakerMask = 1599;
    static constexpr int32_t kSpeakerCount = 8;
    // Pending changes, refreshed on the next tick.
    static constexpr uint32_t kDelayMoved = 1, kDistanceMoved = 2, kAttenuationMoved = 4,
                              kFilterChanged = 8, kRangeMoved = 32, kAllChanged = 0xFFFFFFFFu;
    // Milliseconds per metre at 343.5 m/s, and metres per millisecond.
    static constexpr float kMsPerMetre = 2.9112082f;
    static constexpr float kMetresPerMs = 0.3435f;

    using Presets = std::array<SCrossoverPreset, 3>;
    static const dspdialogs::SPresetKind<Presets>& PresetKind();
    class CWindowData final : public dspdialogs::TPresetData<CCrossoverSetupDialog, Presets> {
    public:
        int32_t speaker = 0;
        float frequencyLimit = 0;
        float delayUs = 0;    // the delay-as-time label's edit buffer
        float distanceM = 0;  // the delay-as-distance label's edit buffer
    };

    explicit CCrossoverSetupDialog(IGUIWindowData* data);
    // Opens the dialog on new window data; null when it could not open.
    static IDialogWindow* Show();

    // Slider positions 0 to 10000 to values and back.
    static float DelayFromPos(int32_t position) { return static_cast<float>(position) * 0.002f; }
    static float AttenuationFromPos(int32_t position);
    static float RangeFromPos(int32_t position);
    static int32_t DelayPos(float delay_ms);
    static int32_t DistancePos(float delay_ms);
    static int32_t AttenuationPos(float attenuation);
    static int32_t RangePos(float range);
    // The record of a speaker (0 to 10) in a preset; null above.
    static SCrossoverOutputRecord* RecordOf(SCrossoverPreset& preset, int32_t speaker);

    bool CreateWindow() override;
    bool Build() override;
    void OnEditDone(void* editor) override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    void OnPlotLockChanged(bool locked) override;
    // Re-reads the selected speaker's record: `full` re-binds the labels and
    // the filter row; `moved` names the sliders to move.
    void Refresh(bool full, uint32_t moved, bool recompute_plot);
    void ShowPreset() { Refresh(true, kAllChanged, true); }
    // The filter child's events: an edit (also its Undo or revert) of the
    // selected speaker's filter, refreshed on the next tick; its Done.
    void OnFilterEdited(const SEQBand& band);
    void OnFilterApplied();

    general::SSliderRow& DelayRow() { return delay_; }
    general::SSliderRow& AttenuationRow() { return attenuation_; }
    general::SSliderRow& RangeRow() { return range_; }
    ovix::gfx::IGUIItem* FilterSwitch() const { return filterSwitch_; }
    ListView::ListEntry* FilterRow() const { return filterRow_; }
    const std::vector<ovix::gfx::IGUIButton*>& SpeakerButtons() const { return speakerButtons_; }
    const std::vector<ovix::gfx::IGUIButton*>& PresetButtons() const { return presetButtons_; }
    ui::CPlotFilter& Plot() { return plot_; }
    uint32_t Pending() const { return pending_; }

    static void OnDelaySlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnAttenuationSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnRangeSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnSpeakerButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnPresetButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnFilterSwitch(int32_t value, ovix::gfx::IRenderable* item);
    static void OnFilterRowTap(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnSettingsButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    CWindowData* Data() { return dynamic_cast<CWindowData*>(GetWindowData()); }
    // The live record of the selected speaker, or null.
    SCrossoverOutputRecord* Selected();
    void RefreshFilterRow(const SCrossoverOutputRecord& record);
    // The plot: the engine's response of the speaker's output in `preset`.
    void ShowSpeakerOnPlot(const SCrossoverPreset& preset, int32_t speaker);

    std::array<IDialogWindow::SButtonDesc, 4> bar_{};
    general::SSliderRow delay_, attenuation_, range_;
    bool delayAsDistance_ = false;
    std::vector<ovix::gfx::IGUIButton*> speakerButtons_, presetButtons_;
    ovix::gfx::IGUIItem* filterSwitch_ = nullptr;
    ListView::ListEntry* filterRow_ = nullptr;
    ui::CPlotFilter plot_;
    // Dropped before the plot: the pinned plot's frame holds its box.
    dspdialogs::CPlotPlace place_;
    uint32_t pending_ = 0;
    bool childOpen_ = false;
};

}  // namespace ovix::mp
