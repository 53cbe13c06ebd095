/*
 * Converts dialog text between UTF-16 and UTF-8 and fetches localised text as UTF-8; the pointer
 * casts rely on char16_t and unsigned short having the same width.
 */
#include "ui/dialogs/library_dialog.h"

#include "util/text.h"

namespace ovix::mp {

std::string TextEntryUtf8(const char16_t* text) {
    // Counts code units, not characters; the text must be non-null and zero-terminated.
    size_t n = 0;
    while (text[n] != 0) ++n;
    std::string utf8;
    util::Utf16ToUtf8(utf8, reinterpret_cast<const unsigned short*>(text), n);
    return utf8;
}

std::u16string TextEntryUtf16(const std::string& utf8) {
    const WString wide = util::WideFromUtf8(utf8.c_str());
    return std::u16string(reinterpret_cast<const char16_t*>(wide.c_str()), wide.length());
}

std::string LocalizedUtf8(const char* key) { return util::ToUtf8(LocalizedText(key)); }

}  // namespace ovix::mp
