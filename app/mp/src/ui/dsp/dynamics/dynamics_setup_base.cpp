/*
 * Runs a list of sliders, a plot and a preset selector over the floats of a live preset that the
 * derived dialog supplies through Rows and LiveValues. A slider move only stores its value and
 * sets a bit in pending_; the next window tick turns all such moves into one Refresh. Typed values
 * and preset changes call Refresh directly. Refresh is the one place that limits the values, shows
 * them, pushes the preset and feeds the plot, so a new way of editing should end there.
 */
#include "ui/dsp/dynamics/dynamics_setup_base.h"

#include <algorithm>
#include <cmath>

#include "ovixgfx/button.h"
#include "ovixgfx/slider.h"
#include "player/core/player_instance.h"
#include "player/core/tasks_part.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp::dspdialogs {

namespace {

constexpr const char* kPlayStateEvent = "DEVENT_TYPE__PLAY_STATE";
// The preset selector's row is one layout margin taller than a row.
constexpr float kPresetRowMargin = 10.0f;

}  // namespace

WString RmsWindowCaption(uint32_t time_kind) {
    WString out = LocalizedText("LBL__DSP_WINDOW");
    util::AppendLatin1(out, " (RMS), ");
    WString unit;
    util::GetParamLabelWithUnit(unit, time_kind);
    AppendCaption(out, unit);
    return out;
}

CDynamicsSetupDialog::CDynamicsSetupDialog() = default;

CDynamicsSetupDialog::~CDynamicsSetupDialog() {
    // The cast must match the one used to subscribe: with several base classes a pointer to
    // another base can hold a different address. OnPlayState also casts its void pointer back to
    // exactly this type.
    DialogHost().UnsubscribeAll(static_cast<CDynamicsSetupDialog*>(this));
}

void CDynamicsSetupDialog::OnPlayState(void* listener, const void*) {
    auto* self = static_cast<CDynamicsSetupDialog*>(listener);
    if (self != nullptr && !DialogHost().IsUISuspended()) self->FollowPlayState();
}

void CDynamicsSetupDialog::FollowPlayState() {
    CPlayerTasks* player = GetRunningPlayerPart<CPlayerTasks>();
    const bool playing = player != nullptr && player->IsPlaying();
    // framesHeld_ remembers the last request, so the frame interval is set only when playback
    // starts or stops, not on each event.
    if (playing == framesHeld_) return;
    SetFrameInterval(playing, 0);
    framesHeld_ = playing;
}

uint32_t CDynamicsSetupDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    if (event != nullptr && event->type == kWindowTick) {
        // Applied before the plot updates, so the plot works with the new preset in the same tick.
        // Several moves between two ticks cost one push.
        if (pending_ != 0) ApplyPending();
        Plot().Update();
        Plot().ShowInputLevel();
    }
    return general::CSetupListDialog::OnWindowEvent(event);
}

bool CDynamicsSetupDialog::Build() {
    if (place_.StartList(*this) == nullptr) return false;
    ListView* view = StartRows();
    if (view == nullptr || GetDevice() == nullptr) return false;
    // Drops what an earlier build left, so no callback can match a slider or button of the old
    // list. Clearing boundPreset_ makes the next refresh bind the new value boxes.
    sliders_.clear();
    presetButtons_ = {};
    boundPreset_ = nullptr;

    // The plot in a row of its own (twice a row's height, the plot doubles
    // the row's one) or pinned above the list.
    owner_ = {&Plot(), this};
    Plot().SetEventListener(this);
    int32_t range[2] = {0, 0};
    PlotRange(range);
    if (!place_.AddPlot(*this, Plot(), owner_, range, true)) return false;

    size_t count = 0;
    const SDynamicsRow* rows = Rows(count);
    // Sized before the loop, because AddSlider fills the elements in place. An element's index is
    // also its row number and its pending bit.
    sliders_.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (!AddSlider(nullptr, rows[i].tag, rows[i].caption(), &OnSlider, sliders_[i]))
            return false;
    if (!BuildExtraRows() || !BuildPresetRow()) return false;
    Refresh(true, true);
    // Playback may already be running when the dialog opens, and then no event would come to start
    // the frames.
    FollowPlayState();
    return true;
}

bool CDynamicsSetupDialog::BuildPresetRow() {
    ListEntry* row = CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0);
    if (row == nullptr) return false;
    ui::SRadioGroupParams g;
    g.device = GetDevice();
    g.parent = row->rowLayer;
    g.itemWidth = 0;
    g.selected = SelectedPreset();
    g.items.resize(kPresetCount);
    for (ui::SRadioGroupParams::Item& item : g.items) {
        item.click = &OnPresetButton;
        item.userData = new UserDataPtr(this);
    }
    if (ui::CreateRadioGroup(g) == nullptr) {
        // When the group was not made, the user data still set in the items is released here along
        // with the row.
        for (ui::SRadioGroupParams::Item& item : g.items)
            if (item.userData != nullptr) item.userData->Destroy();
        delete row;
        return false;
    }
    for (size_t i = 0; i < kPresetCount; ++i) presetButtons_[i] = g.items[i].button;
    if (row->rowLayer != nullptr) {
        const float size[2] = {ui::LayoutBoxWidth(row->rowLayer),
                               ui::LayoutBoxHeight(row->rowLayer) + kPresetRowMargin};
        row->SetHeight(size);
    }
    const float none[2] = {0, 0};
    SetEntryTexts(row, "", nullptr, none, 1);
    return true;
}

void CDynamicsSetupDialog::KeepInRange(float* values) {
    size_t count = 0;
    const SDynamicsRow* rows = Rows(count);
    for (size_t i = 0; i < count; ++i) {
        float& v = values[rows[i].field];
        // std::clamp would hand a NaN back unchanged, so NaN becomes the lower end first. For the
        // compressor, a ratio of 0 from slider position 0 becomes 1, and a threshold of 5 becomes
        // 0.
        v = std::isnan(v) ? rows[i].lo : std::clamp(v, rows[i].lo, rows[i].hi);
    }
}

void CDynamicsSetupDialog::Refresh(bool full, bool moveSliders) {
    float* values = LiveValues();
    if (values == nullptr) return;
    size_t count = 0;
    const SDynamicsRow* rows = Rows(count);
    KeepInRange(values);
    // Another preset means another address. Without binding again, a typed value would go into the
    // preset selected before.
    if (full || boundPreset_ != values) {
        boundPreset_ = values;
        for (size_t i = 0; i < count && i < sliders_.size(); ++i)
            MakeLabelEditable(sliders_[i].valueLabel, &values[rows[i].field],
                              rows[i].format(values[rows[i].field]));
    }
    for (size_t i = 0; i < count && i < sliders_.size(); ++i) {
        const float v = values[rows[i].field];
        ui::SetLabelValueF(sliders_[i].valueLabel, rows[i].format(v), v);
        if (moveSliders) general::MoveSlider(sliders_[i].slider, rows[i].toPosition(v));
    }
    // Taken after the limits are applied and indexed by field, not by row. This holds only while
    // the rows' fields are exactly the first `count` floats.
    beforeEdit_.assign(values, values + count);
    PushPreset();
    FeedPlot();
    RefreshExtra(full);
    // Clears every bit, the derived dialog's own included, since all values have just been shown
    // and pushed.
    pending_ = 0;
}

void CDynamicsSetupDialog::ApplyPending() { Refresh(false, false); }

void CDynamicsSetupDialog::OnEditDone(void*) {
    float* values = LiveValues();
    if (values == nullptr) return;
    // The value box has already written into the live preset, so a refused number is replaced
    // here, before Refresh could turn a NaN into the range's lower end.
    for (size_t i = 0; i < beforeEdit_.size(); ++i) values[i] = FiniteOr(values[i], beforeEdit_[i]);
    Refresh(true, true);
}

void CDynamicsSetupDialog::OnPlotLockChanged(bool) {
    Rebuild();
    DialogHost().OnUserActivity();
}

void CDynamicsSetupDialog::OnSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = Of<CDynamicsSetupDialog>(slider);
    float* values = self != nullptr ? self->LiveValues() : nullptr;
    if (values == nullptr) return;
    size_t count = 0;
    const SDynamicsRow* rows = self->Rows(count);
    for (size_t i = 0; i < count && i < self->sliders_.size(); ++i) {
        if (self->sliders_[i].slider != slider) continue;
        // Position 2500 on the compressor's knee, row 2, stores 25 in field 2 and marks bit 4. The
        // raw value stays in the preset until the next refresh limits it.
        values[rows[i].field] = rows[i].fromPosition(value);
        self->MarkPending(1u << i);
        return;
    }
}

void CDynamicsSetupDialog::OnPresetButton(int32_t value, ovix::gfx::IRenderable* button) {
    auto* self = Of<CDynamicsSetupDialog>(button);
    if (self == nullptr) return;
    const auto found = std::find(self->presetButtons_.begin(), self->presetButtons_.end(), button);
    if (found == self->presetButtons_.end()) return;
    const auto index = static_cast<int32_t>(found - self->presetButtons_.begin());
    const int32_t selected = self->SelectedPreset();
    if (index == selected) {
        // Unchecking the checked preset checks it again.
        if (value == 0) (*found)->SetValue(1, 0);
        return;
    }
    // The range test protects the array index; the old button is cleared before the selection
    // moves, while its number is still known.
    if (selected >= 0 && selected < static_cast<int32_t>(kPresetCount) &&
        self->presetButtons_[selected] != nullptr)
        self->presetButtons_[selected]->SetValue(0, 0);
    self->SelectPreset(index);
    self->Refresh(true, true);
    // The selector shows the preset the player holds now.
    const int32_t now = self->SelectedPreset();
    for (size_t i = 0; i < kPresetCount; ++i)
        if (self->presetButtons_[i] != nullptr)
            self->presetButtons_[i]->SetValue(static_cast<int32_t>(i) == now ? 1 : 0, 0);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp::dspdialogs
