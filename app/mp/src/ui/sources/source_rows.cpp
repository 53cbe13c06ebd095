/*
 * Carries the part of the source dialogs' rows that needs no template: TSourceRowsDialog passes in
 * its callbacks, source id and FTP row, and these functions build rows or forward the action to
 * the dialog host. Nothing is kept here, so the row pointer and the ignored state are the caller's
 * to hold and keep current.
 */
#include "ui/sources/source_rows.h"

#include "ovixgfx/gui_item.h"
#include "playlists/source_tasks.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/user_data.h"

namespace ovix::mp::sourcerows {

// The name and description are localization keys, looked up here. The row carries the dialog as an
// IDialogWindow pointer in its user data.
ListView::ListEntry* AddButtonRow(IListViewDialog& dialog, const char* image, const char* name_key,
                                  const char* description_key,
                                  ovix::gfx::GUIValueCallback on_press) {
    const std::string name = util::LocalizedUtf8(name_key);
    const std::string desc = util::LocalizedUtf8(description_key);
    return dialog.AddButtonEntry(image, name.c_str(), desc.c_str(), on_press,
                                 new UserDataPtr(static_cast<IDialogWindow*>(&dialog)), nullptr,
                                 nullptr);
}

// In each case the action is requested first and the dialog closed last, so nothing touches the
// dialog after Close.
void PressSharedRow(IDialogWindow& dialog, ESharedRow row, uint32_t id, bool ignored,
                    bool close_after_folders) {
    switch (row) {
        case ESharedRow::kEdit:
            DialogHost().EditSourceFolders(id);
            if (close_after_folders) dialog.Close(true);
            break;
        case ESharedRow::kScan:
            DialogHost().RescanSource(id);
            if (close_after_folders) dialog.Close(true);
            break;
        case ESharedRow::kIgnore:
            // The current state doubles as the wanted one: an ignored source (true) is enabled,
            // one in use (false) is disabled.
            DialogHost().PostSourceEnable(id, ignored);
            dialog.Close(true);
            break;
        case ESharedRow::kDelete:
            ScheduleSourceDelete(id, true, false);
            dialog.Close(true);
            break;
    }
}

bool AddFtpRow(IListViewDialog& dialog, uint32_t source_id, ovix::gfx::GUIValueCallback on_switch,
               ListView::ListEntry*& row) {
    // Cleared first, so a caller can tell "not servable" (true, null row) from a row that failed
    // (false).
    row = nullptr;
    if (!DialogHost().CanServeSourceOverFtp(source_id)) return true;
    row = dialog.AddListEntry("FTP", util::kFtpServerEntryLines, nullptr, on_switch);
    if (row == nullptr) return false;
    ListView::ListEntry::ShiftSwitch(row, true);
    util::FillFtpServerEntry(row, source_id);
    return true;
}

void SwitchFtp(uint32_t source_id, bool on, ListView::ListEntry* row) {
    // Source 0 stands for none. The row is refilled after this call, so that it reads the server's
    // new setting.
    DialogHost().SetFtpServerSource(on ? source_id : 0);
    util::FillFtpServerEntry(row, source_id);
    DialogHost().HapticFeedback();
}

void RefreshFtp(uint32_t source_id, ListView::ListEntry* row) {
    util::FillFtpServerEntry(row, source_id);
}

void Haptic() { DialogHost().HapticFeedback(); }

// One callback serves both event types. `listener` is handed over as a bare pointer and has to be
// unsubscribed before it is destroyed.
void SubscribeFtp(void* listener, void (*on_event)(void*, const void*)) {
    DialogHost().Subscribe(listener, "DEVENT_TYPE__FTP_SERVER", on_event);
    DialogHost().Subscribe(listener, "DEVENT_TYPE__FTP_CLIENTS", on_event);
}

}  // namespace ovix::mp::sourcerows
