/*
 * Describes the compressor's rows as a table and lets the base dialog build, refresh and push
 * them. Each table row ties a slider to one float of the selected preset, which lives in the
 * player's own options, so edits land there directly. The limiter switch and the side-chain filter
 * row are added on top and kept current by RefreshExtra at the end of each refresh. Filter edits
 * come from another dialog and are noticed by comparing the preset's record with the one last
 * shown on each window tick.
 */
#include "ui/dsp/dynamics/compressor_setup_dialog.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "ovixgfx/slider.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/playback/playback_part.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/common/dsp_setup_base.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

using dspdialogs::SDynamicsRow;

// Also the top of the ratio slider and of the ratio's range, so switching the limiter on puts that
// slider at its end.
constexpr float kLimiterRatio = 60.0f;
// Value formats 4 "%01.01f", 5 "%01.02f", 6 "%01.03f".
constexpr int32_t kOneDecimal = 4, kTwoDecimals = 5, kThreeDecimals = 6;
// Caption units and parameter kinds: dB, %, time in ms, the ratio.
constexpr uint32_t kCompUnitDecibel = 1, kCompUnitPercent = 9, kParamMs = 4, kParamRatio = 10;
// The side-chain filter's record in the preset: its words from the kind on.
constexpr size_t kFilterWord = 9;

using general::KeyAndLabel;
using general::KeyAndUnit;

WString RatioCaption() {
    WString out;
    util::GetParamLabel(out, kParamRatio);
    util::AppendLatin1(out, ", N:1");
    return out;
}
WString ThresholdCaption() { return KeyAndUnit("LBL__DSP_THRESHOLD", kCompUnitDecibel); }
WString KneeCaption() { return KeyAndUnit("LBL__DSP_KNEE", kCompUnitPercent); }
WString AttackCaption() { return KeyAndLabel("LBL__DSP_ATTACK", kParamMs); }
WString ReleaseCaption() { return KeyAndLabel("LBL__DSP_RELEASE", kParamMs); }
WString OutputGainCaption() { return KeyAndUnit("LBL__DSP_OUTPUT_GAIN", kCompUnitDecibel); }
WString LookaheadCaption() { return KeyAndLabel("LBL__DSP_LOOKAHEAD", kParamMs); }
WString WindowCaption() { return dspdialogs::RmsWindowCaption(kParamMs); }

// Scale and offset must undo the same row's fromPosition: a threshold of -32.5 dB gives -32.5 *
// 153.84616 + 10000 = 5000, and 5000 * 0.0065 - 65 is -32.5 again. The output gain's slider spans
// only -25 to 25 dB while its row keeps -50 to 50, so a typed gain can lie beyond the slider's
// ends.
int32_t Pos(double value, double scale, double offset) {
    return general::SliderPos(value, scale, offset);
}
int32_t TwoDecimals(float) { return kTwoDecimals; }

// The table's order is the rows' and the pending flags' (1 ratio ... 128
// window); `field` is the value's place in the preset.
const SDynamicsRow kCompressorRows[] = {
    {"RATIO", 0, &RatioCaption, &CCompressorSetupDialog::RatioFromPos,
     &CCompressorSetupDialog::RatioPos, 1.0f, 60.0f, &TwoDecimals},
    {"THRESHOLD", 1, &ThresholdCaption, [](int32_t p) { return p * 0.0065f - 65.0f; },
     [](float v) { return Pos(v, 153.84616, 10000); }, -65.0f, 0.0f, &TwoDecimals},
    {"KNEE", 2, &KneeCaption, [](int32_t p) { return p * 0.01f; },
     [](float v) { return Pos(v, 100, 0); }, 0.0f, 100.0f, &TwoDecimals},
    {"ATTACK", 3, &AttackCaption, [](int32_t p) { return p * 0.025f; },
     [](float v) { return Pos(v, 40, 0); }, 0.0f, 250.0f, &CCompressorSetupDialog::AttackFormat},
    {"RELEASE", 4, &ReleaseCaption, [](int32_t p) { return p * 0.2499999f + 0.001f; },
     [](float v) { return Pos(v, 4.0000014, -0.0040000016); }, 0.001f, 2500.0f,
     &CCompressorSetupDialog::ReleaseFormat},
    {"OUTPUT_GAIN", 7, &OutputGainCaption, [](int32_t p) { return p * 0.005f - 25.0f; },
     [](float v) { return Pos(v, 200, 5000); }, -50.0f, 50.0f, &TwoDecimals},
    {"LOOKAHEAD", 5, &LookaheadCaption, [](int32_t p) { return p * 0.025f; },
     [](float v) { return Pos(v, 40, 0); }, 0.0f, 250.0f, &TwoDecimals},
    {"WINDOW", 6, &WindowCaption, [](int32_t p) { return p * 0.0999f + 1.0f; },
     [](float v) { return Pos(v, 10.01001, -10.01001); }, 1.0f, 1000.0f, &TwoDecimals},
};

CPlayerCore* CompressorPlayer() { return GetRunningPlayerPart<CPlayerCore>(); }

// Gathers the five side-chain values for comparison. The on/off word Filter is left out, so
// switching the filter does not count as a changed record.
SFilterRecord FilterOf(const SCompressorPreset& p) {
    SFilterRecord r;
    r.kind = p.filterKind;
    r.frequency = p.filterFrequency;
    r.widthForm = p.filterForm;
    r.width = p.filterQ;
    r.gain = p.filterGain;
    return r;
}

// Compares bytes, not numbers: a NaN equals the same NaN and so does not mark the filter pending
// on every tick. A member added to the record must be filled in FilterOf and leave no padding, or
// equal filters could compare as different.
bool SameFilter(const SFilterRecord& a, const SFilterRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// The scale is exponential, 60^(position / 10000), which gives low ratios more travel: half way is
// the square root of 60, about 7.75, not 30.
float CCompressorSetupDialog::RatioFromPos(int32_t position) {
    // Position 0 gives 0, which the next refresh raises to 1.
    if (position <= 0) return 0.0f;
    return static_cast<float>(std::pow(60.0, static_cast<double>(position) / 10000.0));
}

int32_t CCompressorSetupDialog::RatioPos(float ratio) {
    // The negated tests decide the odd cases before the logarithm: NaN and infinity land at 10000,
    // while 1, 0 and negative ratios land at 0. Between them, 7.746 gives ln(7.746) / ln(60) *
    // 10000, about 5000.
    if (!(ratio < kLimiterRatio)) return 10000;
    if (!(ratio > 1.0f)) return 0;
    return general::SliderPos(std::log(static_cast<double>(ratio)), 10000.0 / std::log(60.0), 0);
}

// 0.5 ms reads "0.500" and 12.5 ms reads "12.50", so short times keep their resolution.
int32_t CCompressorSetupDialog::AttackFormat(float ms) {
    return ms >= 1.0f ? kTwoDecimals : kThreeDecimals;
}

int32_t CCompressorSetupDialog::ReleaseFormat(float ms) {
    return ms >= 1000.0f ? kOneDecimal : ms >= 1.0f ? kTwoDecimals : kThreeDecimals;
}

const dspdialogs::SPresetKind<CCompressorSetupDialog::Presets>&
CCompressorSetupDialog::PresetKind() {
    // Built once and filled by position, so the entries must follow the member order of
    // SPresetKind. The lambdas capture nothing and get the player with each call, so the table
    // never holds on to one.
    static const dspdialogs::SPresetKind<Presets> kind{
        [](CPlayerCore& p) -> Presets& {
            return p.PlayerDsp().MutableDspOptions().compressorPresets;
        },
        [](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().compressorId; },
        [](CPlayerCore& p, int32_t index) { p.PlayerDsp().SelectCompressorPreset(index); },
        [](CPlayerCore& p) {
            // Slot turns a selection out of range into 0, so the reset hits the same preset that
            // LivePreset shows.
            p.PlayerPlayback().ResetCompressorPreset(static_cast<int32_t>(Slot(p)));
        },
        [](CPlayerCore& p) { p.PlayerDsp().UpdateCompressorEffect(); },
        settings::kAreaDspCompressor,
        true,
        nullptr,
        [](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().compressorEnabled; },
        [](CPlayerCore& p, bool on) { p.PlayerDsp().SetCompressorEnabled(on); }};
    return kind;
}

const SDynamicsRow* CCompressorSetupDialog::Rows(size_t& count) const {
    count = std::size(kCompressorRows);
    return kCompressorRows;
}

float* CCompressorSetupDialog::LiveValues() {
    SCompressorPreset* p = LivePreset();
    // The rows index onward from Ratio as if from an array. Ratio must stay the first of eight
    // consecutive floats in the order of the table's field numbers, 0 to 7; moving a member would
    // tie sliders to the wrong values.
    return p != nullptr ? &p->Ratio : nullptr;
}

void CCompressorSetupDialog::PlotRange(int32_t range[2]) const {
    range[0] = -60;
    range[1] = 0;
}

bool CCompressorSetupDialog::BuildExtraRows() {
    const std::string limiter = SetupText("LBL__DSP_LIMITER");
    ListEntry* limiterRow = AddListEntry(limiter.c_str(), "", nullptr, &OnLimiterSwitch);
    if (limiterRow == nullptr || limiterRow->control == nullptr) return false;
    limiter_ = limiterRow->control;
    // The "-/-" texts stand only until the full refresh that ends Build, where RefreshExtra fills
    // in the filter's name and frequency.
    filterRow_ = AddListEntry("-/-", "-/-", &OnFilterRow, &OnFilterSwitch);
    if (filterRow_ == nullptr || filterRow_->control == nullptr) return false;
    filterSwitch_ = filterRow_->control;
    return true;
}

void CCompressorSetupDialog::RefreshExtra(bool full) {
    SCompressorPreset* p = LivePreset();
    if (p == nullptr) return;
    const SFilterRecord filter = FilterOf(*p);
    if ((full || !SameFilter(filter, shownFilter_)) && filterRow_ != nullptr) {
        // Remembering the record here is what stops OnWindowEvent from marking the filter pending
        // again on the next tick.
        shownFilter_ = filter;
        WString name;
        util::FormatFilterLabel(filter.kind, name);
        // Enough for any float: the largest has 39 digits before the point, plus a sign, " Hz" and
        // the terminator.
        char description[64];
        std::snprintf(description, sizeof description, "%.0f Hz", double{filter.frequency});
        const float none[2] = {0, 0};
        filterRow_->SetTexts(util::ToUtf8(name).c_str(), description, none, 1);
        filterSwitch_->SetValue(p->Filter != 0 ? 1 : 0, 0);
    }
    // Asks the plot, which Refresh has fed just before, so this must stay after FeedPlot. It runs
    // on partial refreshes too, so the switch can follow a ratio moved by its slider.
    if (limiter_ != nullptr) limiter_->SetValue(plot_.Limiter() ? 1 : 0, 0);
}

uint32_t CCompressorSetupDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    // The filter dialog writes the side-chain record in place: a change
    // shows and is pushed with the next tick.
    if (event != nullptr && event->type == kWindowTick) {
        // Marked before the base class sees the tick, so the same tick applies it. The flag 256
        // lies above the eight rows' bits, 1 to 128.
        if (SCompressorPreset* p = LivePreset();
            p != nullptr && !SameFilter(FilterOf(*p), shownFilter_))
            MarkPending(kPendingFilter);
    }
    return CDynamicsSetupDialog::OnWindowEvent(event);
}

void CCompressorSetupDialog::OnLimiterSwitch(int32_t value, ovix::gfx::IRenderable* control) {
    auto* self = Of<CCompressorSetupDialog>(control);
    SCompressorPreset* p = self != nullptr ? self->LivePreset() : nullptr;
    CPlayerCore* player = CompressorPlayer();
    if (p == nullptr || player == nullptr) return;
    if (value != 0) {
        p->Ratio = kLimiterRatio;
    } else {
        // Switching off brings the factory ratio of the selected preset, not the one in use
        // before: 4 set by hand, then on and off, does not return to 4 unless the factory value is
        // 4.
        SCompressorPreset factory;
        player->PlayerPlayback().GetDefaultCompressorPreset(self->SelectedPreset(), factory);
        p->Ratio = factory.Ratio;
    }
    self->Refresh(false, true);
    DialogHost().HapticFeedback();
}

void CCompressorSetupDialog::OnFilterSwitch(int32_t value, ovix::gfx::IRenderable* control) {
    auto* self = Of<CCompressorSetupDialog>(control);
    SCompressorPreset* p = self != nullptr ? self->LivePreset() : nullptr;
    if (p == nullptr) return;
    p->Filter = value != 0 ? 1 : 0;
    // This refresh pushes the new switch state to the stage. Not being full, it leaves the row's
    // texts and switch alone unless the filter record changed as well.
    self->Refresh(false, true);
    DialogHost().HapticFeedback();
}

void CCompressorSetupDialog::OnFilterRow(int32_t, ovix::gfx::IRenderable* panel) {
    auto* self = Of<CCompressorSetupDialog>(panel);
    SCompressorPreset* p = self != nullptr ? self->LivePreset() : nullptr;
    CPlayerCore* player = CompressorPlayer();
    if (p == nullptr || player == nullptr) return;
    auto record = std::make_unique<ui::SDSPFilterStandaloneParams>();
    record->handler = new CRecordFilterEditEventHandler();
    // Points into the live preset, not at a copy, so the filter words from filterKind on must keep
    // the layout the filter dialog writes.
    record->settings = &p->filterKind;
    record->type = 4;  // high-pass
    record->frequency = 100.0f;
    record->type2 = 0;
    record->q = 0.70710677f;
    record->gainMin = -17.0f;
    record->gainMax = 1.0f;
    dspdialogs::OpenRecordFilter(*self, std::move(record), *player);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
