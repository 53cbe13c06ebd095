#pragma once
// Character-level text helpers: simple case mapping (Unicode 4.1 simple case folding),
// white space, trimming, splitting, case-insensitive equality, text lengths and the UTF-16 to
// UTF-8 conversion that the tag readers and the player share.
//
// Threads: all tables are constant; every function may run on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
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

// Units before the terminator of zero-terminated 8-, 16- and 32-bit texts.
std::size_t length(const char* text) noexcept;
std::size_t length_u16(const unsigned short* text) noexcept;
std::size_t length_u32(const std::uint32_t* text) noexcept;

}  // namespace oxa::strings
