/*
 * Edits one audio profile: its name, its bound devices, and copying, resetting or deleting it. The
 * window data holds the profile's id, the working name and a changed flag; the record is looked up
 * by id for each operation, since it may be gone by then. Build makes a device row and the action
 * buttons, whose presses run through OnActionButton and Run to the method that does the work.
 * Renaming and binding refresh the profile list when the window data goes, while copying and
 * deleting rebuild it at once and close the dialog.
 */
#include "ui/dsp/profiles/profile_setup_dialog.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ovixgfx/gui.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/playback/playback_part.h"
#include "settings/audio_profiles.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/common/device_chooser.h"
#include "util/text.h"
#include "util/user_data.h"

namespace ovix::mp::dspdialogs {

namespace {

using ProfileAction = CProfileSetupDialog::EAction;

struct SProfileActionRow {
    ProfileAction action;
    const char* image;
    const char* nameKey;
    const char* descriptionKey;
};
// Build uses an action's numeric value as the index here, so the rows must keep the order of the
// enumerators, counted from 0. ActionsOf walks the table, so this is also the order of the
// buttons.
constexpr SProfileActionRow kProfileActionRows[] = {
    {ProfileAction::kRename, "button_edit", "LBL__RENAME", "LBL__RENAME_DESC"},
    {ProfileAction::kDuplicate, "button_new", "LBL__DUP", "LBL__DUP_DESC"},
    {ProfileAction::kReset, "button_undo", "LBL__RESET", "LBL__RESET_DESC"},
    {ProfileAction::kDelete, "button_cancel", "LBL__DELETE", "LBL__DELETE_DESC"},
};

constexpr auto ProfileSetupOf = &IDialogWindow::FromObjectAs<CProfileSetupDialog>;

// The open profile list rebuilt (scrolled to its top when asked), as after
// every change of a profile.
void RebuildProfileList(bool to_top) {
    IDialogWindow* list = FindOpenDialog(CProfileSetupDialog::kListWindowId);
    if (list == nullptr) return;
    if (to_top && list->GetListView() != nullptr) list->GetListView()->SetTopIndex(0, false);
    list->Rebuild();
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) player->OnUserActivity();
}

void MarkProfilesChanged() {
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>())
        player->SetDirtyFlag(settings::kAreaProfiles);
}

// The name a profile is shown by: a system profile's name doubles as its
// text's key ("recorder__playback"), a user's is the user's own.
std::string ShownName(int64_t profile_id, const std::string& name) {
    return profile_id < 0 ? util::Texts().GetLocalizedText(name.c_str()) : name;
}

// The window data, the profile list and the profile a dialog edits; the
// profile is null without either of the others or when the list no longer
// holds it.
struct SEdited {
    CProfileSetupDialog::CWindowData* data;
    CAudioProfiles* profiles;
    SDspState* record;
};
// A caller need test record alone, since a found record means the other two pointers are set. The
// record belongs to the profile list, so the result is for immediate use and is not kept across a
// callback.
SEdited Edited(CProfileSetupDialog& dialog) {
    auto* d = dynamic_cast<CProfileSetupDialog::CWindowData*>(dialog.GetWindowData());
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    return {d, profiles,
            d != nullptr && profiles != nullptr ? profiles->Find(d->profileId) : nullptr};
}

}  // namespace

CProfileSetupDialog::CWindowData::CWindowData(int64_t profile) : profileId(profile) {
    const CAudioProfiles* profiles = settings::GetAudioProfiles();
    if (const SDspState* record = profiles != nullptr ? profiles->Find(profile) : nullptr)
        name = record->name;
}

CProfileSetupDialog::CWindowData::~CWindowData() {
    // A rename or a device change just sets the flag, so several of them cost one rebuild of the
    // list, when this data goes.
    if (changed) RebuildProfileList(false);
}

CProfileSetupDialog::CProfileSetupDialog(IGUIWindowData* data) : TDialogOnData(data) {
    done_.type = kButtonDone;
}

IDialogWindow* CProfileSetupDialog::Open(int64_t profile_id) {
    auto* data = new (std::nothrow) CWindowData(profile_id);
    if (data == nullptr) return nullptr;
    return OpenDialogEntry("ProfileSetupDialog::Show", kWindowId, data, nullptr);
}

void CProfileSetupDialog::ShowName(const std::string& name) {
    util::SetDialogTitle(this, name.c_str(), name.size());
}

bool CProfileSetupDialog::CreateWindow() {
    CWindowData* d = dynamic_cast<CWindowData*>(GetWindowData());
    if (d == nullptr) return false;
    SButtonBar bar = {1, &done_};
    if (!InitWindow(kWindowId, nullptr, &bar, &CreateFromWindowData)) return false;
    CreateTitleBar();
    // The name is empty when the profile was not found or has none. The generated one goes into
    // the window data, not into the record, and is the text Rename starts from.
    if (d->name.empty()) d->name = CAudioProfiles::MakeName(d->profileId);
    ShowName(ShownName(d->profileId, d->name));
    return IsOpen();
}

std::vector<CProfileSetupDialog::EAction> CProfileSetupDialog::ActionsOf(int64_t profile_id) {
    // A user profile is renamed and deleted, a built-in one only reset.
    const bool user = profile_id >= 0;
    std::vector<EAction> out;
    for (const SProfileActionRow& row : kProfileActionRows) {
        // Id 5 gets rename, duplicate and delete; id -1 gets duplicate and reset.
        const bool shown =
            row.action == EAction::kDuplicate || (row.action == EAction::kReset ? !user : user);
        if (shown) out.push_back(row.action);
    }
    return out;
}

bool CProfileSetupDialog::Build() {
    auto [d, profiles, record] = Edited(*this);
    ListView* view = record != nullptr ? EnsureShownListView() : nullptr;
    if (view == nullptr) return false;
    view->RemoveAllEntries();
    // Cleared before the early returns below, because the device chooser's answer tests this
    // pointer before using it.
    deviceSwitch_ = nullptr;
    const std::string deviceName = SetupText("LBL__DEVICE");
    const std::string deviceDescription = SetupText("DLG_EQPRSMNG__BIND_DEVICE_DESC");
    const float none[2] = {0, 0};
    ListEntry* device = AddListEntry(deviceName.c_str(), deviceDescription.c_str(), &OnDeviceRow,
                                     &OnDeviceSwitch, nullptr, nullptr, none, 0);
    if (device == nullptr || device->control == nullptr) return false;
    ListView::ListEntry::ShiftSwitch(device, false);
    deviceSwitch_ = device->control;
    deviceSwitch_->SetValue(record->boundDevices.empty() ? 0 : 1, 0);
    for (EAction action : ActionsOf(d->profileId)) {
        const SProfileActionRow& row = kProfileActionRows[static_cast<size_t>(action)];
        const std::string name = SetupText(row.nameKey);
        const std::string description = SetupText(row.descriptionKey);
        // The user data carries the action's number, which OnActionButton casts back to the same
        // enum.
        if (AddButtonEntry(row.image, name.c_str(), description.c_str(), &OnActionButton,
                           new UserData(UserData::kInteger, static_cast<intptr_t>(action)), nullptr,
                           nullptr) == nullptr)
            return false;
    }
    return true;
}

// The id's sign is tested again here although Build offers only the fitting buttons, so the rule
// holds for any caller.
void CProfileSetupDialog::Run(EAction action) {
    auto [d, profiles, record] = Edited(*this);
    if (record == nullptr) return;
    switch (action) {
        case EAction::kRename:
            if (d->profileId >= 0) Rename();
            break;
        case EAction::kDuplicate:
            Duplicate();
            break;
        case EAction::kReset:
            if (d->profileId < 0) {
                profiles->Reset(d->profileId);
                Close(true);
            }
            break;
        case EAction::kDelete:
            if (d->profileId >= 0) Delete();
            break;
    }
}

void CProfileSetupDialog::Rename() {
    CWindowData* d = dynamic_cast<CWindowData*>(GetWindowData());
    if (d == nullptr || DialogHost().IsUISuspended() || GetLabelEditor() != nullptr) return;
    const WString wide = util::WideFromUtf8(d->name.c_str());
    const std::u16string units(reinterpret_cast<const char16_t*>(wide.c_str()), wide.length());
    // The answer finds this dialog again by its window id: the text entry
    // may outlive it.
    OpenLabelEntry(*this, units.c_str(), 0, &OnNameEntered);
}

void CProfileSetupDialog::OnNameEntered(const char16_t* text, void*) {
    auto* self = dynamic_cast<CProfileSetupDialog*>(FindOpenDialog(kWindowId));
    if (self == nullptr || text == nullptr) return;
    // Trimmed before conversion, so text with nothing left reaches NameEntered as an empty string
    // and is refused there, and the old name stays.
    std::u16string units(text);
    util::TrimUnits(units);
    std::string utf8;
    util::Utf16ToUtf8(utf8, reinterpret_cast<const unsigned short*>(units.c_str()), units.size());
    self->NameEntered(utf8);
}

// The name lives in three places: the window data for the next rename, the title and the record.
// The record is changed before Save, which is given just the id and so has to find the new name in
// the list.
void CProfileSetupDialog::NameEntered(const std::string& text) {
    auto [d, profiles, record] = Edited(*this);
    if (record == nullptr || text.empty()) return;
    d->name = text;
    ShowName(text);
    record->name = text;
    profiles->Save(record->id, nullptr);
    MarkProfilesChanged();
    d->changed = true;
}

std::string CProfileSetupDialog::CopyName(const std::string& name) {
    // Not made unique: a copy of a copy carries the suffix twice.
    return name + " (" + SetupText("LBL__NCOPY") + ")";
}

void CProfileSetupDialog::Duplicate() {
    auto [d, profiles, record] = Edited(*this);
    if (record == nullptr) return;
    // The whole record, bound devices and settings, under the next user id.
    auto copy = std::make_unique<SDspState>(*record);
    // A copy is a user profile, whose name is shown as it stands, so a built-in profile's key such
    // as recorder__playback is replaced by its text before the suffix is added.
    copy->name = CopyName(ShownName(record->id, record->name));
    copy->id = profiles->highestUserId + 1;
    // Read out now, as the move below leaves copy null. With a highest user id of 7 this is 8.
    const int64_t id = copy->id;
    profiles->push_back(std::move(copy));
    profiles->Save(id, nullptr);
    MarkProfilesChanged();
    RebuildProfileList(true);
    Close(true);
}

void CProfileSetupDialog::Delete() {
    CWindowData* d = dynamic_cast<CWindowData*>(GetWindowData());
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    // Only a deletion that succeeded is written, announced and shown in the list; the dialog
    // closes either way.
    if (d != nullptr && profiles != nullptr && profiles->Delete(d->profileId)) {
        profiles->WriteFile();
        MarkProfilesChanged();
        RebuildProfileList(false);
        if (CPlayerCore* player = GetPlayerPart<CPlayerCore>())
            player->PlayerPlayback().PostToast(kDeletedNotice, "icon_cancel.png");
    }
    Close(true);
}

// An empty set removes the binding. The changed flag makes the list refresh its row text on close,
// as RowDescription shows a device label for bound profiles.
void CProfileSetupDialog::SetBoundDevices(const std::set<int64_t>& devices) {
    auto [d, profiles, record] = Edited(*this);
    if (record == nullptr) return;
    // The list stores the binding at once.
    profiles->SetDevices(*record, devices);
    d->changed = true;
}

void CProfileSetupDialog::OnDeviceRowPress() {
    auto [d, profiles, record] = Edited(*this);
    if (record == nullptr) return;
    const int64_t id = d->profileId;
    // The answer can come after the profile or this dialog has gone, so the lambda captures the
    // id, not the record, and looks everything up again. The id check also rejects a parent that
    // edits another profile.
    auto result = [id](const std::set<int64_t>& devices, IDialogWindow* parent, bool cancelled) {
        auto* self = dynamic_cast<CProfileSetupDialog*>(parent);
        auto* data = self != nullptr ? dynamic_cast<CWindowData*>(self->GetWindowData()) : nullptr;
        CAudioProfiles* now = settings::GetAudioProfiles();
        const SDspState* still = now != nullptr ? now->Find(id) : nullptr;
        if (data == nullptr || data->profileId != id || still == nullptr) return;
        if (!cancelled) self->SetBoundDevices(devices);
        // Set after a cancel too: a switch turned on with nothing bound goes back to 0, while one
        // with devices stays at 1.
        if (self->deviceSwitch_ != nullptr)
            self->deviceSwitch_->SetValue(still->boundDevices.empty() ? 0 : 1, 0);
        data->changed = true;
    };
    OpenDeviceSelection(this, record->boundDevices, result, 0);
}

// Turning on binds nothing yet, since the chooser has to answer first; turning off clears all
// bound devices at once.
void CProfileSetupDialog::OnDeviceSwitched(bool on) {
    if (on)
        OnDeviceRowPress();
    else
        SetBoundDevices({});
}

// A press on the row opens the chooser whatever the switch shows, so a binding can be edited
// without turning it off first.
void CProfileSetupDialog::OnDeviceRow(int32_t value, ovix::gfx::IRenderable* panel) {
    ListView::OnRowButton(value, panel);
    if (CProfileSetupDialog* self = ProfileSetupOf(panel)) self->OnDeviceRowPress();
    DialogHost().HapticFeedback();
}

void CProfileSetupDialog::OnDeviceSwitch(int32_t value, ovix::gfx::IRenderable* control) {
    if (CProfileSetupDialog* self = ProfileSetupOf(control)) self->OnDeviceSwitched(value != 0);
    DialogHost().HapticFeedback();
}

void CProfileSetupDialog::OnActionButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    auto* ud = button != nullptr ? dynamic_cast<UserData*>(button->GetUserData()) : nullptr;
    // The button's user data names its action, so the dialog is found by
    // its window id.
    auto* self = dynamic_cast<CProfileSetupDialog*>(FindOpenDialog(kWindowId));
    // Run can close the dialog, so neither self, the button nor ud is used after it.
    if (ud != nullptr && self != nullptr) self->Run(static_cast<EAction>(ud->value));
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp::dspdialogs
