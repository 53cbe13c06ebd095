/*
 * Builds the numbered button rows the stereo set-up dialogs select with, and reaches the engine's
 * filter helpers by name. A row's buttons each carry their index and dialog as user data, which a
 * click callback reads back through the lookup here before the row is relit. The filter calls
 * search the bound entry table on each use, so they hold no pointer across an engine change and
 * fall back when the entry is null.
 */
#include "ui/dsp/stereo/stereo_setup_parts.h"

#include <cmath>
#include <cstring>

#include "ovixgfx/button.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "ui/widgets/meters/plot_views.h"
#include "util/text.h"

namespace ovix::mp::dspdialogs {

namespace {

// The bound utility entry of that name, or null while no engine is bound.
void* StereoUtilEntry(const char* name) {
    // The first six bound entries are the library's own; the utility table
    // follows them.
    constexpr uint32_t kLibraryEntries = 6;
    // Names are indexed over the whole bound table but pointers only within the utility part, so
    // name 6 belongs to pointer 0.
    for (uint32_t i = kLibraryEntries; i < sfx::mini::kBoundEntryCount; ++i)
        if (std::strcmp(sfx::mini::kBoundEntryNames[i], name) == 0)
            return sfx::mini::Entries().util[i - kLibraryEntries];
    return nullptr;
}

}  // namespace

const SIDButtonUData* ButtonIndexOf(ovix::gfx::IRenderable* button) {
    return button != nullptr ? dynamic_cast<const SIDButtonUData*>(button->GetUserData()) : nullptr;
}

// `out` grows only on success; each failure path deletes the row and leaves `out` as it was.
bool AddNumberedButtonRow(IListViewDialog& dialog, const std::vector<std::string>& labels,
                          int32_t selected, ovix::gfx::GUIValueCallback click,
                          std::vector<ovix::gfx::IGUIButton*>& out) {
    ListView* view = dialog.GetListView();
    IListViewDialog::ListEntry* row = dialog.CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0);
    if (view == nullptr || row == nullptr) {
        delete row;
        return false;
    }
    if (row->rowLayer == nullptr) {
        delete row;
        return false;
    }
    ui::SRadioGroupParams group;
    group.device = dialog.GetDevice();
    group.parent = row->rowLayer;
    group.position[0] = 0;
    group.position[1] = 0;
    group.itemWidth = 0;
    group.selected = selected;
    for (size_t i = 0; i < labels.size(); ++i) {
        ui::SRadioGroupParams::Item item;
        item.click = click;
        item.userData = new SIDButtonUData(static_cast<uint32_t>(i), &dialog);
        if (!labels[i].empty()) item.text = util::WideFromUtf8(labels[i].c_str());
        group.items.push_back(std::move(item));
    }
    if (ui::CreateRadioGroup(group) == nullptr) {
        // With no group made, the user data allocated above is still held by the items, so it is
        // destroyed here before the row goes.
        for (auto& item : group.items)
            if (item.userData != nullptr) item.userData->Destroy();
        delete row;
        return false;
    }
    for (auto& item : group.items) out.push_back(item.button);
    const float none[2] = {0, 0};
    dialog.SetEntryTexts(row, "", nullptr, none, 0);
    return true;
}

// An index outside the row, such as -1, unlights every button.
void LightOnly(const std::vector<ovix::gfx::IGUIButton*>& buttons, int32_t index) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] != nullptr)
            buttons[i]->SetValue(static_cast<int32_t>(i) == index ? 1 : 0, 0);
}

// The cast must match the entry's real signature, since the table holds untyped pointers.
bool FilterSetupFromRange(sfx::SFilterParams& setup, int32_t low, int32_t high) {
    using Entry = uint32_t (*)(sfx::SFilterParams*, int32_t, int32_t);
    auto entry =
        reinterpret_cast<Entry>(StereoUtilEntry("IUtil::GetFilterSetupFromFrequencyRange"));
    return entry != nullptr && entry(&setup, low, high) == sfx::result::kOk;
}

bool FilterIsActive(const sfx::SFilterParams& setup) {
    using Entry = bool (*)(const sfx::SFilterParams*);
    auto entry = reinterpret_cast<Entry>(StereoUtilEntry("IUtil::IsFilterActive"));
    return entry != nullptr ? entry(&setup) : setup.kind != 0;
}

// NaN fails both comparisons below and would pass through unchanged, hence the separate test
// first.
float ClampNanLow(float value, float lo, float hi) {
    if (std::isnan(value)) return lo;
    return value < lo ? lo : (value > hi ? hi : value);
}

}  // namespace ovix::mp::dspdialogs
