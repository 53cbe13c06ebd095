#include "ui/widgets/meters/dynamics_plots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/module.h"
#include "ovixgfx/module_services.h"
#include "sfx/effect.h"
#include "sfx/effect_types.h"
#include "sfxmini/sfx_mini.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/screen_grid.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// Both axes of a dynamics plot span 60 dB; the x axis is labelled from -60
// up to 0 in 5 dB steps.
constexpr float kLevelSpan = 60;
constexpr int32_t kLevelAxis = -60;
constexpr int32_t kLevelDivisions = 12;
constexpr int32_t kYDivisions = 6;
// The engine's compressor is a limiter from this ratio on (within a
// float's rounding of it).
constexpr float kLimiterRatio = 60;
constexpr float kLimiterTolerance = 0.0001f;
constexpr size_t kCompressorWords = 13;
constexpr size_t kAgcWords = 4;
// The AGC plot's vertical range: +-18 dB over the 60 units of the curve.
constexpr int32_t kAgcRange = 18;

// The grid both plots stand on: a linear level axis from -60 to 0 dB.
bool LevelGrid(gfx::IRenderableGroup* box, const int32_t size[2], int32_t yMin, int32_t yMax,
               SPlotGridParams& grid) {
    grid.parent = box;
    grid.width = size[0], grid.height = size[1];
    grid.yMinimum = yMin, grid.yMaximum = yMax;
    grid.yDivisions = kYDivisions;
    grid.xMaximum = kLevelAxis;
    grid.xDivisions = kLevelDivisions;
    grid.logarithmic = false;
    grid.snapMaximum = false;
    return CreatePlotGrid(grid) != nullptr;
}

// The curve record of a dynamics plot: one point per pixel column, 60 units
// high, in the theme's plot colours, drawn into a plain group.
void LevelCurveRecord(SCurveParams& c, gfx::IRenderableGroup* box, const SPlotGridParams& grid,
                      std::vector<float>* values) {
    c = SCurveParams{};
    c.parent = box;
    c.origin[0] = grid.origin[0], c.origin[1] = grid.origin[1];
    c.count = static_cast<int32_t>(std::lround(grid.plotSize[0] * util::PixelsPerUnit(0)));
    c.height = static_cast<int32_t>(std::lround(grid.plotSize[1] * util::PixelsPerUnit(1)));
    c.span = kLevelSpan;
    CurrentThemeColour(kThemeDspLine, c.lineColour);
    CurrentThemeColour(kThemeDspSurface, c.fillColour);
    c.value = &GetCurveValue;
    c.user = values;
    c.plainGroup = true;
    c.baseline = 0;
}

// The values a curve draws: the compressor's output level lifted by 60, the
// AGC's gain stretched so that +-18 dB fills the 60 units.
void CompressorValues(const std::vector<float>& outputs, std::vector<float>& values) {
    values.resize(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) values[i] = outputs[i] + kLevelSpan;
}
void AgcValues(const std::vector<float>& gains, std::vector<float>& values) {
    values.resize(gains.size());
    for (size_t i = 0; i < gains.size(); ++i) values[i] = gains[i] * 5.0f / 3.0f + kLevelSpan / 2;
}

// A curve given at `fromX` levels, read at `toX` (the nearest point): the
// enlarged plot has more columns than its source. Without a source curve
// the target keeps its own.
void ResampleLevels(const std::vector<float>& fromX, const std::vector<float>& fromY,
                    const std::vector<float>& toX, std::vector<float>& toY) {
    if (fromX.empty() || fromY.size() != fromX.size()) return;
    toY.resize(toX.size());
    size_t j = 0;
    for (size_t i = 0; i < toX.size(); ++i) {
        while (j + 1 < fromX.size() &&
               std::fabs(fromX[j + 1] - toX[i]) <= std::fabs(fromX[j] - toX[i]))
            ++j;
        toY[i] = fromY[j];
    }
}

// The level of the analysis now, in dB; false without one.
bool CurrentInputLevel(float& level) {
    float meanSquare = 0;
    if (!WidgetHost().ReadAnalyserLevel(meanSquare) || !(meanSquare > 0)) return false;
    level = 10.0f * std::log10(meanSquare);
    return true;
}

void ShowCurveLevel(const SCurve& curve) {
    if (curve.fill == nullptr) return;
    IWidgetHost& host = WidgetHost();
    float level = 0;
    const bool has = CurrentInputLevel(level);
    curve.fill->SetDrawCount(
        InputLevelLineCount(curve.fill->GetLineCount(), host.IsAudioActive(), has, level));
}

}  // namespace

// ---- The plot's engine effect ----

bool CPlotEffect::Apply(const void* block, uint32_t channels, int32_t rate) {
    const auto* params = static_cast<const sfx::SEffectParams*>(block);
    if (params == nullptr) return false;
    if (effect_) {
        if (effect_->SetParameters(params) == 0) return true;
        Release();
        return false;
    }
    const auto create = sfx::mini::Entries().query_interface;
    if (create == nullptr) return false;
    sfx::SEffectDescriptor descriptor{};
    descriptor.InterfaceId = sfx::kEffectInterfaceId;
    descriptor.Version = sfx::kEffectInterfaceVersion;
    descriptor.FamilyId = sfx::kEffectFamilyId;
    descriptor.EffectType = params->EffectType;
    const int32_t range[3] = {-1, 1, 8};
    std::copy(range, range + 3, descriptor.InputChannels);
    std::copy(range, range + 3, descriptor.OutputChannels);
    void* object = nullptr;
    if (create(descriptor.IdRecord(), &object) != 0 || object == nullptr) return false;
    effect_.reset(static_cast<sfx::IEffect*>(object));
    const sfx::SEffectFormat format{channels, static_cast<uint32_t>(std::max(rate, 1)), 32};
    // The engine takes a block only once it is prepared: set after Prepare,
    // it is clamped as the chain's effects clamp theirs.
    if (effect_->Initialize(&descriptor, params) != 0 || effect_->Prepare(&format) != 0 ||
        effect_->SetParameters(params) != 0) {
        Release();
        return false;
    }
    return true;
}

bool CPlotEffect::Response(std::vector<float>& x, std::vector<float>& y, uint32_t index) {
    if (!effect_) return false;
    y.resize(x.size());
    sfx::SEffectValues in{x.data(), static_cast<uint32_t>(x.size())};
    sfx::SEffectValues out{y.data(), static_cast<uint32_t>(y.size())};
    return effect_->GetResponse(index, &in, &out) == 0;
}

std::vector<float> PlotInputLevels(size_t n) {
    std::vector<float> levels(n);
    for (size_t i = 0; i < n; ++i)
        levels[i] =
            n > 1 ? -kLevelSpan + kLevelSpan * static_cast<float>(i) / static_cast<float>(n - 1)
                  : -kLevelSpan;
    return levels;
}

uint32_t InputLevelLineCount(uint32_t lines, bool active, bool hasLevel, float level) {
    // Idle, the whole area under the curve is filled; while audio runs, only
    // the part from -60 dB up to the present level.
    if (!active || (hasLevel && level > 0)) return lines;
    if (!hasLevel) return 0;
    const float n = static_cast<float>(lines);
    const long count = std::lround(n + n * level / kLevelSpan);
    return count > 0 ? static_cast<uint32_t>(std::min<long>(count, lines)) : 0;
}

// ---- What the plots share ----

bool CLevelPlot::CreateCurve(const SPlotGridParams& grid, float floor) {
    LevelCurveRecord(curve_, plotBox_, grid, &values_);
    inputs_ = PlotInputLevels(static_cast<size_t>(std::max(curve_.count, 0)));
    levels_.assign(inputs_.size(), floor);
    LoadSettings();
    CurveValues();
    current_ = DrawCurve(curve_);
    dirty_ = true;
    CreateLockButton();
    return true;
}

void CLevelPlot::Update() {
    if (!dirty_ || plotBox_ == nullptr) return;
    ReleaseCurrent();
    CurveValues();
    current_ = DrawCurve(curve_);
    Redrawn();
    dirty_ = false;
}

void CLevelPlot::ShowInputLevel() { ShowCurveLevel(current_); }

void CLevelPlot::CopyLevelsTo(CLevelPlot& to) {
    // The other plot draws its own columns: the curve is taken over at the
    // nearest of this plot's levels.
    ResampleLevels(inputs_, levels_, to.inputs_, to.levels_);
    to.borrowed_ = true;
    to.dirty_ = true;
    to.Update();
}

// ---- The compressor ----

bool CPlotCompressor::Create(SPlotOwner* owner, gfx::IRenderableGroup* parent,
                             ListView::ListEntry* row, const int32_t*) {
    current_ = {};
    if (!CreatePlotBox(owner, parent, row)) return false;
    SPlotGridParams grid;
    if (!LevelGrid(plotBox_, plotSize_, -60, 0, grid)) return false;

    // The note that the curve is a limiter's, in the plot area's lower
    // right corner, shown by Update.
    float colour[4];
    GetThemeColour(EThemeColour::Label1, colour, 1);
    limiterLabel_ = NewFontLabel(GuiManagerOf(nullptr), "FreeSans10", 10, colour);
    if (limiterLabel_ != nullptr) {
        limiterLabel_->SetName("LBL__DSP_LIMITER");
        const std::string text = util::Texts().GetLocalizedText("LBL__DSP_LIMITER");
        limiterLabel_->SetTextA(text.c_str(), static_cast<uint32_t>(text.size()), 0);
        SetXY(limiterLabel_, grid.origin[0] + grid.plotSize[0] - (WidthInUnits(limiterLabel_) + 10),
              grid.origin[1] + 10);
        plotBox_->Add(limiterLabel_, 0);
        limiterLabel_->SetVisible(0);
    }
    return CreateCurve(grid, -kLevelSpan);
}

void CPlotCompressor::LoadSettings() {
    uint32_t words[14] = {};
    if (WidgetHost().GetCompressorSettings(words)) SetParameters(words, kCompressorWords);
}

void CPlotCompressor::CurveValues() { CompressorValues(levels_, values_); }

void CPlotCompressor::Redrawn() {
    if (limiterLabel_ != nullptr) limiterLabel_->SetVisible(limiter_ ? 1 : 0);
}

void CPlotCompressor::SetParameters(const uint32_t* words, size_t count) {
    if (words == nullptr) return;
    sfx::SEffectParams block{};
    block.EffectType = sfx::kEffectCompressor;
    std::copy(words, words + std::min(count, kCompressorWords), block.Slots);
    if (!effect_.Apply(&block, 2, WidgetHost().GetOutputRate())) return;
    if (!effect_.Response(inputs_, levels_)) return;
    limiter_ = block.SlotF(0) >= kLimiterRatio - kLimiterTolerance;
    dirty_ = true;
}

bool CPlotCompressor::SetPreset(const void* preset, size_t bytes) {
    if (preset == nullptr) return limiter_;
    uint32_t words[kCompressorWords] = {};
    std::memcpy(words, preset, std::min(bytes, sizeof words));
    // The state follows the ratio also while no engine draws the curve.
    float ratio = 0;
    std::memcpy(&ratio, words, sizeof ratio);
    limiter_ = ratio >= kLimiterRatio - kLimiterTolerance;
    dirty_ = true;
    SetParameters(words, kCompressorWords);
    return limiter_;
}

void CPlotCompressor::CopyTo(IPlot* other) {
    auto* to = dynamic_cast<CPlotCompressor*>(other);
    if (to == nullptr || to == this) return;
    to->limiter_ = limiter_;
    CopyLevelsTo(*to);
}

std::unique_ptr<IPlot> CPlotCompressor::Clone() { return std::make_unique<CPlotCompressor>(); }

// ---- The automatic gain control ----

bool CPlotAgc::Create(SPlotOwner* owner, gfx::IRenderableGroup* parent, ListView::ListEntry* row,
                      const int32_t*) {
    current_ = {};
    if (!CreatePlotBox(owner, parent, row)) return false;
    SPlotGridParams grid;
    if (!LevelGrid(plotBox_, plotSize_, -kAgcRange, kAgcRange, grid)) return false;
    return CreateCurve(grid, 0.0f);
}

void CPlotAgc::LoadSettings() {
    uint32_t words[4] = {};
    if (WidgetHost().GetAgcSettings(words)) SetParameters(words, kAgcWords);
}

void CPlotAgc::CurveValues() { AgcValues(levels_, values_); }

void CPlotAgc::SetPreset(const void* preset, size_t bytes) {
    if (preset == nullptr) return;
    uint32_t words[kAgcWords] = {};
    std::memcpy(words, preset, std::min(bytes, sizeof words));
    SetParameters(words, kAgcWords);
}

void CPlotAgc::SetParameters(const uint32_t* words, size_t count) {
    if (words == nullptr) return;
    sfx::SEffectParams block{};
    block.EffectType = sfx::kEffectAgc;
    std::copy(words, words + std::min(count, kAgcWords), block.Slots);
    if (!effect_.Apply(&block, 2, WidgetHost().GetOutputRate())) return;
    if (!effect_.Response(inputs_, levels_)) return;
    // Silence answers the lowest float: keep the curve on the plot's floor.
    for (float& g : levels_) g = std::max(g, -static_cast<float>(kAgcRange));
    dirty_ = true;
}

void CPlotAgc::CopyTo(IPlot* other) {
    auto* to = dynamic_cast<CPlotAgc*>(other);
    if (to == nullptr || to == this) return;
    CopyLevelsTo(*to);
}

std::unique_ptr<IPlot> CPlotAgc::Clone() { return std::make_unique<CPlotAgc>(); }

}  // namespace ovix::mp::ui
