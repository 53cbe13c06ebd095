// An item of the library browser's multi-selection: a play list by its kind
// and id, and one of its entries by its id. The screens' part keeps the
// selection in these records, and the multi-selection's and the removal's
// dialogs are handed the same records.
//
// Threads: a plain value; whoever holds it.
#pragma once

#include <cstdint>

namespace ovix::mp {

struct SSelectedItem {
    int32_t listKind = 0;  // the play list's kind (playlists/list_kinds.h)
    uint64_t listId = 0;
    uint64_t entryId = 0;  // 0: the whole list
};

}  // namespace ovix::mp
