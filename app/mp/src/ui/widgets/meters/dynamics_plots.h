// The response plots of the two dynamics stages: the compressor's transfer
// curve (output level over input level, -60 to 0 dB on both axes, with a
// "limiter" note when the ratio makes it one) and the automatic gain
// control's level curve (-18 to +18 dB over input levels of -60 to 0 dB).
// Both curves come from the engine: each plot makes an effect object of its
// stage for itself alone, feeds it the dialog's settings and reads the
// effect's static response at one input level per pixel column, so the plot
// shows what the stage in the chain computes.
//
// A dialog embeds its plot and is its event listener; it feeds the plot with
// SetParameters or SetPreset and calls Update after changing settings, and
// ShowInputLevel on every window tick. CopyTo hands another plot (the
// enlarged one) a copy of the levels, so it keeps the curve of that moment.
// Threads: the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "oxalib/interfaces.h"
#include "sfx/effect.h"
#include "ui/widgets/meters/plot_views.h"

namespace ovix::gfx {
class IGUITextLabel;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

// The plot's own engine effect: made on first use (interface id, type and
// channel range only in its descriptor), prepared for `channels` float
// channels at the output rate, and released with the holder.
class CPlotEffect {
public:
    CPlotEffect() = default;
    CPlotEffect(const CPlotEffect&) = delete;
    CPlotEffect& operator=(const CPlotEffect&) = delete;

    // Passes the block on, making the effect first when there is none;
    // false (and no effect kept) when it cannot be made, initialised or
    // prepared, or refuses the block.
    bool Apply(const void* block, uint32_t channels, int32_t rate);
    // The effect's response at the levels in x into y (same length); false
    // without an effect or when it refuses.
    // The response of output `index` (the dynamics effects have one).
    bool Response(std::vector<float>& x, std::vector<float>& y, uint32_t index = 0);
    void Release() { effect_.reset(); }
    bool Exists() const { return static_cast<bool>(effect_); }

private:
    ovix::auto_deref_ptr<ovix::sfx::IEffect> effect_;
};

// The levels of a dynamics plot's x axis: n steps from -60 dB up to 0 dB.
std::vector<float> PlotInputLevels(size_t n);
// How many of a curve's `lines` fill lines ShowInputLevel draws for an input
// level of `level` dB (none below -60 dB or without a level).
uint32_t InputLevelLineCount(uint32_t lines, bool active, bool hasLevel, float level);

// What the two plots share: the curve over the x axis's input levels, each
// column drawn from the effect's response at its level (`levels_`: the
// compressor's output level, the AGC's gain), its redraw, the input level
// filled in below it and the copy of the response to another plot.
class CLevelPlot : public IPlot {
public:
    void Update() override;
    void ShowInputLevel() override;

    const std::vector<float>& InputLevels() const { return inputs_; }

protected:
    // The end of Create over the plot's grid: the curve's record, the x
    // axis's levels with a response of `floor` at each, the player's settings
    // fed in (`LoadSettings`), the first curve drawn and the lock button.
    bool CreateCurve(const SPlotGridParams& grid, float floor);
    // `to` takes this plot's response at its own columns and redraws.
    void CopyLevelsTo(CLevelPlot& to);

    virtual void LoadSettings() = 0;
    // `values_` from `levels_`.
    virtual void CurveValues() = 0;
    // After each redraw by Update.
    virtual void Redrawn() {}

    std::vector<float> inputs_;
    std::vector<float> levels_;
    std::vector<float> values_;  // what the curve draws
    CPlotEffect effect_;
};

class CPlotCompressor final : public CLevelPlot {
public:
    CPlotCompressor() = default;

    bool Create(SPlotOwner* owner, ovix::gfx::IRenderableGroup* parent, ListView::ListEntry* row,
                const int32_t range[2]) override;
    void CopyTo(IPlot* other) override;
    std::unique_ptr<IPlot> Clone() override;

    // The compressor settings record as the player keeps it: its first
    // thirteen 32-bit words (ratio first) fill the effect's first slots.
    void SetParameters(const uint32_t* words, size_t count);
    // A compressor preset of the set-up dialog (its 14 words, ratio first):
    // the curve is computed again and the limiter state set (a ratio within
    // 0.0001 of 60 or above); answers that state.
    bool SetPreset(const void* preset, size_t bytes);

    const std::vector<float>& OutputLevels() const { return levels_; }
    bool Limiter() const { return limiter_; }
    ovix::gfx::IGUITextLabel* LimiterLabel() const { return limiterLabel_; }

private:
    void LoadSettings() override;
    void CurveValues() override;
    void Redrawn() override;

    ovix::gfx::IGUITextLabel* limiterLabel_ = nullptr;
    bool limiter_ = true;
};

class CPlotAgc final : public CLevelPlot {
public:
    CPlotAgc() = default;

    bool Create(SPlotOwner* owner, ovix::gfx::IRenderableGroup* parent, ListView::ListEntry* row,
                const int32_t range[2]) override;
    void CopyTo(IPlot* other) override;
    std::unique_ptr<IPlot> Clone() override;

    // The AGC settings record: target, window, lowest and highest gain.
    void SetParameters(const uint32_t* words, size_t count);
    // An AGC preset of the set-up dialog (its four words).
    void SetPreset(const void* preset, size_t bytes);

    const std::vector<float>& Gains() const { return levels_; }

private:
    void LoadSettings() override;
    void CurveValues() override;
};

}  // namespace ovix::mp::ui
