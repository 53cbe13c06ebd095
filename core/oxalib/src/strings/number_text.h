#pragma once
// Building blocks of the number texts, shared by the appends and the formatting engine.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace oxa::strings::detail {

// Number texts are built backwards in a stack buffer of this many units.
constexpr std::size_t kNumberTextUnits = 32;

inline constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of value so that they end at `end`; returns the first digit.
inline char* decimal_digits(std::uint64_t value, char* end) {
    char* p = end;
    // 64-bit division is dearer: leave it as soon as the rest fits 32 bits.
    while (value > 0xFFFFFFFFu) {
        const unsigned pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        p -= 2;
        std::memcpy(p, kDigitPairs + pair, 2);
    }
    auto v = static_cast<std::uint32_t>(value);
    while (v >= 100) {
        const unsigned pair = (v % 100) * 2;
        v /= 100;
        p -= 2;
        std::memcpy(p, kDigitPairs + pair, 2);
    }
    if (v >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs + v * 2, 2);
    } else {
        *--p = static_cast<char>('0' + v);
    }
    return p;
}

// Decimal text that ends at the end of buffer; returns its first unit.
inline const char* decimal_text(std::uint64_t value, char (&buffer)[kNumberTextUnits]) {
    return decimal_digits(value, buffer + kNumberTextUnits);
}

inline const char* decimal_text(std::int64_t value, char (&buffer)[kNumberTextUnits]) {
    if (value == INT64_MIN) {
        static constexpr char kMin[] = "-9223372036854775808";
        char* p = buffer + kNumberTextUnits - (sizeof(kMin) - 1);
        std::memcpy(p, kMin, sizeof(kMin) - 1);
        return p;
    }
    if (value >= 0)
        return decimal_digits(static_cast<std::uint64_t>(value), buffer + kNumberTextUnits);
    char* p = decimal_digits(static_cast<std::uint64_t>(-value), buffer + kNumberTextUnits);
    *--p = '-';
    return p;
}

// `digits` upper-case hexadecimal digits of value (the low ones), no prefix.
inline void hex_text(std::uint64_t value, char* out, unsigned digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned i = digits; i-- > 0;) {
        out[i] = kHex[value & 15];
        value >>= 4;
    }
}

// modf for non-negative finite values: the fraction and, in `whole`, the integer part.
// Truncating through a 64-bit integer gives the same two values without a library call.
template <typename F>
inline F split_whole(F x, F& whole) {
    if (x < static_cast<F>(9.0e18)) {
        whole = static_cast<F>(static_cast<std::int64_t>(x));
        return x - whole;
    }
    return std::modf(x, &whole);
}

// Values strictly within epsilon of zero are written as zero by the float appends.
inline float clamp_epsilon(float v) { return (v > -FLT_EPSILON && v < FLT_EPSILON) ? 0.0f : v; }
inline double clamp_epsilon(double v) { return (v > -DBL_EPSILON && v < DBL_EPSILON) ? 0.0 : v; }

// Length of a float text after dropping trailing zeros and then a trailing point; the first
// unit (the first two after a sign) always stays.
inline std::size_t trimmed_length(const char* text, std::size_t n) {
    const std::size_t keep = (n > 0 && (text[0] == '-' || text[0] == '+')) ? 2 : 1;
    while (n > keep && text[n - 1] == '0') --n;
    if (n > keep && (text[n - 1] == '.' || text[n - 1] == ',')) --n;
    return n;
}

}  // namespace oxa::strings::detail
