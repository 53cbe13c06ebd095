/*
 * Works on a snapshot of one browser root: its real folder and current mount slot are looked up
 * once, when the window data is made. ShowFor makes that data and hands it to the dialog, Build
 * turns it into rows, and the row callbacks find the dialog from the control they are given. A
 * switch only records the choice in chosenSlot; OnDone later compares it with initialSlot and
 * changes the mount table if they differ. Deleting bypasses the table and goes through the
 * opener's withdrawGrant.
 */
#include "ui/sources/dir_manage_dialog.h"

#include <new>
#include <string>
#include <utility>

#include "fs/install.h"
#include "fs/mount_table.h"
#include "fs/source_paths.h"
#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

constexpr auto ManagerOf = &IDialogWindow::FromObjectAs<DirManageDialog>;

}  // namespace

// The body reads the member `path`, since `path_in` has been moved from by then.
DirManageDialog::CWindowData::CWindowData(std::string path_in) : path(std::move(path_in)) {
    std::string real;
    CUniString<std::string> view(real);
    // A path that does not resolve stands for itself, so the folder row and the slot search still
    // have a text to work with.
    realFolder = fs::ResolveVirtualPath(view, path.c_str()) ? real : path;
    // The resolved folder of a bare prefix ends with '/'; the table keeps
    // folders as they were bound.
    if (realFolder.size() > 1 && realFolder.back() == '/' && fs::IsUsdUrl(path.c_str()))
        realFolder.pop_back();
    uint32_t slot = 0;
    if (const fs::CMountTable* table = fs::GetMountTable(); table != nullptr && !table->damaged) {
        // A binding in the table wins; the live mounts are searched only when no slot is bound to
        // the folder.
        if (table->Find(realFolder, slot)) {
            initialSlot = static_cast<int32_t>(slot);
        } else {
            // Mounted in a free slot, not bound by the user yet.
            for (uint32_t i = 0; i < fs::CMountTable::kSlotCount && initialSlot < 0; ++i)
                if (!realFolder.empty() && fs::LiveMountFolder(i) == realFolder)
                    initialSlot = static_cast<int32_t>(i);
        }
    }
    // Both start equal, at -1 when no slot holds the folder, so Done without a switch touched
    // writes nothing.
    chosenSlot = initialSlot;
}

void DirManageDialog::CWindowData::OnDone(IDialogWindow*) {
    // Only the end result counts: going from slot 2 to 5 and back to 2 leaves both at 2 and saves
    // nothing.
    if (initialSlot == chosenSlot) return;
    fs::CMountTable* table = fs::GetMountTable();
    if (table == nullptr || table->damaged) return;
    // The folders mounted where the user bound none keep their slots: what
    // the slots showed is what is saved.
    for (uint32_t i = 0; i < fs::CMountTable::kSlotCount; ++i) {
        const std::string live = fs::LiveMountFolder(i);
        uint32_t bound = 0;
        // Find keeps a folder from being entered twice: a live folder already bound to another
        // slot is not copied here. Only its result matters, `bound` is not read.
        if (table->folders[i].empty() && !live.empty() && !table->Find(live, bound))
            table->folders[i] = live;
    }
    // Runs after the loop, so the move works on a table that already holds the live folders. A
    // chosenSlot of -1 means the folder is to have no slot.
    table->Move(realFolder, initialSlot, chosenSlot);
    table->Commit();
    // Makes the saved state the new starting point before the opener is told; a second call with
    // the same choice returns at the top.
    initialSlot = chosenSlot;
    if (opener.rootsChanged) opener.rootsChanged();
}

DirManageDialog* DirManageDialog::ShowFor(IDialogWindow* browser, const std::string& path,
                                          SOpener opener) {
    // Ours for the making: the dialog takes a reference of its own.
    ovix::auto_deref_ptr<CWindowData> data(new (std::nothrow) CWindowData(path));
    if (!data) return nullptr;
    data->opener = std::move(opener);
    auto* dialog = new (std::nothrow) DirManageDialog(data.get());
    // From here the dialog's own reference keeps the data alive. If the dialog could not be
    // allocated, this releases the last one.
    data.reset();
    if (dialog == nullptr) return nullptr;
    if (ShowDialog(dialog) == nullptr) return nullptr;
    if (browser != nullptr) browser->AttachChild(dialog);
    return dialog;
}

IDialogWindow* DirManageDialog::Construct(IGUIWindowData* data, const void*) {
    return CreateFromWindowData(data);
}

bool DirManageDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitWindowWithButtons(kWindowId, kTitleKey, {kButtonCancel, kButtonDone},
                                 &CreateFromWindowData) &&
           IsOpen();
}

bool DirManageDialog::Build() {
    CWindowData* d = Data();
    ListView* view = EnsureShownListView();
    if (d == nullptr || view == nullptr) return false;
    view->RemoveAllEntries();
    // These are bare pointers to switches of the rows just removed, so they must go together with
    // the rows.
    slots_.clear();
    const std::string folder_label = util::LocalizedUtf8("LBL__DESC_FOLDER") + ":";
    if (AddListEntry(folder_label.c_str(), d->realFolder.c_str(), nullptr, nullptr) == nullptr)
        return false;
    const fs::CMountTable* table = fs::GetMountTable();
    if (table != nullptr && !table->damaged && fs::IsUsdUrl(d->path.c_str())) {
        const std::string desc = util::LocalizedUtf8("LBL__BIND_MOUNT_TO_PREFIX_DESC");
        for (uint32_t slot = 0; slot < fs::CMountTable::kSlotCount; ++slot) {
            const std::string name = "USD" + std::to_string(slot);
            ListEntry* row = AddListEntry(name.c_str(), desc.c_str(), nullptr, &OnSlotSwitch);
            if (row == nullptr) return false;
            ListView::ListEntry::ShiftSwitch(row, true);
            auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(row->control);
            // Set from chosenSlot, not initialSlot, so a rebuild keeps a choice that is not saved
            // yet. At -1 every switch is off.
            if (sw != nullptr) sw->SetValue(static_cast<int32_t>(slot) == d->chosenSlot ? 1 : 0, 0);
            // Pushed even when the cast gave null: OnSlotSwitched takes the index in this list as
            // the slot number, and a skipped entry would shift the later ones.
            slots_.push_back(sw);
        }
    }
    if (fs::IsUwpsUrl(d->path.c_str())) {
        const std::string name = util::LocalizedUtf8("LBL__DELETE");
        const std::string desc = util::LocalizedUtf8("LBL__DELETE_DESC");
        if (AddButtonEntry("button_cancel", name.c_str(), desc.c_str(), &OnDeleteButton,
                           new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr,
                           nullptr) == nullptr)
            return false;
    }
    return true;
}

// With slot 2 on, turning on slot 5 stores 5 and sets the other switches to 0. Turning off the
// active switch stores -1 and leaves the others alone.
void DirManageDialog::OnSlotSwitched(ovix::gfx::IRenderable* control, int32_t state) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i] == control) {
            if (state != 0) {
                d->chosenSlot = static_cast<int32_t>(i);
            } else {
                d->chosenSlot = -1;
            }
        } else if (state != 0 && slots_[i] != nullptr) {
            // Relies on SetValue not reporting back through OnSlotSwitch: a report of state 0
            // would put chosenSlot to -1.
            slots_[i]->SetValue(0, 0);
        }
    }
}

void DirManageDialog::Delete() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // The platform withdraws the grant; the browser loses the root when the
    // withdrawal comes back.
    if (d->opener.withdrawGrant) d->opener.withdrawGrant(d->path);
    // Comes last, because the path handed to the opener belongs to this dialog's window data.
    Close(true);
}

void DirManageDialog::OnSlotSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    DirManageDialog* dialog = ManagerOf(control);
    if (dialog == nullptr) return;
    dialog->OnSlotSwitched(control, state);
    DialogHost().HapticFeedback();
}

void DirManageDialog::OnDeleteButton(int32_t, ovix::gfx::IRenderable* button) {
    // Done before the lookup, so the button is released even when no dialog is found for it.
    dialogs::ReleasePressed(button);
    DirManageDialog* dialog = ManagerOf(button);
    if (dialog == nullptr) return;
    dialog->Delete();
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
