#pragma once
// The foundation's own printf-style formatting engine.
//
// It is deliberately not the C library's printf: "%p" writes exactly 16 lower-case hex digits
// without "0x", floating conversions round half up on their decimal digits, "%g" chooses its
// form by the point position, and the length classes are "hh" (char), "h" (16-bit), none
// (int), "l", "ll", "q" and "I64" (64-bit), and C's "z" (size_t), "t" (ptrdiff_t) and "j"
// (intmax_t): every class the compiler's printf check of a format lets through is read as
// its type. The engine stores characters only while room is left and always counts the
// whole length, so callers can measure first and format second.
//
// Directives: "%" [flags -+ #0] [width: digits or *] [.precision: digits or *]
// [length: hh h l ll q I64 z t j] conversion (d i u x X o c s p n f e E g G %); an unknown
// conversion character is written after its "%".
//
// Threads: every function may run on any number of threads at once; no state is kept.

#include <cstdarg>
#include <cstddef>
#include <string>

#include "oxalib/debug.h"

namespace oxa::strings {

// The number of characters (without terminator) the formatted text needs.
std::size_t vformat_length(const char* fmt, va_list args) noexcept;

// Formats into buffer[0, size). Size 0: nothing is written and the result is 0. Otherwise at
// most size - 1 characters and a terminator are written; the result is the full length when
// that length is at most size, else -1 (a text of exactly size characters is cut to size - 1
// characters and the result is size).
int vformat(char* buffer, std::size_t size, const char* fmt, va_list args) noexcept;

// Replaces `out` with the whole formatted text; returns `out`. Arguments may refer to `out`.
std::string& format(std::string& out, const char* fmt, ...) noexcept OXA_PRINTF_FORMAT(2, 3);

// Formats into a 32-byte buffer: at most 30 characters, always terminated. Returns buffer.
char* format_fixed32(char (&buffer)[32], const char* fmt, ...) noexcept OXA_PRINTF_FORMAT(2, 3);
// Formats into a 256-byte buffer: at most 254 characters, always terminated. Returns buffer.
char* format_fixed256(char (&buffer)[256], const char* fmt, ...) noexcept OXA_PRINTF_FORMAT(2, 3);

}  // namespace oxa::strings
