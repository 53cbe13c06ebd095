#pragma once
// The wire protocol of the remote database proxy: the requests the client sends, the login
// record, and the readers of the server's replies.
//
// Every packet is built and read with the buffer flags kPacketFlags (variable-length integers,
// compressed strings, little-endian), so a packet is written and read on one thread at a time
// (the compressed-string coder is per thread). The readers never trust the server's counts:
// every row, field, column and length is checked against the bytes actually left in the
// packet before it sizes an allocation or a copy, and a body that cannot hold what it
// announces is malformed. No reader throws; a damaged body answers false.

#include <cstdint>
#include <string>
#include <vector>

#include "ovixnet/byte_buffer.h"
#include "ovixsql/sql.h"

namespace ovix::sql::proxy {

// Variable-length integers, compressed strings, little-endian.
inline constexpr std::uint32_t kPacketFlags = 0x68;

// Opcodes. Requests are odd, their replies the next even number; the login has two replies.
inline constexpr std::uint16_t kOpLoginReply = 2;
inline constexpr std::uint16_t kOpExecute = 3;
inline constexpr std::uint16_t kOpExecuteReply = 4;
inline constexpr std::uint16_t kOpSelectStore = 5;
inline constexpr std::uint16_t kOpSelectStoreReply = 6;
inline constexpr std::uint16_t kOpSelectUse = 7;
inline constexpr std::uint16_t kOpSelectUseReply = 8;
inline constexpr std::uint16_t kOpFetch = 9;
inline constexpr std::uint16_t kOpFetchReply = 10;
inline constexpr std::uint16_t kOpPing = 11;
inline constexpr std::uint16_t kOpPingReply = 12;
inline constexpr std::uint16_t kOpLogin = 13;
inline constexpr std::uint16_t kOpLoginReply2 = 14;
inline constexpr std::uint16_t kOpHighest = 14;  // replies above are ignored

// Status codes of the proxy client.
inline constexpr std::int32_t kStatusOk = 0;
inline constexpr std::int32_t kStatusFailed = 1;
inline constexpr std::int32_t kStatusTimeout = 2;
inline constexpr std::int32_t kStatusOutOfSync = 3;
inline constexpr std::int32_t kStatusConnectionLost = 4;
inline constexpr std::int32_t kStatusLowResources = 5;  // also: a malformed reply
inline constexpr std::int32_t kStatusCorrupted = 6;
inline constexpr std::int32_t kStatusHostInit = 7;
inline constexpr std::int32_t kStatusHostConnect = 8;
inline constexpr std::int32_t kStatusVersionMismatch = 9;

// The text of a status code; "<proxy-srv> Bad error code" for any other value.
const char* StatusText(std::int32_t code);

// Raises the request counter and answers the next sequence number: 1 to 65535, then 1 again
// (never 0, which means "no request waiting").
std::uint16_t NextSequence(std::uint32_t& counter);

inline constexpr std::int32_t kProtocolVersion = 5;
// From this server version on, values carry 32-bit lengths (16-bit before).
inline constexpr std::uint32_t kWideValuesVersion = 5;

// The login record (1584 bytes; texts zero-terminated inside their fields, except text5,
// which may fill its field).
struct SLoginRecord {
    std::int32_t version;
    char backend[32];
    char database[256];
    std::int32_t value;
    std::int32_t zero;
    char text1[256];
    char text2[256];
    char text3[256];
    char text4[256];
    std::uint16_t port;
    char text5[256];
    std::uint8_t flags[2];
};
static_assert(sizeof(SLoginRecord) == 1584);

inline constexpr const char* kLoginFormat = "i[32c][256c]ii[256c][256c][256c][256c]s[256c]bb";

// Fills the login record from the connect record (all other bytes 0). For "sqlite" only the
// first two bytes of text1_or_flags are taken (writable, create); for the mysql and pgsql group
// and "oracle" the four texts and the port; text5 for the mysql and pgsql group only.
void BuildLoginRecord(const SConnectParams& params, SLoginRecord* record);

// Clears the packet and writes the request. The login body is 8 bytes of CRC-64 (machine byte
// order) of the packed record that follows; false when the record does not pack. The caller
// wipes the record after use: it may hold a login and a password.
bool WriteLogin(ovix::net::Packet& packet, const SLoginRecord& record);
// Execute, select (both kinds): u16 sequence and the statement.
void WriteStatement(ovix::net::Packet& packet, std::uint16_t opcode, std::uint16_t sequence,
                    const char* statement);
void WriteFetch(ovix::net::Packet& packet, std::uint16_t sequence);
void WritePing(ovix::net::Packet& packet);

// Login reply: status byte and server version text (at most 32 characters).
bool ReadLoginReply(ovix::net::Packet& packet, std::uint8_t* status, std::string* version);

// Header of replies 4, 6, 8 and 10.
struct ReplyHeader {
    std::uint16_t sequence = 0;
    std::uint8_t error = 0;
};
bool ReadHeader(ovix::net::Packet& packet, ReplyHeader* header);

// The error body that follows a header with its error flag set: code, u16 length, text.
bool ReadError(ovix::net::Packet& packet, std::int32_t* code, std::string* text);

struct ProxyColumn {
    std::uint8_t kind = 0;
    std::string name;
};

// `count` columns: u8 kind, u16 name length, the name's bytes.
bool ReadColumns(ovix::net::Packet& packet, std::uint32_t count, std::vector<ProxyColumn>* columns);
// One value: its length (u32 when wide, u16 otherwise), then the bytes.
bool ReadValue(ovix::net::Packet& packet, bool wide, std::string* value);

// Body of reply 6 after its header.
struct StoredRows {
    std::vector<ProxyColumn> columns;
    std::vector<std::vector<std::string>> rows;
};
bool ReadSelectStoreBody(ovix::net::Packet& packet, bool wide, StoredRows* out);
// Body of reply 8 after its header: field count and the columns.
bool ReadSelectUseBody(ovix::net::Packet& packet, std::vector<ProxyColumn>* columns);
// Body of reply 10 after its header. A count of 0 sets *end and reads nothing more; a count
// other than expected_fields is malformed.
bool ReadFetchBody(ovix::net::Packet& packet, bool wide, std::uint32_t expected_fields,
                   std::vector<std::string>* values, bool* end);

}  // namespace ovix::sql::proxy
