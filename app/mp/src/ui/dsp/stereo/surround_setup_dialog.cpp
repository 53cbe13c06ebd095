/*
 * Edits the player's selected surround preset in place: two band edges, an attenuation and a
 * delay, each with a slider and an editable label. The base class builds the list, calls the row
 * builder and then the refresh; preset switches and finished label edits come back to that same
 * refresh. It forces the fields into range, rebinds the labels if the preset changed, updates
 * texts, sliders and plot, and last has playback apply the preset. Since the fields are live, the
 * range check must come before anything reads them.
 */
#include "ui/dsp/stereo/surround_setup_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/playback/playback_part.h"
#include "settings/setting_areas.h"
#include "ui/dsp/common/dsp_setup_base.h"
#include "ui/dsp/stereo/stereo_setup_parts.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

// The edges are whole numbers the label editor writes as 32-bit signed ones.
int32_t* SurroundEdgeAsSigned(uint32_t& field) { return reinterpret_cast<int32_t*>(&field); }

// The label editor stores a signed number in the unsigned field, so the bits are read back as
// signed. A typed -5 is held as 4294967291; read as -5 it clamps to the low bound, while a plain
// conversion to float would clamp it to the high one.
int32_t ClampSurroundEdge(uint32_t field, float lo, float hi) {
    int32_t value = 0;
    std::memcpy(&value, &field, sizeof value);
    return static_cast<int32_t>(std::min(std::max(static_cast<float>(value), lo), hi));
}

}  // namespace

// The entries are positional: the preset array, the selected index, select, reset, apply, and so
// on. The first returns the player's own mutable array, so a write through it changes the live
// options without a copy.
const dspdialogs::SPresetKind<CSurroundSetupDialog::Presets>& CSurroundSetupDialog::PresetKind() {
    static const dspdialogs::SPresetKind<Presets> kind{
        [](CPlayerCore& p) -> Presets& {
            return p.PlayerDsp().MutableDspOptions().surroundPresets;
        },
        [](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().surroundId; },
        [](CPlayerCore& p, int32_t index) { p.PlayerPlayback().SetSurroundPreset(index); },
        [](CPlayerCore& p) {
            p.PlayerPlayback().ResetSurroundPreset(p.PlayerDsp().DspOptions().surroundId);
        },
        [](CPlayerCore& p) { p.PlayerPlayback().ApplySurround(); }, settings::kAreaDspSurround,
        false,
        // The stereo stage that is active runs again with its preset.
        [](CPlayerCore& p) {
            p.PlayerPlayback().SetStereoDspType(p.PlayerDsp().DspOptions().stereoDspType);
        }};
    return kind;
}

// Positions 0 to 10000 span 10 to 800 Hz here, 4000 to 16000 Hz for the high edge, 0.5 to 10 dB
// for attenuation and 20 to 210 microseconds for delay. Position 5000 gives 10 + 395 = 405 Hz.
int32_t CSurroundSetupDialog::LowFromPos(int32_t p) {
    return general::RoundToInt32(10 + 0.079 * p);
}
int32_t CSurroundSetupDialog::HighFromPos(int32_t p) {
    return general::RoundToInt32(4000 + 1.2 * p);
}
float CSurroundSetupDialog::AttenuationFromPos(int32_t p) {
    return 0.5f + 0.00095f * static_cast<float>(p);
}
float CSurroundSetupDialog::DelayFromPos(int32_t p) {
    return 20.0f + 0.019f * static_cast<float>(p);
}
// Inverse of the position mapping, with 12.658228 being 1 / 0.079: 405 Hz gives 5126.58 - 126.58 =
// 5000. The results are not limited here; the caller clamps them to the slider's range.
int32_t CSurroundSetupDialog::LowPos(int32_t low) {
    return general::RoundToInt32(low * 12.658228 - 126.58228);
}
int32_t CSurroundSetupDialog::HighPos(int32_t high) {
    return general::RoundToInt32(high * 0.8333333 - 3333.3333);
}
int32_t CSurroundSetupDialog::AttenuationPos(float a) {
    return general::RoundToInt32(static_cast<double>(a) * 1052.6316 - 526.3158);
}
int32_t CSurroundSetupDialog::DelayPos(float d) {
    return general::RoundToInt32(static_cast<double>(d) * 52.63158 - 1052.6316);
}

void CSurroundSetupDialog::Clamp(SSurroundPreset& p) {
    p.attenuation = dspdialogs::ClampNanLow(p.attenuation, 0.5f, 10.0f);
    p.delay = dspdialogs::ClampNanLow(p.delay, 20.0f, 210.0f);
    p.lowFrequency = static_cast<uint32_t>(ClampSurroundEdge(p.lowFrequency, 10.0f, 800.0f));
    p.highFrequency = static_cast<uint32_t>(ClampSurroundEdge(p.highFrequency, 4000.0f, 16000.0f));
}

void CSurroundSetupDialog::AddRows() {
    WString lowCaption, highCaption;
    util::FormatFilterFreqLabel(dspdialogs::kLowPassKind, lowCaption);
    util::FormatFilterFreqLabel(dspdialogs::kHighPassKind, highCaption);
    // A slider row that cannot be made leaves its slider null.
    AddSlider(nullptr, "FREQ_LO", lowCaption, &OnLowFrequencySlider, low_);
    AddSlider(nullptr, "FREQ_HI", highCaption, &OnHighFrequencySlider, high_);
    AddSlider(nullptr, "ATTENUATION",
              general::KeyAndUnit("LBL__DSP_ATTENUATION", dspdialogs::kUnitDb),
              &OnAttenuationSlider, attenuation_);
    AddSlider(nullptr, "DELAY",
              general::KeyAndLabel("LBL__DSP_DELAY", dspdialogs::kParamMicroseconds),
              &OnDelaySlider, delay_);
}

void CSurroundSetupDialog::Refresh(bool move_sliders) {
    CWindowData* data = Data();
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    SSurroundPreset* p = Selected();
    if (data == nullptr || player == nullptr || p == nullptr) return;
    Clamp(*p);
    // The editors write straight into the preset's fields, so they are bound again whenever
    // another preset is shown. A rebuild clears `shownPreset` because its labels are new and have
    // no editor yet.
    if (data->shownPreset != p) {
        data->shownPreset = p;
        AttachLabelEditor(low_.valueLabel, SurroundEdgeAsSigned(p->lowFrequency), ui::kFormatWhole);
        AttachLabelEditor(high_.valueLabel, SurroundEdgeAsSigned(p->highFrequency),
                          ui::kFormatWhole);
        MakeLabelEditable(attenuation_.valueLabel, &p->attenuation, ui::kFormatLead2Decimals);
        MakeLabelEditable(delay_.valueLabel, &p->delay, ui::kFormatLead2Decimals);
    }
    const auto low = static_cast<int32_t>(p->lowFrequency);
    const auto high = static_cast<int32_t>(p->highFrequency);
    ui::SetLabelValue(low_.valueLabel, ui::kFormatWhole, low);
    ui::SetLabelValue(high_.valueLabel, ui::kFormatWhole, high);
    ui::SetLabelValueF(attenuation_.valueLabel, ui::kFormatLead2Decimals, p->attenuation);
    ui::SetLabelValueF(delay_.valueLabel, ui::kFormatLead2Decimals, p->delay);
    // Several positions share one whole Hz, so moving the slider can shift its handle: position
    // 5003 gives 405 Hz, which maps back to 5000. Passing false leaves the handles where they are.
    if (move_sliders) {
        general::MoveSlider(low_.slider, std::clamp(LowPos(low), 0, 10000));
        general::MoveSlider(high_.slider, std::clamp(HighPos(high), 0, 10000));
        general::MoveSlider(attenuation_.slider,
                            std::clamp(AttenuationPos(p->attenuation), 0, 10000));
        general::MoveSlider(delay_.slider, std::clamp(DelayPos(p->delay), 0, 10000));
    }
    sfx::SFilterParams band{dspdialogs::kBandPassKind, 0.0f, 1, 0.70710677f, 0.0f};
    // The engine fills in the band from the two edges; if it refuses or is not bound, the plot
    // keeps its earlier curve, and the preset is still applied below.
    if (dspdialogs::FilterSetupFromRange(band, low, high)) plot_.SetFilter(0, band, 1);
    player->PlayerPlayback().ApplySurround();
}

uint32_t CSurroundSetupDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    // The plot advances on the window tick; every event, ticks included, still goes on to the base
    // class.
    if (event != nullptr && event->type == kWindowTick) plot_.Update();
    return TPresetPlotDialog::OnWindowEvent(event);
}

}  // namespace ovix::mp
