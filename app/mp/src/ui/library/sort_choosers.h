// The library's sort choosers: a list chooser with Cancel, Undo and Done over
// one choice that a second tap may take back (so that nothing is chosen),
// answering a listener of the caller's. The category set-up dialogs open
// their album and source orders with it; any set-up row that picks one
// order of a list may.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {

// Makes the chooser titled by `title_key`, hands it `listener` (taken over;
// destroyed with the chooser) and opens it on the host's device as the child
// of `parent` (may be null). Null, the listener destroyed, when the interface
// is suspended or the chooser cannot open: nothing is then applied.
ui::IListSelectDialog* OpenSortChooser(const char* title_key,
                                       ui::IListSelectDialog::IEventListener* listener,
                                       IDialogWindow* parent);

// Adds a choice (built as its row) to a chooser the listener fills.
void AddChooserEntry(ui::IListSelectDialog* chooser, int64_t id, const std::string& name,
                     bool chosen);

// A category's default order of its lists: a sort mode and its flags.
struct STopSortOrder {
    uint32_t mode = 0;
    int32_t flags = 0;
    bool operator==(const STopSortOrder& o) const { return mode == o.mode && flags == o.flags; }
};

// The stored default order of a category (its id 0 row, else the kind's
// built-in mode with flags 0); {0, 0} without a library.
STopSortOrder ReadCategoryOrder(int32_t category);
// Stores `now` when it differs from `opened` and drops the category's open
// lists, so that they are built again in the new order; nothing otherwise.
void StoreCategoryOrder(int32_t category, const STopSortOrder& opened, const STopSortOrder& now);

// The sort-mode chooser of a group's (id 0: a whole category's) track lists,
// writing the chosen mode into `mode` (which must outlive it), as the child
// of `parent`; null when none opens.
IDialogWindow* OpenTrackListChooser(int32_t category, uint64_t group_id, uint32_t* mode,
                                    IDialogWindow* parent);

}  // namespace ovix::mp
