// Case mapping, white space, trimming, splitting, case-insensitive equality, prefix and suffix
// tests, and lengths.

#include "oxalib/text.h"

#include <utf8.h>

#include <cstring>
#include <iterator>

namespace oxa::strings {

namespace {

struct CasePair {
    std::uint32_t capital;
    std::uint32_t folded;
};

#include "strings/case_tables.inc"

// Binary search of a table sorted by one column; answers the other column or `fallback`.
template <std::size_t N>
std::int32_t find_pair(const CasePair (&table)[N], std::uint32_t key, bool by_capital,
                       std::int32_t fallback) {
    std::size_t lo = 0;
    std::size_t hi = N;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const std::uint32_t k = by_capital ? table[mid].capital : table[mid].folded;
        if (k < key) {
            lo = mid + 1;
        } else if (k > key) {
            hi = mid;
        } else {
            return static_cast<std::int32_t>(by_capital ? table[mid].folded : table[mid].capital);
        }
    }
    return fallback;
}

bool is_ascii_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The two folding rules of the prefix and suffix tests, on a unit taken as a code point.
std::uint32_t fold_ascii(std::uint32_t unit) {
    return unit >= 'A' && unit <= 'Z' ? unit + 32 : unit;
}
std::uint32_t fold_code_point(std::uint32_t unit) {
    return unit < 0x80 ? fold_ascii(unit)
                       : static_cast<std::uint32_t>(char_to_lower(static_cast<std::int32_t>(unit)));
}

// Bytes are unsigned, so that a byte above 127 is the Latin-1 character of that number.
std::uint32_t code_unit(char c) { return static_cast<unsigned char>(c); }
std::uint32_t code_unit(unsigned short u) { return u; }

// The one loop behind every prefix and suffix test: `n` units of `text` against `n` bytes.
template <class Unit, class Fold>
bool equal_folded(const Unit* text, const char* bytes, std::size_t n, Fold fold) {
    for (std::size_t i = 0; i < n; ++i) {
        if (fold(code_unit(text[i])) != fold(code_unit(bytes[i]))) return false;
    }
    return true;
}

typedef std::uint64_t __attribute__((__may_alias__)) AliasWord;

// Word-at-a-time length: single units until the pointer is 8-byte aligned, then whole words.
// Reading a whole aligned word never crosses a page, so it cannot fault past the terminator.
template <typename U>
__attribute__((no_sanitize("address"))) std::size_t word_length(const U* text) {
    if (text == nullptr) return 0;
    const U* p = text;
    while (reinterpret_cast<std::uintptr_t>(p) % 8 != 0) {
        if (*p == 0) return static_cast<std::size_t>(p - text);
        ++p;
    }
    constexpr unsigned kBits = sizeof(U) * 8;
    constexpr std::uint64_t kUnit = (kBits == 8)    ? 0x0101010101010101ull
                                    : (kBits == 16) ? 0x0001000100010001ull
                                                    : 0x0000000100000001ull;
    constexpr std::uint64_t kHigh = kUnit << (kBits - 1);
    for (;; p += 8 / sizeof(U)) {
        const std::uint64_t w = *reinterpret_cast<const AliasWord*>(p);
        if (((w - kUnit) & ~w & kHigh) != 0) break;
    }
    while (*p != 0) ++p;
    return static_cast<std::size_t>(p - text);
}

}  // namespace

std::int32_t char_to_lower(std::int32_t code_point) noexcept {
    if (code_point < 0) return code_point;
    const auto key = static_cast<std::uint32_t>(code_point);
    const std::int32_t folded = find_pair(kFoldTable, key, true, -1);
    if (folded >= 0) return folded;
    return find_pair(kGreekTable, key, true, code_point);
}

std::int32_t char_to_upper(std::int32_t code_point) noexcept {
    if (code_point < 0) return code_point;
    const auto key = static_cast<std::uint32_t>(code_point);
    const std::int32_t capital = find_pair(kUpperTable, key, false, -1);
    if (capital >= 0) return capital;
    return find_pair(kGreekTable, key, false, code_point);
}

bool is_space(std::int32_t c) noexcept {
    if (c <= 0x20) return c == 0x20 || (c >= 9 && c <= 13);
    if (c < 0x2000) return c == 0xA0 || c == 0x1680;
    if (c <= 0x200F) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string& trim(std::string& text) {
    std::size_t last = text.size();
    while (last > 0 && is_ascii_space(text[last - 1])) --last;
    std::size_t first = 0;
    while (first < last && is_ascii_space(text[first])) ++first;
    text.erase(last);
    text.erase(0, first);
    return text;
}

std::vector<std::string>& split(const std::string& text, char separator,
                                std::vector<std::string>& out) {
    out.clear();
    // A zero character inside the text ends it.
    const char* p = text.c_str();
    const char* end = p + std::strlen(p);
    while (p < end) {
        const char* q = static_cast<const char*>(std::memchr(p, separator, end - p));
        if (q == nullptr) q = end;
        out.emplace_back(p, q);
        p = q + 1;
    }
    return out;
}

bool equal_no_case_n(const std::string& a, const char* b, std::size_t n) noexcept {
    const char* pa = a.c_str();
    if (n == 0 || b == nullptr) return pa == b;
    for (std::size_t i = 0; i < n; ++i) {
        const char ca = pa[i];
        const char cb = b[i];
        if (ascii_lower(ca) != ascii_lower(cb)) return false;
        if (ca == 0) return true;
    }
    return true;
}

bool equals_nocase(const char* a, const char* b) noexcept {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    for (;; ++a, ++b) {
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
        if (*a == 0) return true;
    }
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() &&
           equal_folded(text.data(), prefix.data(), prefix.size(), fold_ascii);
}

bool ends_with_nocase(std::string_view text, std::string_view suffix) noexcept {
    return text.size() >= suffix.size() && equal_folded(text.data() + text.size() - suffix.size(),
                                                        suffix.data(), suffix.size(), fold_ascii);
}

bool starts_with_nocase_utf16(const unsigned short* text, std::size_t length,
                              std::string_view prefix) noexcept {
    return length >= prefix.size() &&
           equal_folded(text, prefix.data(), prefix.size(), fold_code_point);
}

bool starts_with_nocase_latin1(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() &&
           equal_folded(text.data(), prefix.data(), prefix.size(), fold_code_point);
}

bool ends_with_nocase_latin1(std::string_view text, std::string_view suffix) noexcept {
    return text.size() >= suffix.size() &&
           equal_folded(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size(),
                        fold_code_point);
}

std::size_t length(const char* text) noexcept { return word_length(text); }
std::size_t length_u16(const unsigned short* text) noexcept { return word_length(text); }
std::size_t length_u32(const std::uint32_t* text) noexcept { return word_length(text); }

void append_utf16_as_utf8(std::string& out, const unsigned short* units,
                          std::size_t count) noexcept {
    if (units == nullptr || count == 0) return;
    // Pairing check first, so that invalid input leaves `out` as it was.
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned short u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return;
        }
    }
    try {
        out.reserve(out.size() + 3 * count);
        utf8::unchecked::utf16to8(units, units + count, std::back_inserter(out));
    } catch (...) {
        out.clear();
    }
}

}  // namespace oxa::strings
