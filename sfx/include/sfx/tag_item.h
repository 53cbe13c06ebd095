// Items of the engine's tag collections: the 32-byte item record, the 48-byte
// picture record and the ownership flags, with the one routine that copies an
// item and the one that frees it. Both engine builds share these records and
// routines (they hold no samples), so this header belongs to no single build.
#pragma once

#include <cstdint>

namespace ovix::sfx {

// Item kinds. A kind other than these is stored and copied like a text.
inline constexpr int32_t kTagKindText = 1;     // 8-bit text with its terminating zero
inline constexpr int32_t kTagKindText16 = 2;   // UTF-16 text, machine order, one zero unit
inline constexpr int32_t kTagKindNumber = 3;   // a 32-bit number
inline constexpr int32_t kTagKindPicture = 4;  // an STagPicture record

// Ownership flags of an item.
inline constexpr uint32_t kTagNameBorrowed = 0x01;     // name neither copied nor freed
inline constexpr uint32_t kTagDataBorrowed = 0x02;     // data neither copied nor freed
inline constexpr uint32_t kTagPictureBorrowed = 0x08;  // picture bytes neither copied nor freed
// Handed over: the collection keeps the caller's block without copying and
// frees it later; the bit is cleared in the stored item. The block must come
// from the foundation allocator (ITagCollection::ReallocData provides such).
inline constexpr uint32_t kTagDataHandedOver = 0x10;
inline constexpr uint32_t kTagPictureHandedOver = 0x20;

// One item as passed to Add and returned by Find and Current.
struct STagItem {
    const char* name;   // zero-terminated 8-bit text
    int32_t kind;       // kTagKind*
    uint32_t reserved;  // zero in every item the engine builds; copied unchanged
    const void* data;   // the text with its terminator, the number, or an STagPicture
    uint32_t size;      // bytes of data (text length plus terminator, 4, 48)
    uint32_t flags;     // kTag* ownership bits
};
static_assert(sizeof(STagItem) == 32);

// The data of a picture item.
struct STagPicture {
    uint32_t type;  // attached-picture type of ID3v2, 0 to 20
    uint32_t reserved;
    const char* mime;         // zero-terminated, or null
    const char* description;  // zero-terminated, or null
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t byte_count;   // bytes at `bytes`
    const uint8_t* bytes;  // the encoded picture
};
static_assert(sizeof(STagPicture) == 48);

namespace tags {

// Copies `src` into `dst` as a collection stores it: the name unless
// borrowed; the data unless borrowed or handed over; for a picture, the MIME
// text and description always and the picture bytes unless borrowed or handed
// over. The stored flags lose the handed-over bits. A picture record is always
// the collection's own (a borrowed one is copied, never written into), so the
// texts a collection makes are never shared with the caller or another
// collection. Blocks come from the foundation allocator, 16-byte aligned.
// On failure (no memory) everything made so far is freed again, dst holds null
// name and data and no part of the caller's is taken over; false.
bool CopyItem(STagItem* dst, const STagItem* src);

// The same, with the room a collection keeps beside the stored record
// (room_size bytes): a value that is copied (a text or a number, not a
// picture record) goes into the room when it fits there at a 16-byte
// boundary, as a block of its own would be aligned, then the name behind it
// when that fits too; what does not fit gets a block of its own as above.
// The stored flags are those the copy above gives: a part in the room counts
// as the collection's own, and a copy of the stored item copies it again.
bool CopyItem(STagItem* dst, const STagItem* src, void* room, uint32_t room_size);

// Frees what a stored item owns: for a picture its texts and, unless borrowed,
// its bytes; then the name and the data unless borrowed.
void FreeItem(STagItem* item);
// The same for an item copied with a room: what lies in the room is not freed.
void FreeItem(STagItem* item, const void* room, uint32_t room_size);

}  // namespace tags
}  // namespace ovix::sfx
