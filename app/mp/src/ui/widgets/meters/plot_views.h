// The response plots of the DSP set-up dialogs: a plot in a list row (twice
// the row height) or above the list, on the plot grid, drawing the
// magnitude response of filters over the frequency axis through the
// engine's response entry. Tapping it opens the full-screen plot dialog; a
// toggle in its corner locks it against editing ("LockDSPPlot").
//
// A dialog embeds its plot and is its event listener; it feeds the plot
// through the setters and calls Update after changing settings.
// Threads: the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sfx/voice.h"
#include "ui/dialogs/list_view.h"
#include "ui/widgets/meters/plot_grid.h"

namespace ovix::sfx {
struct SEffectParams;
}  // namespace ovix::sfx

namespace ovix::gfx {
class IGUIButton;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {
class IDialogWindow;
}  // namespace ovix::mp

namespace ovix::mp::ui {

class IPlot;
class CPlotEffect;

class IPlotEventListener {
public:
    virtual ~IPlotEventListener() = default;
    virtual void OnPlotLockChanged(bool locked) = 0;
};

// What a dialog hands to Create: the plot and its dialog. Also the user
// data behind a tap on the plot.
struct SPlotOwner {
    IPlot* plot = nullptr;
    IDialogWindow* owner = nullptr;
};

class IPlot {
public:
    IPlot() = default;
    IPlot(const IPlot&) = delete;
    IPlot& operator=(const IPlot&) = delete;
    virtual ~IPlot() = default;

    // Builds the plot into `parent` (the row's layer, or the dialog's
    // layer above the list); `range` is the vertical range in dB. False when
    // the box or the grid cannot be made.
    virtual bool Create(SPlotOwner* owner, ovix::gfx::IRenderableGroup* parent,
                        ListView::ListEntry* row, const int32_t range[2]) = 0;
    virtual int32_t CreateLockButton();
    // The same values with the height unit doubled.
    virtual void GetPreferredSize(float values[4]);
    // The row as wide as its layer and twice as high.
    virtual void FitRow(ListView::ListEntry* row);
    // Redraws when dirty.
    virtual void Update() = 0;
    // The other plot takes copies of this one's data (none of it points
    // back into this plot or its dialog) and redraws.
    virtual void CopyTo(IPlot* other) = 0;
    // A new plot of the same class with empty data.
    virtual std::unique_ptr<IPlot> Clone() = 0;
    const int32_t* GetPlotSize() const { return plotSize_; }
    // The vertical range (dB) Create was given; a copy takes it over.
    const int32_t* GetRange() const { return range_; }
    // The dynamics plots fill their curve up to the present input level;
    // their dialogs call this on every window tick.
    virtual void ShowInputLevel() {}

    void SetEventListener(IPlotEventListener* listener) { listener_ = listener; }
    bool IsDirty() const { return dirty_; }
    ovix::gfx::IRenderableGroup* PlotBox() const { return plotBox_; }
    ovix::gfx::IGUIButton* LockButton() const { return lockButton_; }
    const SCurve& CurrentCurve() const { return current_; }
    const SCurveParams& CurveRecord() const { return curve_; }

    static void OnLockButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnRowTap(int32_t value, ovix::gfx::IRenderable* panel);
    static ovix::gfx::SEventAnswer OnPlotTap(void* event, ovix::gfx::IObject* box);

protected:
    // The box the plot lives in and its pixel size; false when it cannot
    // be made.
    bool CreatePlotBox(SPlotOwner* owner, ovix::gfx::IRenderableGroup* parent,
                       ListView::ListEntry* row);
    void ReleaseCurrent();

    SCurveParams curve_;
    SCurve current_;
    ovix::gfx::IRenderableGroup* plotBox_ = nullptr;
    ovix::gfx::IGUIButton* lockButton_ = nullptr;
    IPlotEventListener* listener_ = nullptr;
    int32_t plotSize_[2] = {0, 0};
    int32_t range_[2] = {0, 0};
    bool borrowed_ = false;
    bool dirty_ = false;
};

// Filter responses: the dialog's response list (setups it owns, combined or
// one curve each), or filter records the plot keeps (kind 0: a filter
// set-up; kind 1: a frequency and an amount).
class CPlotFilter final : public IPlot {
public:
    CPlotFilter();
    ~CPlotFilter() override;

    bool Create(SPlotOwner* owner, ovix::gfx::IRenderableGroup* parent, ListView::ListEntry* row,
                const int32_t range[2]) override;
    void Update() override;
    void CopyTo(IPlot* other) override;
    std::unique_ptr<IPlot> Clone() override;

    void SetFilter(size_t index, const sfx::SFilterParams& setup, uint32_t value);
    void SetFilterPair(size_t index, const float setup[2], uint8_t value);
    void SetCurveColours(size_t index, const SPlotColours& colours);
    // Drops the records (unless borrowed), then the query value and whether
    // the responses draw as one curve.
    void Reset(int32_t query_value, bool combined);
    // An engine effect of the block's type (made on first use, prepared for
    // eight channels at the output rate) draws the plot: its response of
    // output `index`, as one curve, while the plot has no filter records.
    // False (the plot as it was) when the effect cannot be made or refuses
    // the block.
    bool SetEffect(int32_t index, const sfx::SEffectParams& block);
    bool HasEffect() const { return effectBlock_ != nullptr; }
    int32_t EffectIndex() const { return effectIndex_; }

    // The dialog's response list: set-ups it owns.
    std::vector<const sfx::SFilterParams*> responses;

    const SLogFrequencyScale& Scale() const { return scale_; }
    size_t RecordCount() const { return records_.size(); }

private:
    struct SRecord {
        sfx::SFilterParams setup{};
        float pair[2] = {0, 0};
        sfx::SFilterResponseRequest query{};
    };
    SRecord* Slot(size_t index);
    SPlotColours ColoursOf(size_t index) const;

    SLogFrequencyScale scale_;
    std::vector<SRecord*> records_;  // owned unless borrowed
    // The set-ups `responses` points at after CopyTo made this plot a copy.
    std::vector<sfx::SFilterParams> ownedResponses_;
    std::vector<SPlotColours> colours_;
    int32_t queryValue_ = 1;
    bool combined_ = false;
    std::unique_ptr<CPlotEffect> effect_;
    std::unique_ptr<sfx::SEffectParams> effectBlock_;  // the block the effect holds
    int32_t effectIndex_ = 0;
};

}  // namespace ovix::mp::ui
