#include "ui/dialogs/library_dialog.h"

#include "util/text.h"

namespace ovix::mp {

std::string TextEntryUtf8(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    std::string utf8;
    util::Utf16ToUtf8(utf8, reinterpret_cast<const unsigned short*>(text), n);
    return utf8;
}

}  // namespace ovix::mp
