// The string views: one producer writing into every string type.
#include "util/uni_string.h"

#include <gtest/gtest.h>

#include <string>

#include "util/text.h"

namespace ovix::mp {
namespace {

using FString = oxa::strings::fstring<char>;
using WFString = oxa::strings::fstring<unsigned short>;
using U16 = std::basic_string<unsigned short>;
using WStd = oxa::strings::ow_string<unsigned short>;

// A producer written once against the interface.
template <class T>
void Produce(IUniString<T>& out) {
    // The units are built as T, so the same text fits both char and 16-bit targets. The calls
    // below add 5, 1, 1, 2 and 1 units, which makes the 10 of "hello, loh".
    const T hello[] = {'h', 'e', 'l', 'l', 'o'};
    out.Assign(hello, 5);
    // 0x1002C cut to 8 or 16 bits is 0x2C, the comma, so both unit widths store the same
    // character.
    out.AppendChar(0x10000 + ',');  // only the low bits are stored
    out.AppendChar(' ');
    out.Append(hello + 3, 2);  // "lo"
    out.AppendRange(hello, hello + 1);
}

// Reads any string type back through a read-only view. An empty string may report null data, which
// must not be used to build a range, so that case returns an empty result.
template <class S>
U16 UnitsOf(S& s) {
    CUniString<const S> view(s);
    const auto* data = view.GetData();
    return data == nullptr ? U16() : U16(data, data + view.GetLength());
}

const U16 kProduced = {'h', 'e', 'l', 'l', 'o', ',', ' ', 'l', 'o', 'h'};

TEST(UniString, OneProducerFillsEveryStringType) {
    FString f8;
    std::string s8;
    WFString f16;
    WStd s16;
    {
        CUniString<FString> v(f8);
        Produce(v);
        EXPECT_EQ(v.GetLength(), 10u);
    }
    {
        CUniString<std::string> v(s8);
        Produce(v);
    }
    {
        CUniStringW<WFString> v(f16);
        Produce(v);
    }
    {
        CUniStringW<WStd> v(s16);
        Produce(v);
    }
    EXPECT_STREQ(f8.c_str(), "hello, loh");
    EXPECT_EQ(f8.size, 11u);  // the size field counts the terminator
    EXPECT_EQ(s8, "hello, loh");
    EXPECT_EQ(UnitsOf(f16), kProduced);
    EXPECT_EQ(U16(s16), kProduced);
}

TEST(UniString, AppendRangeFromInsideTheTarget) {
    std::string s8 = "abc";
    CUniString<std::string> v8(s8);
    // The source range lies inside the string being grown. If growing moves the buffer, the source
    // pointers go stale unless the append allows for it. Six doublings turn one "abc" into 64.
    for (int i = 0; i < 6; ++i) v8.AppendRange(v8.GetData(), v8.GetData() + v8.GetLength());
    std::string expected;
    for (int i = 0; i < 64; ++i) expected += "abc";
    EXPECT_EQ(s8, expected);
    FString f8;
    f8.assign("xy", 2);
    CUniString<FString> vf(f8);
    for (int i = 0; i < 6; ++i) vf.AppendRange(vf.GetData(), vf.GetData() + vf.GetLength());
    EXPECT_EQ(f8.length(), 128u);
    // 2 units doubled six times make 128, so index 127 holds the second letter of the last pair.
    EXPECT_EQ(f8.data[127], 'y');
}

TEST(UniString, EmptyTargetsAndNulls) {
    FString f8;
    CUniString<FString> v(f8);
    EXPECT_EQ(v.GetLength(), 0u);
    EXPECT_EQ(v.GetData(), nullptr);
    v.Assign("ab", 2);
    v.Assign(nullptr, 0);  // a null text frees the buffer
    EXPECT_EQ(f8.data, nullptr);
    v.Assign("ab", 2);
    v.AssignRange(f8.data, f8.data);  // an empty range frees it too
    EXPECT_EQ(f8.data, nullptr);
    v.AppendChar('z');  // from no buffer: two units
    EXPECT_EQ(f8.size, 2u);
    EXPECT_STREQ(f8.c_str(), "z");

    std::string s8 = "keep";
    CUniString<std::string> vs(s8);
    // A null source adds nothing even with a count of 3, whereas assigning null below empties the
    // string.
    vs.Append(nullptr, 3);
    vs.AppendRange(nullptr, nullptr);
    EXPECT_EQ(s8, "keep");
    vs.Assign(nullptr, 0);
    EXPECT_TRUE(s8.empty());
}

// How each view takes a text given as bytes.
TEST(UniString, AssignUtf8ByView) {
    // The five bytes are two characters: C3 A9 is U+00E9 and E2 82 AC is U+20AC.
    const std::string utf8 = "\xC3\xA9\xE2\x82\xAC";  // é€
    const std::string latin = "caf\xE9";              // not UTF-8: Windows-1252
    FString f8;
    CUniString<FString>(f8).AssignUtf8(latin.data(), 4);
    EXPECT_EQ(std::string(f8.c_str()), latin);  // unchanged
    std::string s8;
    CUniString<std::string>(s8).AssignUtf8(latin.data(), 4);
    EXPECT_EQ(s8, latin);

    WFString bytes16;
    // CUniString does not decode, even over 16-bit units: five bytes become five units.
    // CUniStringW below decodes the same bytes into two.
    CUniString<WFString>(bytes16).AssignUtf8(utf8.data(), 5);  // one unit per byte
    EXPECT_EQ(UnitsOf(bytes16), (U16{0xC3, 0xA9, 0xE2, 0x82, 0xAC}));

    WFString w16;
    CUniStringW<WFString> wv(w16);
    wv.AssignUtf8(utf8.data(), 5);
    EXPECT_EQ(UnitsOf(w16), (U16{0xE9, 0x20AC}));
    // The final E9 would start a three-byte UTF-8 sequence but nothing follows it, so the text is
    // read as Windows-1252, where E9 is U+00E9. The earlier contents are replaced.
    wv.AssignUtf8(latin.data(), 4);
    EXPECT_EQ(UnitsOf(w16), (U16{'c', 'a', 'f', 0xE9}));

    WStd ws;
    CUniStringW<WStd> wsv(ws);
    wsv.AssignUtf8(utf8.data(), 5);
    EXPECT_EQ(U16(ws), (U16{0xE9, 0x20AC}));
    wsv.AssignUtf8(latin.data(), 4);
    EXPECT_EQ(U16(ws), (U16{'c', 'a', 'f', 0xE9}));
}

// A view over a const string still accepts the writing calls, so Produce compiles for it, but they
// change nothing.
TEST(UniString, ReadOnlyViewsIgnoreChanges) {
    FString f8;
    f8.assign("fixed", 5);
    const FString& cf8 = f8;
    CUniString<const FString> v(cf8);
    Produce(v);
    v.AssignUtf8("x", 1);
    EXPECT_STREQ(f8.c_str(), "fixed");
    EXPECT_EQ(v.GetLength(), 5u);
    // The view hands out the string's own buffer, not a copy.
    EXPECT_EQ(v.GetData(), f8.data);

    // TinyXML's strings are standard strings here.
    const std::string xml = "text";
    CUniString<const std::string> vx(xml);
    Produce(vx);
    EXPECT_EQ(xml, "text");
    EXPECT_EQ(vx.GetLength(), 4u);
}

}  // namespace
}  // namespace ovix::mp
