// Adding texts and numbers to a tag collection, and the ID3v1 genre names:
// the bodies behind the engine's exported IUtil tag entries.

#include <cstring>

#include "oxalib/memory.h"
#include "oxalib/module.h"
#include "oxalib/text.h"
#include "sfx/tag_reader.h"
#include "tags/tag_helpers.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Units of a text by the entries' rule: above 0, that many less their
// trailing zero units; 0, up to the first zero unit.
template <class T>
uint64_t TextUnits(const T* text, uint32_t length) {
    if (length == 0) {
        uint64_t n = 0;
        while (text[n] != 0) ++n;
        return n;
    }
    // Only zeros at the end are dropped: length 5 over a, 0, b, 0, 0 gives 3, and the zero inside
    // stays.
    uint64_t n = length;
    while (n > 0 && text[n - 1] == 0) --n;
    return n;
}

// The size covers one unit more than the count: 3 units of 2 bytes give 8. It is worked out in 64
// bits and checked before narrowing, so an oversized text is refused and not cut short.
bool AddText(ITagCollection* collection, const char* name, int32_t kind, const void* text,
             uint64_t units, uint32_t unit_bytes, uint32_t flags) {
    const uint64_t size = (units + 1) * unit_bytes;
    if (size > UINT32_MAX) return false;
    const STagItem item{name, kind, 0, text, static_cast<uint32_t>(size), flags};
    return collection->Add(&item) == ovix::result::ok;
}

}  // namespace

// A text that is empty or holds only zeros is refused before the collection is asked.
bool TagAddStringC(ITagCollection* collection, const char* name, const char* text, uint32_t length,
                   uint32_t flags) {
    if (collection == nullptr || name == nullptr || name[0] == 0 || text == nullptr) return false;
    const uint64_t units = TextUnits(text, length);
    if (units == 0) return false;
    return AddText(collection, name, kTagKindText, text, units, 1, flags);
}

// length counts 16-bit units, not bytes. The units go to the collection without conversion.
bool TagAddStringW16(ITagCollection* collection, const char* name, const uint16_t* text,
                     uint32_t length, uint32_t flags) {
    if (collection == nullptr || name == nullptr || name[0] == 0 || text == nullptr) return false;
    const uint64_t units = TextUnits(text, length);
    if (units == 0) return false;
    return AddText(collection, name, kTagKindText16, text, units, 2, flags);
}

// Converts to UTF-16 in a temporary buffer, which is sized for the worst case so that the loop
// needs no bounds checks.
bool TagAddStringW32(ITagCollection* collection, const char* name, const uint32_t* text,
                     uint32_t length, uint32_t flags) {
    if (collection == nullptr || name == nullptr || name[0] == 0 || text == nullptr) return false;
    const uint64_t count = TextUnits(text, length);
    if (count == 0) return false;
    // Two units per code point at most, and the terminator.
    const uint64_t bytes = (2 * count + 1) * sizeof(uint16_t);
    if (bytes > UINT32_MAX) return false;
    auto* units = static_cast<uint16_t*>(oxa::memory::aligned_allocate(bytes, 16));
    if (units == nullptr) return false;
    uint64_t n = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t c = text[i];
        if (c == 0xFEFF || c == 0xFFFE0000u) continue;  // byte-order marks of either order
        // Code points past 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // gives D83D and DE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            units[n++] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
            units[n++] = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c >= 0xD800 && c <= 0xD8FF) {
            units[n++] = 191;
        } else {
            units[n++] = static_cast<uint16_t>(c);
        }
    }
    units[n] = 0;
    // The buffer is freed right after this call, so the item must not be marked as borrowed or
    // handed over, whatever flags the caller passed.
    const bool added = AddText(collection, name, kTagKindText16, units, n, 2,
                               flags & ~(kTagDataBorrowed | kTagDataHandedOver));
    oxa::memory::aligned_free(units);
    return added;
}

// The item points at the parameter itself, which ends with this call. That is why the flags are 0
// and not the caller's choice.
bool TagAddNumber(ITagCollection* collection, const char* name, uint32_t value) {
    if (collection == nullptr || name == nullptr || name[0] == 0) return false;
    const STagItem item{name, kTagKindNumber, 0, &value, sizeof value, 0};
    return collection->Add(&item) == ovix::result::ok;
}

// An index at or past kID3GenreNameCount gives the last of the names, so callers need no range
// check of their own.
const char* GetID3GenreName(uint32_t index) {
    return ::ovix::sfx::tags::kID3v1Genres[index < kID3GenreNameCount ? index
                                                                      : kID3GenreNameCount - 1];
}

}  // namespace ovix::OVIX_SFX_NS
