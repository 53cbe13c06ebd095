#include "ui/dialogs/list_view_dialog.h"

#include <new>

namespace ovix::mp {

IListViewDialog::~IListViewDialog() {
    delete listView_;
    listView_ = nullptr;
}

ListView* IListViewDialog::EnsureListView() {
    if (listView_ == nullptr) listView_ = new (std::nothrow) ListView();
    return listView_;
}

}  // namespace ovix::mp
