// Owned strings: buffer management, trimming and the number appends.

#include "oxalib/fstring.h"

#include <cstdint>
#include <cstring>

#include "oxalib/text.h"
#include "strings/number_text.h"
#include "strings/string_buffer.h"

namespace oxa::strings {

namespace {

// True when p points into [first, first + n).
template <typename T>
bool points_into(const T* p, const T* first, std::size_t n) {
    // Compared as integers because ordering pointers into unrelated buffers is unspecified in C++.
    // The end is excluded, so with n of 0, or p at the terminator, the answer is false.
    auto a = reinterpret_cast<std::uintptr_t>(p);
    auto b = reinterpret_cast<std::uintptr_t>(first);
    return first != nullptr && a >= b && a < b + n * sizeof(T);
}

// The range 9 to 13 runs from tab to carriage return. Bytes above 0x7F fail both tests whether
// char is signed or not, so UTF-8 sequences are not cut.
bool is_trim_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_trim_space(unsigned short c) { return is_space(c); }

}  // namespace

template <typename T>
fstring<T>& fstring<T>::operator=(fstring&& other) noexcept {
    // Without this test a self-move would free the very buffer it is about to take over.
    if (this != &other) {
        release();
        data = other.data;
        size = other.size;
        // Ownership has moved: the source must forget the buffer, or its destructor would free it
        // a second time.
        other.data = nullptr;
        other.size = 0;
    }
    return *this;
}

template <typename T>
fstring<T>::~fstring() {
    release();
}

// Leaves the empty state, null and 0, so a repeated call does nothing. The failure paths of the
// other methods end here too.
template <typename T>
void fstring<T>::release() noexcept {
    if (data != nullptr) {
        if constexpr (k8) {
            detail::buffer_free8(data);
        } else {
            detail::buffer_free16(data);
        }
    }
    data = nullptr;
    size = 0;
}

// Here units counts the terminator, and size stores that count. On false the string has already
// been emptied, so a caller must return without touching data. On true the caller still has to
// write the terminator.
template <typename T>
bool fstring<T>::reallocate(std::size_t units) noexcept {
    // Callers pass units >= 1; a text longer than max_length cannot be held.
    if (units - 1 > max_length) {
        release();
        return false;
    }
    void* p;
    if constexpr (k8) {
        p = detail::buffer_reallocate8(data, units);
    } else {
        // This call takes bytes, not units: a text of 4 units needs 5 with its terminator, so 10
        // bytes.
        p = detail::buffer_reallocate16(data, units * sizeof(T));
    }
    // The result went into p, not data, so release still has the old pointer to free.
    if (p == nullptr) {
        release();
        return false;
    }
    data = static_cast<T*>(p);
    size = static_cast<std::uint32_t>(units);
    return true;
}

template <typename T>
fstring<T>& fstring<T>::assign(const T* text, std::size_t length) noexcept {
    // Null empties the string whatever the length says; append, by contrast, ignores a null text.
    if (text == nullptr) {
        release();
        return *this;
    }
    const std::size_t current = this->length();
    if (points_into(text, data, current)) {
        // A part of this string: never read past its own text. The same text is left as it
        // is; a strictly shorter part moves down in place and the buffer shrinks.
        const std::size_t available = current - static_cast<std::size_t>(text - data);
        // For "abcdef" with text at data + 2 and length 10, available is 4: "cdef" moves to the
        // front, the terminator goes to index 4 and the buffer shrinks to 5 units.
        if (length > available) length = available;
        // Equal lengths are possible here only when text is data itself, so there is nothing to
        // move.
        if (length == current) return *this;
        // Source and target can overlap, which memcpy does not allow. The move and the terminator
        // must come before the shrink, which may cut off or relocate the old tail.
        std::memmove(data, text, length * sizeof(T));
        data[length] = 0;
        reallocate(length + 1);
        return *this;
    }
    // A text of equal length reuses the buffer; its terminator is already in place, so only the
    // units before it are copied.
    if (data != nullptr && length == current) {
        std::memcpy(data, text, length * sizeof(T));
        return *this;
    }
    if (length > max_length) {
        release();
        return *this;
    }
    if (!reallocate(length + 1)) return *this;
    if (length) std::memcpy(data, text, length * sizeof(T));
    data[length] = 0;
    return *this;
}

// Takes the half-open range [first, last). A null end, an empty range or a reversed one empties
// the string and frees its buffer.
template <typename T>
fstring<T>& fstring<T>::assign_range(const T* first, const T* last) noexcept {
    if (first == nullptr || last == nullptr ||
        reinterpret_cast<std::uintptr_t>(last) <= reinterpret_cast<std::uintptr_t>(first)) {
        release();
        return *this;
    }
    std::size_t n = static_cast<std::size_t>(last - first);
    const std::size_t current = length();
    if (points_into(first, data, current)) {
        const std::size_t available = current - static_cast<std::size_t>(first - data);
        if (n > available) n = available;
    }
    return assign(first, n);
}

template <typename T>
fstring<T>& fstring<T>::append(const T* text, std::size_t length) noexcept {
    if (text == nullptr || length == 0) return *this;
    const std::size_t current = this->length();
    const bool inside = points_into(text, data, current);
    std::size_t offset = 0;
    if (inside) {
        // Remember where the part lies: the reallocation may move the buffer.
        offset = static_cast<std::size_t>(text - data);
        if (length > current - offset) length = current - offset;
    }
    // Written as a subtraction so that current + length cannot wrap around. A result that would be
    // too long discards the existing text as well.
    if (length > max_length - current) {
        release();
        return *this;
    }
    if (!reallocate(current + length + 1)) return *this;
    // The part ends at or before current, where the target starts, so memcpy is enough. Appending
    // data + 1 with length 5 to "abc" is cut to 2 units, and "bc" lands at index 3, giving
    // "abcbc".
    const T* source = inside ? data + offset : text;
    std::memcpy(data + current, source, length * sizeof(T));
    data[current + length] = 0;
    return *this;
}

template <typename T>
fstring<T>& fstring<T>::resize_filled(std::size_t n, T fill) noexcept {
    const std::size_t current = length();
    if (n == current) return *this;
    if (n > max_length) {
        release();
        return *this;
    }
    // When shrinking, the buffer is cut first, the fill loop does not run, and the terminator
    // replaces a former text unit: "hello" cut to 3 keeps 4 units and index 3 becomes 0.
    if (!reallocate(n + 1)) return *this;
    for (std::size_t i = current; i < n; ++i) data[i] = fill;
    data[n] = 0;
    return *this;
}

template <typename T>
fstring<T>& fstring<T>::resize(std::size_t n) noexcept {
    // The added units are zeros that count towards size, so a reader that stops at the first zero
    // sees only the earlier text.
    return resize_filled(n, T(0));
}

template <typename T>
fstring<T>& fstring<T>::resize(std::size_t n,
                               T fill) noexcept requires std::is_same_v<T, unsigned short> {
    return resize_filled(n, fill);
}

template <typename T>
fstring<T>& fstring<T>::trim() noexcept {
    const std::size_t current = length();
    if (current == 0) return *this;
    std::size_t first = 0;
    while (first < current && is_trim_space(data[first])) ++first;
    // Nothing but blanks: the buffer is freed rather than kept for an empty text.
    if (first == current) {
        release();
        return *this;
    }
    std::size_t last = current;
    while (last > first && is_trim_space(data[last - 1])) --last;
    if (first == 0 && last == current) return *this;
    // The range lies in this string's own buffer, so assign shifts it down in place: "  ab " gives
    // first 2 and last 4, and "ab" ends up in 3 units.
    return assign_range(data + first, data + last);
}

// For 16-bit strings the text is widened on the stack first, so length must not exceed
// float_text_units; the loop does not check it.
template <typename T>
fstring<T>& fstring<T>::append_ascii(const char* text, std::size_t length) noexcept {
    if constexpr (k8) {
        return append(text, length);
    } else {
        unsigned short wide[float_text_units];
        // Going through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
        // 0xFFE9.
        for (std::size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(text[i]);
        return append(wide, length);
    }
}

template <typename T>
fstring<T>& fstring<T>::append_uint8(std::uint8_t value) noexcept requires std::is_same_v<T, char> {
    return append_uint32(value);
}

template <typename T>
fstring<T>& fstring<T>::append_uint16(std::uint16_t value) noexcept {
    return append_uint32(value);
}

template <typename T>
fstring<T>& fstring<T>::append_int32(std::int32_t value) noexcept {
    return append_int64(value);
}

template <typename T>
fstring<T>& fstring<T>::append_uint32(std::uint32_t value) noexcept {
    char buffer[detail::kNumberTextUnits];
    // The cast picks the unsigned overload; a plain 32-bit argument would be ambiguous between the
    // two.
    const char* text = detail::decimal_text(static_cast<std::uint64_t>(value), buffer);
    // Digits are right-aligned without a terminator, so the length is the distance to the buffer's
    // end: 1234 fills units 28 to 31 and gives 32 - 28 = 4.
    return append_ascii(text, static_cast<std::size_t>(buffer + sizeof(buffer) - text));
}

template <typename T>
fstring<T>& fstring<T>::append_int64(std::int64_t value) noexcept {
    char buffer[detail::kNumberTextUnits];
    const char* text = detail::decimal_text(value, buffer);
    return append_ascii(text, static_cast<std::size_t>(buffer + sizeof(buffer) - text));
}

template <typename T>
fstring<T>& fstring<T>::append_uint64(
    std::uint64_t value) noexcept requires std::is_same_v<T, char> {
    char buffer[detail::kNumberTextUnits];
    const char* text = detail::decimal_text(value, buffer);
    return append_ascii(text, static_cast<std::size_t>(buffer + sizeof(buffer) - text));
}

template <typename T>
fstring<T>& fstring<T>::append_bool(bool value) noexcept requires std::is_same_v<T, char> {
    return append_ascii(value ? "1" : "0", 1);
}

template <typename T>
fstring<T>& fstring<T>::append_hex32(
    std::uint32_t value) noexcept requires std::is_same_v<T, unsigned short> {
    char buffer[8];
    detail::hex_text(value, buffer, 8);
    return append_ascii(buffer, 8);
}

// Tiny values lose their sign along with their digits: -1e-8f is clamped and appended as
// "0.000000". A NaN fails both clamp comparisons and comes out as "nan".
template <typename T>
fstring<T>& fstring<T>::append_float(float value) noexcept {
    char buffer[float_text_units];
    const std::size_t n = float_to_text(detail::clamp_epsilon(value), buffer);
    return append_ascii(buffer, n);
}

template <typename T>
fstring<T>& fstring<T>::append_double(double value) noexcept requires std::is_same_v<T, char> {
    char buffer[float_text_units];
    const std::size_t n = double_to_text(detail::clamp_epsilon(value), buffer);
    return append_ascii(buffer, n);
}

// Same text as append_float, shortened before the append: 1.5f goes from "1.500000" to "1.5", and
// 2.0f from "2.000000" to "2".
template <typename T>
fstring<T>& fstring<T>::append_float_trimmed(
    float value) noexcept requires std::is_same_v<T, char> {
    char buffer[float_text_units];
    const std::size_t n = float_to_text(detail::clamp_epsilon(value), buffer);
    return append_ascii(buffer, detail::trimmed_length(buffer, n));
}

template <typename T>
fstring<T>& fstring<T>::append_double_trimmed(
    double value) noexcept requires std::is_same_v<T, char> {
    char buffer[float_text_units];
    const std::size_t n = double_to_text(detail::clamp_epsilon(value), buffer);
    return append_ascii(buffer, detail::trimmed_length(buffer, n));
}

// The 8-bit-only members above append through append_ascii too: some compilers (clang 14)
// instantiate every member here, constraints or not, so each body must compile for both.
template class fstring<char>;
// The member bodies live in this source file, so other sources can link only against these two
// unit types.
template class fstring<unsigned short>;

// ---- appends to std::string ------------------------------------------------------------------

namespace {

void append_decimal(std::string& out, std::uint64_t value) {
    char buffer[detail::kNumberTextUnits];
    const char* text = detail::decimal_text(value, buffer);
    out.append(text, static_cast<std::size_t>(buffer + sizeof(buffer) - text));
}

// Kept apart from append_decimal because a negative value converted to unsigned would print as a
// huge number: -1 would become 18446744073709551615.
void append_signed(std::string& out, std::int64_t value) {
    char buffer[detail::kNumberTextUnits];
    const char* text = detail::decimal_text(value, buffer);
    out.append(text, static_cast<std::size_t>(buffer + sizeof(buffer) - text));
}

// The type of value fixes the width, leading zeros included: 10 gives "0A" as 8 bits and
// "0000000A" as 32 bits.
template <typename U>
void append_hex(std::string& out, U value) {
    char buffer[2 * sizeof(U)];
    detail::hex_text(value, buffer, 2 * sizeof(U));
    out.append(buffer, sizeof(buffer));
}

}  // namespace

void append_uint16(std::string& out, std::uint16_t value) { append_decimal(out, value); }
void append_int32(std::string& out, std::int32_t value) { append_signed(out, value); }
void append_uint32(std::string& out, std::uint32_t value) { append_decimal(out, value); }
void append_int64(std::string& out, std::int64_t value) { append_signed(out, value); }
void append_uint64(std::string& out, std::uint64_t value) { append_decimal(out, value); }
void append_bool(std::string& out, bool value) { out.push_back(value ? '1' : '0'); }
void append_hex8(std::string& out, std::uint8_t value) { append_hex(out, value); }
void append_hex32(std::string& out, std::uint32_t value) { append_hex(out, value); }
void append_hex64(std::string& out, std::uint64_t value) { append_hex(out, value); }

void append_float(std::string& out, float value) {
    char buffer[float_text_units];
    // The inner call fills buffer and returns the length before append reads it, so the order in
    // which the two arguments are evaluated does not matter.
    out.append(buffer, float_to_text(detail::clamp_epsilon(value), buffer));
}

}  // namespace oxa::strings
