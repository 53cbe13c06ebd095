// The monotonic clock in milliseconds, signed so that differences of its
// readings need no casts: what timeouts, idle times and the times a server
// was found lost are measured on. It never jumps, unlike the wall clock, and
// counts from an unspecified start, so only differences and comparisons of
// its readings mean anything. Any thread.
#pragma once

#include <cstdint>

#include "oxalib/thread.h"

namespace ovix::mp::util {

inline int64_t SteadyMs() { return static_cast<int64_t>(oxa::time::monotonic_ms()); }

}  // namespace ovix::mp::util
