// The formatting engine and its front ends.

#include "oxalib/format.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "oxalib/fstring.h"
#include "strings/number_text.h"
#include "strings/string_buffer.h"

namespace oxa::strings {

namespace {

using detail::decimal_digits;
using detail::decimal_text;
using detail::kNumberTextUnits;

// Bounded output range: characters are stored while the cursor is below the end, and the
// count goes on regardless.
struct Output {
    char* cursor;
    char* end;
    // Total length asked for, including characters that found no room. A count larger than the
    // stored text tells the callers that the output was cut.
    std::size_t count = 0;

    void put(char c) {
        if (cursor < end) *cursor++ = c;
        ++count;
    }
    // The full length is counted before n is cut to the room left. With a null cursor and end the
    // room is 0, so nothing is copied and the pass just measures.
    void write(const char* s, std::size_t n) {
        count += n;
        const std::size_t room = static_cast<std::size_t>(end - cursor);
        if (n > room) n = room;
        if (n <= 8) {
            // Most pieces are a few characters: a call to memcpy costs more than the copy.
            for (std::size_t i = 0; i < n; ++i) cursor[i] = s[i];
        } else {
            std::memcpy(cursor, s, n);
        }
        cursor += n;
    }
    void fill(char c, std::size_t n) {
        count += n;
        const std::size_t room = static_cast<std::size_t>(end - cursor);
        if (n > room) n = room;
        // Leaves before memset when nothing is to be stored, which also keeps the null cursor of a
        // measuring pass away from the library call.
        if (n == 0) return;
        std::memset(cursor, c, n);
        cursor += n;
    }
};

// kChar, kSize, kDiff and kMax are C's "hh", "z", "t" and "j": the compiler checks every
// format the logs take against printf's rules (the format attribute), so the engine reads
// each argument the type that check lets through.
enum class Length { kChar, kShort, kInt, kWide, kSize, kDiff, kMax };

// Flags, width, precision and length of one directive. run_engine starts each directive from these
// defaults, so nothing carries over from the one before.
struct Directive {
    bool left = false;
    bool plus = false;
    bool blank = false;
    bool alternate = false;
    bool zero = false;
    std::size_t width = 0;
    int precision = -1;  // -1: none given
    Length length = Length::kInt;
};

// Cap on the digits that a precision can demand of an integer: "%.600d" of 7 gets 510 zeros before
// its digit, 511 digits in all.
constexpr int kMaxIntegerPrecision = 511;
// Ceiling for a width written in the format text. Clamping after each digit keeps the running
// product far below the limit of a 64-bit size_t.
constexpr std::size_t kMaxWidth = INT_MAX;

// Text of c, s, p, % and unknown conversions: always padded with blanks.
void emit_text(Output& out, const Directive& d, const char* text, std::size_t n) {
    // Tested before subtracting because the sizes are unsigned: text longer than the width would
    // otherwise wrap to a huge pad. Text is not cut to the width.
    const std::size_t pad = d.width > n ? d.width - n : 0;
    if (!d.left) out.fill(' ', pad);
    out.write(text, n);
    if (d.left) out.fill(' ', pad);
}

// Integer text: prefix (sign or 0x), precision zeros, digits, padded to the width. With "-"
// the blanks go on the right; "0" pads with zeros after the prefix unless a precision is given.
void emit_integer(Output& out, const Directive& d, const char* prefix, std::size_t prefix_len,
                  const char* digits, std::size_t n) {
    std::size_t zeros = 0;
    if (d.precision >= 0) {
        const auto p = static_cast<std::size_t>(
            d.precision > kMaxIntegerPrecision ? kMaxIntegerPrecision : d.precision);
        if (p > n) zeros = p - n;
    }
    // For "%8.3d" of -5 the prefix is "-", zeros is 2 and n is 1, so body is 4 and pad is 4,
    // giving four blanks and then "-005".
    const std::size_t body = prefix_len + zeros + n;
    const std::size_t pad = d.width > body ? d.width - body : 0;
    if (d.left) {
        out.write(prefix, prefix_len);
        out.fill('0', zeros);
        out.write(digits, n);
        out.fill(' ', pad);
    } else if (d.zero && d.precision < 0) {
        out.write(prefix, prefix_len);
        // zeros is 0 in this branch because no precision was given, so the pad alone makes the
        // fill: "%05d" of -42 has a pad of 2 and gives "-0042".
        out.fill('0', pad + zeros);
        out.write(digits, n);
    } else {
        out.fill(' ', pad);
        out.write(prefix, prefix_len);
        out.fill('0', zeros);
        out.write(digits, n);
    }
}

// Returns the character to print before a number, or 0 for none; callers test for 0 and then count
// no character. A minus wins over "+", and "+" wins over a blank.
char sign_of(const Directive& d, bool negative) {
    if (negative) return '-';
    if (d.plus) return '+';
    if (d.blank) return ' ';
    return 0;
}

// Decimal digits of a double and the position of the point relative to the first digit.
struct Digits {
    static constexpr int kSize = 80;
    char d[kSize];
    int n = 0;      // digits kept
    // The value equals 0.d[0]d[1]... times ten to this power: 27.5 is held as "275" with decpt 2,
    // and 0.05 as "5" with decpt -1.
    int decpt = 0;  // point position
    // Any position outside the kept digits reads as '0'. The callers rely on this for zeros
    // between the point and the first digit (negative i) and for precisions beyond the digits
    // generated.
    char at(int i) const { return (i >= 0 && i < n) ? d[i] : '0'; }
};

// `count` is the number of digits after the point (fixed) or of significant digits. The
// integer digits are extracted from the least significant end (times 0.1, split, ten times
// the fraction plus 0.3 truncated), the fraction digits by repeated multiplication by ten;
// then the digit string is rounded half up at the first digit beyond the requested ones.
void generate(double v, int count, bool fixed, Digits& g) {
    constexpr int kSize = Digits::kSize;
    if (count < 0) count = 0;
    // Leaves room in d for the rounding digit: with count at most 78, the significant-digit form
    // has its rounding digit at index 78 or lower.
    if (count > kSize - 2) count = kSize - 2;
    double whole;
    double fraction = detail::split_whole(v, whole);
    int n = 0;
    int decpt = 0;
    if (whole != 0) {
        char reversed[kSize];
        int k = kSize;
        while (k > 0 && whole != 0) {
            double part;
            const double f = detail::split_whole(whole * 0.1, part);
            // For 27, times 0.1 leaves a fraction near 0.7, so 7.3 truncates to 7 and 2 remains.
            // The added 0.3 absorbs a product that lands slightly below the true digit; without it
            // such a digit would come out one too low. A fraction close to 1 can then reach 10,
            // hence the clamp.
            int digit = static_cast<int>(f * 10.0 + 0.3);
            if (digit > 9) digit = 9;
            reversed[--k] = static_cast<char>('0' + digit);
            whole = part;
            ++decpt;
        }
        n = kSize - k;
        // The digits were stored from the back of reversed, so they already stand in reading order
        // from index k and can be copied as one piece.
        std::memcpy(g.d, reversed + k, static_cast<std::size_t>(n));
    } else if (fraction > 0) {
        // Leading zeros of the fraction only move the point. In fixed form the point never
        // goes below minus the requested count: such digits would all be cut anyway.
        while (fraction * 10.0 < 1.0 && (!fixed || decpt > -count)) {
            // Each step moves one zero out of the digits and into decpt: 0.05 becomes 0.5 with
            // decpt -1, and the loop stops because the next product is 5.
            fraction *= 10.0;
            --decpt;
        }
    }
    // Each call uses up one digit: the whole part of fraction times ten becomes the character, and
    // what is left stays in fraction for the next call. The calls must therefore run in digit
    // order.
    auto next_fraction_digit = [&]() {
        double digit;
        fraction = detail::split_whole(fraction * 10.0, digit);
        return static_cast<char>('0' + (digit > 9 ? 9 : static_cast<int>(digit)));
    };
    g.decpt = decpt;
    // Number of digits to keep, and so also the index of the digit that decides the rounding. In
    // fixed form the integer digits count too: 27.5 with two decimals wants 2 + 2 = 4.
    int want = fixed ? decpt + count : count;
    if (want < 0) {
        g.n = 0;
        return;
    }
    if (want >= kSize - 1) {
        // No room for a rounding digit: keep what fits, unrounded.
        while (n < kSize) g.d[n++] = next_fraction_digit();
        g.n = n;
        return;
    }
    while (n <= want) g.d[n++] = next_fraction_digit();
    // Adding 5 to the first unwanted digit pushes it past '9' exactly when it is 5 or more, and
    // the loop passes the carry to the left. For 1234567 at six digits, d[6] is '7', so d[5] goes
    // from '6' to '7' and "123457" is kept.
    int r = want;
    g.d[r] = static_cast<char>(g.d[r] + 5);
    while (g.d[r] > '9') {
        g.d[r] = '0';
        if (r > 0) {
            --r;
            g.d[r] = static_cast<char>(g.d[r] + 1);
        } else {
            // Carry out of the first digit: "1" and the point moves up; in fixed form one more
            // digit keeps the count after the point (the old rounding slot, now "0").
            g.d[0] = '1';
            // Trace for 9.99 with one decimal: the digits "999" with want 2 all turn to '0', then
            // d[0] becomes '1', decpt goes from 1 to 2, d[2] is set to '0' and want becomes 3. The
            // result "100" with decpt 2 prints as "10.0".
            ++g.decpt;
            if (fixed && want > 0) g.d[want] = '0';
            if (fixed) ++want;
            break;
        }
    }
    g.n = want;
}

// Sign, head text, a run of zeros and a tail, padded to the width.
void emit_float(Output& out, const Directive& d, char sign, const char* head, std::size_t head_len,
                std::size_t zeros, const char* tail, std::size_t tail_len) {
    const std::size_t body = (sign ? 1 : 0) + head_len + zeros + tail_len;
    const std::size_t pad = d.width > body ? d.width - body : 0;
    // Blanks go before the sign but zeros after it: "%08.2f" of -1.5 has a body of 5 and a pad of
    // 3 and gives "-0001.50". With "-" the zero flag is ignored and blanks follow the tail.
    if (!d.left && !d.zero) out.fill(' ', pad);
    if (sign) out.put(sign);
    if (!d.left && d.zero) out.fill('0', pad);
    out.write(head, head_len);
    out.fill('0', zeros);
    // tail may be null when tail_len is 0, since write then touches no character.
    out.write(tail, tail_len);
    if (d.left) out.fill(' ', pad);
}

// Writes the sign and digits of an exponent to out, without a terminator, and returns how many
// characters it wrote. With two_digits 5 becomes "+05", without it "+5".
std::size_t exponent_text(int e, bool two_digits, char* out) {
    std::size_t n = 0;
    out[n++] = e < 0 ? '-' : '+';
    const unsigned magnitude = static_cast<unsigned>(e < 0 ? -e : e);
    if (two_digits && magnitude < 10) out[n++] = '0';
    char buffer[kNumberTextUnits];
    const char* digits = decimal_text(static_cast<std::uint64_t>(magnitude), buffer);
    // The digits end at the end of buffer, so their length is the distance from the returned
    // pointer to that end.
    const auto len = static_cast<std::size_t>(buffer + kNumberTextUnits - digits);
    std::memcpy(out + n, digits, len);
    return n + len;
}

// Splits the number into a head, a run of zeros and a tail for emit_float, which pads them.
// generate supplies the rounded digits; each conversion then decides where the point and the
// exponent go.
void format_double(Output& out, const Directive& d, char conversion, double v) {
    const bool upper = conversion == 'E' || conversion == 'G';
    if (!std::isfinite(v)) {
        // Not a number to round; written as words.
        const bool nan = std::isnan(v);
        const char* word = nan ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        // A NaN gets no minus, yet the "+" and blank flags still apply to it, so "%+f" gives
        // "+nan".
        const char sign = sign_of(d, !nan && v < 0);
        Directive blanks = d;
        // Words are padded with blanks even under the zero flag: "%06f" of infinity gives three
        // blanks and "inf".
        blanks.zero = false;
        emit_float(out, blanks, sign, word, 3, 0, nullptr, 0);
        return;
    }
    // Only values not greater than or equal to zero carry a minus; -0.0 does not.
    const bool negative = !(v >= 0);
    // generate works on magnitudes, so the sign is taken off here and handed to emit_float
    // separately.
    if (negative) v = -v;
    const char sign = sign_of(d, negative);
    const int precision = d.precision < 0 ? 6 : d.precision;
    Digits g;
    // The loops that follow a precision stop at the size of this array. The other runs of digits
    // are bounded by what Digits can hold, plus a few filler zeros.
    char head[256];
    std::size_t len = 0;
    char tail[16];
    std::size_t tail_len = 0;
    // Trailing zeros are passed on as a number instead of being stored, so a huge precision needs
    // no larger buffer.
    std::size_t zeros = 0;

    if (conversion == 'f') {
        generate(v, precision, true, g);
        // A decpt of 0 or less means the value has no integer digits, so a single "0" stands
        // before the point.
        if (g.decpt <= 0) {
            head[len++] = '0';
        } else {
            for (int i = 0; i < g.decpt; ++i) head[len++] = g.at(i);
        }
        if (precision > 0 || d.alternate) head[len++] = '.';
        int i = 0;
        // With a negative decpt the first indexes fall below 0 and read as '0': 0.05 with three
        // decimals has decpt -1 and gives '0', '5', '0' after the point.
        for (; i < precision && len < sizeof(head); ++i) head[len++] = g.at(g.decpt + i);
        // Everything past the head lies beyond the digits generated: zeros.
        zeros = static_cast<std::size_t>(precision - i);
        // For 1.0 with "%.300f" the head holds "1." and 254 decimals, which fill its 256
        // characters, and the other 46 are passed as zeros.
        emit_float(out, d, sign, head, len, zeros, nullptr, 0);
        return;
    }

    if (conversion == 'e' || conversion == 'E') {
        // One digit stands before the point, hence the extra one. The test comes first because
        // adding 1 to a precision of INT_MAX would overflow.
        generate(v, precision < Digits::kSize ? precision + 1 : Digits::kSize, false, g);
        if (v == 0) g.decpt = 1;  // zero has the exponent 0
        head[len++] = g.at(0);
        if (precision > 0 || d.alternate) head[len++] = '.';
        int i = 0;
        for (; i < precision && len < sizeof(head); ++i) head[len++] = g.at(1 + i);
        zeros = static_cast<std::size_t>(precision - i);
        tail[tail_len++] = upper ? 'E' : 'e';
        // decpt counts from in front of the first digit, while this form has one digit before the
        // point, so the exponent is one less: 1234 has decpt 4 and prints "e+03".
        tail_len += exponent_text(g.decpt - 1, true, tail + tail_len);
        emit_float(out, d, sign, head, len, zeros, tail, tail_len);
        return;
    }

    // g, G: significant digits, trailing zeros dropped; exponent form when the point lies
    // far left of the digits or more than four places right of the kept ones.
    const int significant = precision <= 1 ? 1 : precision;
    generate(v, significant, false, g);
    // generate leaves decpt at 0 for zero, which would take the branch below that writes "0."
    // first. With 1, zero prints as plain "0".
    if (v == 0) g.decpt = 1;
    // Trailing zeros are dropped down to one digit at least, so zero still has a digit to show.
    int kept = g.n;
    while (kept > 1 && g.d[kept - 1] == '0') --kept;
    bool point = false;
    // 0.0002 has decpt -3 and stays in plain form, while 0.00002 has -4 and becomes "2e-5". On the
    // large side 10000 has decpt 5 and one kept digit, a gap of 4, and stays plain; 100000 has a
    // gap of 5 and becomes "1e+5".
    if (g.decpt < -3 || (g.decpt >= 0 && g.decpt - kept > 4)) {
        head[len++] = g.d[0];
        if (kept > 1) {
            head[len++] = '.';
            point = true;
            for (int i = 1; i < kept; ++i) head[len++] = g.d[i];
        }
        if (d.alternate && !point) head[len++] = '.';
        tail[tail_len++] = upper ? 'E' : 'e';
        tail_len += exponent_text(g.decpt - 1, false, tail + tail_len);
    } else if (g.decpt <= 0) {
        head[len++] = '0';
        head[len++] = '.';
        for (int i = g.decpt; i < 0; ++i) head[len++] = '0';
        for (int i = 0; i < kept; ++i) head[len++] = g.d[i];
    } else {
        // Zeros dropped from the integer part must be written back: 1200 keeps "12" with decpt 4,
        // and the last two places are filled here.
        for (int i = 0; i < g.decpt; ++i) head[len++] = i < kept ? g.d[i] : '0';
        if (kept > g.decpt) {
            head[len++] = '.';
            point = true;
            for (int i = g.decpt; i < kept; ++i) head[len++] = g.d[i];
        }
        if (d.alternate && !point) head[len++] = '.';
    }
    emit_float(out, d, sign, head, len, 0, tail, tail_len);
}

void format_unsigned(Output& out, const Directive& d, char conversion, std::uint64_t v) {
    // The longest text is a 64-bit value in octal, 22 digits, plus the "0" of the alternate form.
    // Digits are written backwards from end.
    char buffer[40];
    char* end = buffer + sizeof(buffer);
    char* digits;
    const char* prefix = nullptr;
    std::size_t prefix_len = 0;
    if (conversion == 'u') {
        digits = decimal_digits(v, end);
    } else if (conversion == 'o') {
        digits = end;
        do {
            *--digits = static_cast<char>('0' + (v & 7));
            v >>= 3;
        } while (v);
        // The alternate form starts with a "0" unless the digits already do.
        const auto n = static_cast<std::size_t>(end - digits);
        // Precision zeros already supply the leading "0": "%#.3o" of 8 has the digits "10" and one
        // zero from the precision, giving "010" with nothing added here.
        const bool zero_filled = d.precision >= 0 && static_cast<std::size_t>(d.precision) > n;
        if (d.alternate && !zero_filled && digits[0] != '0') *--digits = '0';
    } else {
        const char* hex = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        // Noted before the loop shifts v down to 0. Zero gets no prefix, so "%#x" of 0 is "0".
        const bool nonzero = v != 0;
        digits = end;
        do {
            *--digits = hex[v & 15];
            v >>= 4;
        } while (v);
        if (d.alternate && nonzero) {
            prefix = conversion == 'X' ? "0X" : "0x";
            prefix_len = 2;
        }
    }
    emit_integer(out, d, prefix, prefix_len, digits, static_cast<std::size_t>(end - digits));
}

// Walks the format once, storing what fits between cursor and end, and returns the full length. It
// writes no terminator: callers that need one keep a place for it and use the updated cursor. The
// argument list is used up, so a second pass needs its own copy.
std::size_t run_engine(char*& cursor, char* end, const char* fmt, va_list args) {
    Output out{cursor, end};
    const char* f = fmt;
    for (;;) {
        // Literal runs between directives are mostly short: look at a few units before
        // handing a long run to the library scan.
        const char* percent = f;
        for (int i = 0; i < 16 && *percent != '%' && *percent != 0; ++i) ++percent;
        // strchrnul stops at the terminator when there is no '%', so the last literal run needs no
        // special case.
        if (*percent != '%' && *percent != 0) percent = ::strchrnul(percent, '%');
        out.write(f, static_cast<std::size_t>(percent - f));
        if (*percent == 0) break;
        f = percent + 1;

        Directive d;
        // Flags may come in any order and may repeat. A leading '0' is taken here as a flag, so
        // "%08d" reads as the zero flag and width 8.
        for (;; ++f) {
            const char c = *f;
            if (c == '-') {
                d.left = true;
            } else if (c == '+') {
                d.plus = true;
            } else if (c == ' ') {
                d.blank = true;
            } else if (c == '#') {
                d.alternate = true;
            } else if (c == '0') {
                d.zero = true;
            } else {
                break;
            }
        }
        if (*f == '*') {
            const int w = va_arg(args, int);
            if (w < 0) d.left = true;
            // A negative width argument means left alignment with its magnitude. Negating as long
            // long keeps INT_MIN from overflowing.
            d.width = w < 0 ? static_cast<std::size_t>(-static_cast<long long>(w))
                            : static_cast<std::size_t>(w);
            ++f;
        } else {
            while (*f >= '0' && *f <= '9') {
                d.width = d.width * 10 + static_cast<std::size_t>(*f++ - '0');
                if (d.width > kMaxWidth) d.width = kMaxWidth;
            }
        }
        if (*f == '.') {
            ++f;
            // A point with no digits after it means precision 0, which differs from -1, none
            // given.
            d.precision = 0;
            if (*f == '*') {
                const int p = va_arg(args, int);
                d.precision = p < 0 ? 0 : p;
                ++f;
            } else {
                while (*f >= '0' && *f <= '9') {
                    const int digit = *f++ - '0';
                    // The test runs before the multiplication, so a long row of digits settles at
                    // INT_MAX instead of overflowing a signed int.
                    d.precision =
                        d.precision > (INT_MAX - digit) / 10 ? INT_MAX : d.precision * 10 + digit;
                }
            }
        }
        if (*f == 'h') {
            d.length = Length::kShort;
            ++f;
            if (*f == 'h') {
                d.length = Length::kChar;
                ++f;
            }
        } else if (*f == 'z') {
            d.length = Length::kSize;
            ++f;
        } else if (*f == 't') {
            d.length = Length::kDiff;
            ++f;
        } else if (*f == 'j') {
            d.length = Length::kMax;
            ++f;
        } else if (*f == 'l') {
            // One 'l' and two are both read as long long, which relies on long being 64 bits wide,
            // as on 64-bit Linux.
            d.length = Length::kWide;
            ++f;
            if (*f == 'l') ++f;
        } else if (*f == 'q') {
            d.length = Length::kWide;
            ++f;
        } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
            // The three comparisons run left to right and stop at the first mismatch, so they do
            // not read past the terminator of a format that ends early.
            d.length = Length::kWide;
            f += 3;
        }
        const char conversion = *f;
        // A format that ends inside a directive prints nothing for it: "100%" gives "100".
        if (conversion == 0) break;
        ++f;

        switch (conversion) {
            case 'd':
            case 'i': {
                std::int64_t v;
                if (d.length == Length::kWide) {
                    v = va_arg(args, long long);
                } else if (d.length == Length::kShort) {
                    // A short arrives promoted to int; the cast brings it back to its own range,
                    // so 70000 under "%hd" prints 4464.
                    v = static_cast<short>(va_arg(args, int));
                } else if (d.length == Length::kChar) {
                    v = static_cast<signed char>(va_arg(args, int));
                } else if (d.length == Length::kSize) {
                    v = static_cast<std::make_signed_t<std::size_t>>(va_arg(args, std::size_t));
                } else if (d.length == Length::kDiff) {
                    v = va_arg(args, std::ptrdiff_t);
                } else if (d.length == Length::kMax) {
                    v = va_arg(args, std::intmax_t);
                } else {
                    v = va_arg(args, int);
                }
                const bool negative = v < 0;
                // Negating in unsigned arithmetic is defined even for the smallest 64-bit value,
                // whose magnitude does not fit in a signed one.
                const std::uint64_t magnitude =
                    negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
                char buffer[kNumberTextUnits];
                const char* digits = decimal_digits(magnitude, buffer + kNumberTextUnits);
                const char sign = sign_of(d, negative);
                // sign is a lone character without a terminator, so its length goes along: 1, or 0
                // when there is no sign to print.
                emit_integer(out, d, &sign, sign ? 1 : 0, digits,
                             static_cast<std::size_t>(buffer + kNumberTextUnits - digits));
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                std::uint64_t v;
                if (d.length == Length::kWide) {
                    v = va_arg(args, unsigned long long);
                } else if (d.length == Length::kShort) {
                    v = static_cast<unsigned short>(va_arg(args, unsigned));
                } else if (d.length == Length::kChar) {
                    // The cast drops the bits added by promotion: -1 under "%hhx" prints "ff" and
                    // not eight digits.
                    v = static_cast<unsigned char>(va_arg(args, unsigned));
                } else if (d.length == Length::kSize) {
                    v = va_arg(args, std::size_t);
                } else if (d.length == Length::kDiff) {
                    v = static_cast<std::make_unsigned_t<std::ptrdiff_t>>(
                        va_arg(args, std::ptrdiff_t));
                } else if (d.length == Length::kMax) {
                    v = va_arg(args, std::uintmax_t);
                } else {
                    v = va_arg(args, unsigned);
                }
                format_unsigned(out, d, conversion, v);
                break;
            }
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                // The length is given as 1, so a zero character is written and counted like any
                // other.
                emit_text(out, d, &c, 1);
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                if (s == nullptr) {
                    emit_text(out, d, "(null)", 6);
                } else {
                    // With a precision, strnlen reads no further than that many characters, so the
                    // text needs no terminator within them.
                    const std::size_t n = d.precision >= 0
                                              ? ::strnlen(s, static_cast<std::size_t>(d.precision))
                                              : std::strlen(s);
                    emit_text(out, d, s, n);
                }
                break;
            }
            case 'p': {
                auto v = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
                char digits[16];
                // Fills all 16 places from the right, so pointers line up with leading zeros and
                // no "0x"; a null pointer prints as 16 zeros.
                for (int i = 15; i >= 0; --i) {
                    digits[i] = "0123456789abcdef"[v & 15];
                    v >>= 4;
                }
                emit_text(out, d, digits, 16);
                break;
            }
            case 'n': {
                // Stores the count so far, including characters that did not fit. When format_into
                // runs the engine twice, the same value is stored twice.
                if (d.length == Length::kWide) {
                    *va_arg(args, long long*) = static_cast<long long>(out.count);
                } else if (d.length == Length::kShort) {
                    *va_arg(args, short*) = static_cast<short>(out.count);
                } else if (d.length == Length::kChar) {
                    *va_arg(args, signed char*) = static_cast<signed char>(out.count);
                } else if (d.length == Length::kSize) {
                    *va_arg(args, std::size_t*) = out.count;
                } else if (d.length == Length::kDiff) {
                    *va_arg(args, std::ptrdiff_t*) = static_cast<std::ptrdiff_t>(out.count);
                } else if (d.length == Length::kMax) {
                    *va_arg(args, std::intmax_t*) = static_cast<std::intmax_t>(out.count);
                } else {
                    *va_arg(args, int*) = static_cast<int>(out.count);
                }
                break;
            }
            case 'f':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                format_double(out, d, conversion, va_arg(args, double));
                break;
            case '%':
                emit_text(out, d, "%", 1);
                break;
            default: {
                // An unknown conversion is shown as '%' and its letter, padded to the width, and
                // takes no argument, so the next directive reads the one meant for it.
                const char text[2] = {'%', conversion};
                emit_text(out, d, text, 2);
                break;
            }
        }
    }
    cursor = out.cursor;
    return out.count;
}

// Formats into a stack buffer when the text fits, else measures and formats into a scratch
// block; hands the text to `take`. `take(nullptr, 0)` when no scratch block could be had.
template <typename Take>
void format_into(const char* fmt, va_list args, Take&& take) {
    constexpr std::size_t kStack = 2047;
    char stack[kStack + 1];
    va_list again;
    // The first pass uses up args, so the copy has to be made before it; the second pass reads
    // from the copy.
    va_copy(again, args);
    char* cursor = stack;
    const std::size_t n = run_engine(cursor, stack + kStack, fmt, args);
    if (n < kStack) {
        take(stack, n);
    } else {
        // n is the length measured by the first pass. The second pass may store up to n + 1
        // characters, so the whole text fits.
        char* heap = static_cast<char*>(detail::scratch_allocate(n + 2));
        if (heap == nullptr) {
            take(nullptr, 0);
        } else {
            cursor = heap;
            run_engine(cursor, heap + n + 1, fmt, again);
            // The text lives just until this call returns, so take has to copy it. It must not
            // throw either, or the block would not be freed.
            take(heap, n);
            detail::scratch_free(heap);
        }
    }
    va_end(again);
}

}  // namespace

// Null for both cursor and end makes every write count without storing. args is used up, so a
// caller who formats afterwards needs a copy of it.
std::size_t vformat_length(const char* fmt, va_list args) noexcept {
    if (fmt == nullptr) return 0;
    char* cursor = nullptr;
    return run_engine(cursor, nullptr, fmt, args);
}

int vformat(char* buffer, std::size_t size, const char* fmt, va_list args) noexcept {
    // A size of 0 has no place even for the terminator, and size - 1 below would wrap to a huge
    // length. The buffer is left untouched.
    if (size == 0 || buffer == nullptr) return 0;
    char* cursor = buffer;
    const std::size_t n = fmt ? run_engine(cursor, buffer + size - 1, fmt, args) : 0;
    *cursor = 0;
    // When -1 is returned for text that is too long, the buffer still holds its beginning,
    // terminated.
    if (n > size || n > static_cast<std::size_t>(INT_MAX)) return -1;
    return static_cast<int>(n);
}

// The text is complete in a separate buffer before out changes, so an argument may point into out
// itself, as in format(s, "%s!", s.c_str()). out ends up empty when fmt is null or memory runs
// out.
std::string& format(std::string& out, const char* fmt, ...) noexcept {
    if (fmt == nullptr) {
        out.clear();
        return out;
    }
    va_list args;
    va_start(args, fmt);
    format_into(fmt, args, [&](const char* text, std::size_t n) {
        // assign may throw when it has to allocate. Catching inside the callback lets format_into
        // free its scratch block, and keeps the exception from ending the program at the noexcept
        // boundary.
        try {
            if (text) {
                out.assign(text, n);
            } else {
                out.clear();
            }
        } catch (...) {
            out.clear();
        }
    });
    va_end(args);
    return out;
}

// Works as the std::string version does, but nothing here catches: an exception leaving assign
// would end the program, because the method is noexcept.
template <typename T>
fstring<T>& fstring<T>::format(const char* fmt, ...) noexcept requires std::is_same_v<T, char> {
    if (fmt == nullptr) return assign(nullptr, 0);
    va_list args;
    va_start(args, fmt);
    format_into(fmt, args, [&](const char* text, std::size_t n) {
        if (text) {
            assign(text, n);
        } else {
            assign(nullptr, 0);
        }
    });
    va_end(args);
    return *this;
}
// The template body is in a source file, so callers elsewhere link against this instantiation.
template fstring<char>& fstring<char>::format(const char* fmt, ...) noexcept;

namespace {

// Cuts text to fit the array and gives no sign of it. vformat is told N - 1, so at most N - 2
// characters are stored: 30 for an array of 32.
template <std::size_t N>
char* format_fixed(char (&buffer)[N], const char* fmt, va_list args) {
    buffer[0] = 0;
    const int n = vformat(buffer, N - 1, fmt, args);
    // A length in range sets the terminator where vformat already put it. For -1 or a length of N
    // - 1 or more the last element is zeroed, and the cut text keeps its own terminator before
    // that.
    buffer[(n < 0 || n >= static_cast<int>(N - 1)) ? N - 1 : static_cast<std::size_t>(n)] = 0;
    return buffer;
}

}  // namespace

// Takes the array by reference, so a buffer of another size does not compile. The returned pointer
// is the caller's own buffer, which lets the call stand as an argument.
char* format_fixed32(char (&buffer)[32], const char* fmt, ...) noexcept {
    va_list args;
    va_start(args, fmt);
    format_fixed(buffer, fmt, args);
    va_end(args);
    return buffer;
}

char* format_fixed256(char (&buffer)[256], const char* fmt, ...) noexcept {
    va_list args;
    va_start(args, fmt);
    format_fixed(buffer, fmt, args);
    va_end(args);
    return buffer;
}

}  // namespace oxa::strings
