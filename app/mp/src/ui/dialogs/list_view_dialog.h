// The dialog base of every dialog whose content is a scrolling list: a
// dialog window with one list view, made on first use and owned.
//
// The row makers, the in-list search and the player's UI lock that every
// list dialog holds are added by the list dialog code that builds rows.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view.h"

namespace ovix::mp {

// The rows dialogs make.
class IDialogWindow::ListEntry : public ListView::ListEntry {};

class IListViewDialog : public IDialogWindow {
public:
    // The rows the list dialog's row makers make.
    class ListEntry : public IDialogWindow::ListEntry {};

    IListViewDialog() = default;
    // Deletes the list view (and its entries), then the window part goes.
    ~IListViewDialog() override;

    ListView* GetListView() override { return listView_; }
    // The list view, made on first use; null when it cannot be made.
    ListView* EnsureListView();

protected:
    ListView* listView_ = nullptr;
};

}  // namespace ovix::mp
