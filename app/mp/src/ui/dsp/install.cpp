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
#include "ui/dsp/dither_setup_dialog.h"
#include "ui/dsp/filter_advanced_dialog.h"
#include "ui/dsp/filter_setup_dialog.h"
#include "ui/dsp/sound_filter_edit.h"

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

}  // namespace

void RegisterDialogs() {
    RegisterDialogOpener(kDeviceChooserWindowId, &OpenCurrentProfileDevices);
    CDSPFilterSetupDialog::Register(true);
    CDSPFilterAdvancedSetupDialog::Register(true);
    CDitherSetupDialog::Register(true);
    InstallSoundFilterAccess(true);
}

void UnregisterDialogs() {
    RegisterDialogOpener(kDeviceChooserWindowId, nullptr);
    CDSPFilterSetupDialog::Register(false);
    CDSPFilterAdvancedSetupDialog::Register(false);
    CDitherSetupDialog::Register(false);
    InstallSoundFilterAccess(false);
}

}  // namespace ovix::mp::dspdialogs
