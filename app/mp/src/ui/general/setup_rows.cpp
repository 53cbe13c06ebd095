/*
 * Builds the switch and slider rows of set-up dialogs and keeps switches and flags in step.
 * StartRows empties the list, then AddSwitchRow binds each switch to a flag by recording the pair
 * in `switches_`. That list serves both directions: OnBoundSwitch carries a flip into the flag,
 * ReadSwitches carries the flags back to the switches. The bindings are raw pointers, so the flags
 * must outlive the rows.
 */
#include "ui/general/setup_rows.h"

#include <cmath>
#include <memory>

#include "ovixgfx/slider.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/widgets/controls/sliders.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp::general {

// NaN is tested first because it fails both comparisons below and would come back unchanged.
float ClampOrReset(float value, float lo, float hi, float reset) {
    if (std::isnan(value)) return reset;
    return value < lo ? lo : (value > hi ? hi : value);
}

int32_t ClampInt(int32_t value, int32_t lo, int32_t hi) {
    return value < lo ? lo : (value > hi ? hi : value);
}

// With step 0.01, 0.126 becomes 12.6 steps, rounds to 13 and gives 0.13. `step` must not be zero,
// as it divides.
float RoundToStep(double value, double step) {
    return static_cast<float>(std::round(value / step) * step);
}

int32_t SliderPos(double value, double scale, double offset) {
    return ClampInt(RoundToInt32(value * scale + offset), 0, 10000);
}

void MoveSlider(ovix::gfx::IGUISlider* slider, int32_t position) {
    if (slider != nullptr) slider->SetValue(position, 0);
}

WString KeyAndLabel(const char* key, uint32_t kind) {
    WString out;
    util::FormatKeyAndLabel(key, kind, out);
    return out;
}

WString KeyAndUnit(const char* key, uint32_t unit) {
    WString out;
    util::FormatKeyAndUnit(key, unit, out);
    return out;
}

ListView* CSetupListDialog::StartRows() {
    // The recorded items belong to the rows about to be removed, so their bindings go first, even
    // when no view can be had.
    switches_.clear();
    ListView* view = EnsureShownListView();
    if (view != nullptr) view->RemoveAllEntries();
    return view;
}

ListView::ListEntry* CSetupListDialog::AddSwitchRow(const char* name_key, const char* description,
                                                    SBoundFlag field,
                                                    ovix::gfx::GUIValueCallback click,
                                                    bool plain_description) {
    const std::string name = SetupText(name_key);
    const std::string desc = description == nullptr || *description == 0 ? std::string()
                             : plain_description                         ? std::string(description)
                                                                         : SetupText(description);
    ListEntry* entry = AddListEntry(name.c_str(), desc.c_str(), click, &OnBoundSwitch);
    if (entry == nullptr || entry->control == nullptr) return nullptr;
    entry->control->SetValue(field.Get() ? 1 : 0, 0);
    switches_.push_back({entry->control, field, entry});
    return entry;
}

// A row that is not shown is skipped and doesn't count as a failure. Rows added before a failing
// one stay in the list.
bool CSetupListDialog::AddSwitchRows(std::initializer_list<SSwitchSpec> rows) {
    for (const SSwitchSpec& r : rows)
        if (r.shown && AddSwitchRow(r.name_key, r.description, r.field, r.click,
                                    r.plain_description) == nullptr)
            return false;
    return true;
}

bool CSetupListDialog::AddSlider(ListView::ListEntry* host, const char* tag, const WText& caption,
                                 ovix::gfx::GUIValueCallback on_move, SSliderRow& out) {
    ListView* view = EnsureListView();
    if (view == nullptr || GetDevice() == nullptr) return false;
    // Owns a new row until the slider is in place, so each early return below frees it; a `host`
    // row is never owned here.
    std::unique_ptr<ListEntry> own;
    if (host == nullptr) {
        own.reset(CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0));
        if (own == nullptr) return false;
    }
    ListView::ListEntry* entry = host != nullptr ? host : own.get();
    if (entry->rowLayer == nullptr) return false;
    ui::SSliderParams p;
    p.device = GetDevice();
    p.parent = entry->rowLayer;
    p.tag = tag;
    p.labelW = caption.c_str();
    p.valueCallback = on_move;
    p.owner = this;
    ui::PlaceInSetupRow(p);
    ovix::gfx::IRenderableGroup* layer = ui::CreateSlider(p);
    if (layer == nullptr || p.slider == nullptr) return false;
    out.entry = entry;
    out.layer = layer;
    out.slider = p.slider;
    out.valueLabel = p.valueLabel;
    // `out` is already filled, and its pointers stay good: release() gives up ownership without
    // destroying the row.
    if (own != nullptr) {
        const float none[2] = {0, 0};
        SetEntryTexts(own.release(), "", nullptr, none, 0);
    }
    return true;
}

void CSetupListDialog::ReadSwitches() {
    for (const SSwitch& s : switches_)
        if (s.item != nullptr) s.item->SetValue(s.field.Get() ? 1 : 0, 0);
}

// Matches by address, not by the flag's value. `field` must not be null: a binding to one flag
// leaves its other pointer null, which would match.
ovix::gfx::IGUIItem* CSetupListDialog::SwitchOf(const void* field) const {
    for (const SSwitch& s : switches_)
        if (s.field.flag == field || s.field.byte == field) return s.item;
    return nullptr;
}

void CSetupListDialog::OnBoundSwitch(int32_t value, ovix::gfx::IRenderable* item) {
    auto* self = Of<CSetupListDialog>(item);
    if (self == nullptr) return;
    for (const SSwitch& s : self->switches_) {
        if (s.item != item) continue;
        // The flag is set before OnSwitched, so an override already reads the new state.
        s.field.Set(value != 0);
        DialogHost().HapticFeedback();
        self->OnSwitched(s);
        // Leaving at once also means `switches_` isn't walked further after OnSwitched, which
        // could have rebuilt the rows.
        return;
    }
}

}  // namespace ovix::mp::general
