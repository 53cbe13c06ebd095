/*
 * Packs an item's kind and ids into fixed byte buffers and joins the checksums of the two buffers
 * into one 64-bit key.
 */
#include "util/selected_item.h"

#include "util/ids.h"

namespace ovix::mp {

namespace {

// Shifting yields the same bytes on any machine; bytes must stay within 8, since shifting by 64 is
// undefined.
void PutLittleEndian(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint64_t SelectionKey(const SSelectedItem& item) {
    uint8_t list_bytes[12];
    PutLittleEndian(list_bytes, static_cast<uint32_t>(item.listKind), 4);
    PutLittleEndian(list_bytes + 4, item.listId, 8);
    uint8_t entry_bytes[8];
    PutLittleEndian(entry_bytes, item.entryId, 8);
    const uint64_t high = util::Crc32Hash(list_bytes, sizeof list_bytes);
    const uint64_t low = util::Crc32Hash(entry_bytes, sizeof entry_bytes);
    return (high << 32) | low;
}

}  // namespace ovix::mp
