#include "ui/dialogs/chooser_setups.h"

#include "ui/dialogs/dialog_host.h"

namespace ovix::mp {

namespace {

using ui::IListSelectDialog;

struct SChooserSetup {
    const char* windowId;
    const char* titleKey;
    bool multiple;
    int32_t mode;
    bool sortButtons;
    bool keepOpen;
    std::vector<uint32_t> buttons;
};

// The value text size the descriptions of the three choosers take.
constexpr int32_t kSetupTextSize = 16;

IListSelectDialog* OpenChooser(const SChooserSetup& s,
                               IListSelectDialog::IEventListener* listener) {
    if (DialogHost().IsUISuspended()) {
        listener->Destroy();
        return nullptr;
    }
    IListSelectDialog* chooser = IListSelectDialog::Create(1, false, s.windowId, s.titleKey);
    if (chooser == nullptr) {
        listener->Destroy();
        return nullptr;
    }
    IListSelectDialog::SParams* p = chooser->GetParams();
    if (p != nullptr) {
        p->multiple = s.multiple;
        p->choiceRequired = false;
        p->boldDescription = true;
        p->mode = s.mode;
        p->callerFlag = true;
        p->sortButtons = s.sortButtons;
        p->keepOpen = s.keepOpen;
        p->descriptionSize = kSetupTextSize;
        p->buttons.clear();
        for (uint32_t type : s.buttons) {
            IDialogWindow::SButtonDesc b;
            b.type = type;
            p->buttons.push_back(b);
        }
    }
    chooser->SetListener(listener);
    if (!static_cast<IDialogWindow*>(chooser)->Create(DialogHost().GetDevice())) {
        chooser->Destroy();
        return nullptr;
    }
    return chooser;
}

// The chooser both control setups open: a plain list of switches, undone or
// kept with its buttons.
SChooserSetup ControlSetupChooser() {
    return {nullptr,
            nullptr,
            true,
            IListSelectDialog::kModeList,
            true,
            false,
            {IDialogWindow::kButtonCancel, IDialogWindow::kButtonUndo, IDialogWindow::kButtonDone}};
}

}  // namespace

STopCtrlSetupDialogEventListener::STopCtrlSetupDialogEventListener(const std::vector<int32_t>& ids)
    : ids(ids) {
    for (int32_t id : ids) mask |= 1u << (static_cast<uint32_t>(id) % 32);
}

IListSelectDialog* STopCtrlSetupDialogEventListener::ShowChooser() {
    if (DialogHost().IsUISuspended()) return nullptr;
    std::vector<int32_t> ids;
    DialogHost().GetTopControlIds(ids);
    return OpenChooser(ControlSetupChooser(), new STopCtrlSetupDialogEventListener(ids));
}

IListSelectDialog* SDspCtrlSetupDialogEventListener::ShowChooser() {
    if (DialogHost().IsUISuspended()) return nullptr;
    return OpenChooser(ControlSetupChooser(), new SDspCtrlSetupDialogEventListener());
}

IListSelectDialog* SRecordSetupDialogEventListener::ShowChooser() {
    if (DialogHost().IsUISuspended()) return nullptr;
    const SChooserSetup s = {"RECORDING-SETUP",
                             "DLG_STGS__TITLE",
                             false,
                             IListSelectDialog::kModeSingle,
                             false,
                             true,
                             {IDialogWindow::kButtonCancel}};
    return OpenChooser(s, new SRecordSetupDialogEventListener());
}

}  // namespace ovix::mp
