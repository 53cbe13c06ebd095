// The remote database proxy's wire protocol: request writers and bounds-checked reply readers.

#include "proxy_protocol.h"

#include <cstring>
#include <exception>

#include "oxalib/text.h"

namespace ovix::sql::proxy {

namespace {

using ovix::net::Packet;

// Copies at most size - 1 characters and keeps the field zero-terminated.
void CopyText(char* field, std::size_t size, const char* text) {
    if (text == nullptr) return;
    // At most size - 1 characters are taken and no terminator is written, so the field must
    // already be zeroed. With a 32-byte field, 31 characters are copied and the last byte stays 0.
    const std::size_t length = ::strnlen(text, size - 1);
    std::memcpy(field, text, length);
}

bool IsMysqlGroup(const char* backend) {
    // "pgsql" sits in this list because its login record has the same layout as the mysql names.
    // The whole name is compared without regard to case, so a name not listed here falls outside
    // the group.
    static const char* const kGroup[] = {"mysql",   "mysql41", "mysql50",
                                         "mysql51", "mysql54", "pgsql"};
    for (const char* name : kGroup)
        if (oxa::strings::equals_nocase(backend, name)) return true;
    return false;
}

// Reads n bytes into text; the caller checked that n bytes are left.
void ReadBytes(Packet& packet, std::uint32_t n, std::string* text) {
    text->resize(n);
    if (n != 0) packet.read(text->data(), n);
}

}  // namespace

const char* StatusText(std::int32_t code) {
    // The position in the table is the status code, so the order must follow the kStatus
    // constants: index 2 is the timeout text, index 9 the version mismatch. A new status needs its
    // text at the matching place.
    static const char* const kTexts[] = {
        "<proxy-srv> Operation suceeded",
        "<proxy-srv> Operation failed",
        "<proxy-srv> Operation failed with timeout",
        "<proxy-srv> Network packets synchronization failed",
        "<proxy-srv> Lost connection with server",
        "<proxy-srv> Low resources",
        "<proxy-srv> Corrupted network packet",
        "<proxy-srv> Failed initializing host connection",
        "<proxy-srv> Failed establishing host connection",
        "<proxy-srv> Client/Server version mismatch",
    };
    if (code < 0 || code >= static_cast<std::int32_t>(std::size(kTexts)))
        return "<proxy-srv> Bad error code";
    return kTexts[code];
}

std::uint16_t NextSequence(std::uint32_t& counter) {
    // Worked at the wrap: 65535 + 1 is 65536, the mask leaves 0, and the next line turns that into
    // 1. The masked value is stored back, so the counter itself stays within 16 bits.
    counter = (counter + 1) & 0xFFFF;
    if (counter == 0) counter = 1;
    return static_cast<std::uint16_t>(counter);
}

void BuildLoginRecord(const SConnectParams& params, SLoginRecord* record) {
    // The zeroing must come first: CopyText relies on it for its terminators, and fields that a
    // back-end does not use go out as 0.
    std::memset(record, 0, sizeof *record);
    record->version = kProtocolVersion;
    CopyText(record->backend, sizeof record->backend, params.backend);
    CopyText(record->database, sizeof record->database, params.database);
    record->value = params.value;
    // The name comparisons below need a real string, so a null name is replaced before them.
    const char* backend = params.backend != nullptr ? params.backend : "";
    const bool mysql_group = IsMysqlGroup(backend);
    if (mysql_group || oxa::strings::equals_nocase(backend, "oracle")) {
        // For these back-ends the first field of the record is a text, not flags.
        const char* text1 =
            reinterpret_cast<const char*>(static_cast<std::uintptr_t>(params.text1_or_flags));
        CopyText(record->text1, sizeof record->text1, text1);
        CopyText(record->text2, sizeof record->text2, params.text2);
        CopyText(record->text3, sizeof record->text3, params.text3);
        CopyText(record->text4, sizeof record->text4, params.text4);
        record->port = params.port;
        if (mysql_group && params.text5 != nullptr) {
            // Unlike CopyText this takes the full field size, so 256 characters fill text5 and
            // leave no terminator. A reader has to bound its scan by the field size.
            const std::size_t length = ::strnlen(params.text5, sizeof record->text5);
            std::memcpy(record->text5, params.text5, length);
        }
    } else if (oxa::strings::equals_nocase(backend, "sqlite")) {
        // The low byte goes to flags[0] and the next one to flags[1]: 0x0100 gives {0, 1}, and
        // 0x0101 gives {1, 1}. Higher bits are dropped.
        record->flags[0] = static_cast<std::uint8_t>(params.text1_or_flags & 0xFF);
        record->flags[1] = static_cast<std::uint8_t>((params.text1_or_flags >> 8) & 0xFF);
    }
}

bool WriteLogin(Packet& packet, const SLoginRecord& record) {
    try {
        packet.clear();
        // The flags decide how later writes are encoded, so they are set before anything goes into
        // the packet.
        packet.set_flags(kPacketFlags);
        packet.opcode = kOpLogin;
        // Eight placeholder bytes keep the place of the checksum, which can only be computed once
        // the record is packed behind them.
        const std::uint8_t zeros[8] = {};
        packet.write(zeros, sizeof zeros);
        packet.reserve(sizeof record);
        if (packet.pack(&record, sizeof record, kLoginFormat) != 0) return false;
        // The read position is moved past the placeholder so that the checksum covers the packed
        // record and not its own slot. Afterwards the checksum is written over offset 0, and the
        // position goes back to 0 so that the packet is read from its start.
        packet.set_rpos(8);
        const std::uint64_t crc = packet.crc64();
        packet.put(0, &crc, sizeof crc);
        packet.set_rpos(0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void WriteStatement(Packet& packet, std::uint16_t opcode, std::uint16_t sequence,
                    const char* statement) {
    packet.clear();
    packet.set_flags(kPacketFlags);
    packet.opcode = opcode;
    // The sequence goes first because the reply header repeats that order: a sequence number, then
    // the rest.
    packet << sequence << statement;
}

void WriteFetch(Packet& packet, std::uint16_t sequence) {
    packet.clear();
    packet.set_flags(kPacketFlags);
    packet.opcode = kOpFetch;
    packet << sequence;
}

// A ping has no body, so unlike the other requests after the login it carries no sequence number.
void WritePing(Packet& packet) {
    packet.clear();
    packet.set_flags(kPacketFlags);
    packet.opcode = kOpPing;
}

bool ReadLoginReply(Packet& packet, std::uint8_t* status, std::string* version) {
    struct {
        std::uint8_t status;
        char version[32];
    } reply{};
    // The record is unpacked straight into this struct, so it must have no padding: 1 status byte
    // + 32 characters = 33.
    static_assert(sizeof reply == 33);
    try {
        packet.set_flags(kPacketFlags);
        if (packet.unpack(&reply, sizeof reply, "b[32c]") != 0) return false;
    } catch (const std::exception&) {
        return false;
    }
    *status = reply.status;
    // A version of exactly 32 characters leaves no terminator in the field, so the length is
    // bounded by the field size.
    version->assign(reply.version, ::strnlen(reply.version, sizeof reply.version));
    return true;
}

bool ReadHeader(Packet& packet, ReplyHeader* header) {
    struct {
        std::uint16_t sequence;
        std::uint8_t error;
    } raw{};
    try {
        packet.set_flags(kPacketFlags);
        // The size is given as 3 (2 + 1 bytes of the format), not as sizeof raw, which alignment
        // rounds up to 4.
        if (packet.unpack(&raw, 3, "sb") != 0) return false;
    } catch (const std::exception&) {
        return false;
    }
    header->sequence = raw.sequence;
    header->error = raw.error;
    return true;
}

// The code is stored only after the text has been read, so a false answer leaves the caller's code
// as it was.
bool ReadError(Packet& packet, std::int32_t* code, std::string* text) {
    try {
        std::uint32_t raw_code = 0;
        std::uint16_t length = 0;
        packet >> raw_code >> length;
        if (length > packet.remaining()) return false;
        ReadBytes(packet, length, text);
        *code = static_cast<std::int32_t>(raw_code);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// With 10 bytes left, at most 5 columns are accepted before the vector is sized. That is only a
// lower bound on the need, so each name length is checked again against what the earlier columns
// left over. After a false answer the vector may hold some columns already read.
bool ReadColumns(Packet& packet, std::uint32_t count, std::vector<ProxyColumn>* columns) {
    try {
        // Each column needs at least its kind byte and one byte of name length.
        if (count > packet.remaining() / 2) return false;
        columns->assign(count, ProxyColumn{});
        for (ProxyColumn& column : *columns) {
            std::uint16_t length = 0;
            packet >> column.kind >> length;
            if (length > packet.remaining()) return false;
            ReadBytes(packet, length, &column.name);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadValue(Packet& packet, bool wide, std::string* value) {
    try {
        std::uint32_t length = 0;
        // The width comes from the server's protocol version and must be the same for every value
        // of a reply; a wrong choice would shift all the reads that follow.
        if (wide) {
            packet >> length;
        } else {
            std::uint16_t narrow = 0;
            packet >> narrow;
            length = narrow;
        }
        if (length > packet.remaining()) return false;
        ReadBytes(packet, length, value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadSelectStoreBody(Packet& packet, bool wide, StoredRows* out) {
    std::uint64_t row_count = 0;
    std::uint32_t field_count = 0;
    try {
        packet >> row_count >> field_count;
    } catch (const std::exception&) {
        return false;
    }
    // Rows without fields carry no bytes, so their count cannot be checked: malformed.
    if (row_count != 0 && field_count == 0) return false;
    if (!ReadColumns(packet, field_count, &out->columns)) return false;
    // Every value needs at least one byte of length.
    if (row_count > packet.remaining() ||
        (field_count != 0 && row_count * field_count > packet.remaining()))
        return false;
    // The row count was compared on its own before the product was formed, which keeps the
    // multiplication to counts the packet could hold. For example, 3 rows of 4 fields need at
    // least 12 bytes left, one for each value's length.
    out->rows.assign(static_cast<std::size_t>(row_count), {});
    for (auto& row : out->rows) {
        row.resize(field_count);
        for (std::string& value : row)
            if (!ReadValue(packet, wide, &value)) return false;
    }
    return true;
}

bool ReadSelectUseBody(Packet& packet, std::vector<ProxyColumn>* columns) {
    std::uint32_t field_count = 0;
    try {
        packet >> field_count;
    } catch (const std::exception&) {
        return false;
    }
    return ReadColumns(packet, field_count, columns);
}

bool ReadFetchBody(Packet& packet, bool wide, std::uint32_t expected_fields,
                   std::vector<std::string>* values, bool* end) {
    std::uint32_t count = 0;
    *end = false;
    try {
        packet >> count;
    } catch (const std::exception&) {
        return false;
    }
    // A zero count marks the end of the rows and is a success, so the caller must look at *end as
    // well as the result. The values vector is left untouched here.
    if (count == 0) {
        *end = true;
        return true;
    }
    if (count != expected_fields || count > packet.remaining()) return false;
    // Replaces whatever an earlier row left in the vector. If a later value is damaged, the vector
    // stays partly filled, so its content counts only after a true answer.
    values->assign(count, {});
    for (std::string& value : *values)
        if (!ReadValue(packet, wide, &value)) return false;
    return true;
}

}  // namespace ovix::sql::proxy
