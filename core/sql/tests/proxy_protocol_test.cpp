// The remote database proxy's wire protocol: requests read back as a server reads them, the
// login record's layout, and replies, whole and damaged, read by the client.

#include "proxy_protocol.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ovix::net::Packet;
namespace proxy = ovix::sql::proxy;

// What a server reads from a request: the string written by the client.
std::string ReadString(Packet& p) {
    // The buffer bounds the statements that these tests can read back. The result is built from
    // the reported length, not from a terminator.
    std::vector<char> text(4096);
    std::uint32_t got = 0;
    EXPECT_TRUE(p.read_string(text.data(), static_cast<std::uint32_t>(text.size()), &got));
    return std::string(text.data(), got);
}

// A server's reply writer, with the client's flags.
Packet Reply(std::uint16_t opcode) {
    // Built with the client's packet flags, so that the readers under test take the bytes as they
    // would from a server. Callers append the body, and the header too where the reader expects
    // one.
    Packet p(32, proxy::kPacketFlags);
    p.opcode = opcode;
    return p;
}
void WriteHeader(Packet& p, std::uint16_t sequence, std::uint8_t error) { p << sequence << error; }
// A column goes out as its kind, a 16-bit name length and the name's bytes without a terminator.
// An empty name is therefore just the kind and a zero length.
void WriteColumn(Packet& p, std::uint8_t kind, const std::string& name) {
    p << kind << static_cast<std::uint16_t>(name.size());
    p.write(name.data(), static_cast<std::uint32_t>(name.size()));
}
// The width of the length is not marked in the packet, so writer and reader must be given the same
// wide setting. The narrow form holds at most 65535: a value of 70000 bytes would be announced as
// 4464.
void WriteValue(Packet& p, bool wide, const std::string& value) {
    if (wide)
        p << static_cast<std::uint32_t>(value.size());
    else
        p << static_cast<std::uint16_t>(value.size());
    p.write(value.data(), static_cast<std::uint32_t>(value.size()));
}
// Bytes of p from the read position, as a new packet with the same opcode (a damaged copy).
Packet Truncated(const Packet& p, std::uint32_t keep) {
    // Copies keep bytes from p.data() without checking them against the size, so keep must not
    // exceed p.size(). The loops that call this stay below it, which makes each copy at least one
    // byte short.
    Packet out(0, proxy::kPacketFlags);
    out.opcode = p.opcode;
    out.write(p.data(), keep);
    return out;
}

TEST(SqlProxyProtocol, StatusTexts) {
    struct Case {
        std::int32_t code;
        const char* text;
    } const cases[] = {
        {0, "<proxy-srv> Operation suceeded"},
        {1, "<proxy-srv> Operation failed"},
        {2, "<proxy-srv> Operation failed with timeout"},
        {3, "<proxy-srv> Network packets synchronization failed"},
        {4, "<proxy-srv> Lost connection with server"},
        {5, "<proxy-srv> Low resources"},
        {6, "<proxy-srv> Corrupted network packet"},
        {7, "<proxy-srv> Failed initializing host connection"},
        {8, "<proxy-srv> Failed establishing host connection"},
        {9, "<proxy-srv> Client/Server version mismatch"},
        {10, "<proxy-srv> Bad error code"},
        {-1, "<proxy-srv> Bad error code"},
    };
    // Codes 0 to 9 each have their own text; 10 and -1 stand for values above and below that range
    // and share one fallback. The texts are compared exactly, so changing one means changing it
    // here too.
    for (const Case& c : cases) EXPECT_STREQ(proxy::StatusText(c.code), c.text) << c.code;
}

TEST(SqlProxyProtocol, SequenceNumbersWrapToOneNeverZero) {
    std::uint32_t counter = 0;
    EXPECT_EQ(proxy::NextSequence(counter), 1);
    EXPECT_EQ(proxy::NextSequence(counter), 2);
    // The counter is wider than the 16-bit number it yields. After 65535 the low 16 bits would be
    // 0, which is skipped, so the next number is 1.
    counter = 65534;
    EXPECT_EQ(proxy::NextSequence(counter), 65535);
    EXPECT_EQ(proxy::NextSequence(counter), 1);
    // 65535 requests from the start come back to where they began.
    counter = 0;
    std::uint16_t last = 0;
    // Two full rounds, so the wrap is crossed once and the second round must end where the first
    // did. Were the skipped zero counted as a step, the last number would not be 65535.
    for (int i = 0; i < 65535 * 2; ++i) {
        last = proxy::NextSequence(counter);
        ASSERT_NE(last, 0);
    }
    EXPECT_EQ(last, 65535);
}

TEST(SqlProxyProtocol, StatementRequestsReadBackAsTheServerReadsThem) {
    struct Case {
        std::uint16_t opcode;
        std::uint16_t sequence;
        const char* statement;
    } const cases[] = {
        {proxy::kOpExecute, 1, "INSERT INTO t VALUES('it''s; -- not a comment')"},
        {proxy::kOpSelectStore, 300, "SELECT * FROM t"},
        {proxy::kOpSelectUse, 65535, "SELECT a, b FROM t ORDER BY a"},
        {proxy::kOpExecute, 7, ""},
    };
    // The numbers 300 and 65535 need both bytes of the sequence field, and the last case sends an
    // empty statement. The check for no remaining bytes shows that nothing follows the text in any
    // of them.
    for (const Case& c : cases) {
        Packet p(32, proxy::kPacketFlags);
        proxy::WriteStatement(p, c.opcode, c.sequence, c.statement);
        EXPECT_EQ(p.opcode, c.opcode);
        std::uint16_t sequence = 0;
        p >> sequence;
        EXPECT_EQ(sequence, c.sequence);
        EXPECT_EQ(ReadString(p), c.statement);
        EXPECT_EQ(p.remaining(), 0u);
    }
    Packet fetch(0, proxy::kPacketFlags);
    // A fetch names no statement or result; after the opcode it carries only its sequence number.
    // A ping carries not even that, so its packet has size 0.
    proxy::WriteFetch(fetch, 513);
    std::uint16_t sequence = 0;
    fetch >> sequence;
    EXPECT_EQ(fetch.opcode, proxy::kOpFetch);
    EXPECT_EQ(sequence, 513);
    EXPECT_EQ(fetch.remaining(), 0u);
    Packet ping(0, proxy::kPacketFlags);
    proxy::WritePing(ping);
    EXPECT_EQ(ping.opcode, proxy::kOpPing);
    EXPECT_EQ(ping.size(), 0u);
}

TEST(SqlProxyProtocol, LoginRecordLayout) {
    // The offsets follow from the field sizes: 4 + 32 = 36 for database, 36 + 256 = 292 for value,
    // four texts of 256 bytes from 300 to 1324, then a two-byte port and text5 at 1326. A field
    // resized or moved shifts all those after it, and the record is what the login sends.
    EXPECT_EQ(offsetof(proxy::SLoginRecord, backend), 4u);
    EXPECT_EQ(offsetof(proxy::SLoginRecord, database), 36u);
    EXPECT_EQ(offsetof(proxy::SLoginRecord, value), 292u);
    EXPECT_EQ(offsetof(proxy::SLoginRecord, zero), 296u);
    EXPECT_EQ(offsetof(proxy::SLoginRecord, text1), 300u);
    EXPECT_EQ(offsetof(proxy::SLoginRecord, text2), 556u);
    EXPECT_EQ(offsetof(proxy::SLoginRecord, text3), 812u);
    EXPECT_EQ(offsetof(proxy::SLoginRecord, text4), 1068u);
    EXPECT_EQ(offsetof(proxy::SLoginRecord, port), 1324u);
    EXPECT_EQ(offsetof(proxy::SLoginRecord, text5), 1326u);
    EXPECT_EQ(offsetof(proxy::SLoginRecord, flags), 1582u);
}

TEST(SqlProxyProtocol, LoginRecordFieldsByBackEnd) {
    const std::string long_text(400, 'x');
    const char* host = "db.example";
    // Says which groups of fields each back-end name fills; the others must come out as zero.
    // Names match in any case but only as a whole: "mysql41" and "MySQL54" belong to the group,
    // while "mysql55" is treated like an unknown name.
    struct Case {
        const char* backend;
        bool texts;  // texts 1 to 4 and the port
        bool text5;  // the mysql and pgsql group only
        bool flags;  // "sqlite" only
    } const cases[] = {
        {"sqlite", false, false, true}, {"SQLite", false, false, true},
        {"mysql", true, true, false},   {"MySQL54", true, true, false},
        {"pgsql", true, true, false},   {"mysql41", true, true, false},
        {"oracle", true, false, false}, {"ORACLE", true, false, false},
        {"other", false, false, false}, {"mysql55", false, false, false},
    };
    for (const Case& c : cases) {
        ovix::sql::SConnectParams params{};
        params.backend = c.backend;
        params.database = long_text.c_str();
        params.value = -7;
        // One parameter carries either the flags or a pointer to text1, depending on the back-end.
        // The record builder must look at the name before it reads it.
        params.text1_or_flags =
            std::strcmp(c.backend, "sqlite") == 0 || std::strcmp(c.backend, "SQLite") == 0
                ? ovix::sql::kConnectWritable | ovix::sql::kConnectCreate
                : reinterpret_cast<std::uintptr_t>(host);
        // For names outside both groups this is a plain number, not an address. Following it as a
        // text would go wrong at once, and the record must show neither a text nor flags from it.
        if (!c.flags && !c.texts) params.text1_or_flags = 0x0101;
        params.text2 = "user";
        params.text3 = "secret";
        params.text4 = "schema";
        params.port = 3306;
        params.text5 = long_text.c_str();
        proxy::SLoginRecord r;
        // Filled with a pattern first, so a field that BuildLoginRecord left unset would show up
        // as 0xAB instead of the expected zero.
        std::memset(&r, 0xAB, sizeof r);
        proxy::BuildLoginRecord(params, &r);
        SCOPED_TRACE(c.backend);
        EXPECT_EQ(r.version, 5);
        EXPECT_STREQ(r.backend, c.backend);
        // The 400 characters are cut to 255 so that the terminator still fits in the 256 bytes.
        EXPECT_EQ(std::string(r.database), std::string(255, 'x'));
        EXPECT_EQ(r.value, -7);
        EXPECT_EQ(r.zero, 0);
        EXPECT_STREQ(r.text1, c.texts ? host : "");
        EXPECT_STREQ(r.text2, c.texts ? "user" : "");
        EXPECT_STREQ(r.text3, c.texts ? "secret" : "");
        EXPECT_STREQ(r.text4, c.texts ? "schema" : "");
        EXPECT_EQ(r.port, c.texts ? 3306 : 0);
        // Unlike database, text5 is filled to its last byte and then has no terminator. It must be
        // read by its size, here and on the receiving side, and never as a C string.
        EXPECT_EQ(std::string(r.text5, sizeof r.text5),
                  c.text5 ? std::string(256, 'x') : std::string(256, '\0'));
        EXPECT_EQ(r.flags[0], c.flags ? 1 : 0);
        EXPECT_EQ(r.flags[1], c.flags ? 1 : 0);
    }
}

TEST(SqlProxyProtocol, LoginPacketCarriesTheChecksumOfTheRecord) {
    ovix::sql::SConnectParams params{};
    params.backend = "sqlite";
    params.database = "/srv/music.db";
    params.value = 42;
    params.text1_or_flags = ovix::sql::kConnectWritable;
    proxy::SLoginRecord record;
    proxy::BuildLoginRecord(params, &record);
    Packet p(0, proxy::kPacketFlags);
    ASSERT_TRUE(proxy::WriteLogin(p, record));
    EXPECT_EQ(p.opcode, proxy::kOpLogin);
    // Writing the login leaves the read position at the start, so the packet can be read from the
    // checksum onwards as it is.
    EXPECT_EQ(p.rpos(), 0u);
    // The server: checksum of everything after the first 8 bytes, then the record.
    std::uint64_t sent = 0;
    p.read(&sent, 8);
    EXPECT_EQ(sent, p.crc64());
    EXPECT_NE(sent, 0u);
    proxy::SLoginRecord back;
    // A filler different from the one expected makes the memcmp below meaningful: it passes only
    // if unpack restores every byte of the record.
    std::memset(&back, 0xCD, sizeof back);
    ASSERT_EQ(p.unpack(&back, sizeof back, proxy::kLoginFormat), 0u);
    EXPECT_EQ(std::memcmp(&back, &record, sizeof back), 0);
    EXPECT_EQ(p.remaining(), 0u);
    // A damaged byte after the checksum no longer matches it.
    Packet damaged(0, proxy::kPacketFlags);
    damaged.write(p.data(), p.size());
    // Position 20 lies past the eight checksum bytes, so a single bit of the packed record changes
    // while the stored checksum stays as sent.
    damaged.data()[20] ^= 0x40;
    std::uint64_t kept = 0;
    damaged.read(&kept, 8);
    EXPECT_NE(kept, damaged.crc64());
}

TEST(SqlProxyProtocol, LoginReply) {
    Packet p = Reply(proxy::kOpLoginReply);
    // Mirrors what the pack format describes: one status byte and a 32-character text. The braces
    // zero it, so the rest of the version field is zero after the "5".
    struct {
        std::uint8_t status;
        char version[32];
    } raw{};
    raw.status = 0;
    std::strcpy(raw.version, "5");
    ASSERT_EQ(p.pack(&raw, sizeof raw, "b[32c]"), 0u);
    // Starts at 9 so that reading 0 proves the status came from the packet.
    std::uint8_t status = 9;
    std::string version;
    ASSERT_TRUE(proxy::ReadLoginReply(p, &status, &version));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(version, "5");
    // Without the status byte and the text's length the reply is refused. A compressed text
    // cut short decodes its missing symbols as zero bytes, so it is only bounded.
    for (std::uint32_t keep = 0; keep < p.size(); ++keep) {
        // The cut is read from a fresh packet each time. With 0 or 1 bytes the status or the text
        // length is missing, so the reply must be refused; from 2 bytes on either answer is
        // accepted, as long as the version stays within its 32 characters.
        Packet cut = Truncated(p, keep);
        if (keep < 2) {
            EXPECT_FALSE(proxy::ReadLoginReply(cut, &status, &version)) << keep;
        } else if (proxy::ReadLoginReply(cut, &status, &version)) {
            EXPECT_LE(version.size(), 32u);
        }
    }
}

TEST(SqlProxyProtocol, HeaderAndErrorBody) {
    Packet p = Reply(proxy::kOpExecuteReply);
    WriteHeader(p, 4711, 1);
    const std::string text = "no such table: t";
    // The code travels as an unsigned 32-bit number and is read back as signed, so -5 has to
    // survive the round trip. The text follows with a 16-bit length.
    p << static_cast<std::uint32_t>(-5) << static_cast<std::uint16_t>(text.size());
    p.write(text.data(), static_cast<std::uint32_t>(text.size()));
    proxy::ReplyHeader header;
    ASSERT_TRUE(proxy::ReadHeader(p, &header));
    EXPECT_EQ(header.sequence, 4711);
    EXPECT_EQ(header.error, 1);
    std::int32_t code = 0;
    std::string got;
    ASSERT_TRUE(proxy::ReadError(p, &code, &got));
    EXPECT_EQ(code, -5);
    EXPECT_EQ(got, text);
    // Every shorter body is refused.
    for (std::uint32_t keep = 0; keep < p.size(); ++keep) {
        Packet cut = Truncated(p, keep);
        proxy::ReplyHeader h;
        // With fewer than the three bytes of sequence and error flag the header itself is refused,
        // and there is no error body to test. From three bytes on the header reads well and
        // ReadError must notice the cut.
        if (!proxy::ReadHeader(cut, &h)) continue;
        EXPECT_FALSE(proxy::ReadError(cut, &code, &got)) << keep;
    }
    // An empty text.
    Packet empty = Reply(proxy::kOpExecuteReply);
    // No header is written here, because ReadError starts at the current read position. A length
    // of zero is a valid text, not a missing one.
    empty << std::uint32_t{19} << std::uint16_t{0};
    ASSERT_TRUE(proxy::ReadError(empty, &code, &got));
    EXPECT_EQ(code, 19);
    EXPECT_EQ(got, "");
}

TEST(SqlProxyProtocol, SelectStoreBodyNarrowAndWide) {
    for (bool wide : {false, true}) {
        Packet p = Reply(proxy::kOpSelectStoreReply);
        // The body is a 64-bit row count, a 32-bit column count, the columns and then the values
        // row by row. No row marker separates them, so the reader depends on the column count to
        // split the values.
        p << std::uint64_t{2} << std::uint32_t{3};
        WriteColumn(p, 1, "id");
        WriteColumn(p, 3, "title");
        WriteColumn(p, 0, "");
        // The second title has a zero byte inside and is built with an explicit length. It comes
        // back whole only if the reader goes by the length and not by a terminator.
        const std::vector<std::vector<std::string>> rows = {{"1", "it's; -- here", ""},
                                                            {"2", std::string("a\0b", 3), "x"}};
        for (const auto& row : rows)
            for (const auto& v : row) WriteValue(p, wide, v);
        proxy::StoredRows out;
        ASSERT_TRUE(proxy::ReadSelectStoreBody(p, wide, &out)) << wide;
        ASSERT_EQ(out.columns.size(), 3u);
        EXPECT_EQ(out.columns[0].kind, 1);
        EXPECT_EQ(out.columns[0].name, "id");
        EXPECT_EQ(out.columns[1].kind, 3);
        EXPECT_EQ(out.columns[1].name, "title");
        EXPECT_EQ(out.columns[2].name, "");
        EXPECT_EQ(out.rows, rows);
        // Every shorter copy must be refused, also one that ends exactly between two values,
        // because the counts at the front promise more.
        for (std::uint32_t keep = 0; keep < p.size(); ++keep) {
            Packet cut = Truncated(p, keep);
            proxy::StoredRows partial;
            EXPECT_FALSE(proxy::ReadSelectStoreBody(cut, wide, &partial)) << keep;
        }
    }
}

TEST(SqlProxyProtocol, LongValuesNeedWideLengths) {
    const std::string big(70000, 'v');
    Packet p = Reply(proxy::kOpFetchReply);
    p << std::uint32_t{1};
    WriteValue(p, true, big);
    std::vector<std::string> values;
    // Starts as true, so the false below shows that the reader sets it for a row that holds
    // values.
    bool end = true;
    ASSERT_TRUE(proxy::ReadFetchBody(p, true, 1, &values, &end));
    EXPECT_FALSE(end);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], big);
}

// Counts that the bytes cannot hold are refused before anything is allocated for them.
TEST(SqlProxyProtocol, AnnouncedCountsAreCheckedAgainstTheBytes) {
    struct Case {
        const char* what;
        std::uint64_t rows;
        std::uint32_t fields;
        bool ok;
    } const cases[] = {
        {"no rows, no fields", 0, 0, true},
        {"rows without fields", 3, 0, false},
        {"huge row count", 0xFFFFFFFFFFFFull, 1, false},
        {"huge field count", 1, 0xFFFFFFFFu, false},
        {"both huge", 0xFFFFFFFFull, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        Packet p = Reply(proxy::kOpSelectStoreReply);
        p << c.rows << c.fields;
        // One real column is written where one is announced, so the case with the huge row count
        // gets past the columns and is refused for its rows. Rows without fields are refused as
        // well: they take no bytes, so nothing in the packet could bound their number.
        if (c.fields == 1) WriteColumn(p, 1, "a");
        proxy::StoredRows out;
        EXPECT_EQ(proxy::ReadSelectStoreBody(p, true, &out), c.ok) << c.what;
    }
    // A value longer than what is left.
    Packet p = Reply(proxy::kOpFetchReply);
    // Announces about two billion bytes and supplies three. The length has to be compared with
    // what remains before it is used to read or to reserve memory.
    p << std::uint32_t{1} << std::uint32_t{0x7FFFFFFF};
    p.write("abc", 3);
    std::vector<std::string> values;
    bool end = false;
    EXPECT_FALSE(proxy::ReadFetchBody(p, true, 1, &values, &end));
    // A column name longer than what is left.
    Packet q = Reply(proxy::kOpSelectUseReply);
    q << std::uint32_t{1} << std::uint8_t{1} << std::uint16_t{60000};
    q.write("ab", 2);
    std::vector<proxy::ProxyColumn> columns;
    EXPECT_FALSE(proxy::ReadSelectUseBody(q, &columns));
}

TEST(SqlProxyProtocol, FetchBodies) {
    struct Case {
        const char* what;
        // The count in the packet must equal the number of columns that the caller already knows.
        // Zero is the one exception: it marks the end of the rows and is a success, with end set
        // and no values to look at.
        std::uint32_t count;
        std::uint32_t expected;
        bool ok;
        bool end;
    } const cases[] = {
        {"a row", 2, 2, true, false},
        {"end of rows", 0, 2, true, true},
        {"fewer fields than the columns", 1, 2, false, false},
        {"more fields than the columns", 3, 2, false, false},
    };
    for (const Case& c : cases) {
        Packet p = Reply(proxy::kOpFetchReply);
        p << c.count;
        for (std::uint32_t i = 0; i < c.count; ++i) WriteValue(p, false, "v" + std::to_string(i));
        std::vector<std::string> values;
        bool end = false;
        EXPECT_EQ(proxy::ReadFetchBody(p, false, c.expected, &values, &end), c.ok) << c.what;
        // Checked for the refused replies too: a damaged count must not be mistaken for the end of
        // the rows.
        EXPECT_EQ(end, c.end) << c.what;
        if (c.ok && !c.end) {
            EXPECT_EQ(values, (std::vector<std::string>{"v0", "v1"}));
        }
    }
}

TEST(SqlProxyProtocol, SelectUseBody) {
    Packet p = Reply(proxy::kOpSelectUseReply);
    p << std::uint32_t{2};
    WriteColumn(p, 1, "n");
    WriteColumn(p, 3, "name");
    std::vector<proxy::ProxyColumn> columns;
    // This reply announces columns but no row count, since its rows arrive later one by one
    // through fetch replies.
    ASSERT_TRUE(proxy::ReadSelectUseBody(p, &columns));
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1].name, "name");
    EXPECT_EQ(columns[1].kind, 3);
    for (std::uint32_t keep = 0; keep < p.size(); ++keep) {
        Packet cut = Truncated(p, keep);
        EXPECT_FALSE(proxy::ReadSelectUseBody(cut, &columns)) << keep;
    }
}

// Random damage to a valid reply never crashes a reader (the sanitizer build watches).
TEST(SqlProxyProtocol, DamagedBodiesNeverCrash) {
    Packet p = Reply(proxy::kOpSelectStoreReply);
    p << std::uint64_t{3} << std::uint32_t{2};
    WriteColumn(p, 1, "a");
    WriteColumn(p, 3, "b");
    for (int r = 0; r < 3; ++r) {
        WriteValue(p, true, std::to_string(r));
        WriteValue(p, true, std::string(r * 10, 'q'));
    }
    // A fixed seed makes every run damage the same bytes, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        Packet d(0, proxy::kPacketFlags);
        d.write(p.data(), p.size());
        for (int k = 0; k < 3; ++k) {
            // The arithmetic is unsigned, so it wraps in a defined way. The position comes from
            // the bits above the lowest eight and the new byte from the top eight.
            seed = seed * 1103515245u + 12345u;
            d.data()[(seed >> 8) % d.size()] = static_cast<std::uint8_t>(seed >> 24);
        }
        proxy::StoredRows out;
        // Damage may hit only the text of a name or a value and leave the reply readable. A
        // refusal is fine, but an accepted reply must still have as many values in each row as it
        // has columns.
        if (!proxy::ReadSelectStoreBody(d, true, &out)) continue;
        for (const auto& row : out.rows) EXPECT_EQ(row.size(), out.columns.size());
    }
}

}  // namespace
