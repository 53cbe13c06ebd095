/*
 * Takes over list entries and deletes them, each entry telling its destroy callback before it
 * releases its row layer.
 */
#include "dialogs/list_view.h"

namespace ovix::mp {

ListView::~ListView() { RemoveAllEntries(); }

void ListView::AddEntry(ListEntryBase* entry) {
    if (entry == nullptr) return;
    entries_.push_back(entry);
    entry->listView = this;
}

void ListView::RemoveAllEntries() {
    std::vector<ListEntryBase*> entries;
    // Emptied first, so a destroy callback that reads Entries() meets no deleted entry.
    entries.swap(entries_);
    for (ListEntryBase* e : entries) delete e;
}

ListView::ListEntryBase::~ListEntryBase() {
    if (destroyCallback != nullptr) destroyCallback(this);
    if (rowLayer != nullptr) rowLayer->Release();
}

}  // namespace ovix::mp
