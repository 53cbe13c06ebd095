// Text helpers of the tag readers: UTF-16 byte order, comparisons without
// regard to case, file-name extensions.

#include <cstring>

#include "oxalib/fstring.h"
#include "oxalib/text.h"
#include "tags/tag_helpers.h"

namespace ovix::sfx::tags {

// Brings the units into order in place and returns how many remain. Encoding 2 carries no mark and
// is swapped throughout, encoding 1 may start with a mark that is dropped, and other values change
// nothing. With encoding 1, FFFE 4100 becomes 0041 0000 and the result is 1.
uint32_t ApplyUtf16ByteOrder(uint8_t encoding, uint16_t* units, uint32_t count) {
    if (count == 0 || units == nullptr) return 0;
    auto swap = [](uint16_t u) { return static_cast<uint16_t>((u << 8) | (u >> 8)); };
    if (encoding == 2) {
        for (uint32_t i = 0; i < count; ++i) units[i] = swap(units[i]);
        return count;
    }
    if (encoding != 1) return count;
    // Units are read in little-endian order: FF FE arrives as 0xFEFF.
    const uint16_t first = units[0];
    // Without a mark the text is kept as it is, its first unit included.
    if (first != 0xFEFF && first != 0xFFFE) return count;
    std::memmove(units, units + 1, (count - 1) * sizeof(uint16_t));
    units[count - 1] = 0;
    if (first == 0xFFFE) {
        for (uint32_t i = 0; i + 1 < count; ++i) units[i] = swap(units[i]);
    }
    return count - 1;
}

bool StartsWithNoCase(const char* text, size_t length, const char* literal) {
    return text != nullptr && oxa::strings::starts_with_nocase({text, length}, literal);
}

bool StartsWithNoCase(const uint16_t* text, size_t length, const char* literal) {
    return text != nullptr && oxa::strings::starts_with_nocase_utf16(text, length, literal);
}

// With equal lengths the prefix test becomes a test of the whole text. A null text is equal to
// nothing.
bool EqualsNoCase(const char* text, size_t length, const char* literal) {
    return length == std::strlen(literal) && StartsWithNoCase(text, length, literal);
}

bool IsValidUtf8(const char* text, size_t length) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < length) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        // C0 and C1 could only start overlong forms, so two-byte leads begin at C2.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, before its bytes are read.
        if (length - i <= extra) return false;
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// The result points into name. With a length given, the extension ends where that length ends, not
// necessarily at a zero.
const char* FindFileExtension(const char* name, uint32_t length) {
    if (name == nullptr) return nullptr;
    const size_t n = length != 0 ? length : std::strlen(name);
    if (n < 2) return nullptr;
    size_t dot = n;
    size_t slash = n;
    for (size_t i = 0; i < n; ++i) {
        if (name[i] == '.') dot = i;
        if (name[i] == '/') slash = i;
    }
    // The value n stands for "not found". A name that starts with its only dot or ends with a dot
    // has no extension.
    if (dot == n || dot == 0 || dot + 1 >= n) return nullptr;
    // A dot in a folder name does not count: a.b/c gives null.
    if (slash != n && slash > dot) return nullptr;
    return name + dot + 1;
}

// Reads single bytes so that the file stops right after the zero. The end of the file also closes
// the text. A result equal to maximum means that no zero was stored.
uint32_t ReadCString(char* buffer, uint32_t maximum, ovix::IFile* file) {
    for (uint32_t i = 0; i < maximum; ++i) {
        char c;
        if (file->Read(&c, 1) != 1) {
            buffer[i] = 0;
            return i;
        }
        buffer[i] = c;
        if (c == 0) return i;
    }
    return maximum;
}

}  // namespace ovix::sfx::tags
