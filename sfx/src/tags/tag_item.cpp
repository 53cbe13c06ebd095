// Copying and freeing tag items, shared by both builds' collections.

#include "sfx/tag_item.h"

#include <cstring>

#include "oxalib/memory.h"
#include "oxalib/text.h"

namespace ovix::sfx::tags {
namespace {

void* NewBlock(size_t size) { return oxa::memory::aligned_allocate(size, 16); }

void* CopyBlock(const void* source, size_t size) {
    void* block = NewBlock(size);
    if (block != nullptr && size != 0) std::memcpy(block, source, size);
    return block;
}

char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    return static_cast<char*>(CopyBlock(text, oxa::strings::length(text) + 1));
}

}  // namespace

bool CopyItem(STagItem* dst, const STagItem* src) {
    *dst = *src;
    const uint32_t flags = src->flags;
    char* name = nullptr;
    void* data = nullptr;
    char* mime = nullptr;
    char* description = nullptr;
    void* bytes = nullptr;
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

    if ((flags & kTagNameBorrowed) == 0) {
        name = CopyText(src->name);
        if (name == nullptr) return fail();
        dst->name = name;
    }

    if (src->kind != kTagKindPicture) {
        if ((flags & (kTagDataBorrowed | kTagDataHandedOver)) == 0) {
            data = CopyBlock(src->data, src->size);
            if (data == nullptr) return fail();
            dst->data = data;
        }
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

    auto* record = static_cast<STagPicture*>(take_record ? const_cast<void*>(src->data) : data);
    record->mime = mime;
    record->description = description;
    if (!keep_bytes) record->bytes = static_cast<const uint8_t*>(bytes);
    dst->data = record;
    dst->flags = flags & ~(kTagDataHandedOver | kTagPictureHandedOver | kTagDataBorrowed);
    return true;
}

void FreeItem(STagItem* item) {
    const uint32_t flags = item->flags;
    if (item->kind == kTagKindPicture && item->data != nullptr && (flags & kTagDataBorrowed) == 0) {
        auto* record = static_cast<STagPicture*>(const_cast<void*>(item->data));
        oxa::memory::aligned_free(const_cast<char*>(record->mime));
        oxa::memory::aligned_free(const_cast<char*>(record->description));
        if ((flags & kTagPictureBorrowed) == 0)
            oxa::memory::aligned_free(const_cast<uint8_t*>(record->bytes));
    }
    if ((flags & kTagNameBorrowed) == 0) oxa::memory::aligned_free(const_cast<char*>(item->name));
    if ((flags & kTagDataBorrowed) == 0) oxa::memory::aligned_free(const_cast<void*>(item->data));
    item->name = nullptr;
    item->data = nullptr;
}

}  // namespace ovix::sfx::tags
