#include "ui/dsp/install.h"

#include <cstdint>
#include <set>
#include <string>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "settings/audio_profiles.h"
#include "settings/install.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dsp/device_chooser.h"
#include "ui/dsp/eq_layout_dialog.h"
#include "ui/dsp/eq_setup_dialog.h"
#include "ui/dsp/response_plot_dialog.h"

namespace ovix::mp::dspdialogs {

namespace {

// The device chooser as the profile set-up opens it, for the current
// profile: Done binds the chosen devices to it.
IDialogWindow* OpenCurrentProfileDevices() {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    SDspState* record = profiles != nullptr ? profiles->Find(profiles->currentId) : nullptr;
    if (record == nullptr) return nullptr;
    const int64_t profile = record->id;
    auto bind = [profile](const std::set<int64_t>& devices, IDialogWindow*, bool cancelled) {
        if (cancelled) return;
        CAudioProfiles* now = settings::GetAudioProfiles();
        SDspState* target = now != nullptr ? now->Find(profile) : nullptr;
        if (target == nullptr) return;
        now->SetDevices(*target, devices);
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "device chooser: %u devices bound to profile %s",
                             static_cast<unsigned>(devices.size()),
                             std::to_string(profile).c_str());
    };
    return OpenDeviceSelection(nullptr, record->boundDevices, bind, 0);
}

// The parametric equaliser on the current preset, as the main screen's
// equaliser control opens it.
IDialogWindow* OpenCurrentEqSetup() { return CEqSetupDialog::Show(nullptr, false, false); }

// The layout and the enlarged plot are children of the open parametric
// equaliser, as its settings button and its plot open them.
IDialogWindow* OpenEqLayoutOverSetup() {
    auto* parent = dynamic_cast<CEqSetupDialog*>(FindOpenDialog(CEqSetupDialog::kWindowId));
    CEqSetupDialog::CWindowData* d = parent != nullptr ? parent->Data() : nullptr;
    if (d == nullptr || parent->GetChildDialog() != nullptr) return nullptr;
    IDialogWindow* child = CEqLayoutDialog::Show(d->requested);
    if (child != nullptr) parent->AttachChild(child);
    return child;
}

IDialogWindow* OpenEqPlotOverSetup() {
    auto* parent = dynamic_cast<CEqSetupDialog*>(FindOpenDialog(CEqSetupDialog::kWindowId));
    CEqSetupDialog::CWindowData* d = parent != nullptr ? parent->Data() : nullptr;
    if (d == nullptr || d->plotContext.plot == nullptr || parent->GetChildDialog() != nullptr)
        return nullptr;
    IDialogWindow* child = CResponsePlotDialog::Show(&d->plotContext);
    if (child != nullptr) parent->AttachChild(child);
    return child;
}

}  // namespace

void RegisterDialogs() {
    RegisterDialogOpener(kDeviceChooserWindowId, &OpenCurrentProfileDevices);
    CEqSetupDialog::RegisterClass(true);
    CEqLayoutDialog::RegisterClass(true);
    CResponsePlotDialog::RegisterClass(true);
    RegisterDialogOpener(CEqSetupDialog::kWindowId, &OpenCurrentEqSetup);
    RegisterDialogOpener(CEqLayoutDialog::kWindowId, &OpenEqLayoutOverSetup);
    RegisterDialogOpener(CResponsePlotDialog::kWindowId, &OpenEqPlotOverSetup);
}

void UnregisterDialogs() {
    RegisterDialogOpener(kDeviceChooserWindowId, nullptr);
    RegisterDialogOpener(CEqSetupDialog::kWindowId, nullptr);
    RegisterDialogOpener(CEqLayoutDialog::kWindowId, nullptr);
    RegisterDialogOpener(CResponsePlotDialog::kWindowId, nullptr);
    CEqSetupDialog::RegisterClass(false);
    CEqLayoutDialog::RegisterClass(false);
    CResponsePlotDialog::RegisterClass(false);
}

}  // namespace ovix::mp::dspdialogs
