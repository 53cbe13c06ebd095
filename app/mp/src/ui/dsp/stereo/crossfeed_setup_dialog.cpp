/*
 * Edits the selected crossfeed preset directly in the player's live options and shows its two
 * response curves. A slider callback writes the preset and notes a flag in pending_; the next
 * window tick sees the flag and calls Refresh, which clamps the preset, rewrites the labels, feeds
 * the plot and applies the crossfeed. The position functions convert between slider steps and real
 * values, and PresetKind gives the shared preset dialog its access to the player.
 */
#include "ui/dsp/stereo/crossfeed_setup_dialog.h"

#include <algorithm>
#include <cmath>

#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/playback/playback_part.h"
#include "settings/setting_areas.h"
#include "ui/dsp/common/dsp_setup_base.h"
#include "ui/dsp/stereo/stereo_setup_parts.h"
#include "uikit/theme_store.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

// The plot's curves: the direct path and the crossed one.
constexpr uint8_t kCrossfeedDirectPath = 0, kCrossfeedCrossedPath = 1;

// The stored index is forced into the three slots before it serves as a subscript: 7 gives slot 2
// and -1 gives slot 0.
size_t CrossfeedSlot(const CPlayerCore& player) {
    return static_cast<size_t>(std::clamp(player.PlayerDsp().DspOptions().crossfeedId, 0, 2));
}

}  // namespace

// The table is built on the first call and shared afterwards. Its hooks capture nothing and are
// handed the player each time, so the table holds no player pointer.
const dspdialogs::SPresetKind<CCrossfeedSetupDialog::Presets>& CCrossfeedSetupDialog::PresetKind() {
    static const dspdialogs::SPresetKind<Presets> kind{
        [](CPlayerCore& p) -> Presets& {
            return p.PlayerDsp().MutableDspOptions().crossfeedPresets;
        },
        [](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().crossfeedId; },
        [](CPlayerCore& p, int32_t index) { p.PlayerPlayback().SetCrossfeedPreset(index); },
        [](CPlayerCore& p) {
            p.PlayerPlayback().ResetCrossfeedPreset(p.PlayerDsp().DspOptions().crossfeedId);
        },
        [](CPlayerCore& p) { p.PlayerPlayback().ApplyCrossfeed(); }, settings::kAreaDspCrossfeed,
        false,
        // The stereo stage that is active runs again with its preset.
        [](CPlayerCore& p) {
            p.PlayerPlayback().SetStereoDspType(p.PlayerDsp().DspOptions().stereoDspType);
        }};
    return kind;
}

// Position 0 gives 250 Hz and 10000 gives 5000 Hz, rounded to whole hertz.
float CCrossfeedSetupDialog::FrequencyFromPos(int32_t position) {
    return static_cast<float>(general::RoundToInt32(250.0 + 0.475 * position));
}

float CCrossfeedSetupDialog::LevelFromPos(int32_t position) {
    return 0.01f + 0.0016989999f * static_cast<float>(position);
}

// 5000 Hz gives 10526.316 - 526.3158, rounded to 10000. A typed 24000 Hz gives about 50000, so
// Refresh limits the result before it moves the slider.
int32_t CCrossfeedSetupDialog::FrequencyPos(float frequency) {
    return general::RoundToInt32(static_cast<double>(frequency) * 2.1052632 - 526.3158);
}

int32_t CCrossfeedSetupDialog::LevelPos(float level) {
    return general::RoundToInt32(static_cast<double>(level) * 588.58154 - 5.885815);
}

void CCrossfeedSetupDialog::Clamp(SCrossfeedPreset& p, int32_t output_rate) {
    // At a rate of 48000 the top is 24000 Hz. With a rate of zero the max still leaves a valid
    // range, and the frequency becomes 250 Hz.
    const float top = std::max(static_cast<float>(output_rate / 2), kMinFrequency);
    p.Frequency = dspdialogs::ClampNanLow(p.Frequency, kMinFrequency, top);
    p.Level = dspdialogs::ClampNanLow(p.Level, kMinLevel, kMaxLevel);
}

void CCrossfeedSetupDialog::AddRows() {
    // The plot: the direct path in the theme's style, the crossed one red.
    const float alpha = CurrentTheme().colourTable[kThemeDspSurface][3];
    ui::SPlotColours red{{1, 0, 0, 1}, {1, 0, 0, alpha / 2}};
    plot_.SetCurveColours(0, red);
    // A slider row that cannot be made leaves its slider null.
    AddSlider(nullptr, "FREQ", general::KeyAndUnit("LBL__FILTER", dspdialogs::kUnitHz),
              &OnFrequencySlider, frequency_);
    AddSlider(nullptr, "LEVEL", general::KeyAndUnit("LBL__DSP_LEVEL", dspdialogs::kUnitDb),
              &OnLevelSlider, level_);
}

void CCrossfeedSetupDialog::Refresh(bool move_sliders) {
    CWindowData* data = Data();
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (data == nullptr || player == nullptr) return;
    SCrossfeedPreset& p =
        player->PlayerDsp().MutableDspOptions().crossfeedPresets[CrossfeedSlot(*player)];
    Clamp(p, player->PlayerDsp().GetOutputFrequency());
    // The labels edit the preset's fields through their addresses, so they must be bound again
    // once another preset is selected.
    if (data->shownPreset != &p) {
        data->shownPreset = &p;
        MakeLabelEditable(frequency_.valueLabel, &p.Frequency, ui::kFormatWhole);
        MakeLabelEditable(level_.valueLabel, &p.Level, ui::kFormatLead2Decimals);
    }
    ui::SetLabelValue(frequency_.valueLabel, ui::kFormatWhole, static_cast<int32_t>(p.Frequency));
    ui::SetLabelValueF(level_.valueLabel, ui::kFormatLead2Decimals, p.Level);
    if (move_sliders) {
        general::MoveSlider(frequency_.slider, std::clamp(FrequencyPos(p.Frequency), 0, 10000));
        general::MoveSlider(level_.slider, std::clamp(LevelPos(p.Level), 0, 10000));
    }
    const float pair[2] = {p.Frequency, p.Level};
    plot_.SetFilterPair(0, pair, kCrossfeedDirectPath);
    plot_.SetFilterPair(1, pair, kCrossfeedCrossedPath);
    player->PlayerPlayback().ApplyCrossfeed();
}

uint32_t CCrossfeedSetupDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    // However fast a slider moves, the labels, the plot and the master mix
    // follow once a frame.
    if (event != nullptr && event->type == kWindowTick) {
        if (pending_ != 0) {
            // The sliders are left alone here, since they are what has just moved.
            Refresh(false);
            pending_ = 0;
        }
        plot_.Update();
    }
    return TPresetPlotDialog::OnWindowEvent(event);
}

}  // namespace ovix::mp
