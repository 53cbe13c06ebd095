#include "ui/general/install.h"

#include "ui/general/appearance_dialog.h"
#include "ui/general/audio_device_dialog.h"
#include "ui/general/colour_picker.h"
#include "ui/general/device_config_dialog.h"
#include "ui/general/explain_dialog.h"
#include "ui/general/help_dialog.h"
#include "ui/general/interface_dialog.h"
#include "ui/general/language_dialog.h"
#include "ui/general/playback_mode_dialog.h"

namespace ovix::mp::general {

void RegisterDialogs() {
    CDeviceConfigManageDialog::Register(true);
    CAudioDeviceSelectionDialog::Register(true);
    CPlaybackModeSetupDialog::Register(true);
    RegisterDialogOpener(CPlaybackModeSetupDialog::kWindowId,
                         [] { return PlaybackModeSetupDialog::Show(); });
    ui::RegisterExplainDialog(true);
    ui::RegisterHelpDialog(true);
    ui::RegisterLanguageDialog(true);
    ui::ColorPickerDialog::Register(true);
    CAppearanceSetupDialog::Register(true);
    UISetupDialog::Register(true);
}

void UnregisterDialogs() {
    CDeviceConfigManageDialog::Register(false);
    CAudioDeviceSelectionDialog::Register(false);
    CPlaybackModeSetupDialog::Register(false);
    RegisterDialogOpener(CPlaybackModeSetupDialog::kWindowId, nullptr);
    ui::RegisterExplainDialog(false);
    ui::RegisterHelpDialog(false);
    ui::RegisterLanguageDialog(false);
    ui::ColorPickerDialog::Register(false);
    CAppearanceSetupDialog::Register(false);
    UISetupDialog::Register(false);
}

}  // namespace ovix::mp::general
