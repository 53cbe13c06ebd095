// What the device UDN is made of: HMAC-MD5 (RFC 2104), the program's fixed
// HMAC key, and the GUID-shaped text of a 16-byte digest. The database makes
// the UDN from the device identity and the wall-clock time; these parts are
// apart so that a test can hold them against independent references.
//
// Threads: stateless; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ovix::mp::db {

using Md5Digest = std::array<std::uint8_t, 16>;

// The UDN's HMAC key: the same on every run and every device, so that only
// the identity and the time make UDNs differ.
inline constexpr std::array<std::uint8_t, 16> kUdnHmacKey = {
    0x6b, 0x65, 0x73, 0x74, 0x72, 0x6f, 0x76, 0x2e, 0x75, 0x64, 0x6e, 0x2e, 0x6b, 0x65, 0x79, 0x31};

// HMAC-MD5 over `data`; a key longer than the 64-byte block is hashed first.
Md5Digest HmacMd5(const void* key, std::size_t key_length, const void* data, std::size_t length);

// 100-nanosecond intervals since 1 January 1601 for a Unix time.
std::uint64_t UdnTimeCount(std::int64_t seconds, std::int64_t microseconds);
// The digest of identity bytes followed by the count's 8 little-endian bytes.
Md5Digest MakeUdnDigest(const std::string& identity, std::uint64_t time_count);
// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X": bytes 0-3, 4-5 and 6-7
// as little-endian numbers, then bytes 8 to 15 in order.
std::string FormatUdn(const Md5Digest& digest);

}  // namespace ovix::mp::db
