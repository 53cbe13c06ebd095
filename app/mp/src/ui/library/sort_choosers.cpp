/*
 * Opens the library's sort choosers and carries a category's default order between the database
 * and a small mode-and-flags pair. The order read first is handed back as `opened` beside the
 * edited one, and the store compares the two, so an unchanged order costs no write and no rebuilt
 * list. Choosers become children of the dialog that asked for them.
 */
#include "ui/library/sort_choosers.h"

#include <memory>

#include "db/db.h"
#include "db/db_records.h"
#include "playlists/lists_host.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/library/group_setup_dialog.h"
#include "ui/library/top_dialog_host.h"

namespace ovix::mp {

ui::IListSelectDialog* OpenSortChooser(const char* title_key,
                                       ui::IListSelectDialog::IEventListener* listener,
                                       IDialogWindow* parent) {
    // Exclusive switches without a required choice: a tap on the chosen
    // entry's switch leaves none chosen, which the listeners read as "the
    // default order".
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::OpenList(title_key, false, listener);
    if (chooser == nullptr) return nullptr;
    if (parent != nullptr) parent->AttachChild(chooser);
    return chooser;
}

void AddChooserEntry(ui::IListSelectDialog* chooser, int64_t id, const std::string& name,
                     bool chosen) {
    if (chooser == nullptr) return;
    auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
    entry->id = id;
    entry->name = name;
    entry->selected = chosen;
    chooser->AppendEntry(std::move(entry));
}

STopSortOrder ReadCategoryOrder(int32_t category) {
    STopSortOrder order;
    CDb* db = ListsHost().LibraryDatabase();
    SGroupSort stored;
    // The row with group id 0 is the one the store below writes. A failed lookup keeps the zeros
    // of `order`, which a caller cannot tell from a stored {0, 0}.
    if (db != nullptr && db->GetGroupSortOrder(static_cast<uint32_t>(category), 0, &stored)) {
        order.mode = stored.sortMode;
        order.flags = static_cast<int32_t>(stored.flags);
    }
    return order;
}

void StoreCategoryOrder(int32_t category, const STopSortOrder& opened, const STopSortOrder& now) {
    // Flags count as well as the mode: {2, 0} against {2, 1} is a change and is written.
    if (now == opened) return;
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) return;
    SGroupSort setup;
    setup.sortMode = now.mode;
    setup.flags = static_cast<uint32_t>(now.flags);
    db->SetGroupSortOrder(static_cast<uint32_t>(category), 0, setup);
    // The row is written before the lists are dropped, because a list built again takes its order
    // from the stored row; dropped first, it could come back in the old order.
    if (ITopDialogHost* host = TopDialogHost()) host->ReleasePlayListsOfKind(category);
}

IDialogWindow* OpenTrackListChooser(int32_t category, uint64_t group_id, uint32_t* mode,
                                    IDialogWindow* parent) {
    if (parent == nullptr) return nullptr;
    // The chooser holds the parent's window data, which holds `mode`.
    ui::IListSelectDialog* chooser =
        ShowSortModeChooser(category, group_id, parent->GetWindowData(), mode, -1);
    if (chooser != nullptr) parent->AttachChild(chooser);
    return chooser;
}

}  // namespace ovix::mp
