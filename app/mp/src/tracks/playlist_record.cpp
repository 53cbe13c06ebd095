/*
 * Keeps the playlist record's own state: clearing it for reuse, growing its entry list and running
 * its checksum. Entries are held by unique pointers, so an entry's address survives growth of the
 * list.
 */
#include "tracks/playlist_record.h"

#include <exception>
#include <new>

#include "oxalib/oxacrypt/crc.h"

namespace ovix::mp {

void CPlaylistFile::Reset() {
    entries.clear();
    id = 0;
    kind = 1;
    genre.clear();
    date.clear();
    performer.clear();
    title.clear();
    fileName.clear();
}

CPlaylistFile::SEntry& CPlaylistFile::AddEntry() {
    entries.push_back(std::make_unique<SEntry>());
    return *entries.back();
}

CPlaylistFile::SEntry* CPlaylistFile::GetOrCreateEntry(EntryList& list, std::size_t index,
                                                       std::unique_ptr<SEntry>* record) {
    if (index < list.size()) return list[index].get();
    try {
        std::unique_ptr<SEntry> slot;
        if (record != nullptr && *record) {
            slot = std::move(*record);
        } else {
            slot.reset(new (std::nothrow) SEntry());
            if (!slot) return nullptr;
        }
        // Growing a list of 2 for index 4 leaves slots 2 and 3 null, and a later call for slot 3
        // answers that null.
        list.resize(index + 1);
        list[index] = std::move(slot);
        return list[index].get();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void CPlaylistFile::UpdateChecksum(const void* bytes, std::size_t length) {
    oxacrypt::CRC32 crc(checksum != 0 ? checksum : 0xFFFFFFFFu);
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        // Steps of at most 1 GiB keep the count within 32 bits when size_t is wider.
        const uint32_t step = length > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(length);
        crc.update(at, step);
        at += step;
        length -= step;
    }
    uint8_t out[4];
    crc.finalize(out);
    // Rebuilds the number lowest byte first: 78 56 34 12 gives 0x12345678, which seeds the next
    // call.
    checksum = static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 |
               static_cast<uint32_t>(out[2]) << 16 | static_cast<uint32_t>(out[3]) << 24;
}

}  // namespace ovix::mp
