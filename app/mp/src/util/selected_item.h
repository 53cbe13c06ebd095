// An item of the library browser's multi-selection: a play list by its kind
// and id, and one of its entries by its id. The screens' part keeps the
// selection in these records, and the multi-selection's and the removal's
// dialogs are handed the same records; the selection finds a ticked item by
// its key.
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

// The key a ticked item is found by. High 32 bits: the CRC-32 of the kind
// (4 bytes) and the list id (8 bytes); low 32 bits: the CRC-32 of the entry id
// (8 bytes); all little-endian, so that items of one list share the high half
// and the key is the same on every machine.
uint64_t SelectionKey(const SSelectedItem& item);

}  // namespace ovix::mp
