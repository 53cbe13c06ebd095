// The filter set-up dialog: one biquad band's frequency, gain and width (Q,
// bandwidth in octaves or shelf slope) on one parameter slider chosen by
// three radio buttons, the band's response on a plot with a grip to drag,
// and a zoom slider under the plot. Every edit reaches the owner at once:
// a band of an equaliser preset is stored into the preset (the player's
// equaliser re-applied when the preset is in use), a standalone band (the
// sound filter, a crossover speaker, the compressor's side chain) goes to
// the owner's handler. The controls only change the working band and set
// flags; the next tick applies it once and refreshes the view once, so a
// drag applies at most once per frame.
//
// The window data carries the band, its saved copy, the ranges and the zoom
// across a re-creation of the dialog; when it goes without Done and the
// band changed, the saved band is put back and applied.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "settings/eq_presets.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dsp/filters/filter_setup_values.h"
#include "ui/widgets/meters/plot_grid.h"

namespace ovix::gfx {
class IGUIButton;
class IGUISlider;
class IGUITextLabel;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {

namespace ui {
// The filter set-up's interface as other dialogs name it.
class IDSPFilterSetupDialog : public IDialogWindow {
public:
    using SStandaloneParams = SDSPFilterStandaloneParams;
    using IStandaloneEventHandler = IDSPFilterStandaloneEventHandler;
};
}  // namespace ui

class CDSPFilterSetupDialog final : public ui::IDSPFilterSetupDialog, public PlayerUILock {
public:
    static constexpr const char* kWindowId = "DSPFILTER-SETUP";
    static constexpr const char* kTitleKey = "LBL__FILTER";
    // Parameters of the slider.
    static constexpr int32_t kParamFrequency = 0, kParamGain = 1, kParamWidth = 2;
    // Pending work of the next tick.
    static constexpr uint32_t kRebuildGrid = 1, kRefresh = 2, kApply = 4, kMoveSlider = 8;

    class CWindowData final : public IGUIWindowData {
    public:
        // Made from the entry's record: takes the standalone request over.
        explicit CWindowData(const DSPFilterSetupDialog::SParams& request);
        void OnAttach(IDialogWindow* dialog, uint32_t flags) override;
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;

        bool IsStandalone() const { return standalone != nullptr; }
        // Whether the data can stand behind a dialog: a standalone band with
        // its owner's record, or a preset band of a preset.
        bool IsUsable() const;
        bool IsEditable(int32_t param) const;
        bool CanChooseKind() const;
        float* Value(int32_t param) { return values[static_cast<size_t>(param)]; }
        // The band to the owner, as the tick does: the handler's change, or
        // the preset's band (re-applied when the preset is in use). Nothing
        // while read-only.
        void Apply();
        // The hue-wheel colour of the band (the theme's first colour for a
        // standalone band), alpha 1.
        void DefaultColour(float out[4]) const;

        SEQBand band{};
        SEQPresetRef* preset = nullptr;  // one reference; null standalone
        SEQBand saved{};
        int32_t channel = -1;
        int32_t bandIndex = 0;
        float colours[2][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
        int32_t bandCount = 0;
        ui::SDSPFilterStandaloneParams* standalone = nullptr;     // owned
        ui::IDSPFilterStandaloneEventHandler* handler = nullptr;  // the request's
        SEQBand* bandPointer = &band;
        int32_t selectedButton = kParamGain;
        std::array<float*, 3> values{};
        float ranges[3][2] = {{0, 1}, {0, 0}, {0, 0}};
        int32_t selected = kParamGain;
        uint32_t plotRate = 44100;
        bool committed = false;
        bool readOnly = false;
        bool fromEqualiser = false;
        int32_t stages = 0;

    protected:
        // Without Done, a changed band is put back and applied.
        ~CWindowData() override;
    };

    // With kept window data (the stack re-creating the dialog) or the entry's
    // record (new data made from it).
    CDSPFilterSetupDialog(IGUIWindowData* data, const DSPFilterSetupDialog::SParams* request);
    ~CDSPFilterSetupDialog() override;
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    // The class under its window id, and the script's opener (band 0 of the
    // current preset, as a tap on the equaliser panel opens it).
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    // A typed value: a frequency at or below 0 becomes 1 Hz; the view
    // refreshes, the slider follows and the band is applied.
    void OnEditDone(void* editor) override;

    CWindowData* Data();
    // The selected parameter's value as shown, the view refreshed.
    void RefreshView(bool move_slider);
    void SelectParam(int32_t param);
    // The slider moved to `position` / a double press, as the controls do.
    void SetSliderPosition(int32_t position);
    void ResetParam();
    // The grip reports a frequency and a gain.
    void MoveGrip(float frequency, float gain);
    // The zoom slider: the plot's top at `frequency`.
    void Zoom(int32_t frequency);
    // The advanced dialog as this dialog's child; null when it cannot open.
    IDialogWindow* OpenSettings();
    uint32_t PendingWork() const { return pending_; }
    // The title as shown (before upper-casing), for the tests.
    const WText& TitleShown() const { return titleShown_; }

    ovix::gfx::IGUISlider* ParamSlider() const { return paramSlider_; }
    ovix::gfx::IGUITextLabel* ValueLabel() const { return valueLabel_; }
    ovix::gfx::IGUISlider* ScaleSlider() const { return scaleSlider_; }
    ovix::gfx::IRenderableGroup* Grid() const { return grid_; }
    const filtersetup::SGainBounds& GainBounds() const { return gainBounds_; }
    const std::vector<ovix::gfx::IGUIButton*>& ParamButtons() const { return radios_; }
    const ui::SLogFrequencyScale& Scale() const { return scale_; }

    static void OnParamSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnParamMultiPress(uint32_t count, ovix::gfx::IGUISlider* slider);
    static void OnParamButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnScaleSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnGripMoved(float x, float y, void* dialog);
    static void OnSettingsButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    bool BuildControls(CWindowData& data);
    bool RebuildGrid();
    void RebuildCurve();
    void UpdateTitle();
    void UpdateEditState();
    void SyncSlider();
    void DropControls();
    void DropGrip();
    // Lets go of the band's and the equaliser's curves (ours and the grid's hold).
    void DropCurves();
    bool LogarithmicScale() const;
    float* ShownValue(int32_t param);
    float TopFrequency() const;

    ovix::gfx::IRenderableGroup* panel_ = nullptr;  // held by the client layer
    ovix::gfx::IGUISlider* paramSlider_ = nullptr;
    ovix::gfx::IRenderableGroup* paramGroup_ = nullptr;
    ovix::gfx::IGUITextLabel* valueLabel_ = nullptr;
    ovix::gfx::IRenderableGroup* grid_ = nullptr;  // one reference of ours
    float innerSize_[2] = {0, 0};
    float innerOrigin_[2] = {0, 0};
    draw::IPlotGridGrip* grip_ = nullptr;
    filtersetup::SGainBounds gainBounds_{};
    uint32_t pending_ = kRebuildGrid;
    ui::SCurve curve_{};                              // its group: one reference of ours
    ovix::gfx::IRenderableGroup* eqCurve_ = nullptr;  // one reference of ours
    ui::SLogFrequencyScale scale_;
    ovix::gfx::IGUISlider* scaleSlider_ = nullptr;
    std::vector<ovix::gfx::IGUIButton*> radios_;
    std::vector<SButtonDesc> bar_;
    WText titleShown_;
    // The band as last shown: a typed text that gives no number falls back to it.
    SEQBand shown_{};
};

// The band's colour pair as the preset's band colours, RGBA 0..1.
void FilterBandColours(int32_t band_index, int32_t band_count, float out[2][4]);

}  // namespace ovix::mp
