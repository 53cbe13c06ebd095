// Right-to-left path display: each component shaped and reordered by the
// toolkit's own shaping, the separators kept in place.
#include "uikit/rtl_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "gfx/image/rtl_text.h"

namespace {

using namespace ovix::mp::util;

WString W(std::u16string_view s) {
    WString w;
    w.assign(reinterpret_cast<const unsigned short*>(s.data()), s.size());
    return w;
}

std::u16string U(const WString& w) {
    return std::u16string(reinterpret_cast<const char16_t*>(w.c_str()), w.length());
}

std::u16string ShapedPart(std::u16string_view s) {
    std::vector<unsigned short> t(s.begin(), s.end());
    ovix::gfx::ShapeAndReorderText(t.data(), static_cast<uint32_t>(t.size()));
    return std::u16string(t.begin(), t.end());
}

TEST(RtlPath, LatinPathsStayAsTheyAre) {
    for (std::u16string_view p : {u"/music/Album/", u"a/b", u"", u"\u05E9\u05DC/x/"}) {
        WString w = W(p);
        ShapeRtlPath(w);
        EXPECT_EQ(U(w), std::u16string(p));
    }
}

TEST(RtlPath, OnlyRightToLeftComponentsAreShaped) {
    const std::u16string arabic = u"\u0645\u0648\u0633\u064A\u0642\u0649";
    WString w = W(u"Music/" + arabic);
    ShapeRtlPath(w);
    const std::u16string expected = u"Music/" + ShapedPart(arabic);
    EXPECT_EQ(U(w), expected);
    EXPECT_NE(ShapedPart(arabic), arabic);

    // A leading separator stays, a trailing one is dropped, empty components
    // keep their place.
    WString lead = W(u"/Music//" + arabic + u"/");
    ShapeRtlPath(lead);
    EXPECT_EQ(U(lead), u"/Music//" + ShapedPart(arabic));

    // ASCII letters do not decide a component's direction; a first deciding
    // character outside the ASCII range that is not right to left (here an
    // accented letter) leaves the component untouched.
    const std::u16string ascii_first = u"12 Ab " + arabic;
    WString a = W(u"/" + ascii_first);
    ShapeRtlPath(a);
    EXPECT_EQ(U(a), u"/" + ShapedPart(ascii_first));
    const std::u16string mixed = u"12 \u00C9t\u00E9 " + arabic;
    WString m = W(u"/" + mixed + u"/" + arabic);
    ShapeRtlPath(m);
    EXPECT_EQ(U(m), u"/" + mixed + u"/" + ShapedPart(arabic));

    // Digits and punctuation first: the Arabic letter after them decides.
    const std::u16string numbered = u"01 - " + arabic;
    WString n = W(u"/a/" + numbered);
    ShapeRtlPath(n);
    EXPECT_EQ(U(n), u"/a/" + ShapedPart(numbered));

    // Hebrew alone is not shaped, yet with Arabic elsewhere it is reordered.
    const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD";
    WString h = W(u"/" + hebrew + u"/" + arabic);
    ShapeRtlPath(h);
    EXPECT_EQ(U(h), u"/" + ShapedPart(hebrew) + u"/" + ShapedPart(arabic));
}

TEST(RtlPath, SmbPathsSplitAtBackslashes) {
    const std::u16string arabic = u"\u0645\u0648\u0633";
    WString w = W(u"smb://srv/share\\" + arabic + u"\\x.mp3");
    ShapeRtlPath(w);
    EXPECT_EQ(U(w), u"smb://srv/share\\" + ShapedPart(arabic) + u"\\x.mp3");
}

}  // namespace
