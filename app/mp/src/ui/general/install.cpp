/*
 * Puts the general area's dialog classes, and openers that start a number of them by id, into the
 * dialog registries and takes them out again. RegisterDialogs and UnregisterDialogs walk the same
 * list in the same order, one passing true and opener functions, the other false and null. The
 * set-ups opened from parent dialogs share one helper that serves both directions. The openers are
 * lambdas without captures, so no dialog is created until one of them is called.
 */
#include "ui/general/install.h"

#include "ui/appearance/appearance_dialog.h"
#include "ui/appearance/colour_picker.h"
#include "ui/appearance/file_list_dialog.h"
#include "ui/appearance/theme_list_dialog.h"
#include "ui/appearance/theme_setup_dialog.h"
#include "ui/dialogs/chooser_setups.h"
#include "ui/general/analyser_setup_dialog.h"
#include "ui/general/audio_device_dialog.h"
#include "ui/general/audio_settings_dialog.h"
#include "ui/general/connection_dialog.h"
#include "ui/general/device_config_dialog.h"
#include "ui/general/explain_dialog.h"
#include "ui/general/genai_dialog.h"
#include "ui/general/help_dialog.h"
#include "ui/general/interface_dialog.h"
#include "ui/general/language_dialog.h"
#include "ui/general/lyrics_focus_dialogs.h"
#include "ui/general/network_setup_dialog.h"
#include "ui/general/playback_mode_dialog.h"
#include "ui/general/settings_root_dialog.h"
#include "ui/general/usb_driver_dialog.h"
#include "ui/timers/sleep_timer_dialog.h"
#include "ui/timers/track_position_dialog.h"
#include "ui/timers/wake_timer_dialog.h"

namespace ovix::mp::general {

namespace {

// The option dialogs their parents (the settings root, the hardware and
// interface set-ups) open; the script's `dialog` step opens each on fresh
// data from the player too.
void RegisterOptionDialogs(bool on) {
    // The classes get the flag before the openers do, so when switching on, each class is
    // registered by the time its opener can be called.
    CConnectionSetupDialog::Register(on);
    CUsbDriverSetupDialog::Register(on);
    CSpectrumSetupDialog::Register(on);
    CLyricsSetupDialog::Register(on);
    CAudioFocusSetupDialog::Register(on);
    CNetworkSetupDialog::Register(on);
    struct SOpener {
        const char* id;
        DialogOpener open;
    };
    // DialogOpener gives the lambdas one common type, so that they can stand in a table. Each is
    // keyed by its class's own kWindowId, which keeps the opener's id and the class's id from
    // drifting apart.
    const SOpener openers[] = {
        {CConnectionSetupDialog::kWindowId, [] { return CConnectionSetupDialog::Show(); }},
        {CUsbDriverSetupDialog::kWindowId, [] { return CUsbDriverSetupDialog::Show(); }},
        {CSpectrumSetupDialog::kWindowId, [] { return CSpectrumSetupDialog::Show(); }},
        {CAudioFocusSetupDialog::kWindowId, [] { return CAudioFocusSetupDialog::Show(); }},
        {CNetworkSetupDialog::kWindowId, [] { return CNetworkSetupDialog::Show(); }},
    };
    // One loop serves both directions: with on false the same ids are sent again with a null
    // opener.
    for (const SOpener& o : openers) RegisterDialogOpener(o.id, on ? o.open : nullptr);
}
// Registration and withdrawal have to use the same key, so the two chooser names are shared
// constants rather than repeated literals.
constexpr const char* kTopPanelSetupName = "TOP-PANEL-SETUP";
constexpr const char* kDspButtonSetupName = "DSP-BUTTON-SETUP";

// Converts the chooser to its IDialogWindow base, so that the lambdas below return the dialog
// pointer type; a null chooser stays null.
IDialogWindow* AsDialog(ui::IListSelectDialog* chooser) { return chooser; }

}  // namespace

// A dialog added here needs its counterpart in UnregisterDialogs, opener included, or its entry
// outlives the removal.
void RegisterDialogs() {
    CDeviceConfigManageDialog::Register(true);
    CAudioDeviceSelectionDialog::Register(true);
    CPlaybackModeSetupDialog::Register(true);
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
    CGenAIDialog::Register(true);
    // The script's "dialog GEN-AI": a play queue, as the queue's icon opens it.
    RegisterDialogOpener(CGenAIDialog::kWindowId, [] { return GenAIDialog::Show(0); });
    RegisterOptionDialogs(true);
    ui::ColorPickerDialog::Register(true);
    CAppearanceSetupDialog::Register(true);
    // No opener follows for this class, since its Register also sets the one under its window id.
    UISetupDialog::Register(true);
    // The interface set-up's two button choosers, by the script's names for
    // them (both open as "LIST-SEL-T[1]").
    RegisterDialogOpener(kTopPanelSetupName,
                         [] { return AsDialog(STopCtrlSetupDialogEventListener::ShowChooser()); });
    RegisterDialogOpener(kDspButtonSetupName,
                         [] { return AsDialog(SDspCtrlSetupDialogEventListener::ShowChooser()); });
    CSettingsDialog::Register(true);
    CPlaybackSettingsDialog::Register(true);
}

void UnregisterDialogs() {
    CDeviceConfigManageDialog::Register(false);
    CAudioDeviceSelectionDialog::Register(false);
    CPlaybackModeSetupDialog::Register(false);
    ui::RegisterExplainDialog(false);
    ui::RegisterHelpDialog(false);
    ui::RegisterLanguageDialog(false);
    ui::FileListDialog::Register(false);
    ui::ThemeListDialog::Register(false);
    ui::ThemeSetupDialog::Register(false);
    CSleepTimerDialog::Register(false);
    // The class and its opener are two separate registrations, so clearing the opener takes its
    // own call with the same id.
    RegisterDialogOpener(CSleepTimerDialog::kWindowId, nullptr);
    CTrackPositionDialog::Register(false);
    RegisterDialogOpener(CTrackPositionDialog::kWindowId, nullptr);
    CWakeTimerDialog::Register(false);
    CGenAIDialog::Register(false);
    RegisterDialogOpener(CGenAIDialog::kWindowId, nullptr);
    RegisterOptionDialogs(false);
    ui::ColorPickerDialog::Register(false);
    CAppearanceSetupDialog::Register(false);
    UISetupDialog::Register(false);
    RegisterDialogOpener(kTopPanelSetupName, nullptr);
    RegisterDialogOpener(kDspButtonSetupName, nullptr);
    CSettingsDialog::Register(false);
    CPlaybackSettingsDialog::Register(false);
}

}  // namespace ovix::mp::general
