#pragma once
// Result codes of the networking core. 0 is success; a code means the same wherever it
// appears.

#include <cstdint>

namespace ovix::net::result {
inline constexpr uint32_t ok = 0;
inline constexpr uint32_t failed = 1;         // failed wait, failed init, connection gone, bad text
inline constexpr uint32_t out_of_memory = 2;  // also: the requested thing does not exist
inline constexpr uint32_t bad_argument = 3;   // missing pointer or text, bad size, unknown name
inline constexpr uint32_t missing_out = 4;    // missing out pointer; another device's listener
inline constexpr uint32_t not_supported = 7;
inline constexpr uint32_t not_found = 8;          // timer, opcode handler
inline constexpr uint32_t not_prepared = 9;       // module stopped more often than started
inline constexpr uint32_t already_attached = 10;  // also: a transfer already running
inline constexpr uint32_t too_small = 11;         // destination too small
inline constexpr uint32_t incomplete = 12;        // a required name missing; a file not read fully
inline constexpr uint32_t out_of_range = 13;  // an opcode beyond the handler table (registering)
inline constexpr uint32_t not_started = 14;   // not started or not connected
inline constexpr uint32_t bad_address = 15;   // unknown family, no socket address
inline constexpr uint32_t stale_handle = 16;  // unknown or stale connection handle
inline constexpr uint32_t too_long = 17;      // a string that does not fit
inline constexpr uint32_t bind_failed = 18;
inline constexpr uint32_t listen_failed = 19;
inline constexpr uint32_t connect_failed = 20;
inline constexpr uint32_t wrong_thread =
    21;                                  // "device: calling thread differs from updating thread"
inline constexpr uint32_t refused = 22;  // layer refused, unknown transport, unknown family
inline constexpr uint32_t no_socket = 23;
inline constexpr uint32_t socket_setup = 24;    // socket set-up failed or the table is full
inline constexpr uint32_t unknown_opcode = 25;  // a packet's opcode beyond the handler table
inline constexpr uint32_t state_refused = 26;   // a handler's state check refused the packet
// The writer does not accept writes (an announcement or a packet was not written).
inline constexpr uint32_t not_writable = 27;
inline constexpr uint32_t disconnected = 28;  // the connection has ended: nothing more is sent
// The connection's queued output is at its cap: nothing of this write was queued, and what
// was queued before stays; write again once some of it has been sent (GetQueuedBytes).
inline constexpr uint32_t queue_full = 29;
}  // namespace ovix::net::result
