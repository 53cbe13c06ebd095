// Copying and freeing tag items, shared by both builds' collections.

#include "sfx/tag_item.h"

#include <cstring>

#include "oxalib/memory.h"
#include "oxalib/text.h"

namespace ovix::sfx::tags {
namespace {

// Makes deep copies of tag items and frees them again, both steered by the item's flags. CopyItem
// packs a small value and its name into the caller's room when they fit and takes heap blocks
// otherwise; for a picture it also copies the texts and image bytes behind the record. FreeItem
// goes by the flags CopyItem left in the copy and must be given the same room, or a pointer into
// that room would reach aligned_free.
void* NewBlock(size_t size) { return oxa::memory::aligned_allocate(size, 16); }

void* CopyBlock(const void* source, size_t size) {
    void* block = NewBlock(size);
    if (block != nullptr && size != 0) std::memcpy(block, source, size);
    return block;
}

// Null gives null, so callers test the source first to tell a missing text from failed memory.
char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    return static_cast<char*>(CopyBlock(text, oxa::strings::length(text) + 1));
}

}  // namespace

bool CopyItem(STagItem* dst, const STagItem* src) { return CopyItem(dst, src, nullptr, 0); }

bool CopyItem(STagItem* dst, const STagItem* src, void* room, uint32_t room_size) {
    *dst = *src;
    const uint32_t flags = src->flags;
    char* name = nullptr;
    void* data = nullptr;
    char* mime = nullptr;
    char* description = nullptr;
    void* bytes = nullptr;
    // Frees only the blocks made in this call; handed-over blocks stay with the caller. With name
    // and data null, the failed copy holds nothing for FreeItem to free.
    auto fail = [&] {
        oxa::memory::aligned_free(name);
        oxa::memory::aligned_free(data);
        oxa::memory::aligned_free(mime);
        oxa::memory::aligned_free(description);
        oxa::memory::aligned_free(bytes);
        dst->name = nullptr;
        dst->data = nullptr;
        return false;
    };

    auto* free_room = static_cast<unsigned char*>(room);
    size_t room_left = room != nullptr ? room_size : 0;
    const bool copy_data =
        src->kind != kTagKindPicture && (flags & (kTagDataBorrowed | kTagDataHandedOver)) == 0;
    // The value keeps the alignment of a block of its own.
    const size_t skip = (0 - reinterpret_cast<uintptr_t>(free_room)) & 15;
    // Example: a 48-byte room whose address ends in hex 8 gives skip 8; a 20-byte value fills
    // bytes 8 to 27 and leaves 20 for the name. Testing skip first keeps the subtraction from
    // wrapping.
    const bool data_in_room = copy_data && skip <= room_left && src->size <= room_left - skip;
    if (data_in_room) {
        std::memcpy(free_room + skip, src->data, src->size);
        dst->data = free_room + skip;
        free_room += skip + src->size;
        room_left -= skip + src->size;
    }

    // The name goes behind the value because characters need no alignment. A borrowed name keeps
    // the source's pointer.
    if ((flags & kTagNameBorrowed) == 0) {
        const size_t name_size = oxa::strings::length(src->name) + 1;
        if (name_size <= room_left) {
            std::memcpy(free_room, src->name, name_size);
            dst->name = reinterpret_cast<char*>(free_room);
        } else {
            name = static_cast<char*>(CopyBlock(src->name, name_size));
            if (name == nullptr) return fail();
            dst->name = name;
        }
    }

    if (src->kind != kTagKindPicture) {
        if (copy_data && !data_in_room) {
            data = CopyBlock(src->data, src->size);
            if (data == nullptr) return fail();
            dst->data = data;
        }
        // A handed-over block now belongs to the copy, so the mark goes; a borrowed mark stays and
        // makes FreeItem leave the data alone.
        dst->flags = flags & ~kTagDataHandedOver;
        return true;
    }

    // A picture. Its record is always the collection's own: a handed-over one
    // is kept, any other (a borrowed one too) is copied, because the copied
    // texts are written into it and must never land in a record that the
    // caller or another collection also holds.
    const auto* in = static_cast<const STagPicture*>(src->data);
    const bool take_record = (flags & kTagDataHandedOver) != 0 && (flags & kTagDataBorrowed) == 0;
    if (!take_record) {
        data = CopyBlock(src->data, src->size);
        if (data == nullptr) return fail();
    }
    if (in->mime != nullptr && (mime = CopyText(in->mime)) == nullptr) return fail();
    if (in->description != nullptr && (description = CopyText(in->description)) == nullptr)
        return fail();
    const bool keep_bytes = (flags & (kTagPictureBorrowed | kTagPictureHandedOver)) != 0;
    if (!keep_bytes && in->bytes != nullptr && in->byte_count != 0) {
        bytes = CopyBlock(in->bytes, in->byte_count);
        if (bytes == nullptr) return fail();
    }

    // Nothing can fail from here on, so a handed-over record is changed only once the copy is
    // certain to succeed.
    auto* record = static_cast<STagPicture*>(take_record ? const_cast<void*>(src->data) : data);
    record->mime = mime;
    record->description = description;
    // Without image bytes this stores null, so the record never keeps a pointer to bytes it
    // doesn't own.
    if (!keep_bytes) record->bytes = static_cast<const uint8_t*>(bytes);
    dst->data = record;
    // kTagDataBorrowed goes because the record is now the copy's own; kTagPictureBorrowed stays so
    // that FreeItem spares the image bytes.
    dst->flags = flags & ~(kTagDataHandedOver | kTagPictureHandedOver | kTagDataBorrowed);
    return true;
}

void FreeItem(STagItem* item) { FreeItem(item, nullptr, 0); }

void FreeItem(STagItem* item, const void* room, uint32_t room_size) {
    // Blocks inside the room are part of the caller's storage and must not be freed singly. The
    // lower bound is tested first so that the unsigned difference can't wrap.
    const auto in_room = [&](const void* p) {
        const auto at = reinterpret_cast<uintptr_t>(p);
        const auto start = reinterpret_cast<uintptr_t>(room);
        return room != nullptr && at >= start && at - start < room_size;
    };
    const uint32_t flags = item->flags;
    // The inner blocks go before the record, since their pointers are read from it.
    if (item->kind == kTagKindPicture && item->data != nullptr && (flags & kTagDataBorrowed) == 0) {
        auto* record = static_cast<STagPicture*>(const_cast<void*>(item->data));
        oxa::memory::aligned_free(const_cast<char*>(record->mime));
        oxa::memory::aligned_free(const_cast<char*>(record->description));
        if ((flags & kTagPictureBorrowed) == 0)
            oxa::memory::aligned_free(const_cast<uint8_t*>(record->bytes));
    }
    if ((flags & kTagNameBorrowed) == 0 && !in_room(item->name))
        oxa::memory::aligned_free(const_cast<char*>(item->name));
    if ((flags & kTagDataBorrowed) == 0 && !in_room(item->data))
        oxa::memory::aligned_free(const_cast<void*>(item->data));
    // Cleared pointers keep a second call from freeing the same blocks again.
    item->name = nullptr;
    item->data = nullptr;
}

}  // namespace ovix::sfx::tags
