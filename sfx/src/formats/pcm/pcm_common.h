// The DTS sync scan: a pure operation with no sample type, one body for both
// engine builds. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovix::sfx {

// The DTS sync scan over 16-bit words as they lie in memory (each word's two
// bytes read in memory order, most significant first). True when one sync
// pattern dominates: the largest count is above 2 and makes more than three
// quarters of all hits.
bool DtsWordScan(const uint16_t* begin, const uint16_t* end);
// The same over `words` words of `bytes`, where the 14-bit checks may look at
// one word beyond the scanned ones when `available` holds it.
bool DtsWordScanBytes(const uint8_t* bytes, size_t words, size_t available);

}  // namespace ovix::sfx
