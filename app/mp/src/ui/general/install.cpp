#include "ui/general/install.h"

#include "ui/dialogs/chooser_setups.h"
#include "ui/general/audio_device_dialog.h"
#include "ui/general/device_config_dialog.h"
#include "ui/general/explain_dialog.h"
#include "ui/general/help_dialog.h"
#include "ui/general/language_dialog.h"
#include "ui/general/playback_mode_dialog.h"

namespace ovix::mp::general {

namespace {

constexpr const char* kTopPanelSetupName = "TOP-PANEL-SETUP";
constexpr const char* kDspButtonSetupName = "DSP-BUTTON-SETUP";

IDialogWindow* AsDialog(ui::IListSelectDialog* chooser) { return chooser; }

}  // namespace

void RegisterDialogs() {
    CDeviceConfigManageDialog::Register(true);
    CAudioDeviceSelectionDialog::Register(true);
    CPlaybackModeSetupDialog::Register(true);
    RegisterDialogOpener(CPlaybackModeSetupDialog::kWindowId,
                         [] { return PlaybackModeSetupDialog::Show(); });
    ui::RegisterExplainDialog(true);
    ui::RegisterHelpDialog(true);
    ui::RegisterLanguageDialog(true);
    // The interface set-up's two button choosers, by the script's names for
    // them (both open as "LIST-SEL-T[1]").
    RegisterDialogOpener(kTopPanelSetupName,
                         [] { return AsDialog(STopCtrlSetupDialogEventListener::ShowChooser()); });
    RegisterDialogOpener(kDspButtonSetupName,
                         [] { return AsDialog(SDspCtrlSetupDialogEventListener::ShowChooser()); });
}

void UnregisterDialogs() {
    CDeviceConfigManageDialog::Register(false);
    CAudioDeviceSelectionDialog::Register(false);
    CPlaybackModeSetupDialog::Register(false);
    RegisterDialogOpener(CPlaybackModeSetupDialog::kWindowId, nullptr);
    ui::RegisterExplainDialog(false);
    ui::RegisterHelpDialog(false);
    ui::RegisterLanguageDialog(false);
    RegisterDialogOpener(kTopPanelSetupName, nullptr);
    RegisterDialogOpener(kDspButtonSetupName, nullptr);
}

}  // namespace ovix::mp::general
