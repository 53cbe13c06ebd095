// The parametric equaliser's set-up dialog: one preset (the player's
// current one, or one handed in; equaliser or correction list) edited band by
// band: a gain slider per band row of the shown channel set, its filter opened
// by the row's button, the rows reordered by their handles, the preamp, the
// channel set shown, and the combined response above the rows. Every edit
// goes into the preset at once and, when it is the preset in use, to the
// player at once; Done keeps the edits, every other way of closing puts back
// the copy taken at opening. The state lives in the window data, so the dialog
// is made again around it after a rebuild of the interface.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/eq_presets.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/window_data.h"
#include "ui/dsp/common/dsp_setup_base.h"
#include "ui/general/setup_rows.h"
#include "ui/widgets/meters/plot_views.h"

namespace ovix::mp {

class CPlayerInterface;

class CEqSetupDialog final : public TDialogOnData<CEqSetupDialog, general::CSetupListDialog>,
                             public ui::IPlotEventListener,
                             public ListView::IEventListener {
public:
    static constexpr const char* kWindowId = "EQ-SETUP";
    static constexpr const char* kTitleKey = "DLG_EQ_PARAMETRIC_TITLE";

    class CWindowData final : public IGUIWindowData {
    public:
        // `requested` (or, when null, the player's current equaliser preset)
        // gains one reference held here.
        CWindowData(CPlayerInterface* player, SEQPresetRef* requested, bool correction,
                    bool read_only);
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
        // Hands the preset to the player when it is the one in use. A
        // slider's moves only mark it pending: the dialog's next frame (or
        // Done) applies once, however many moves the frame brought.
        void ApplyLive();
        SEQPreset* Preset() const { return preset != nullptr ? preset->object : nullptr; }
        // Whether the preset is the player's current one of its list.
        bool IsCurrent() const;

        CPlayerInterface* player = nullptr;
        SEQPresetRef* preset = nullptr;  // one reference
        SEQPreset backup;
        bool committed = false;
        bool readOnly = false;
        bool correction = false;
        SEQPresetRef* requested = nullptr;  // one reference, or null
        int32_t channel = kEqCommonSet;
        ui::SPlotOwner plotContext;
        bool livePending = false;
        // Applies that reached the player (the drag tests count them).
        uint32_t liveApplies = 0;

    protected:
        // Unless Done committed: the preset as it was, handed to the player.
        ~CWindowData() override;
    };

    // The three openers' form: a preset or the current one (null), its list
    // and whether it may be changed. Null when no dialog opens.
    static IDialogWindow* Show(SEQPresetRef* preset, bool correction, bool read_only);
    static void RegisterClass(bool on);

    explicit CEqSetupDialog(IGUIWindowData* data) : TDialogOnData(data) {}
    ~CEqSetupDialog() override;
    CWindowData* Data() { return dynamic_cast<CWindowData*>(GetWindowData()); }

    bool CreateWindow() override;
    bool Build() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    void OnEditDone(void* editor) override;
    void OnEntryMoved(uint32_t index, ListView::ListEntryBase* entry) override;
    void OnPlotLockChanged(bool locked) override;

    // The maps of the sliders (positions 0 to 10000) and the plot's span.
    static float GainFromPos(int32_t position, float lo, float hi);
    static int32_t GainPos(float gain, float lo, float hi);
    static float PreampFromPos(int32_t position);
    static int32_t PreampPos(float preamp);
    // The plot's vertical span in dB: the gain range widened to even ends
    // (the correction list's -12 to 12 dB instead).
    static void PlotSpan(float lo, float hi, bool correction, int32_t out[2]);
    // A band row's name ("Band #2 (PQ)") and its description
    // ("1000 Hz, Q: 0.71, Gain: 3.00 dB").
    static std::string BandName(const SEQBand& band, uint32_t index);
    static std::string BandDescription(const SEQBand& band);

    // What the tests and the script's dump read.
    struct SBandRow {
        ListView::ListEntry* entry = nullptr;
        ovix::gfx::IGUISlider* slider = nullptr;
        ovix::gfx::IGUITextLabel* valueLabel = nullptr;
        ovix::gfx::IGUIButton* button = nullptr;
    };
    const std::vector<SBandRow>& BandRows() const { return bandRows_; }
    const std::vector<ovix::gfx::IGUIButton*>& ChannelButtons() const { return channelButtons_; }
    general::SSliderRow& PreampRow() { return preamp_; }
    ui::CPlotFilter& Plot() { return plot_; }
    // Rewrites the rows from the shown set: slider positions without their
    // callbacks, descriptions, the plot, the preamp (its slider with the flag).
    void SyncControls(bool preamp_slider);
    void RefreshBandRows();
    // The plot draws the shown set's bands.
    void PointPlotAtChannel();

    static void OnBandSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnBandButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnChannelButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnPreampSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnPreampMultiPress(uint32_t count, ovix::gfx::IGUISlider* slider);
    static void OnLayoutButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    bool AddPlotRow(const int32_t span[2]);
    bool AddChannelRow();
    bool AddBandRow(uint32_t index);
    bool AddPreampRow();
    int32_t BandOfSlider(const ovix::gfx::IRenderable* slider) const;

    std::vector<SBandRow> bandRows_;
    std::vector<ovix::gfx::IGUIButton*> channelButtons_;
    ui::CPlotFilter plot_;
    // Dropped before the plot: the pinned plot's frame holds its box.
    dspdialogs::CPlotPlace place_;
    general::SSliderRow preamp_;
};

}  // namespace ovix::mp
