// Granted-folder lists, library-folder tests and XML entity decoding (against Python's
// html.unescape where its rules and the player's agree).
#include "tracks/folder_lists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "test_shell.h"
#include "util/player_context.h"

namespace {

using namespace ovix::mp::util;

// Checks folder-list parsing, the library-folder test and XML entity decoding, mostly against
// tables of inputs and expected results. IsLibraryFolder takes its folders from a global player
// context, so the fixture installs a FoldersPlayer before each test, and whatever the test assigns
// to its folders is what the following calls are matched against. The decoding tests go through
// Decode, which converts to the program's string types and back. One of them takes its expected
// text from a Python process that reads the inputs from a temporary file.
class FoldersPlayer : public IPlayerContext {
public:
    std::vector<std::string> folders;
    std::vector<std::string> GetLibraryFolders() override { return folders; }
};

class LibraryFolders : public ::testing::Test {
protected:
    void SetUp() override { SetPlayerContext(&player_); }
    // The global pointer must be cleared before player_ goes away with the fixture, or later tests
    // in this process would reach a destroyed object.
    void TearDown() override { SetPlayerContext(nullptr); }
    FoldersPlayer player_;
};

// WString stores unsigned short units, as wide as char16_t, so the cast changes only the type. The
// length is passed explicitly and no terminator is needed.
WString W(std::u16string_view s) {
    WString w;
    w.assign(reinterpret_cast<const unsigned short*>(s.data()), s.size());
    return w;
}

std::u16string U(const WString& w) {
    return std::u16string(reinterpret_cast<const char16_t*>(w.c_str()), w.length());
}

oxa::strings::fstring<char> F(const std::string& s) {
    oxa::strings::fstring<char> f;
    f.assign(s.data(), s.size());
    return f;
}

std::u16string Decode(const std::string& s) {
    WString out;
    DecodeXmlEntities(F(s), out);
    return U(out);
}

TEST(FolderList, ParseSortsNaturallyAndDropsDuplicates) {
    // The old entry shows that parsing replaces the list's content rather than adding to it.
    std::vector<std::string> list = {"stale"};
    // Digit runs compare by value, so "x9" comes before "x10"; a plain character comparison would
    // put "x10" first. The second "b" is dropped.
    ParseFolderList("b;a;b;x10;x9", list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "x9", "x10"}));
    ParseFolderList("", list);
    EXPECT_TRUE(list.empty());
    ParseFolderList("/m/Album 2;/m/Album 10;/m/Album 1;/m/Album 2", list);
    EXPECT_EQ(list, (std::vector<std::string>{"/m/Album 1", "/m/Album 2", "/m/Album 10"}));
    // Equal only when exactly equal: two spellings stay.
    ParseFolderList("/Music;/music", list);
    EXPECT_EQ(list.size(), 2u);
}

TEST(FolderList, DeviceLibraryRootIsAppended) {
    std::vector<std::string> list;
    ParseFolderList("/b;/a", list);
    AddDeviceLibraryRoot(list);
    EXPECT_EQ(list.back(), "itunes://all");
    EXPECT_EQ(list.size(), 3u);
}

TEST(FolderList, NaturalLess) {
    EXPECT_TRUE(NaturalLess("x9", "x10"));
    EXPECT_FALSE(NaturalLess("x10", "x9"));
    // Equal names must not be less than each other: a sort needs a strict ordering.
    EXPECT_FALSE(NaturalLess("a", "a"));
}

// A match needs the folder as a prefix, ignoring case, and then the end of the text or a separator
// of either kind. "/Music" therefore takes "/MUSIC\x.mp3" but not "/MusicVideos".
TEST_F(LibraryFolders, FolderMatchesOnlyAtAComponentBoundary) {
    // The empty entry stands in the middle on purpose: it must match nothing and must not end the
    // search, since "c:\audio\a.flac" is found only through the third entry.
    player_.folders = {"/Music", "", "C:\\Audio"};
    struct Case {
        const char* text;
        bool match;
    } cases[] = {
        {"/music/x.mp3", true},
        {"/Music", true},
        {"/MUSIC\\x.mp3", true},
        {"/MusicVideos", false},
        {"/MusicVideos/x.mp3", false},
        {"/Mus", false},
        {"c:\\audio\\a.flac", true},
        {"C:\\Audio2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsLibraryFolder(c.text), c.match) << c.text;
    // "/" ends with a separator: every absolute path lies in it.
    player_.folders = {"/"};
    EXPECT_TRUE(IsLibraryFolder("/MusicVideos/x"));
    EXPECT_FALSE(IsLibraryFolder("relative/x"));
    player_.folders = {"/Music/"};
    EXPECT_TRUE(IsLibraryFolder("/music/a"));
    // With its trailing separator the entry is longer than this text, so the folder's own bare
    // name does not match.
    EXPECT_FALSE(IsLibraryFolder("/Music"));
    EXPECT_FALSE(IsLibraryFolder(nullptr));
}

TEST_F(LibraryFolders, EmptyEntriesAndNoFoldersNeverMatch) {
    player_.folders = {""};
    EXPECT_FALSE(IsLibraryFolder("/anything"));
    // Even an empty text, equal to the empty entry, is no match.
    EXPECT_FALSE(IsLibraryFolder(""));
    player_.folders.clear();
    EXPECT_FALSE(IsLibraryFolder("/Music"));
}

TEST_F(LibraryFolders, NonAsciiLettersFoldThroughTheCaseTable) {
    // Latin-1 bytes fold as code points: 0xC9 (É) and 0xE9 (é).
    player_.folders = {"/\xC9t\xC9"};
    // A hex escape takes in every hex digit that follows it. Here 't' and '/' end the escapes; a
    // letter from a to f in their place would become part of the number.
    EXPECT_TRUE(IsLibraryFolder("/\xE9t\xE9/a"));
}

// Two limits by example: in "&abcdefghi;" the ';' is the tenth character after the '&', so the
// unknown entity is dropped, while one more letter leaves the text as it was. For codes, 65601 is
// 65536 + 65, which keeps 65, "A".
TEST(XmlEntities, Examples) {
    struct Case {
        const char* in;
        std::u16string out;
    } cases[] = {
        {"Rock &amp; Roll", u"Rock & Roll"},
        {"&#65;&#x42;", u"AB"},
        {"&nbsp;x", u"x"},
        {"AT&T", u"AT&T"},
        {"&lt;b&gt;", u"<b>"},
        {"&QUOT;&Apos;", u"\"'"},
        // Names are judged by their start.
        {"&ampersand;", u"&"},
        // The ';' must come within ten characters.
        {"&abcdefghij;x", u"&abcdefghij;x"},
        {"&abcdefghi;x", u"x"},
        // Fewer than four characters from the '&' to the end.
        {"a&a;", u"a&a;"},
        {"&", u"&"},
        {"x&", u"x&"},
        {"&#x;", u""},
        {"&#;z", u"z"},
        // Codes keep their low 16 bits.
        {"&#65601;", u"A"},
        {"&#x1F600;", u"\uF600"},
        {"&#xe9;t&#233;", u"\u00E9t\u00E9"},
        // Legacy 8-bit text when the bytes are not UTF-8.
        {"caf\xE9 &amp;", u"caf\u00E9 &"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.in;
}

TEST(XmlEntities, AppendsToOut) {
    WString out = W(u"x:");
    DecodeXmlEntities(F("&amp;"), out);
    EXPECT_EQ(U(out), u"x:&");
}

// Texts on which the player's rules and Python's html.unescape agree.
TEST(XmlEntities, AgainstPython) {
    // New inputs must stay where both decoders agree. "&nbsp;" does not qualify, as the player
    // drops it and Python yields U+00A0, nor do codes above 0xFFFF. Each input must also be valid
    // UTF-8, or Python's decode raises an error.
    const std::vector<std::string> inputs = {
        "Rock &amp; Roll",
        "&#65;&#x42;",
        "AT&T",
        "&lt;tag&gt; &quot;q&quot; &apos;",
        "&#233;t&#xe9;",
        "a &amp;amp; b",
        "&#1575;&#1604;",
        "no entities at all",
        "x &#x20AC; y",
        "&amp;&amp;&amp;",
        "&#x3b1;&#946;",
        "1 &lt; 2 &gt; 0",
        "&#35;&#x26;",
        "M\xC3\xBCller &amp; S\xC3\xB6hne",
    };
    char path[] = "/tmp/mp_util_entitiesXXXXXX";
    // mkstemp creates and opens the file; only its unique name is wanted here, so the descriptor
    // is closed and the stream below reopens the path.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The stream lives in its own block so that it is flushed and closed before Python reads
        // the file.
        std::ofstream f(path, std::ios::binary);
        for (const auto& in : inputs) {
            // Hex keeps each input on one line of ASCII, whatever its bytes or the locale. The
            // unsigned type keeps the shift non-negative: 0xC3 gives "c3".
            for (unsigned char c : in) {
                static const char kHex[] = "0123456789abcdef";
                f << kHex[c >> 4] << kHex[c & 15];
            }
            f << "\n";
        }
    }
    const std::string out = ovix::mp::util::testing::Shell(
        "/usr/bin/python3 -c \"import sys, html\n"
        "for line in open(sys.argv[1]):\n"
        "    print(html.unescape(bytes.fromhex(line.strip()).decode('utf-8'))"
        ".encode('utf-16-le').hex())\" " +
        std::string(path));
    unlink(path);
    std::size_t at = 0;
    for (const auto& in : inputs) {
        // Python prints one line per input, in order. If it failed or stopped early, the test ends
        // here instead of comparing against nothing.
        const std::size_t eol = out.find('\n', at);
        ASSERT_NE(eol, std::string::npos);
        const std::string hex = out.substr(at, eol - at);
        at = eol + 1;
        std::u16string expected;
        // Four digits make one UTF-16 unit, low byte first: "4100" gives lo 0x41 and hi 0x00, "A".
        // Adding to i rather than subtracting from the size keeps an empty line from wrapping the
        // unsigned bound.
        for (std::size_t i = 0; i + 3 < hex.size() + 0; i += 4) {
            const auto lo = static_cast<char16_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
            const auto hi = static_cast<char16_t>(std::stoi(hex.substr(i + 2, 2), nullptr, 16));
            expected.push_back(static_cast<char16_t>(lo | (hi << 8)));
        }
        EXPECT_EQ(Decode(in), expected) << in;
    }
}

}  // namespace
