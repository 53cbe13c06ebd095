// Whether a server takes a TCP connection: the quick test of a place before
// anything more is asked of it.
//
// Threads: any; stateless. A call blocks for the resolver (a host by name)
// and then at most its bound for each of the host's addresses.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::util {

// True when `host` (a name, or a numeric address without brackets) takes a
// TCP connection at `port` on one of its addresses, each given `bound_ms`.
// With `numeric_only` a host is never looked up: a name answers false.
bool TakesTcpConnection(const std::string& host, uint16_t port, int bound_ms,
                        bool numeric_only = false);

}  // namespace ovix::mp::util
