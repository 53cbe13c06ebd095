#pragma once
// Character-level text helpers: simple case mapping (Unicode 4.1 simple case folding),
// white space, trimming, splitting, case-insensitive equality, text lengths and the UTF-16 to
// UTF-8 conversion that the tag readers and the player share.
//
// Threads: all tables are constant; every function may run on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oxa::strings {

// Folded (lower-case) form of a code point, or the code point when it has none.
std::int32_t char_to_lower(std::int32_t code_point) noexcept;
// Capital form of a code point, or the code point when it has none.
std::int32_t char_to_upper(std::int32_t code_point) noexcept;
// True for 9-13, 32, U+00A0, U+1680, U+2000-U+200F, U+2028, U+2029, U+202F, U+205F, U+3000,
// U+FEFF.
bool is_space(std::int32_t code_point) noexcept;

// Removes white space (tab, LF, VT, FF, CR, space) at both ends, in place.
std::string& trim(std::string& text);

// Cuts `text` at every `separator` (a zero character ends the text); empty pieces between
// separators are kept, a trailing separator adds no empty last piece. `out` is cleared first.
std::vector<std::string>& split(const std::string& text, char separator,
                                std::vector<std::string>& out);

// Empties `ranges`, then adds one [begin, end) range, without copying, for every stretch of
// the zero-terminated `text` that ends at `separator` or at the terminator: two separators in
// a row give an empty range, a separator just before the terminator gives no empty last range,
// a null or empty text none. When memory runs out the ranges found so far stay.
template <class T>
void split_to_ranges(const T* text, T separator,
                     std::vector<std::pair<const T*, const T*>>& ranges) noexcept {
    ranges.clear();
    if (text == nullptr) return;
    try {
        const T* begin = text;
        const T* p = text;
        for (; *p != 0; ++p) {
            if (*p == separator) {
                ranges.emplace_back(begin, p);
                begin = p + 1;
            }
        }
        if (p != begin) ranges.emplace_back(begin, p);
    } catch (...) {
        // Out of memory: the ranges found so far stay.
    }
}

// Appends the UTF-8 form of `count` UTF-16 units (host order, a byte-order mark is a character
// like any other) to `out`. Input with an unpaired surrogate appends nothing; when memory runs
// out `out` is emptied.
void append_utf16_as_utf8(std::string& out, const unsigned short* units,
                          std::size_t count) noexcept;

// True when the first n characters are equal after character folding (ASCII letters only in
// 8-bit text). With n 0 or a null text: true only when both refer to the same memory.
bool equal_no_case_n(const std::string& a, const char* b, std::size_t n) noexcept;
// True when both texts are equal ignoring ASCII case; two nulls are equal.
bool equals_nocase(const char* a, const char* b) noexcept;

// Prefix and suffix tests ignoring case. An empty prefix or suffix is found in every text.
// Two folding rules, because the callers' texts differ:
// - `starts_with_nocase`, `ends_with_nocase`: 8-bit text of any encoding (UTF-8 names, keys,
//   URLs, MIME types); only ASCII letters fold, every byte above 127 stays as it is, so that
//   no byte of a multi-byte sequence ever matches another.
// - `starts_with_nocase_utf16`: each UTF-16 unit folds through char_to_lower, so "\u212Aey"
//   starts with "key" as the tag readers want.
// - `starts_with_nocase_latin1`, `ends_with_nocase_latin1`: each byte is a Latin-1 character
//   and folds through char_to_lower ("\xC9T\xC9" ends with "\xE9t\xE9"), for the callers
//   that have always matched so: FreeType's family names (Latin-1 in Type 1, BDF and PCF
//   fonts) and the player's folder lists.
bool starts_with_nocase(std::string_view text, std::string_view prefix) noexcept;
bool ends_with_nocase(std::string_view text, std::string_view suffix) noexcept;
// `prefix` is ASCII (other bytes are taken as Latin-1 characters); `text` may be null when
// `length` is 0.
bool starts_with_nocase_utf16(const unsigned short* text, std::size_t length,
                              std::string_view prefix) noexcept;
bool starts_with_nocase_latin1(std::string_view text, std::string_view prefix) noexcept;
bool ends_with_nocase_latin1(std::string_view text, std::string_view suffix) noexcept;

// Units before the terminator of zero-terminated 8-, 16- and 32-bit texts.
std::size_t length(const char* text) noexcept;
std::size_t length_u16(const unsigned short* text) noexcept;
std::size_t length_u32(const std::uint32_t* text) noexcept;

}  // namespace oxa::strings
