// The typed times of the timer and position dialogs: a text read as the C
// library's "%d:%d" or "%d:%d:%d" reads it (blanks before a number, a sign,
// digits, a colon between), but each number saturates at the 32-bit range
// instead of overflowing, so 4 KiB of digits read as the largest number and
// every sum after it stays within 64 bits.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::general {

// Reads up to `count` (at most 3) numbers separated by single colons into
// `out`, as sscanf would for that many "%d" joined by ':'; answers how many
// were read (the rest of `out` keeps its values).
int32_t ScanColonNumbers(const std::string& text, int64_t* out, int32_t count);

// "%02d:%02d" and "%02d:%02d:%02d" of 64-bit values.
std::string TwoPartTime(int64_t first, int64_t second);
std::string ThreePartTime(int64_t first, int64_t second, int64_t third);

}  // namespace ovix::mp::general
