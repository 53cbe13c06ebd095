// The equaliser's layout set-up, the child the parametric equaliser's
// settings button opens: the band count (4 to 60) and the number of channel
// sets (0 to 8) of the preset that dialog edits, and the player-wide gain
// range, top of the Q range, lowest plot frequency, slider step and the two
// plot switches. The values live in the window data; Done hands them to the
// player and the preset, Undo puts the defaults into the dialog, every other
// way of closing drops them.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "settings/eq_presets.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/window_data.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp {

class CPlayerInterface;

class CEqLayoutDialog final : public TDialogOnData<CEqLayoutDialog, general::CSetupListDialog> {
public:
    static constexpr const char* kWindowId = "EQUI-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__UI_TITLE";

    struct SFields {
        int32_t bands = 0;
        int32_t initialBands = 0;
        int32_t channels = 0;
        int32_t initialChannels = 0;
        int32_t gainRange = 12;
        float qMax = 5.0f;
        int32_t plotMinimum = 20;
        uint8_t plotSwitch = 1;
        uint8_t plotSummary = 0;
        float sliderStep = 0.0f;
    };

    class CWindowData final : public IGUIWindowData {
    public:
        // `requested` gains one reference held here (null: the parametric
        // dialog edits the player's current preset).
        explicit CWindowData(SEQPresetRef* requested);
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;

        SFields fields;
        SEQPresetRef* preset = nullptr;

    protected:
        ~CWindowData() override;
    };

    // The value rules the refresh applies: the counts and the plot minimum
    // within their spans, the step within 0 to 1 at two decimals, the gain
    // range at least 1 and the Q top at least 2 (both without an upper end;
    // a non-finite Q top becomes 2).
    static void Clamp(SFields& f, bool player_wide);
    // Fields from the player and the open parametric dialog (or the current
    // preset); the defaults Undo puts back; what Done hands over.
    static SFields FromPlayer(CPlayerInterface& player);
    static void Reset(SFields& f);
    static void Apply(CPlayerInterface& player, const SFields& f, bool player_wide);

    // Slider positions 0 to 10000 to values and back, by tag.
    static int32_t BandsFromPos(int32_t p);
    static int32_t ChannelsFromPos(int32_t p);
    static int32_t PlotMinFromPos(int32_t p);
    static float StepFromPos(int32_t p);
    static int32_t GainRangeFromPos(int32_t p);
    static float QMaxFromPos(int32_t p);
    static int32_t BandsPos(int32_t v);
    static int32_t ChannelsPos(int32_t v);
    static int32_t PlotMinPos(int32_t v);
    static int32_t StepPos(float v);
    static int32_t GainRangePos(int32_t v);
    static int32_t QMaxPos(float v);

    static IDialogWindow* Show(SEQPresetRef* preset);
    static void RegisterClass(bool on);

    explicit CEqLayoutDialog(IGUIWindowData* data) : TDialogOnData(data) {}
    bool PlayerWide() {
        auto* d = dynamic_cast<CWindowData*>(GetWindowData());
        return d != nullptr && d->preset == nullptr;
    }

    bool CreateWindow() override;
    bool Build() override;
    void OnEditDone(void* editor) override { ClampAndShow(false, true); }
    void ClampAndShow(bool switches, bool sliders);

    enum ERow { kBands, kChannels, kPlotMin, kStep, kGainRange, kQMax, kRowCount };
    general::SSliderRow& Row(ERow r) { return rows_[r]; }
    static void OnSlider(int32_t value, ovix::gfx::IRenderable* slider);

private:
    general::SSliderRow rows_[kRowCount];
};

}  // namespace ovix::mp
