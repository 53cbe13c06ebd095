// Conversions between UTF-8, UTF-16 and the legacy code pages, over utfcpp's decoder and
// single-code-point encoder.

#include "oxalib/encoding.h"

#include <utf8.h>

#include <atomic>

#include "oxalib/fstring.h"
#include "system/codepage_tables.h"

namespace oxa::strings {

namespace {

// A plain word in effect; atomic only so that concurrent readers are well defined.
std::atomic<std::int32_t> g_codepage{codepage_western};

constexpr bool is_high_surrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Bytes of the UTF-8 form of `count` UTF-16 units, or -1 when a surrogate is unpaired.
long long utf8_length(const unsigned short* units, std::size_t count) {
    long long n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned u = units[i];
        if (u < 0x80) {
            n += 1;
        } else if (u < 0x800) {
            n += 2;
        } else if (is_high_surrogate(u)) {
            if (i + 1 >= count || !is_low_surrogate(units[i + 1])) return -1;
            ++i;
            n += 4;
        } else if (is_low_surrogate(u)) {
            return -1;
        } else {
            n += 3;
        }
    }
    return n;
}

// Writes the UTF-8 form of units already checked by utf8_length.
void encode_utf8(const unsigned short* units, std::size_t count, char* out) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t cp = units[i];
        if (is_high_surrogate(cp)) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
        }
        out = utf8::unchecked::append(cp, out);
    }
}

// UTF-16 units needed for valid UTF-8 text, or -1 when the text is not valid UTF-8 (bad lead
// or trail bytes, overlong forms, surrogate code points, values above U+10FFFF).
long long utf16_length(const char* text, std::size_t count) {
    const char* end = text + count;
    if (utf8::find_invalid(text, end) != end) return -1;
    long long n = 0;
    for (const char* it = text; it != end;) n += utf8::unchecked::next(it) > 0xFFFF ? 2 : 1;
    return n;
}

void decode_utf8(const char* text, std::size_t count, unsigned short* out) {
    const char* end = text + count;
    for (const char* it = text; it != end;) {
        const std::uint32_t cp = utf8::unchecked::next(it);
        if (cp > 0xFFFF) {
            *out++ = static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = static_cast<unsigned short>(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = static_cast<unsigned short>(cp);
        }
    }
}

// ---- double-byte pages ----------------------------------------------------------------------

struct double_byte_page {
    bool (*is_lead)(unsigned b);
    // The cell of lead and trail, U+FFFD when the pair has no character.
    unsigned (*cell)(unsigned lead, unsigned trail);
};

constexpr bool in(unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }

// The EUC forms take the trail byte in 0xA1-0xFE only: a trail below 0xA1 is not EUC, so the
// lead is reported as undecodable and the trail is decoded on its own.
unsigned euc_cell(const std::uint16_t* table, unsigned lead, unsigned trail) {
    if (!in(trail, 0xA1, 0xFE)) return 0xFFFD;
    return table[(lead - 0xA1) * 94 + (trail - 0xA1)];
}

const double_byte_page kDoubleBytePages[4] = {
    // 11: EUC-KR
    {[](unsigned b) { return in(b, 0xA1, 0xAC) || in(b, 0xB0, 0xC8) || in(b, 0xCA, 0xFD); },
     [](unsigned l, unsigned t) { return euc_cell(codepage::kEucKr, l, t); }},
    // 12: EUC-JP
    {[](unsigned b) { return in(b, 0xA1, 0xA8) || in(b, 0xB0, 0xF4); },
     [](unsigned l, unsigned t) { return euc_cell(codepage::kEucJp, l, t); }},
    // 13: Big5
    {[](unsigned b) { return in(b, 0xA1, 0xC7) || in(b, 0xC9, 0xF9); },
     [](unsigned l, unsigned t) -> unsigned {
         unsigned column;
         if (in(t, 0x40, 0x7E)) {
             column = t - 0x40;
         } else if (in(t, 0xA1, 0xFE)) {
             column = t - 0xA1 + 63;
         } else {
             return 0xFFFD;
         }
         return codepage::kBig5[(l - 0xA1) * 157 + column];
     }},
    // 14: EUC-CN
    {[](unsigned b) { return in(b, 0xA1, 0xA9) || in(b, 0xB0, 0xF7); },
     [](unsigned l, unsigned t) { return euc_cell(codepage::kEucCn, l, t); }},
};

// Decodes `count` bytes into at most `count` units and answers the number of units.
std::size_t decode_codepage(std::int32_t page, const unsigned char* bytes, std::size_t count,
                            unsigned short* out) {
    if (page >= 0 && page <= 9) {
        const std::uint16_t* table = codepage::kSingleByte + page * 128;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned b = bytes[i];
            out[i] = b < 0x80 ? static_cast<unsigned short>(b) : table[b - 0x80];
        }
        return count;
    }
    if (page < 11 || page > 14) return 0;

    const double_byte_page& dbp = kDoubleBytePages[page - 11];
    std::size_t n = 0;
    for (std::size_t i = 0; i < count;) {
        const unsigned b = bytes[i];
        if (b < 0x80) {
            // Control bytes are not text in these pages.
            out[n++] = (b < 32 || b == 127) ? u'?' : static_cast<unsigned short>(b);
            ++i;
        } else if (dbp.is_lead(b)) {
            if (i + 1 == count) break;  // a lead byte at the very end is dropped
            const unsigned cp = dbp.cell(b, bytes[i + 1]);
            if (cp != 0xFFFD) {
                out[n++] = static_cast<unsigned short>(cp);
                i += 2;
            } else {
                out[n++] = 0xFFFD;  // undecodable: resume at the following byte
                ++i;
            }
        } else {
            out[n++] = 0xFFFD;
            ++i;
        }
    }
    return n;
}

}  // namespace

std::int32_t get_codepage() { return g_codepage.load(std::memory_order_relaxed); }

void set_codepage(std::int32_t index) { g_codepage.store(index, std::memory_order_relaxed); }

// ---- fstring members ------------------------------------------------------------------------

template <typename T>
fstring<T>& fstring<T>::assign_utf16(const unsigned short* units,
                                     std::size_t count) noexcept requires std::is_same_v<T, char> {
    const long long n = (units == nullptr || count == 0) ? -1 : utf8_length(units, count);
    if (n <= 0 || static_cast<unsigned long long>(n) > max_length) {
        return assign(static_cast<const char*>(nullptr), 0);
    }
    resize(static_cast<std::size_t>(n));
    if (data != nullptr) encode_utf8(units, count, data);
    return *this;
}

template <typename T>
fstring<T>& fstring<T>::append_utf16(const unsigned short* units,
                                     std::size_t count) noexcept requires std::is_same_v<T, char> {
    if (units == nullptr || count == 0) return *this;
    const long long n = utf8_length(units, count);
    if (n <= 0) return *this;  // invalid UTF-16 appends nothing
    const std::size_t old = length();
    if (static_cast<unsigned long long>(n) > max_length - old) {
        return assign(static_cast<const char*>(nullptr), 0);
    }
    resize(old + static_cast<std::size_t>(n));  // a failed growth leaves the string empty
    if (data != nullptr) encode_utf8(units, count, data + old);
    return *this;
}

template <typename T>
bool fstring<T>::assign_utf8(
    const char* text, std::size_t count) noexcept requires std::is_same_v<T, unsigned short> {
    const long long n = (text == nullptr || count == 0) ? -1 : utf16_length(text, count);
    if (n <= 0 || static_cast<unsigned long long>(n) > max_length) {
        assign(static_cast<const unsigned short*>(nullptr), 0);
        return false;
    }
    resize(static_cast<std::size_t>(n));
    if (data == nullptr) return false;
    decode_utf8(text, count, data);
    return true;
}

template <typename T>
fstring<T>& fstring<T>::assign_codepage(
    const char* bytes, std::size_t count) noexcept requires std::is_same_v<T, unsigned short> {
    static constexpr unsigned short kNothing[1] = {0};
    if (bytes == nullptr) return assign(static_cast<const unsigned short*>(nullptr), 0);
    if (count == 0) return assign(kNothing, 0);  // an empty text keeps a one-unit buffer
    if (utf8::is_valid(bytes, bytes + count)) {
        assign_utf8(bytes, count);
        return *this;
    }
    if (count > max_length) return assign(static_cast<const unsigned short*>(nullptr), 0);
    // One unit per byte is the most any page needs.
    resize(count);
    if (data == nullptr) return *this;
    const std::size_t n =
        decode_codepage(get_codepage(), reinterpret_cast<const unsigned char*>(bytes), count, data);
    if (n == 0) return assign(static_cast<const unsigned short*>(nullptr), 0);
    return resize(n);
}

template fstring<char>& fstring<char>::assign_utf16(const unsigned short*, std::size_t) noexcept;
template fstring<char>& fstring<char>::append_utf16(const unsigned short*, std::size_t) noexcept;
template bool fstring<unsigned short>::assign_utf8(const char*, std::size_t) noexcept;
template fstring<unsigned short>& fstring<unsigned short>::assign_codepage(const char*,
                                                                           std::size_t) noexcept;

}  // namespace oxa::strings
