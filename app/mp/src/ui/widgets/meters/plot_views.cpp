/*
 * Builds plots inside dialogs: a themed box with a grid, an optional lock button and filter or
 * effect response curves, where a tap opens the enlarged plot. Create lays out the box, the grid,
 * the frequency columns and a curve template once. The setters then only store their input and
 * raise dirty_, and nothing is drawn until Update, which frees the old curve and rebuilds it from
 * one of three sources: effect, records or responses. Every path shares scale_.values as the
 * buffer that the curve's value callback reads.
 */
#include "ui/widgets/meters/plot_views.h"

#include <algorithm>
#include <cmath>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/input_event.h"
#include "sfx/effect_types.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "ui/widgets/meters/dynamics_plots.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The player's refresh-request bit the lock toggle sets.
constexpr uint32_t kPlotDirtyBit = 22;
constexpr float kLockSize = 42;

// An owner without a parent window is ignored. The haptic tick comes even when Show yields no
// dialog, so it confirms the tap and not the opening.
void OpenFullScreenPlot(SPlotOwner* owner) {
    if (owner == nullptr || owner->owner == nullptr) return;
    if (IDialogWindow* plot = EfxPlotDialog::Show(owner)) owner->owner->AttachChild(plot);
    WidgetHost().HapticFeedback();
}

}  // namespace

// ---- The plot base ----

void IPlot::GetPreferredSize(float values[4]) {
    if (values != nullptr) values[0] *= 2;
}

// The new height is twice the layer's present one, so calling this again on a row that has already
// grown would double it once more.
void IPlot::FitRow(ListView::ListEntry* row) {
    if (row == nullptr || row->rowLayer == nullptr) return;
    const float size[2] = {LayoutBoxWidth(row->rowLayer), 2 * LayoutBoxHeight(row->rowLayer)};
    row->SetHeight(size);
}

bool IPlot::CreatePlotBox(SPlotOwner* owner, gfx::IRenderableGroup* parent,
                          ListView::ListEntry* row) {
    if (parent == nullptr) return false;
    // The row grows before the parent is measured, so a parent that follows its row gives the box
    // its final size.
    if (row != nullptr) FitRow(row);
    const float w = LayoutBoxWidth(parent), h = LayoutBoxHeight(parent);
    SValueBoxParams box;
    box.parent = parent;
    box.background = true;
    box.size[0] = w * ScaleX(), box.size[1] = h * ScaleY();
    CurrentThemeColour(kThemeWindowBg, box.colour);
    box.colour[3] = 1;
    plotBox_ = CreateValueBox(box);
    if (plotBox_ == nullptr) return false;
    // With a row the whole row panel takes the tap, otherwise the box does. The attached pointer
    // comes back untyped through OwnerOf, so what is attached here must stay an SPlotOwner for the
    // casts in OnRowTap and OnPlotTap.
    if (owner != nullptr) {
        if (row != nullptr) {
            if (auto* panel = dynamic_cast<gfx::IGUIItem*>(row->panel)) {
                panel->SetValueCallback(&OnRowTap);
                AttachOwner(panel, owner);
            }
        } else {
            plotBox_->SetEventCallback(&OnPlotTap);
            AttachOwner(plotBox_, owner);
        }
    }
    // The grid and the curves lay out in layout units, the box's extent is
    // drawn: the plot's size is the layout one.
    plotSize_[0] = static_cast<int32_t>(std::lround(w));
    plotSize_[1] = static_cast<int32_t>(std::lround(h));
    return true;
}

void IPlot::OnRowTap(int32_t, gfx::IRenderable* panel) {
    // Puts the panel back to value 0 first, so the row does not stay selected behind the enlarged
    // plot.
    if (auto* item = dynamic_cast<gfx::IGUIItem*>(panel)) item->SetValue(0, 0);
    OpenFullScreenPlot(static_cast<SPlotOwner*>(OwnerOf(panel)));
}

// An event with neither the press nor the move flag is answered {0, 0} and opens nothing; {1, 0}
// reports it as handled.
gfx::SEventAnswer IPlot::OnPlotTap(void* event, gfx::IObject* box) {
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (e == nullptr || (e->flags & (gfx::GUIEVENT_PRESS | gfx::GUIEVENT_MOVE)) == 0) return {0, 0};
    OpenFullScreenPlot(static_cast<SPlotOwner*>(OwnerOf(box)));
    return {1, 0};
}

// Without a listener or a box there is no button. The result is 1 in every case, so it tells a
// caller nothing about success; lockButton_ does.
int32_t IPlot::CreateLockButton() {
    if (listener_ == nullptr || plotBox_ == nullptr) return 1;
    SButtonParams b;
    b.parent = plotBox_;
    b.click = &OnLockButton;
    b.owner = this;
    float tint[4];
    CurrentThemeColour(kThemeButtonFg, tint);
    for (int i = 0; i < 3; ++i) {
        b.frames[i].file = "button_flat_scroll.png";
        b.frames[i].size[0] = b.frames[i].size[1] = kLockSize;
        std::copy(tint, tint + 4, b.frames[i].tint);
    }
    b.frames[0].tint[3] = 0.5f;
    lockButton_ = CreateButton(b);
    if (lockButton_ == nullptr) return 1;
    GrowHitBox(lockButton_, 15);
    // 10 units inside the plot's top right corner on both sides: 10 up
    // stood the button above the plot, past the screen's top where the
    // plot is pinned there (the wide layout has no title bar above it).
    // The corner is the plot's layout size: its box is the drawn extent,
    // which layout units outrun where the screen's sides scale unlike.
    const float offset[2] = {-10, -10};
    const float layout[2] = {static_cast<float>(plotSize_[0]), static_cast<float>(plotSize_[1])};
    lockButton_->Align(gfx::ALIGN_RIGHT | gfx::ALIGN_TOP, layout, offset);
    // Value 0 stands for locked, the reverse of the host's flag. OnLockButton decodes it the same
    // way, so the two must change together.
    lockButton_->SetValue(WidgetHost().GetLockDspPlot() ? 0 : 1, 0);
    return 1;
}

void IPlot::OnLockButton(int32_t value, gfx::IRenderable* button) {
    auto* plot = static_cast<IPlot*>(OwnerOf(button));
    if (plot == nullptr) return;
    IWidgetHost& host = WidgetHost();
    const bool locked = value == 0;
    // The host has the new state before the listener runs, so a listener that asks the host sees
    // the same value it was passed.
    host.SetLockDspPlot(locked);
    if (plot->listener_ != nullptr) plot->listener_->OnPlotLockChanged(locked);
    host.SetDirtyFlag(kPlotDirtyBit);
    host.HapticFeedback();
}

// Detaches the group from its parent before releasing it, since the parent pointer may not be read
// once the reference is gone. With no current group this only clears the fields.
void IPlot::ReleaseCurrent() {
    if (current_.group != nullptr) {
        if (current_.group->parent != nullptr)
            if (auto* parent = dynamic_cast<gfx::IRenderableGroup*>(current_.group->parent))
                parent->Remove(current_.group);
        current_.group->Release();
    }
    current_ = {};
}

// ---- Filter plots ----

CPlotFilter::CPlotFilter() = default;

CPlotFilter::~CPlotFilter() {
    // Borrowed records belong to another holder and are left alone here, as in Reset and
    // SetFilter.
    if (!borrowed_)
        for (SRecord* r : records_) delete r;
}

// Prepares everything but the curve. False means a null range, or a box or grid that could not be
// made.
bool CPlotFilter::Create(SPlotOwner* owner, gfx::IRenderableGroup* parent, ListView::ListEntry* row,
                         const int32_t range[2]) {
    current_ = {};
    if (range == nullptr || !CreatePlotBox(owner, parent, row)) return false;
    range_[0] = range[0], range_[1] = range[1];
    IWidgetHost& host = WidgetHost();
    const int32_t span = range[1] - range[0];
    SPlotGridParams grid;
    grid.parent = plotBox_;
    grid.width = plotSize_[0], grid.height = plotSize_[1];
    grid.yMinimum = range[0], grid.yMaximum = range[1];
    // Spans above 10 get a line every two units, with at most 10 divisions: a span of 6 gives 6,
    // 16 gives 8, and 24 gives 12, cut to 10.
    grid.yDivisions = std::min(span > 10 ? span / 2 : span, 10);
    const int32_t rate = host.GetOutputRate();
    // Half the output rate is the highest frequency a sampled signal carries: 48000 Hz ends the
    // axis at 24000.
    grid.xMaximum = rate / 2;
    grid.logarithmic = host.GetFreqScaleType() == 1;
    if (CreatePlotGrid(grid) == nullptr) return false;
    // Must follow CreatePlotGrid, which fills in grid.plotSize; the columns have to match the area
    // inside the labels, not the whole box.
    scale_.Update(host.GetFreqScaleType(), grid.plotSize, rate);

    curve_ = SCurveParams{};
    curve_.parent = plotBox_;
    curve_.origin[0] = grid.origin[0], curve_.origin[1] = grid.origin[1];
    curve_.count = static_cast<int32_t>(std::lround(scale_.columns));
    curve_.height = static_cast<int32_t>(std::lround(scale_.rows));
    curve_.span = static_cast<float>(span) / (range[1] == 0 ? 2.0f : 1.0f);
    CurrentThemeColour(kThemeDspLine, curve_.lineColour);
    CurrentThemeColour(kThemeDspSurface, curve_.fillColour);
    // Height of the zero line within the curve. A range of -12 to 12 over 240 pixels gives 240 *
    // 12 / 24 = 120, the middle; -60 to 0 gives the full height. An empty span would divide by
    // zero, hence the 0.
    curve_.baseline = span != 0
                          ? static_cast<float>(curve_.height) *
                                static_cast<float>(std::abs(range[0])) / static_cast<float>(span)
                          : 0;
    curve_.value = &GetCurveValue;
    // Points at the vector object inside this plot, so refilling the values is fine, but the plot
    // must not be moved in memory while curve_ is in use.
    curve_.user = &scale_.values;
    dirty_ = true;
    CreateLockButton();
    return true;
}

// Indices without a stored pair get the theme's colours as they are at drawing time.
SPlotColours CPlotFilter::ColoursOf(size_t index) const {
    if (index < colours_.size()) return colours_[index];
    SPlotColours theme;
    CurrentThemeColour(kThemeDspLine, theme.line);
    CurrentThemeColour(kThemeDspSurface, theme.fill);
    return theme;
}

// Records win over the effect, and the effect wins over the response list. If a group cannot be
// made, dirty_ stays set and the next call tries again, though the old curve is already gone.
void CPlotFilter::Update() {
    if (!dirty_ || plotBox_ == nullptr) return;
    ReleaseCurrent();
    // A copy, so that the parent and colours chosen below do not leak into the template for the
    // next redraw.
    SCurveParams c = curve_;
    auto use = [&c](const SPlotColours& colours) {
        std::copy(colours.line, colours.line + 4, c.lineColour);
        std::copy(colours.fill, colours.fill + 4, c.fillColour);
    };
    if (records_.empty() && effect_ != nullptr && effectBlock_ != nullptr) {
        auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
        if (group == nullptr) return;
        group->SetBoxes(0, 0, static_cast<float>(curve_.count), static_cast<float>(curve_.height));
        plotBox_->Add(group, 0);
        c.parent = group;
        // Response writes into scale_.values, which DrawCurve then reads through c.user. A
        // negative index is raised to 0 because the unsigned cast would turn -1 into 4294967295.
        if (effect_->Response(scale_.frequencies, scale_.values,
                              static_cast<uint32_t>(std::max(effectIndex_, 0)))) {
            use(ColoursOf(0));
            DrawCurve(c);
        }
        current_ = {group, nullptr, nullptr};
        dirty_ = false;
        return;
    }
    // A lone record needs no collecting group: its curve hangs directly on the box and its own
    // group becomes current_.
    if (records_.size() == 1 && records_[0] != nullptr) {
        use(ColoursOf(0));
        current_ = DrawResponseCurve(scale_, c, &records_[0]->query);
        dirty_ = false;
        return;
    }
    if (records_.empty() && responses.empty()) {
        dirty_ = false;
        return;
    }
    auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (group == nullptr) return;
    group->SetBoxes(0, 0, static_cast<float>(curve_.count), static_cast<float>(curve_.height));
    plotBox_->Add(group, 0);
    c.parent = group;
    if (records_.empty()) {
        std::vector<sfx::SFilterResponseRequest> queries;
        queries.reserve(responses.size());
        for (const sfx::SFilterParams* r : responses)
            queries.push_back({0, r, static_cast<uint32_t>(queryValue_)});
        // The first response overwrites the values and the later ones add to them, so three
        // responses pass add as false, true, true. One refusal stops the loop and nothing is
        // drawn, which avoids showing a partial sum.
        if (combined_) {
            bool ok = true;
            for (size_t i = 0; i < queries.size() && ok; ++i)
                ok = QueryResponse(scale_, &queries[i], i != 0);
            if (ok) {
                use(ColoursOf(0));
                DrawCurve(c);
            }
        } else {
            for (size_t i = 0; i < queries.size(); ++i) {
                use(ColoursOf(i));
                // Each query overwrites the shared values, so a curve has to be drawn before the
                // next one is queried.
                DrawResponseCurve(scale_, c, &queries[i]);
            }
        }
    } else {
        for (size_t i = 0; i < records_.size(); ++i) {
            // Gaps are skipped without shifting the colours: with slot 1 empty, slot 2 still uses
            // colour pair 2.
            if (records_[i] == nullptr) continue;
            use(ColoursOf(i));
            DrawResponseCurve(scale_, c, &records_[i]->query);
        }
    }
    // Only the collecting group is kept; the curves are its children and leave the plot with it in
    // ReleaseCurrent.
    current_ = {group, nullptr, nullptr};
    dirty_ = false;
}

// Growing fills the gap with nulls: index 2 on an empty list gives two null slots and one new
// record.
CPlotFilter::SRecord* CPlotFilter::Slot(size_t index) {
    if (records_.size() < index + 1) records_.resize(index + 1, nullptr);
    if (records_[index] == nullptr) records_[index] = new SRecord();
    return records_[index];
}

// Drops every record after index, so several filters must be set in ascending order; setting 0
// again after 0, 1 and 2 leaves just one.
void CPlotFilter::SetFilter(size_t index, const sfx::SFilterParams& setup, uint32_t value) {
    if (!borrowed_)
        for (size_t i = index + 1; i < records_.size(); ++i) delete records_[i];
    if (records_.size() > index + 1) records_.resize(index + 1);
    SRecord* r = Slot(index);
    r->setup = setup;
    // The request points into the record itself. Records are separate heap objects, so the pointer
    // survives a resize of records_.
    r->query = {0, &r->setup, value};
    dirty_ = true;
}

// Unlike SetFilter, this keeps the later records. Mode 1 marks the request as pointing at the
// float pair, which CopyTo relies on.
void CPlotFilter::SetFilterPair(size_t index, const float setup[2], uint8_t value) {
    SRecord* r = Slot(index);
    r->pair[0] = setup[0], r->pair[1] = setup[1];
    r->query = {1, r->pair, value};
    dirty_ = true;
}

// Gaps below index are filled with the theme's colours of this moment, which then stay fixed,
// while ColoursOf looks up missing pairs anew.
void CPlotFilter::SetCurveColours(size_t index, const SPlotColours& colours) {
    while (colours_.size() < index + 1) {
        SPlotColours theme;
        CurrentThemeColour(kThemeDspLine, theme.line);
        CurrentThemeColour(kThemeDspSurface, theme.fill);
        colours_.push_back(theme);
    }
    colours_[index] = colours;
    dirty_ = true;
}

// Clears only the records; responses, colours and the effect remain, so the next Update may draw
// from those.
void CPlotFilter::Reset(int32_t query_value, bool combined) {
    if (!borrowed_)
        for (SRecord* r : records_) delete r;
    records_.clear();
    borrowed_ = false;
    queryValue_ = query_value;
    combined_ = combined;
    dirty_ = true;
}

bool CPlotFilter::SetEffect(int32_t index, const sfx::SEffectParams& block) {
    if (effect_ == nullptr) effect_ = std::make_unique<CPlotEffect>();
    // A refused block leaves the stored block and index as they were. After a first refusal
    // effectBlock_ is still null, which is why Update tests both pointers.
    if (!effect_->Apply(&block, 8, WidgetHost().GetOutputRate())) return false;
    if (effectBlock_ == nullptr) effectBlock_ = std::make_unique<sfx::SEffectParams>();
    *effectBlock_ = block;
    effectIndex_ = index;
    combined_ = true;
    dirty_ = true;
    return true;
}

void CPlotFilter::CopyTo(IPlot* other) {
    // Copying onto itself has to stop here, because the Reset below would delete the records about
    // to be copied.
    auto* to = dynamic_cast<CPlotFilter*>(other);
    if (to == nullptr || to == this) return;
    // The other plot keeps copies of its own: this plot's records and the
    // set-ups its response list points at go with a rebuild of its dialog,
    // while the copy (an enlarged plot) may outlive that.
    std::vector<sfx::SFilterParams> setups;
    setups.reserve(responses.size());
    for (const sfx::SFilterParams* r : responses)
        setups.push_back(r != nullptr ? *r : sfx::kNoFilterParams);
    to->Reset(queryValue_, combined_);
    to->ownedResponses_ = std::move(setups);
    to->responses.clear();
    // These pointers lead into ownedResponses_, so that vector must not grow or be replaced while
    // responses refers to it.
    for (const sfx::SFilterParams& r : to->ownedResponses_) to->responses.push_back(&r);
    for (const SRecord* r : records_) {
        if (r == nullptr) {
            to->records_.push_back(nullptr);
            continue;
        }
        auto* copy = new SRecord(*r);
        // The copied request still points into the source record, so it is redirected to the
        // matching member of the copy.
        copy->query.params = r->query.mode == 1 ? static_cast<const void*>(copy->pair)
                                                : static_cast<const void*>(&copy->setup);
        to->records_.push_back(copy);
    }
    to->colours_ = colours_;
    // The copy's own engine effect over the same block.
    if (effectBlock_ != nullptr) to->SetEffect(effectIndex_, *effectBlock_);
    to->range_[0] = range_[0], to->range_[1] = range_[1];
    // A target that already has a box keeps its own size. Its scale_ and curve_ are not touched
    // either, so the response is computed afresh for its own columns.
    to->plotSize_[0] = to->plotBox_ != nullptr ? to->plotSize_[0] : plotSize_[0];
    to->plotSize_[1] = to->plotBox_ != nullptr ? to->plotSize_[1] : plotSize_[1];
    to->dirty_ = true;
    // Does nothing on a target without a box; dirty_ stays set, so an Update after its Create
    // draws the copy.
    to->Update();
}

// Gives an empty plot of the same type; the content arrives separately through CopyTo.
std::unique_ptr<IPlot> CPlotFilter::Clone() { return std::make_unique<CPlotFilter>(); }

}  // namespace ovix::mp::ui
