/*
 * Runs the top settings menu: a row table goes through the shared menu skeleton, a tap opens a
 * further dialog and a switch acts on the player at once. CreateWindow subscribes to three events
 * whose handlers set a switch from the player's current state, so changes made in a child dialog
 * show here too. Build stores the switch pointers those handlers use, then calls the handlers
 * itself. The destructor ends the subscriptions, which hold the dialog's address.
 */
#include "ui/general/settings_root_dialog.h"

#include <new>

#include "ovixgfx/gui.h"
#include "ovixgfx/gui_item.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/state/app_state.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/general/connection_dialog.h"
#include "ui/general/interface_dialog.h"
#include "ui/general/setup_dialog.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp::general {

namespace {

using RootRowKind = CSettingsDialog::ERow;

// Each name is subscribed in CreateWindow and leads to the handler of one switch.
constexpr const char* kNetworkOutputEvent = "DEVENT_TYPE__UPNP_DEVICE";
constexpr const char* kSleepTimerEvent = "DEVENT_TYPE__TIMER_SLEEP";
constexpr const char* kWakeTimerEvent = "DEVENT_TYPE__TIMER_WAKE";
// The background service row shows only on platforms that have one.
constexpr uint32_t kFeatureBackgroundService = 13;
// The library and network set-ups, opened by window id through the openers
// their areas register (the library's stands above this area).
constexpr const char* kLibrarySetupId = "DB-SETUP";
// Must equal CNetworkSetupDialog::kWindowId; the compiler does not check that the two texts agree.
constexpr const char* kNetworkSetupId = "NETW-SETUP";

// One row of the root: when it shows, its texts and whether it carries a
// switch. The order is the order shown.
// A row without a description: the output row's own text.
constexpr SMenuRow<RootRowKind> kRootRows[] = {
    {RootRowKind::kSleepTimer, "LBL__STOP_TIMER", "LBL__TIMER_CFG_DESC", true},
    {RootRowKind::kWakeTimer, "LBL__START_TIMER", "LBL__TIMER_CFG_DESC", true},
    {RootRowKind::kAudioAndRecording, "DLG_STGS__RECORDING_TITLE", "DLG_STGS__RECORDING_DESC",
     false},
    {RootRowKind::kProfiles, "LBL__PROFILE", "LBL__MODIFY_SETTINGS_DESC", false},
    {RootRowKind::kNetworkOutput, "LBL__OUTPUT_TO", nullptr, true},
    {RootRowKind::kInterface, "DLG_STGS__UI_TITLE", "DLG_STGS__UI_DESC", false},
    {RootRowKind::kLanguage, "DLG_STGS__LANG_TITLE", "DLG_STGS__LANG_DESC", false},
    {RootRowKind::kControls, "DLG_STGS__CONTROLS_TITLE", "DLG_STGS__CONTROLS_DESC", false},
    {RootRowKind::kLibrary, "DLG_STGS__LIBRARY_TITLE", "DLG_STGS__LIBRARY_DESC", false},
    {RootRowKind::kService, "DLG_STGS__SERVICE_TITLE", "DLG_STGS__SERVICE_DESC", true},
    {RootRowKind::kNetwork, "LBL__NETWORK", "DLG_STGS__NETWORK_DESC", false},
    {RootRowKind::kHardware, "DLG_STGS__HARDWARE_TITLE", "DLG_STGS__HARDWARE_DESC", false},
    {RootRowKind::kHelp, "LBL__HELP", "DLG_STGS__HELP_DESC", false},
};

// BuildRows asks this before making each row. A hidden row has no entry, so RowOf returns null for
// it and its switch pointer stays null as well.
bool RootRowShown(const CPlayerInterface& p, RootRowKind kind) {
    switch (kind) {
        case RootRowKind::kSleepTimer:
            return p.InterfacePorts().PlayerHost().Settings().OptSleepTimer;
        case RootRowKind::kWakeTimer:
            return p.InterfacePorts().PlayerHost().Settings().OptWakeTimer;
        case RootRowKind::kNetworkOutput:
        case RootRowKind::kNetwork:
            // One option governs both the output row and the network set-up row.
            return p.InterfacePorts().PlayerHost().Settings().OptNetwork;
        case RootRowKind::kService:
            return util::GetPlatformFeature(kFeatureBackgroundService) != 0;
        default:
            return true;
    }
}

// The switch's state when its row is made.
bool RootSwitchState(const CPlayerInterface& p, RootRowKind kind) {
    // The cases match the table rows whose hasSwitch is true. A row given a switch there but no
    // case here would start as off.
    switch (kind) {
        case RootRowKind::kSleepTimer:
            return p.InterfacePorts().HasActiveTimer();
        case RootRowKind::kWakeTimer:
            return p.InterfacePorts().NextWakeAlarm() != 0;
        case RootRowKind::kNetworkOutput:
            // A null networkOutput means local output, shown as off.
            return p.InterfacePorts().EngineOptions().networkOutput != nullptr;
        case RootRowKind::kService:
            return p.InterfacePorts().PlayerHost().Settings().Service != 0;
        default:
            return false;
    }
}

// The last character of UTF-8 `text` dropped (a whole character, not a
// byte of one).
std::string WithoutLastCharacter(std::string text) {
    // On empty text size() - 1 would wrap round to a huge index.
    if (text.empty()) return text;
    // Continuation bytes have the form 10xxxxxx, so the loop walks back to the lead byte. For
    // "ab…" the last character is the bytes E2 80 A6: end goes from 4 to 2, and the resize leaves
    // "ab". A plain full stop is dropped without a step.
    size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

CSettingsDialog::CSettingsDialog(IGUIWindowData* data) : TSettingsMenu(data) {}

// The host was given this object as the listener; an event sent after its destruction would
// otherwise reach a handler with a dangling pointer.
CSettingsDialog::~CSettingsDialog() { DialogHost().UnsubscribeAll(this); }

IDialogWindow* CSettingsDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<CSettingsDialog, CWindowData>(data);
}

void CSettingsDialog::Register(bool on) {
    // The script reaches the root the way the platform's settings command
    // does.
    RegisterMenu(on, [] {
        // Without a running player the platform kind is not asked for and Show gets 0.
        CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
        return SettingsDialog::Show(player != nullptr ? GetPlatformKind() : 0);
    });
}

// BuildRows calls this for a row whose description is null, which in kRootRows is the output row
// alone.
std::string CSettingsDialog::OutputRowDescription() {
    // The closing full stop is taken off so that the bracket comes before it: "Send to a device."
    // becomes "Send to a device (UPnP/DLNA, Chromecast)."
    return WithoutLastCharacter(SetupText("LBL__OUTPUT_TO_DESC")) + " (UPnP/DLNA, Chromecast).";
}

bool CSettingsDialog::CreateWindow() {
    // Checked before the subscriptions, so a dialog without its data never starts to listen.
    if (Data() == nullptr) return false;
    DialogHost().Subscribe(this, kNetworkOutputEvent, &OnNetworkOutputChanged);
    DialogHost().Subscribe(this, kSleepTimerEvent, &OnSleepTimerChanged);
    // The wake timer's dialog, opened from its row, arms the alarm at Done.
    DialogHost().Subscribe(this, kWakeTimerEvent, &OnWakeTimerChanged);
    return InitMenuWindow();
}

bool CSettingsDialog::Build() {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    // The service row has nothing to open: only its switch acts.
    const bool built = player != nullptr &&
                       BuildRows(
                           kRootRows, [&](RootRowKind kind) { return RootRowShown(*player, kind); },
                           &OutputRowDescription, RootRowKind::kService,
                           [&](RootRowKind kind) { return RootSwitchState(*player, kind); });
    // The pointers are taken again even when the build failed: BuildRows removes the old entries
    // before it can fail on a row, and pointers from an earlier build would then refer to removed
    // rows.
    ListView::ListEntry* network = RowOf(RootRowKind::kNetworkOutput);
    ListView::ListEntry* sleep = RowOf(RootRowKind::kSleepTimer);
    ListView::ListEntry* wake = RowOf(RootRowKind::kWakeTimer);
    networkSwitch_ = network != nullptr ? network->control : nullptr;
    sleepSwitch_ = sleep != nullptr ? sleep->control : nullptr;
    wakeSwitch_ = wake != nullptr ? wake->control : nullptr;
    if (!built) return false;
    // The handlers ignore their second argument, so they can be called directly to bring the
    // switches in line with the player.
    OnNetworkOutputChanged(this, nullptr);
    OnSleepTimerChanged(this, nullptr);
    OnWakeTimerChanged(this, nullptr);
    return true;
}

// The listener arrives as an untyped pointer, so whoever calls or subscribes this must pass a
// CSettingsDialog. The same holds for the two handlers below.
void CSettingsDialog::OnNetworkOutputChanged(void* listener, const void*) {
    auto* self = static_cast<CSettingsDialog*>(listener);
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (self == nullptr || player == nullptr) return;
    // Null while the row is hidden; the event still counts as user activity.
    if (self->networkSwitch_ != nullptr)
        self->networkSwitch_->SetValue(
            player->InterfacePorts().EngineOptions().networkOutput != nullptr ? 1 : 0, 0);
    DialogHost().OnUserActivity();
}

void CSettingsDialog::OnSleepTimerChanged(void* listener, const void*) {
    auto* self = static_cast<CSettingsDialog*>(listener);
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (self == nullptr || player == nullptr) return;
    if (self->sleepSwitch_ != nullptr)
        self->sleepSwitch_->SetValue(player->InterfacePorts().HasActiveTimer() ? 1 : 0, 0);
    DialogHost().OnUserActivity();
}

void CSettingsDialog::OnWakeTimerChanged(void* listener, const void*) {
    auto* self = static_cast<CSettingsDialog*>(listener);
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (self == nullptr || player == nullptr) return;
    // An alarm of 0 means that none is set, as in RootSwitchState.
    if (self->wakeSwitch_ != nullptr)
        self->wakeSwitch_->SetValue(player->InterfacePorts().NextWakeAlarm() != 0 ? 1 : 0, 0);
    DialogHost().OnUserActivity();
}

// OpenChild ignores null, so a dialog that does not open leaves the menu as it is. If the menu
// already has a child, the new dialog is not attached to it.
void CSettingsDialog::TapRow(RootRowKind kind) {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    switch (kind) {
        case RootRowKind::kSleepTimer:
            OpenChild(SleepTimerDialog::Show());
            break;
        case RootRowKind::kWakeTimer:
            OpenChild(WakeTimerDialog::Show());
            break;
        case RootRowKind::kAudioAndRecording:
            OpenChild(PlaybackSettingsDialog::Show());
            break;
        case RootRowKind::kProfiles:
            OpenChild(ProfileListDialog::Show());
            break;
        case RootRowKind::kNetworkOutput:
            // The same chooser that SwitchRow opens while the output is local.
            OpenChild(player->InterfacePorts().Screens().ShowUpnpSelection(false));
            break;
        case RootRowKind::kInterface:
            OpenChild(OpenDialogByWindowId(UISetupDialog::kWindowId));
            break;
        case RootRowKind::kLanguage:
            OpenChild(LanguageSelectDialog::Show());
            break;
        case RootRowKind::kControls:
            OpenChild(CConnectionSetupDialog::Show());
            break;
        case RootRowKind::kLibrary:
            OpenChild(OpenDialogByWindowId(kLibrarySetupId));
            break;
        // BuildRows gives this row no tap callback, because Build names it as the switch-only row.
        case RootRowKind::kService:
            break;
        case RootRowKind::kNetwork:
            OpenChild(OpenDialogByWindowId(kNetworkSetupId));
            break;
        case RootRowKind::kHardware:
            OpenChild(HWSetupDialog::Show());
            break;
        case RootRowKind::kHelp:
            OpenChild(HelpDialog::Show(0));
            break;
    }
    DialogHost().HapticFeedback();
}

void CSettingsDialog::SwitchRow(RootRowKind kind, bool on) {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    switch (kind) {
        case RootRowKind::kSleepTimer:
            // Off cancels the timer. On restarts it with no new values if one is active; otherwise
            // the timer's dialog opens so that the user can set one.
            if (!on)
                player->CancelSleepTimer();
            else if (player->InterfacePorts().HasActiveTimer())
                player->StartSleepTimer(nullptr);
            else
                OpenChild(SleepTimerDialog::Show());
            break;
        case RootRowKind::kWakeTimer:
            // On arms the alarm again with the stored wake time when that is above 0; a stored 0
            // gives nothing to arm, so the dialog opens instead.
            if (!on)
                player->InterfacePorts().CancelWakeTimer(true);
            else if (player->InterfacePorts().PlayerHost().RowValues().wakeTime > 0)
                player->InterfacePorts().SetWakeTimer(
                    player->InterfacePorts().PlayerHost().RowValues().wakeTime, true, true);
            else
                OpenChild(WakeTimerDialog::Show());
            break;
        // With a network output in use, off posts a null device to return to local output, and on
        // does nothing. The change event then sets the switch through OnNetworkOutputChanged.
        case RootRowKind::kNetworkOutput:
            // The switch follows the player only when the output changes:
            // with local output any flip opens the chooser.
            if (player->InterfacePorts().EngineOptions().networkOutput == nullptr)
                OpenChild(player->InterfacePorts().Screens().ShowUpnpSelection(false));
            else if (!on)
                player->InterfacePorts().PostNetOutputDevice(nullptr);
            break;
        case RootRowKind::kService:
            // RootSwitchState reads this same value when the rows are next built. The area is
            // marked changed along with the write, so keep the two together.
            player->InterfacePorts().PlayerHost().MutableSettings().Service = on ? 1 : 0;
            player->InterfacePorts().SetDirtyFlag(settings::kAreaMisc);
            break;
        // Rows without a switch get no OnRowSwitch callback from BuildRows, so their kinds need no
        // case.
        default:
            break;
    }
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp::general
