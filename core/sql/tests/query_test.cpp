// The statement builder, the quote-doubling appenders and the Base16 / Base64 helpers.

#include "ovixsql/query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ovixsql/cipher.h"
#include "ovixsql/result.h"

namespace {

using ovix::sql::Query;

std::string TextOf(const Query& q) { return q.GetText() ? q.GetText() : "<null>"; }

TEST(SqlQuery, AppendersChain) {
    Query q;
    EXPECT_TRUE(q.IsEmpty());
    q << "SELECT " << std::int16_t(-3) << "," << std::uint16_t(65535) << ","
      << std::int32_t(-2147483647 - 1) << "," << std::uint32_t(4294967295u) << ","
      << std::int64_t(-9223372036854775807LL - 1) << "," << true << "," << false << ",";
    q << static_cast<const char*>(nullptr);
    q << 0.5f << "," << 1e-9f;
    EXPECT_EQ(TextOf(q),
              "SELECT -3,65535,-2147483648,4294967295,-9223372036854775808,1,0,0.500000,0.000000");
    Query other;
    other.Set("x");
    q.Set("a") << other;
    EXPECT_EQ(TextOf(q), "ax");
    q.Set(nullptr);
    EXPECT_TRUE(q.IsEmpty());
    q.Append("abc", 2);
    EXPECT_EQ(TextOf(q), "ab");
    q.Clear();
    EXPECT_TRUE(q.IsEmpty());
}

struct EscapeCase {
    std::string in;
    std::string out;
};

TEST(SqlQuery, AppendEscapedDoublesQuotes) {
    const EscapeCase cases[] = {
        {"'", "''"},
        {"it's", "it''s"},
        {"end'", "end''"},
        {"''", "''''"},
        {"no quotes; -- here", "no quotes; -- here"},
        {"x'); DROP TABLE t; --", "x''); DROP TABLE t; --"},
        {std::string("a\0'b", 4), std::string("a\0''b", 5)},
    };
    for (const auto& c : cases) {
        Query q;
        q.AppendEscaped(c.in.data(), c.in.size());
        EXPECT_EQ(std::string(q.GetText(), q.GetLength()), c.out);
    }
    Query q;
    q.AppendEscaped("abc", 0);
    q.AppendEscaped(nullptr, 3);
    EXPECT_TRUE(q.IsEmpty());
}

TEST(SqlQuery, AppendEscaped16ConvertsAndDoubles) {
    const std::uint16_t text[] = {u'\u00E9', u'\'', u'x', 0xD83C, 0xDFB5, u'\''};
    Query q;
    q.AppendEscaped16(text, 6);
    EXPECT_EQ(TextOf(q), "\xC3\xA9''x\xF0\x9F\x8E\xB5''");
}

TEST(SqlQuery, FormatShortAndLong) {
    Query q;
    q.Format("SELECT %d, '%s'", 42, "a");
    EXPECT_EQ(TextOf(q), "SELECT 42, 'a'");
    const std::string big(3000, 'z');
    q.Format("%s|%d", big.c_str(), 7);
    EXPECT_EQ(TextOf(q), big + "|7");
    q.Format(nullptr);
    EXPECT_TRUE(q.IsEmpty());
}

TEST(SqlQuery, FieldAndCipherAppenders) {
    ovix::sql::Field f;
    f.SetCopy("123", 3);
    Query q;
    q << "v=" << f;
    EXPECT_EQ(TextOf(q), "v=123");
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ovix::sql::QueryCipher unset("twofish-ofb", key, 16, key, 16, 1);
    q << unset;
    EXPECT_EQ(TextOf(q), "v=123");
}

TEST(SqlQuery, BindKeepsValuesInOrder) {
    Query q;
    q.Set("INSERT INTO t VALUES(?,?,?,?,?,?)");
    q.Bind(std::int32_t(-1)).Bind(std::uint32_t(4000000000u)).Bind(std::int64_t(1) << 40);
    q.Bind(2.5f).Bind("it's").Bind(static_cast<const char*>(nullptr));
    const auto& v = q.GetValues();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].integer, -1);
    EXPECT_EQ(v[1].integer, 4000000000LL);
    EXPECT_EQ(v[3].type, ovix::sql::BoundValue::kFloat);
    EXPECT_EQ(v[4].text, "it's");
    EXPECT_EQ(v[5].type, ovix::sql::BoundValue::kNull);
}

TEST(SqlCodecs, Base16AndBase64) {
    const unsigned char bytes[] = {0x00, 0x7F, 0xAB, 0xFF};
    char hex[8];
    std::uint32_t size = sizeof(hex);
    ASSERT_NE(ovix::sql::EncodeBase16(hex, &size, bytes, 4), nullptr);
    EXPECT_EQ(std::string(hex, size), "007FABFF");
    std::uint32_t small = 7;
    EXPECT_EQ(ovix::sql::EncodeBase16(hex, &small, bytes, 4), nullptr);
    EXPECT_EQ(small, 8u);

    unsigned char back[4];
    size = 4;
    ASSERT_NE(ovix::sql::DecodeBase16(back, &size, "007fabff", 8), nullptr);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    unsigned char wider[5];
    size = 5;  // the size given must match what decodes
    EXPECT_EQ(ovix::sql::DecodeBase16(wider, &size, "007FABFF", 8), nullptr);
    EXPECT_EQ(ovix::sql::DecodeBase16(nullptr, &size, "00", 2), nullptr);

    char b64[16];
    size = sizeof(b64);
    ASSERT_NE(ovix::sql::EncodeBase64(b64, &size, "foob", 4), nullptr);
    EXPECT_EQ(std::string(b64, size), "Zm9vYg==");  // RFC 4648 test vector
    char plain[8];
    size = sizeof(plain);
    ASSERT_NE(ovix::sql::DecodeBase64(plain, &size, "Zm9vYg==", 8), nullptr);
    EXPECT_EQ(std::string(plain, size), "foob");
    size = sizeof(plain);
    EXPECT_EQ(ovix::sql::DecodeBase64(plain, &size, "Zm9v!g==", 8), nullptr);
}

}  // namespace
