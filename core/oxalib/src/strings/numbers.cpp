// Text-to-number readers and the float texts.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "oxalib/fstring.h"
#include "oxalib/text.h"
#include "strings/number_text.h"

namespace oxa::strings {

namespace {

// Units are compared as unsigned values so that 8-bit bytes above 0x7F never look like digits.
template <typename U>
unsigned unit(U u) {
    return static_cast<std::make_unsigned_t<U>>(u);
}

unsigned hex_value(unsigned c) {
    if (c - '0' < 10) return c - '0';
    if (c - 'a' < 6) return c - 'a' + 10;
    if (c - 'A' < 6) return c - 'A' + 10;
    return 16;
}

template <typename R, typename U>
R read_hex(const U* text) {
    R value = 0;
    for (;; ++text) {
        const unsigned d = hex_value(unit(*text));
        if (d > 15) return value;
        if (value >> (std::numeric_limits<R>::digits - 4)) return std::numeric_limits<R>::max();
        value = static_cast<R>((value << 4) | d);
    }
}

// Skips blanks and one sign; accumulates a saturating magnitude (all ones on overflow).
template <typename R, typename U>
R read_magnitude(const U*& text, bool& negative) {
    while (unit(*text) == ' ') ++text;
    negative = false;
    if (unit(*text) == '-') {
        negative = true;
        ++text;
    } else if (unit(*text) == '+') {
        ++text;
    }
    R value = 0;
    for (;; ++text) {
        const unsigned d = unit(*text) - '0';
        if (d > 9) break;
        if (value > (std::numeric_limits<R>::max() - d) / 10) return std::numeric_limits<R>::max();
        value = value * 10 + d;
    }
    return value;
}

template <typename S, typename U>
S read_dec_signed(const U* text) {
    using M = std::make_unsigned_t<S>;
    bool negative;
    const M magnitude = read_magnitude<M>(text, negative);
    constexpr M kMax = static_cast<M>(std::numeric_limits<S>::max());
    if (negative) {
        if (magnitude > kMax) return std::numeric_limits<S>::min();
        return static_cast<S>(-static_cast<S>(magnitude));
    }
    return magnitude >= kMax ? std::numeric_limits<S>::max() : static_cast<S>(magnitude);
}

template <typename M, typename U>
M read_dec_unsigned(const U* text) {
    bool negative;
    const M magnitude = read_magnitude<M>(text, negative);
    return negative ? static_cast<M>(0 - magnitude) : magnitude;
}

template <typename R, typename U>
R read_radix(const U* text) {
    using M = std::make_unsigned_t<R>;
    const unsigned c0 = unit(text[0]);
    if (c0 == '#' || c0 == '$') return static_cast<R>(read_hex<M>(text + 1));
    if (c0 == '0' && (unit(text[1]) == 'x' || unit(text[1]) == 'X')) {
        return static_cast<R>(read_hex<M>(text + 2));
    }
    if constexpr (std::is_signed_v<R>) {
        return read_dec_signed<R>(text);
    } else {
        return read_dec_unsigned<R>(text);
    }
}

// Character folding of the case-insensitive comparisons: ASCII capitals always, other units
// of 127 and above through the case table (8-bit text: bytes above 0x7F stay as they are).
template <typename U>
std::int32_t fold(U u) {
    const unsigned c = unit(u);
    if (c - 'A' < 26) return static_cast<std::int32_t>(c + 32);
    if constexpr (sizeof(U) > 1) {
        if (c >= 127) return char_to_lower(static_cast<std::int32_t>(c));
    }
    return static_cast<std::int32_t>(c);
}

template <typename U>
bool equals_folded(const U* text, const char* word) {
    for (; *word; ++text, ++word) {
        if (fold(*text) != *word) return false;
    }
    return *text == 0;
}

template <typename U>
bool read_bool(const U* text) {
    if (text == nullptr) return false;
    if (unit(text[0]) == '0') return false;
    if (unit(text[0]) == '1') return true;
    return equals_folded(text, "true") || equals_folded(text, "yes");
}

// Decimal floats: integer and fraction digits in integer accumulators (A), the fraction
// scaled by a table of powers of ten held as doubles; an exponent only after a point.
template <typename F, typename A, int kPowers, typename U>
F read_float(const U* text) {
    static constexpr auto kPow10 = [] {
        struct table {
            double v[kPowers];
        } t{};
        double p = 1.0;
        for (int i = 0; i < kPowers; ++i, p *= 10.0) t.v[i] = p;
        return t;
    }();
    if (text == nullptr) return 0;
    while (unit(*text) == ' ') ++text;
    bool negative = false;
    if (unit(*text) == '-') {
        negative = true;
        ++text;
    } else if (unit(*text) == '+') {
        ++text;
    }
    // Digits beyond the accumulator continue in a double so that long texts stay sensible.
    A whole = 0;
    double overflow = 0;
    bool overflowed = false;
    for (;; ++text) {
        const unsigned d = unit(*text) - '0';
        if (d > 9) break;
        if (!overflowed && whole > (std::numeric_limits<A>::max() - d) / 10) {
            overflowed = true;
            overflow = static_cast<double>(whole);
        }
        if (overflowed) {
            overflow = overflow * 10 + d;
        } else {
            whole = whole * 10 + d;
        }
    }
    F value = overflowed ? static_cast<F>(overflow) : static_cast<F>(whole);
    if (unit(*text) != '.' && unit(*text) != ',') return negative ? -value : value;
    ++text;
    // Fraction digits that no longer fit the accumulator or the table are skipped.
    A fraction = 0;
    int count = 0;
    for (;; ++text) {
        const unsigned d = unit(*text) - '0';
        if (d > 9) break;
        if (count + 1 < kPowers && fraction <= (std::numeric_limits<A>::max() - d) / 10) {
            fraction = fraction * 10 + d;
            ++count;
        }
    }
    if (count > 0) {
        if constexpr (std::is_same_v<F, float>) {
            value += static_cast<float>(static_cast<double>(static_cast<float>(fraction)) /
                                        kPow10.v[count]);
        } else {
            value += static_cast<double>(fraction) / kPow10.v[count];
        }
    }
    if (unit(*text) == 'e' || unit(*text) == 'E') {
        ++text;
        bool negative_exponent = false;
        if (unit(*text) == '-') {
            negative_exponent = true;
            ++text;
        }
        A exponent = 0;
        for (;; ++text) {
            const unsigned d = unit(*text) - '0';
            if (d > 9) break;
            // Any exponent beyond this range already gives 0 or infinity.
            if (exponent < 100000) exponent = exponent * 10 + d;
        }
        const F e = static_cast<F>(negative_exponent ? -static_cast<double>(exponent)
                                                     : static_cast<double>(exponent));
        if constexpr (std::is_same_v<F, float>) {
            value *= ::exp10f(e);
        } else {
            value *= ::exp10(e);
        }
    }
    return negative ? -value : value;
}

// Upper bounds below which the integer digits that the float text extracts in the value's
// own precision are the exact ones.
template <typename F>
constexpr F kExactBelow = sizeof(F) == 8 ? static_cast<F>(1e14) : static_cast<F>(1e6);

// Float text of a value in [4, kExactBelow): integer digits, ".", then fraction digits up to
// `width` digits in all, from the binary fraction by integer arithmetic.
template <typename F>
std::size_t exact_text(F value, int width, char* out) {
    using Bits = std::conditional_t<sizeof(F) == 8, std::uint64_t, std::uint32_t>;
    constexpr int kMantissa = std::numeric_limits<F>::digits - 1;
    constexpr int kBias = std::numeric_limits<F>::max_exponent - 1;
    const auto bits = std::bit_cast<Bits>(value);
    const int exponent = static_cast<int>(bits >> kMantissa) - kBias;  // sign bit is 0
    const std::uint64_t mantissa =
        (static_cast<std::uint64_t>(bits) & ((std::uint64_t{1} << kMantissa) - 1)) |
        (std::uint64_t{1} << kMantissa);
    const int shift = kMantissa - exponent;  // at least kMantissa - 46 > 0 here
    const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
    char buffer[detail::kNumberTextUnits];
    const char* whole = detail::decimal_text(mantissa >> shift, buffer);
    std::size_t n = static_cast<std::size_t>(buffer + detail::kNumberTextUnits - whole);
    std::memcpy(out, whole, n);
    const int count = static_cast<int>(n);
    out[n++] = '.';
    std::uint64_t fraction = mantissa & mask;
    for (int i = count; i < width; ++i) {
        fraction *= 10;  // below 10 * 2^shift: no overflow
        out[n++] = static_cast<char>('0' + (fraction >> shift));
        fraction &= mask;
    }
    return n;
}

// Float text: integer digits extracted from the least significant end in the value's own
// precision, then truncated fraction digits. kWidth is 7 for floats and 15 for doubles.
template <typename F, int kWidth, typename U>
std::size_t float_text(F value, U* out) {
    constexpr std::size_t kLimit = float_text_units - 1;
    std::size_t n = 0;
    auto put = [&](char c) {
        if (n < kLimit) out[n++] = static_cast<U>(c);
    };
    if (std::isnan(value)) {
        for (const char* s = "nan"; *s; ++s) put(*s);
        out[n] = 0;
        return n;
    }
    if (!(value >= 0)) {
        put('-');
        value = -value;
    }
    if (std::isinf(value)) {
        for (const char* s = "inf"; *s; ++s) put(*s);
        out[n] = 0;
        return n;
    }
    if (value >= static_cast<F>(4) && value < kExactBelow<F>) {
        // In this range every step below is exact: the integer digits are the value's own
        // and each multiplication by ten of the fraction is exact, so plain integer
        // arithmetic on the binary fraction gives the same digits, faster.
        char digits[detail::kNumberTextUnits];
        const std::size_t count = exact_text<F>(value, kWidth, digits);
        for (std::size_t i = 0; i < count; ++i) put(digits[i]);
        out[n] = 0;
        return n;
    }
    F whole;
    F fraction = detail::split_whole(value, whole);
    char digits[float_text_units];
    int count = 0;
    if (whole == 0) {
        digits[count++] = '0';
    } else {
        while (whole != 0 && count < static_cast<int>(float_text_units)) {
            F part;
            const F f = detail::split_whole(whole * static_cast<F>(0.1), part);
            int d = static_cast<int>(static_cast<double>(f) * 10.0 + 0.3);
            if (d > 9) d = 9;
            digits[count++] = static_cast<char>('0' + d);
            whole = part;
        }
    }
    for (int i = count; i-- > 0;) put(digits[i]);
    put('.');
    for (int i = count; i < kWidth; ++i) {
        F d;
        fraction = detail::split_whole(fraction * static_cast<F>(10), d);
        put(static_cast<char>('0' + (d > 9 ? 9 : static_cast<int>(d))));
    }
    out[n] = 0;
    return n;
}

}  // namespace

std::int32_t to_int32(const char* t) noexcept { return t ? read_radix<std::int32_t>(t) : 0; }
std::uint32_t to_uint32(const char* t) noexcept { return t ? read_radix<std::uint32_t>(t) : 0; }
std::int64_t to_int64(const char* t) noexcept { return t ? read_radix<std::int64_t>(t) : 0; }
std::uint64_t to_uint64(const char* t) noexcept { return t ? read_radix<std::uint64_t>(t) : 0; }
std::int32_t to_int32_u16(const unsigned short* t) noexcept {
    return t ? read_radix<std::int32_t>(t) : 0;
}
std::uint32_t to_uint32_u16(const unsigned short* t) noexcept {
    return t ? read_radix<std::uint32_t>(t) : 0;
}
std::int64_t to_int64_u16(const unsigned short* t) noexcept {
    return t ? read_radix<std::int64_t>(t) : 0;
}
std::uint64_t to_uint64_u16(const unsigned short* t) noexcept {
    return t ? read_radix<std::uint64_t>(t) : 0;
}

std::uint32_t hex_to_uint32(const char* t) noexcept { return t ? read_hex<std::uint32_t>(t) : 0; }
std::uint64_t hex_to_uint64(const char* t) noexcept { return t ? read_hex<std::uint64_t>(t) : 0; }
std::uint32_t hex_to_uint32_u16(const unsigned short* t) noexcept {
    return t ? read_hex<std::uint32_t>(t) : 0;
}
std::uint64_t hex_to_uint64_u16(const unsigned short* t) noexcept {
    return t ? read_hex<std::uint64_t>(t) : 0;
}

std::int32_t dec_to_int32(const char* t) noexcept {
    return t ? read_dec_signed<std::int32_t>(t) : 0;
}
std::uint32_t dec_to_uint32(const char* t) noexcept {
    return t ? read_dec_unsigned<std::uint32_t>(t) : 0;
}
std::int64_t dec_to_int64(const char* t) noexcept {
    return t ? read_dec_signed<std::int64_t>(t) : 0;
}
std::uint64_t dec_to_uint64(const char* t) noexcept {
    return t ? read_dec_unsigned<std::uint64_t>(t) : 0;
}
std::int32_t dec_to_int32_u16(const unsigned short* t) noexcept {
    return t ? read_dec_signed<std::int32_t>(t) : 0;
}
std::uint32_t dec_to_uint32_u16(const unsigned short* t) noexcept {
    return t ? read_dec_unsigned<std::uint32_t>(t) : 0;
}
std::int64_t dec_to_int64_u16(const unsigned short* t) noexcept {
    return t ? read_dec_signed<std::int64_t>(t) : 0;
}
std::uint64_t dec_to_uint64_u16(const unsigned short* t) noexcept {
    return t ? read_dec_unsigned<std::uint64_t>(t) : 0;
}

bool to_bool(const char* t) noexcept { return read_bool(t); }
bool to_bool_u16(const unsigned short* t) noexcept { return read_bool(t); }

float to_float(const char* t) noexcept { return read_float<float, std::uint32_t, 16>(t); }
float to_float_u16(const unsigned short* t) noexcept {
    return read_float<float, std::uint32_t, 16>(t);
}
double to_double_u16(const unsigned short* t) noexcept {
    return read_float<double, std::uint64_t, 32>(t);
}

oxa::os::guid to_guid(const char* text) noexcept {
    oxa::os::guid g{};
    if (text == nullptr || length(text) != 36) return g;
    g.data1 = read_hex<std::uint32_t>(text);
    g.data2 = static_cast<std::uint16_t>(read_hex<std::uint32_t>(text + 9));
    g.data3 = static_cast<std::uint16_t>(read_hex<std::uint32_t>(text + 14));
    // Each data4 byte is its own two-digit group (two groups run together before the dash).
    static constexpr int kOffsets[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        const char pair[3] = {text[kOffsets[i]], text[kOffsets[i] + 1], 0};
        g.data4[i] = static_cast<std::uint8_t>(read_hex<std::uint32_t>(pair));
    }
    return g;
}

std::size_t float_to_text(float value, char* buffer) noexcept {
    return float_text<float, 7>(value, buffer);
}
std::size_t double_to_text(double value, char* buffer) noexcept {
    return float_text<double, 15>(value, buffer);
}
std::size_t float_to_text_u16(float value, unsigned short* buffer) noexcept {
    return float_text<float, 7>(value, buffer);
}

}  // namespace oxa::strings
