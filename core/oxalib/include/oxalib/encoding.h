#pragma once
// Text encodings: the process-wide legacy code page used to decode byte texts that are not
// valid UTF-8. The conversions themselves are members of oxa::strings::fstring (fstring.h):
// fstring<char>::assign_utf16 / append_utf16 (UTF-16 to UTF-8),
// fstring<unsigned short>::assign_utf8 (UTF-8 to UTF-16) and
// fstring<unsigned short>::assign_codepage (UTF-8 when valid, else the current code page).

#include <cstdint>

namespace oxa::strings {

// Code-page indexes.
enum codepage_index : std::int32_t {
    codepage_thai = 0,                  // Windows-874
    codepage_central_european = 1,      // Windows-1250
    codepage_cyrillic = 2,              // Windows-1251
    codepage_western = 3,               // Windows-1252, the default
    codepage_greek = 4,                 // Windows-1253
    codepage_turkish = 5,               // Windows-1254
    codepage_hebrew = 6,                // Windows-1255
    codepage_arabic = 7,                // Windows-1256
    codepage_baltic = 8,                // Windows-1257
    codepage_vietnamese = 9,            // Windows-1258
    codepage_none = 10,                 // decoding gives an empty text
    codepage_korean = 11,               // EUC-KR (KS X 1001)
    codepage_japanese = 12,             // EUC-JP (JIS X 0208 only)
    codepage_chinese_traditional = 13,  // Big5
    codepage_chinese_simplified = 14,   // EUC-CN (GB 2312)
};

// The current code-page index (initially 3). Set on the main thread when the interface
// language changes; read by conversions on any thread.
std::int32_t get_codepage();
void set_codepage(std::int32_t index);

}  // namespace oxa::strings
