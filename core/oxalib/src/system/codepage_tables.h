#pragma once
// Legacy code-page tables (constant data written by gen_codepage_tables.py).

#include <cstdint>

namespace oxa::strings::codepage {

// For the pages 0 (Windows-874) and 1 to 9 (Windows-1250 to 1258): the UTF-16 unit of the
// bytes 0x80 to 0xFF at [page * 128 + byte - 0x80].
extern const std::uint16_t kSingleByte[10 * 128];

// 94 x 94 cells of the EUC forms: [(lead - 0xA1) * 94 + (trail - 0xA1)]; U+FFFD marks a cell
// without a character.
extern const std::uint16_t kEucKr[94 * 94];  // KS X 1001
extern const std::uint16_t kEucJp[94 * 94];  // JIS X 0208
extern const std::uint16_t kEucCn[94 * 94];  // GB 2312

// Big5 leads 0xA1 to 0xF9 by 157 columns (trail 0x40-0x7E, then 0xA1-0xFE).
extern const std::uint16_t kBig5[89 * 157];

}  // namespace oxa::strings::codepage
