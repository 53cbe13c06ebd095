#include "ui/general/install.h"

#include "ui/general/audio_device_dialog.h"
#include "ui/general/device_config_dialog.h"
#include "ui/general/explain_dialog.h"
#include "ui/general/file_list_dialog.h"
#include "ui/general/help_dialog.h"
#include "ui/general/language_dialog.h"
#include "ui/general/playback_mode_dialog.h"
#include "ui/general/sleep_timer_dialog.h"
#include "ui/general/theme_list_dialog.h"
#include "ui/general/theme_setup_dialog.h"
#include "ui/general/track_position_dialog.h"
#include "ui/general/wake_timer_dialog.h"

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
    ui::FileListDialog::Register(true);
    ui::ThemeListDialog::Register(true);
    ui::ThemeSetupDialog::Register(true);
    CSleepTimerDialog::Register(true);
    RegisterDialogOpener(CSleepTimerDialog::kWindowId, [] { return SleepTimerDialog::Show(); });
    CTrackPositionDialog::Register(true);
    RegisterDialogOpener(CTrackPositionDialog::kWindowId,
                         [] { return CTrackPositionDialog::ShowForCurrentEntry(); });
    CWakeTimerDialog::Register(true);
}

void UnregisterDialogs() {
    CDeviceConfigManageDialog::Register(false);
    CAudioDeviceSelectionDialog::Register(false);
    CPlaybackModeSetupDialog::Register(false);
    RegisterDialogOpener(CPlaybackModeSetupDialog::kWindowId, nullptr);
    ui::RegisterExplainDialog(false);
    ui::RegisterHelpDialog(false);
    ui::RegisterLanguageDialog(false);
    ui::FileListDialog::Register(false);
    ui::ThemeListDialog::Register(false);
    ui::ThemeSetupDialog::Register(false);
    CSleepTimerDialog::Register(false);
    RegisterDialogOpener(CSleepTimerDialog::kWindowId, nullptr);
    CTrackPositionDialog::Register(false);
    RegisterDialogOpener(CTrackPositionDialog::kWindowId, nullptr);
    CWakeTimerDialog::Register(false);
}

}  // namespace ovix::mp::general
