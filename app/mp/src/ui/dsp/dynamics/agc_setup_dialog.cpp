/*
 * Supplies what the shared dynamics preset dialog needs for the automatic gain control: the table
 * of four slider rows, the calls that reach its presets in the player, the address of the live
 * values and the plot's range. Each row carries both directions of its slider conversion, and the
 * two must stay inverse to each other.
 */
#include "ui/dsp/dynamics/agc_setup_dialog.h"

#include "player/core/core_part.h"
#include "player/playback/playback_part.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

using dspdialogs::SDynamicsRow;

constexpr uint32_t kAgcUnitDecibel = 1, kAgcParamSeconds = 6;

WString AgcKeyAndUnit(const char* key, const char* tail) {
    WString out;
    util::FormatKeyAndUnit(key, kAgcUnitDecibel, out);
    util::AppendLatin1(out, tail);
    return out;
}
WString TargetCaption() { return AgcKeyAndUnit("LBL__DSP_TARGET_GAIN", ""); }
WString AgcWindowCaption() { return dspdialogs::RmsWindowCaption(kAgcParamSeconds); }
// Both limits use the same label key, so only the tail tells the rows apart: (>=) for the lower
// limit, (<=) for the upper.
WString LowerCaption() { return AgcKeyAndUnit("LBL__DSP_GAIN_LIMIT", " (>=)"); }
WString UpperCaption() { return AgcKeyAndUnit("LBL__DSP_GAIN_LIMIT", " (<=)"); }
int32_t AgcFormat(float) { return ui::kFormatLead2Decimals; }
// `scale` and `offset` undo the row's position formula. For the target gain, 277.77777 is 1 /
// 0.0036 and 5000 is 18 / 0.0036; position 0 stands for -18, 5000 for 0 and 10000 for 18. A change
// to one formula needs the matching change in the other.
int32_t AgcPos(double value, double scale, double offset) {
    return general::SliderPos(value, scale, offset);
}

// Rows and pending flags: 1 target gain, 2 window, 4 lower, 8 upper limit.
const SDynamicsRow kAgcRows[] = {
    {"TARGET_GAIN", 0, &TargetCaption, [](int32_t p) { return p * 0.0036f - 18.0f; },
     [](float v) { return AgcPos(v, 277.77777, 5000); }, -18.0f, 18.0f, &AgcFormat},
    {"WINDOW", 1, &AgcWindowCaption, [](int32_t p) { return p * 0.0001999f + 0.001f; },
     [](float v) { return AgcPos(v, 5002.5015, -5.0025015); }, 0.001f, 2.0f, &AgcFormat},
    {"AMP_GAIN_MIN", 2, &LowerCaption, [](int32_t p) { return p * 0.018f - 90.0f; },
     [](float v) { return AgcPos(v, 55.555557, 5000); }, -90.0f, 90.0f, &AgcFormat},
    {"AMP_GAIN_MAX", 3, &UpperCaption, [](int32_t p) { return p * 0.018f - 90.0f; },
     [](float v) { return AgcPos(v, 55.555557, 5000); }, -90.0f, 90.0f, &AgcFormat},
};

}  // namespace

const dspdialogs::SPresetKind<CAgcSetupDialog::Presets>& CAgcSetupDialog::PresetKind() {
    // Built at the first call and shared by later ones. The values are matched to SPresetKind by
    // position, so their order counts: `true` makes Done push the preset, and the nullptr after it
    // means nothing is run when the window data goes.
    static const dspdialogs::SPresetKind<Presets> kind{
        [](CPlayerCore& p) -> Presets& { return p.PlayerDsp().MutableDspOptions().agcPresets; },
        [](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().agcId; },
        [](CPlayerCore& p, int32_t index) { p.PlayerDsp().SelectAgcPreset(index); },
        [](CPlayerCore& p) { p.PlayerPlayback().ResetAgcPreset(static_cast<int32_t>(Slot(p))); },
        [](CPlayerCore& p) { p.PlayerDsp().UpdateAgcEffect(); },
        settings::kAreaDspAgc,
        true,
        nullptr,
        [](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().agcEnabled; },
        [](CPlayerCore& p, bool on) { p.PlayerDsp().SetAgcEnabled(on); }};
    return kind;
}

const SDynamicsRow* CAgcSetupDialog::Rows(size_t& count) const {
    count = std::size(kAgcRows);
    return kAgcRows;
}

// Points into the preset itself, not a copy, so a write through it changes that preset. Null when
// there is no live preset.
float* CAgcSetupDialog::LiveValues() {
    SAgcPreset* p = LivePreset();
    return p != nullptr ? &p->TargetGain : nullptr;
}

// The same bounds as the target gain row, so the two should change together.
void CAgcSetupDialog::PlotRange(int32_t range[2]) const {
    range[0] = -18;
    range[1] = 18;
}

}  // namespace ovix::mp
