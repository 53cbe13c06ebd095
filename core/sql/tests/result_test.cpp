// Fields, rows and stored results on their own: the conversions, UTF-16 output, copies and
// reads outside a result.

#include "ovixsql/result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "result_impl.h"

namespace {

using ovix::sql::Field;
using ovix::sql::Result;
using ovix::sql::Row;

Field Text(const std::string& s) {
    Field f;
    f.SetCopy(s.data(), static_cast<std::uint32_t>(s.size()));
    return f;
}

TEST(SqlField, NewFieldIsEmptyButNotNull) {
    Field f;
    EXPECT_FALSE(f.IsNull());
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.AsInt32(), 0);
    EXPECT_EQ(f.AsInt64(), 0);
    EXPECT_FALSE(f.AsBool());
    EXPECT_EQ(f.GetKind(), 0);
}

struct Int64Case {
    const char* text;
    std::int64_t value;
};

TEST(SqlField, AsInt64SaturatesAndReadsSigns) {
    const Int64Case cases[] = {
        {"123abc", 123},
        {"abc", 0},
        {"+5", 5},
        {"   -42", -42},
        {"-", 0},
        {"+-1", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::numeric_limits<std::int64_t>::max()},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775807", -9223372036854775807LL},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775809", std::numeric_limits<std::int64_t>::min()},
        {"\t7", 0},  // only the space character is skipped
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.text).AsInt64(), c.value) << c.text;
}

TEST(SqlField, NarrowConversions) {
    EXPECT_EQ(Text("70000").AsUInt16(), 4464u);  // the low 16 bits
    EXPECT_EQ(Text("65535").AsUInt16(), 65535u);
    EXPECT_EQ(Text("4294967295").AsUInt32(), 4294967295u);
    EXPECT_EQ(Text("4294967296").AsUInt32(), 0xFFFFFFFFu);  // saturated
    EXPECT_EQ(Text("2147483648").AsInt32(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Text("-2147483649").AsInt32(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Text("-17").AsInt32(), -17);
    EXPECT_TRUE(Text("1").AsBool());
    EXPECT_TRUE(Text("12").AsBool());
    EXPECT_FALSE(Text("0").AsBool());
    EXPECT_FALSE(Text("-3").AsBool());
    EXPECT_FALSE(Text("true").AsBool());
    EXPECT_FLOAT_EQ(Text("2.5").AsFloat(), 2.5f);
    EXPECT_FLOAT_EQ(Text("2,5").AsFloat(), 2.5f);
    EXPECT_FLOAT_EQ(Text("-1.5e2").AsFloat(), -150.0f);
    EXPECT_FLOAT_EQ(Text("x").AsFloat(), 0.0f);
}

TEST(SqlField, Utf16WithSurrogatesAndRoom) {
    // U+00E9, "'", U+1F3B5 (a supplementary-plane character)
    const Field f = Text("\xC3\xA9'\xF0\x9F\x8E\xB5");
    std::uint16_t buf[8];
    std::fill(std::begin(buf), std::end(buf), 0xAAAA);
    EXPECT_EQ(f.GetUTF16(buf, 8), 4u);
    EXPECT_EQ(buf[0], 0x00E9);
    EXPECT_EQ(buf[1], 0x0027);
    EXPECT_EQ(buf[2], 0xD83C);  // the pair of U+1F3B5
    EXPECT_EQ(buf[3], 0xDFB5);
    EXPECT_EQ(buf[4], 0);

    const Field music = Text("\xF0\x9F\x8E\xB5");
    std::fill(std::begin(buf), std::end(buf), 0xAAAA);
    EXPECT_EQ(music.GetUTF16(buf, 3), 2u);  // the pair and the terminator
    EXPECT_EQ(buf[0], 0xD83C);
    EXPECT_EQ(buf[1], 0xDFB5);
    EXPECT_EQ(buf[2], 0);
    std::fill(std::begin(buf), std::end(buf), 0xAAAA);
    EXPECT_EQ(music.GetUTF16(buf, 2), 0u);  // no room for the pair: only the terminator
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0xAAAA);

    std::fill(std::begin(buf), std::end(buf), 0xAAAA);
    EXPECT_EQ(Text("ab").GetUTF16(buf, 1), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(Text("ab").GetUTF16(nullptr, 4), 0u);

    std::fill(std::begin(buf), std::end(buf), 0xAAAA);
    EXPECT_EQ(Text("a\xC3").GetUTF16(buf, 8), 0u);  // cut sequence: not UTF-8
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(Text("\xED\xA0\x80").GetUTF16(buf, 8), 0u);  // an encoded surrogate
}

TEST(SqlField, CharCount) {
    EXPECT_EQ(Text("\xC3\xA9x").GetCharCount(), 2u);
    EXPECT_EQ(Text("\xF0\x9F\x8E\xB5").GetCharCount(), 1u);
    EXPECT_EQ(Text("").GetCharCount(), 0u);
    EXPECT_EQ(Text("\xFF").GetCharCount(), 0u);
}

TEST(SqlField, CopiesOwnOrShareByOwnership) {
    Field owned = Text("hello");
    owned.SetKind(ovix::sql::kKindText);
    Field copy(owned);
    EXPECT_NE(copy.GetText(), owned.GetText());
    EXPECT_STREQ(copy.GetText(), "hello");
    EXPECT_EQ(copy.GetLength(), 5u);
    EXPECT_EQ(copy.GetKind(), ovix::sql::kKindText);
    EXPECT_TRUE(copy.IsOwned());

    static const char kOutside[] = "kept elsewhere";
    Field borrowed;
    borrowed.SetBorrowed(kOutside);
    copy = borrowed;
    EXPECT_EQ(copy.GetText(), kOutside);
    EXPECT_FALSE(copy.IsOwned());
    EXPECT_EQ(copy.GetLength(), 14u);

    // A text with an inner zero keeps its full length when owned.
    const Field blob = Text(std::string("a\0b", 3));
    EXPECT_EQ(blob.GetLength(), 3u);
}

TEST(SqlResult, ReadsOutsideGiveTheSharedEmptyRow) {
    // Created as the databases create results: by the entry point, released by its holder.
    ovix::sql::ResultAutoPtrT<ovix::sql::IResultStore> holder(new Result());
    auto* r = static_cast<Result*>(holder.get());
    EXPECT_TRUE(r->IsEmpty());  // never filled
    EXPECT_FALSE(r->Next().IsValid());
    EXPECT_EQ(&r->GetRow(-1), &Row::Empty());

    r->Init(0, 2);
    Row* row = r->AppendRow();
    row->FieldAt(0).SetCopy("7", 1);
    EXPECT_FALSE(r->IsEmpty());
    EXPECT_EQ(r->GetRowCount(), 1u);
    EXPECT_EQ(r->GetFieldCount(), 2u);
    EXPECT_EQ(&r->GetRow(1), &Row::Empty());
    const Row& first = r->Next();
    EXPECT_TRUE(first.IsValid());
    EXPECT_EQ(first[0].AsInt32(), 7);
    const Field& outside = first[2];
    EXPECT_EQ(&outside, &Row::EmptyField());
    EXPECT_EQ(outside.AsInt32(), 0);
    EXPECT_FALSE(outside.IsNull());
    EXPECT_FALSE(r->Next().IsValid());
    EXPECT_EQ(Row::Empty().GetFieldCount(), 0u);

    Row copy(first);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_NE(copy[0].GetText(), first[0].GetText());
    EXPECT_STREQ(copy[0].GetText(), "7");

    r->Reset();
    EXPECT_TRUE(r->IsEmpty());
    EXPECT_EQ(r->GetFieldCount(), 0u);
    EXPECT_EQ(holder.detach()->Release(), 0u);
}

}  // namespace
