/*
 * Lists the effects of the plug-in manager's modules and lets the user put each one into the chain
 * or take it out. Build makes the rows from the manager's module list and stores a copy of the
 * descriptor in each. Both row callbacks go from the touched item to the dialog, then through
 * RowOf to that descriptor, change the manager and have the player store the plug-in states. The
 * window data's destructor runs the closing commit.
 */
#include "ui/dsp/chain/effect_plugin_setup_dialog.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "player/core/player_instance.h"
#include "player/dsp/dsp_part.h"
#include "settings/effect_chain.h"
#include "settings/install.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// The bar: Cancel and Done.
IDialogWindow::SButtonBar PluginButtonBar(std::array<IDialogWindow::SButtonDesc, 2>& buttons) {
    buttons[0].type = IDialogWindow::kButtonCancel;
    buttons[1].type = IDialogWindow::kButtonDone;
    // The bar points into the caller's array, so the array must live until InitWindow has used it.
    return {static_cast<uint32_t>(buttons.size()), buttons.data()};
}

std::string FixedText(const char* text, size_t size) {
    // A name that fills its whole field has no terminating zero; strnlen stops at the field's size
    // instead of reading on.
    return std::string(text, strnlen(text, size));
}

void StorePluginStates() {
    if (CPlayerDsp* player = GetRunningPlayerPart<CPlayerDsp>()) player->StoreVst3States();
}

}  // namespace

CEffectPluginSetupDialog::CWindowData::~CWindowData() {
    // The dialog is gone for good: effects switched on for trying leave the
    // chain while the option is off.
    CPlayerDsp* player = GetRunningPlayerPart<CPlayerDsp>();
    // With the option on, the effects belong to the running chain and no commit is made here.
    if (player == nullptr || player->EffectPluginsEnabled()) return;
    if (CVstMgr* plugins = settings::GetVstMgr()) plugins->Commit();
}

CEffectPluginSetupDialog::CEffectPluginSetupDialog(IGUIWindowData* data, const void*) {
    // Data handed in belongs to an earlier window and is taken over; fresh data is made only when
    // there is none.
    TakeData(data, data == nullptr ? new CWindowData() : nullptr);
}

bool CEffectPluginSetupDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    std::array<SButtonDesc, 2> buttons;
    SButtonBar bar = PluginButtonBar(buttons);
    if (!InitWindow(kWindowId, "", &bar, &CreateFromWindowData)) return false;
    static constexpr char kTitle[] = "VST3";
    util::SetDialogTitle(this, kTitle, sizeof kTitle - 1);
    return true;
}

bool CEffectPluginSetupDialog::Build() {
    ListView* view = StartRows();
    if (view == nullptr) return false;
    CVstMgr* plugins = settings::GetVstMgr();
    // Without a plug-in manager the dialog still opens, just with no rows.
    if (plugins == nullptr) return true;
    // The reload comes before the loop because the rows are made from the module list it leaves.
    plugins->Reload(false);
    for (const CVstMgr::SModule& module : plugins->modules()) {
        for (const sfx::SEffectDescriptor& effect : module.effects) {
            auto row = std::make_unique<VSTListEntry>();
            row->descriptor = effect;
            if (!InitListEntry(row.get(), view, nullptr, 1)) return false;
            if (auto* panel = dynamic_cast<ovix::gfx::IGUIItem*>(row->panel)) {
                panel->SetValueCallback(&OnRowTap);
                panel->SetUserData(new UserDataPtr(this));
            }
            row->AddMarker();
            row->AddSwitch(&OnRowSwitch, nullptr, this);
            if (row->control == nullptr) return false;
            // The switch starts from the manager's own state, so effects already in the chain show
            // as on.
            row->control->SetValue(plugins->IsEffectEnabled(effect) ? 1 : 0, 0);
            const std::string name = FixedText(effect.Name, sizeof effect.Name);
            const std::string vendor = FixedText(effect.Vendor, sizeof effect.Vendor);
            SetEntryTexts(row.release(), name.c_str(), vendor.c_str());
        }
    }
    return true;
}

CEffectPluginSetupDialog::VSTListEntry* CEffectPluginSetupDialog::RowOf(
    const ovix::gfx::IRenderable* item) {
    // Taps arrive with the row's panel and switches with its control, so either item identifies
    // the row. The cast passes over entries of other types.
    ListView* view = GetListView();
    if (view == nullptr || item == nullptr) return nullptr;
    for (ListView::ListEntryBase* e : view->Entries()) {
        auto* row = dynamic_cast<VSTListEntry*>(e);
        if (row != nullptr && (row->panel == item || row->control == item)) return row;
    }
    return nullptr;
}

void CEffectPluginSetupDialog::OnRowTap(int32_t, ovix::gfx::IRenderable* panel) {
    auto* self = Of<CEffectPluginSetupDialog>(panel);
    VSTListEntry* row = self != nullptr ? self->RowOf(panel) : nullptr;
    CVstMgr* plugins = settings::GetVstMgr();
    if (row == nullptr || plugins == nullptr) return;
    // A tap only puts an effect in; taking it out needs the switch. The control is turned on only
    // after the manager confirms the effect as enabled, so an effect that did not go in is not
    // shown as on.
    plugins->EnableIfAbsent(row->descriptor);
    StorePluginStates();
    if (plugins->IsEffectEnabled(row->descriptor) && row->control != nullptr)
        row->control->SetValue(1, 0);
    DialogHost().HapticFeedback();
}

void CEffectPluginSetupDialog::OnRowSwitch(int32_t value, ovix::gfx::IRenderable* control) {
    auto* self = Of<CEffectPluginSetupDialog>(control);
    VSTListEntry* row = self != nullptr ? self->RowOf(control) : nullptr;
    CVstMgr* plugins = settings::GetVstMgr();
    if (row == nullptr || plugins == nullptr) return;
    plugins->SetEffectEnabled(row->descriptor, value != 0);
    // An effect taken out is saved at once; one put in waits for the commit.
    if (value == 0) plugins->WriteFile();
    StorePluginStates();
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
