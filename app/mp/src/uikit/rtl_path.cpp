/*
 * Looks for an Arabic character in the whole path first, then splits the path at its own
 * separator, shapes each component whose first deciding character is right to left, and joins the
 * parts again. Paths that fail the first scan return before anything is converted or allocated
 * here.
 */
#include "uikit/rtl_path.h"

#include <string>
#include <vector>

#include "gfx/image/rtl_text.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::util {

namespace {

// Presentation forms (0xFB50 and up) count too, so text already shaped into them passes this test
// again.
bool IsArabicRange(unsigned short c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFC);
}

// Wider than IsArabicRange by the Hebrew blocks; a purely Hebrew path therefore never gets this
// far.
bool IsRtlStrong(unsigned short c) {
    return (c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFB4F) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

// Digits, ASCII letters, ASCII punctuation and space, and the full-width
// punctuation: characters that do not decide a component's direction here.
bool IsNeutral(unsigned short c) {
    if (c >= '0' && c <= '9') return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if ((c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
        (c >= 0x7B && c <= 0x7E))
        return true;
    // Full-width digits and letters lie in the gaps, so they do decide a direction.
    return (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
           (c >= 0xFF3B && c <= 0xFF40);
}

}  // namespace

void ShapeRtlPath(WString& path) {
    const std::size_t n = path.length();
    bool arabic = false;
    for (std::size_t i = 0; i < n && !arabic; ++i) arabic = IsArabicRange(path.data[i]);
    if (!arabic) return;

    const std::string utf8 = ToUtf8(path);
    const auto separator =
        static_cast<unsigned short>(ovix::mp::fs::GetPathSeparator(utf8.c_str()));
    std::vector<WString> parts;
    SplitWideAt(path, separator, parts);
    WString joined;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        WString& part = parts[p];
        const std::size_t count = part.length();
        // Only the first non-neutral character counts: "01 abc" before an Arabic word is skipped
        // and the component is shaped, while a leading Cyrillic letter leaves it alone.
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned short c = part.data[i];
            if (IsNeutral(c)) continue;
            if (IsRtlStrong(c))
                ovix::gfx::ShapeAndReorderText(part.data, static_cast<uint32_t>(count));
            break;
        }
        if (p > 0) joined.append(&separator, 1);
        // Uses the length taken before shaping, which works in place on that many characters.
        joined.append(part.c_str(), count);
    }
    path = std::move(joined);
}

}  // namespace ovix::mp::util
