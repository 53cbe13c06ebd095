#pragma once
// Owned strings of the foundation and the conversions between text and numbers.
//
// fstring<char> holds 8-bit text (normally UTF-8), fstring<unsigned short> holds UTF-16 code
// units. A string owns its buffer exactly: `size` counts the units in use including the
// terminating zero, there is no spare capacity, and every change of length reallocates.
// Operations never report an allocation failure: when a buffer cannot be had the string
// becomes empty (data null, size 0).
//
// Threads: a string is a plain value; one thread at a time may change it. Its buffer comes
// from the calling thread's memory pool and may be freed by any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "oxalib/debug.h"
#include "oxalib/hash.h"

namespace oxa::os {

// A 16-byte GUID as it lies in memory; data1 to data3 in the machine's (little-endian) order.
struct guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
static_assert(sizeof(guid) == 16);

}  // namespace oxa::os

namespace oxa::strings {

template <typename T>
class fstring {
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, unsigned short>,
                  "fstring holds 8-bit or 16-bit units");
    // The members for one unit size spell their condition out instead of naming these:
    // clang 14 matches no out-of-line definition whose requires-clause names a member.
    static constexpr bool k8 = std::is_same_v<T, char>;
    static constexpr bool k16 = std::is_same_v<T, unsigned short>;

public:
    using value_type = T;

    // Null exactly when size is 0; otherwise data[size - 1] is the terminator.
    T* data = nullptr;
    // Units in use including the terminator.
    std::uint32_t size = 0;

    // The longest text a string can hold, in units.
    static constexpr std::size_t max_length = 0xFFFFFFFEu;

    fstring() noexcept = default;
    fstring(const fstring& other) noexcept { assign(other.data, other.length()); }
    fstring(fstring&& other) noexcept : data(other.data), size(other.size) {
        other.data = nullptr;
        other.size = 0;
    }
    fstring& operator=(const fstring& other) noexcept { return assign(other.data, other.length()); }
    fstring& operator=(fstring&& other) noexcept;
    ~fstring();

    std::uint32_t length() const noexcept { return size ? size - 1 : 0; }
    bool empty() const noexcept { return size <= 1; }
    // The text, or an empty text when there is no buffer; valid until the next change.
    const T* c_str() const noexcept {
        static constexpr T kEmpty[1] = {0};
        return data ? data : kEmpty;
    }

    // Replaces the content with `length` units of `text`. A null text frees the buffer; an
    // empty non-null text leaves a one-unit buffer. The text may lie inside this string.
    fstring& assign(const T* text, std::size_t length) noexcept;
    // Replaces the content with the units [first, last). An empty range frees the buffer; a
    // range that starts inside this string and ends beyond it is cut at the string's end.
    // (A template only so that a literal 0 length never picks this form.)
    template <typename P>
    requires(std::is_same_v<P, const T*> ||
             std::is_same_v<P, T*>) fstring& assign(const T* first, P last) noexcept {
        return assign_range(first, last);
    }
    // Appends `length` units of `text` (which may lie inside this string); null or 0 is a no-op.
    fstring& append(const T* text, std::size_t length) noexcept;
    // Sets the length to n: shrinking cuts, growing fills the new units with zeros.
    fstring& resize(std::size_t n) noexcept;
    // 16-bit form: growing fills the new units with `fill`.
    fstring& resize(std::size_t n, T fill) noexcept requires std::is_same_v<T, unsigned short>;
    // Removes white space at both ends; a string of white space only is freed.
    fstring& trim() noexcept;

    // Number appends: decimal without padding, hexadecimal in fixed-width upper case.
    fstring& append_uint8(std::uint8_t value) noexcept requires std::is_same_v<T, char>;
    fstring& append_uint16(std::uint16_t value) noexcept;
    fstring& append_int32(std::int32_t value) noexcept;
    fstring& append_uint32(std::uint32_t value) noexcept;
    fstring& append_int64(std::int64_t value) noexcept;
    fstring& append_uint64(std::uint64_t value) noexcept requires std::is_same_v<T, char>;
    fstring& append_bool(bool value) noexcept requires std::is_same_v<T, char>;
    fstring& append_hex32(std::uint32_t value) noexcept requires std::is_same_v<T, unsigned short>;
    // Float texts as float_to_text / double_to_text write them (values within epsilon of 0
    // are written as 0); the trimmed forms drop trailing zeros and a trailing point.
    fstring& append_float(float value) noexcept;
    fstring& append_double(double value) noexcept requires std::is_same_v<T, char>;
    fstring& append_float_trimmed(float value) noexcept requires std::is_same_v<T, char>;
    fstring& append_double_trimmed(double value) noexcept requires std::is_same_v<T, char>;

    // Replaces the content with the formatted text (see format.h for the directives).
    OXA_PRINTF_FORMAT(2, 3)
    fstring& format(const char* fmt, ...) noexcept requires std::is_same_v<T, char>;

    // Conversions between the 8-bit and 16-bit forms; defined with the text encodings.
    fstring& assign_utf16(const unsigned short* units,
                          std::size_t count) noexcept requires std::is_same_v<T, char>;
    fstring& append_utf16(const unsigned short* units,
                          std::size_t count) noexcept requires std::is_same_v<T, char>;
    bool assign_utf8(const char* text,
                     std::size_t count) noexcept requires std::is_same_v<T, unsigned short>;
    fstring& assign_codepage(const char* bytes,
                             std::size_t count) noexcept requires std::is_same_v<T, unsigned short>;

private:
    fstring& assign_range(const T* first, const T* last) noexcept;
    // Both resize forms: growing fills the new units with `fill`.
    fstring& resize_filled(std::size_t n, T fill) noexcept;
    // Appends number text built in a small stack buffer, with one reallocation.
    fstring& append_ascii(const char* text, std::size_t length) noexcept;
    // Reallocates to `units` units; on failure frees the buffer and empties the string.
    bool reallocate(std::size_t units) noexcept;
    void release() noexcept;
};

extern template class fstring<char>;
extern template class fstring<unsigned short>;

// Owned texts with the layout and operations of the standard library's strings, used as keys
// of hash maps and elements of the lock-carrying containers.
template <typename T>
class ow_string : public std::basic_string<T> {
public:
    using std::basic_string<T>::basic_string;
    using std::basic_string<T>::operator=;
    ow_string() = default;
    ow_string(const std::basic_string<T>& s) : std::basic_string<T>(s) {}
    ow_string(std::basic_string<T>&& s) noexcept : std::basic_string<T>(std::move(s)) {}

    // Hash of the units (without the terminator) by oxa::hash::hash_bytes.
    struct _hash_func {
        std::size_t operator()(const std::basic_string<T>& s) const noexcept {
            return oxa::hash::hash_bytes(s.data(),
                                         static_cast<std::uint32_t>(s.size() * sizeof(T)));
        }
    };
};

// ---- text to number -------------------------------------------------------------------------
// All take a zero-terminated text; a null pointer gives 0 (false). They never fail: they
// return what they read, 0 when no digit was read.

// "#" or "$" prefix, or "0x"/"0X" as the very first units: hexadecimal (taken bit for bit for
// the signed forms); otherwise decimal.
std::int32_t to_int32(const char* text) noexcept;
std::uint32_t to_uint32(const char* text) noexcept;
std::int64_t to_int64(const char* text) noexcept;
std::uint64_t to_uint64(const char* text) noexcept;
std::int32_t to_int32_u16(const unsigned short* text) noexcept;
std::uint32_t to_uint32_u16(const unsigned short* text) noexcept;
std::int64_t to_int64_u16(const unsigned short* text) noexcept;
std::uint64_t to_uint64_u16(const unsigned short* text) noexcept;

// Hexadecimal digits from the first unit; all ones when the value does not fit.
std::uint32_t hex_to_uint32(const char* text) noexcept;
std::uint64_t hex_to_uint64(const char* text) noexcept;
std::uint32_t hex_to_uint32_u16(const unsigned short* text) noexcept;
std::uint64_t hex_to_uint64_u16(const unsigned short* text) noexcept;

// Decimal after blanks (0x20) and one optional sign; saturating.
std::int32_t dec_to_int32(const char* text) noexcept;
std::uint32_t dec_to_uint32(const char* text) noexcept;
std::int64_t dec_to_int64(const char* text) noexcept;
std::uint64_t dec_to_uint64(const char* text) noexcept;
std::int32_t dec_to_int32_u16(const unsigned short* text) noexcept;
std::uint32_t dec_to_uint32_u16(const unsigned short* text) noexcept;
std::int64_t dec_to_int64_u16(const unsigned short* text) noexcept;
std::uint64_t dec_to_uint64_u16(const unsigned short* text) noexcept;

// "0..." is false, "1..." true, otherwise true only for "true" or "yes" in any case.
bool to_bool(const char* text) noexcept;
bool to_bool_u16(const unsigned short* text) noexcept;

// Decimal number with "." or "," as the point; an exponent ("e", optional "-") only after a
// point. Text after the number is ignored.
float to_float(const char* text) noexcept;
float to_float_u16(const unsigned short* text) noexcept;
double to_double_u16(const unsigned short* text) noexcept;

// Layout 8-4-4-4-12 of hexadecimal digits; all zeros unless the text is 36 characters long.
oxa::os::guid to_guid(const char* text) noexcept;

// ---- number to text -------------------------------------------------------------------------
// Fill a caller's buffer of 128 units (terminated) and return the number of units written
// before the terminator. Digits are truncated, never rounded: 0.5f gives "0.500000", 12.25f
// "12.25000", 1234567.0f "1234567.".
constexpr std::size_t float_text_units = 128;
std::size_t float_to_text(float value, char* buffer) noexcept;
std::size_t double_to_text(double value, char* buffer) noexcept;
std::size_t float_to_text_u16(float value, unsigned short* buffer) noexcept;

// Appends to a std::string (may throw std::bad_alloc like any std::string growth).
void append_uint16(std::string& out, std::uint16_t value);
void append_int32(std::string& out, std::int32_t value);
void append_uint32(std::string& out, std::uint32_t value);
void append_int64(std::string& out, std::int64_t value);
void append_uint64(std::string& out, std::uint64_t value);
void append_float(std::string& out, float value);
void append_bool(std::string& out, bool value);
void append_hex8(std::string& out, std::uint8_t value);
void append_hex32(std::string& out, std::uint32_t value);
void append_hex64(std::string& out, std::uint64_t value);

}  // namespace oxa::strings
