// The filter set-up dialog as a stage's filter row opens it, for the DSP
// set-up dialogs' tests: a windowless stand-in, registered under the filter
// dialog's id, that keeps what the standalone record it is handed asks for
// and owns the record, as the real one does.
#pragma once

#include <cstdint>

#include "ovixgfx/gui_item.h"
#include "sfx/voice.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_window.h"

namespace ovix::mp {

struct SOpenedFilter {
    int opened = 0;
    sfx::SFilterParams* settings = nullptr;
    // The band Undo restores.
    int32_t type = -1, type2 = -1;
    float frequency = 0, q = 0;
    int32_t rate = 0;
    float gainMin = 0, gainMax = 0;
    bool flags = false;                                       // every field editable
    ui::IDSPFilterStandaloneEventHandler* handler = nullptr;  // the request's
};
inline SOpenedFilter g_openedFilter;

class CStandInFilterDialog final : public IDialogWindow {
public:
    explicit CStandInFilterDialog(ui::SDSPFilterStandaloneParams* record) : record_(record) {}
    ~CStandInFilterDialog() override {
        if (record_ != nullptr) record_->Destroy();
    }
    bool Create(ovix::gfx::IDevice* device) override { return true; }

private:
    ui::SDSPFilterStandaloneParams* record_;
};

inline IDialogWindow* MakeStandInFilter(IGUIWindowData*, const void* params) {
    const auto* p = static_cast<const DSPFilterSetupDialog::SParams*>(params);
    if (p == nullptr || p->standalone == nullptr) return nullptr;
    SOpenedFilter& o = g_openedFilter;
    ++o.opened;
    o.settings = static_cast<sfx::SFilterParams*>(p->standalone->settings);
    o.type = p->standalone->type;
    o.type2 = p->standalone->type2;
    o.frequency = p->standalone->frequency;
    o.q = p->standalone->q;
    o.rate = p->standalone->rate;
    o.gainMin = p->standalone->gainMin;
    o.gainMax = p->standalone->gainMax;
    o.flags = true;
    for (uint8_t f : p->standalone->flags) o.flags = o.flags && f == 1;
    o.handler = dynamic_cast<ui::IDSPFilterStandaloneEventHandler*>(p->standalone->handler);
    return new CStandInFilterDialog(p->standalone);
}

// A filter row's `tap` on `row` with no filter dialog registered opens
// nothing (the record goes at once); the stand-in then takes the filter
// dialog's place, nothing asked of it yet. Whether the tap left `dialog`
// without a child.
inline bool OpensNothingWithoutTheFilterDialog(IDialogWindow& dialog,
                                               ovix::gfx::GUIValueCallback tap,
                                               ovix::gfx::IRenderable* row) {
    RegisterDialogClass("DSPFILTER-SETUP", nullptr);
    tap(0, row);
    const bool none = dialog.GetChildDialog() == nullptr;
    g_openedFilter = {};
    RegisterDialogClass("DSPFILTER-SETUP", &MakeStandInFilter);
    return none;
}

}  // namespace ovix::mp
