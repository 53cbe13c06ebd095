/*
 * Shows one stored audio device under its name and, on its single row's button, deletes what is
 * kept about it. The device id in the window data ties the steps together: CreateWindow uses it to
 * find the name, and DeleteConfiguration to clear the database, the profiles and the presets.
 * After that an open chooser is rebuilt and this dialog closes.
 */
#include "ui/general/device_config_dialog.h"

#include <string>

#include "db/db.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "oxalib/oxalcp/log.h"
#include "playlists/list_loaders.h"
#include "services/app_log.h"
#include "settings/audio_devices.h"
#include "settings/audio_profiles.h"
#include "settings/install.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Stands in the title until CreateWindow has found the device and puts its name there.
constexpr const char* kDeviceConfigTitleKey = "LBL__DEVICE";
// The device chooser, rebuilt after a deletion so that the device shows as
// unconfigured.
constexpr const char* kChooserWindowId = "DEVCFG-LIST";

IDialogWindow* MakeDeviceConfigDialog(IGUIWindowData* data, const void*) {
    return new CDeviceConfigManageDialog(data);
}

}  // namespace

CDeviceConfigManageDialog::CDeviceConfigManageDialog(IGUIWindowData* data) {
    if (data != nullptr) SetWindowData(data, 1);
}

IDialogWindow* CDeviceConfigManageDialog::CreateFromWindowData(IGUIWindowData* data) {
    // The dialog needs its device id.
    return DialogOverData<CDeviceConfigManageDialog, CWindowData>(data);
}

void CDeviceConfigManageDialog::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &MakeDeviceConfigDialog : nullptr);
}

// Gives 0 when the window data is absent or of another type, since the cast then yields null.
int64_t CDeviceConfigManageDialog::DeviceId() {
    auto* data = dynamic_cast<CWindowData*>(GetWindowData());
    return data != nullptr ? static_cast<int64_t>(data->fields.device) : 0;
}

bool CDeviceConfigManageDialog::CreateWindow() {
    // Checked before a window is made, because without this data there is no device to show.
    if (dynamic_cast<CWindowData*>(GetWindowData()) == nullptr) return false;
    if (!InitWindowWithButtons(kWindowId, kDeviceConfigTitleKey, {kButtonCancel},
                               &CreateFromWindowData))
        return false;
    CDb* db = LibraryDatabase();
    const SAudioDeviceEntry* entry = db != nullptr ? db->FindAudioDevice(DeviceId()) : nullptr;
    if (entry == nullptr) return false;
    // The readable name wins and the plain one fills in when it is empty. The reference points
    // into the database entry, so it is used at once and not kept.
    const std::string& title = entry->prettyName.empty() ? entry->name : entry->prettyName;
    util::SetDialogTitle(this, title.c_str(), title.size());
    return IsOpen();
}

bool CDeviceConfigManageDialog::Build() {
    ListView* view = EnsureShownListView();
    if (view == nullptr) return false;
    // Keeps a rebuild from adding a second delete row.
    view->RemoveAllEntries();
    const std::string name = util::Texts().GetLocalizedText("LBL__DELETE");
    const std::string description = util::Texts().GetLocalizedText("LBL__DELETE_DESC");
    return AddButtonEntry("button_cancel", name.c_str(), description.c_str(), &OnDeleteButton,
                          new UserDataPtr(this), nullptr, nullptr) != nullptr;
}

void CDeviceConfigManageDialog::DeleteConfiguration() {
    // Read once, so that all the steps below work on the same device.
    const int64_t id = DeviceId();
    // In this order: the configuration, the profiles' bindings, then the
    // presets' (each of which chooses the preset of the current output
    // again).
    if (CDb* db = LibraryDatabase()) db->DeleteAudioDevice(static_cast<uint64_t>(id));
    if (CAudioProfiles* profiles = settings::GetAudioProfiles()) profiles->UnbindDevice(id);
    DialogHost().UnbindDeviceFromEQPresets(id);
    DialogHost().UnbindDeviceFromFCPresets(id);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "device configuration %s deleted", std::to_string(id).c_str());
    // Only after the deletions, so that the chooser's new rows are made from the cleared state.
    if (IDialogWindow* chooser = FindOpenDialog(kChooserWindowId)) {
        chooser->Rebuild();
        DialogHost().OnUserActivity();
    }
    // Last of the work on this dialog, as the button whose press is being handled belongs to it.
    Close(true);
    DialogHost().HapticFeedback();
}

void CDeviceConfigManageDialog::OnDeleteButton(int32_t, ovix::gfx::IRenderable* button) {
    // The type of the user data is checked, but the owner pointer inside is cast without a check.
    // Build must therefore hand over a pointer of exactly this class.
    auto* owner = button != nullptr ? dynamic_cast<UserDataPtr*>(button->GetUserData()) : nullptr;
    auto* dialog =
        owner != nullptr ? static_cast<CDeviceConfigManageDialog*>(owner->owner()) : nullptr;
    if (dialog != nullptr) dialog->DeleteConfiguration();
}

}  // namespace ovix::mp
