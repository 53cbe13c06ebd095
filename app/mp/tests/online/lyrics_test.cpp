// The lyrics text reader: time tags and the header against ffmpeg's own LRC
// reader, and a table of the texts that are easy to get wrong (several stamps
// on a line, bad stamps, byte order marks, legacy 8-bit text, line ends).
#include "online/lyrics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "oxalib/memory_file.h"

namespace ovix::mp {
namespace {

using Lines = std::vector<std::pair<int64_t, std::u16string>>;

// One reading, flattened for comparison. The texts are copies, but lyrics is a plain pointer that
// carries the reference made in Parse, and this struct does not release it. SParsedHolder does
// that.
struct SParsed {
    bool ok = false;
    Lines timed;                       // by time
    std::vector<std::u16string> rest;  // untimed, in order
    CLyrics* lyrics = nullptr;
};

SParsed Parse(const std::string& bytes) {
    SParsed out;
    auto* lyrics = new CLyrics;  // one reference
    ovix::IFile* file = ovix::OpenMemoryFile(bytes.data(), bytes.size(), "rb", true);
    // A file that could not be opened leaves ok false, and the lists below are then filled from an
    // object that was never parsed.
    out.ok = file != nullptr && lyrics->Parse(file, "/music/a.lrc");
    if (file != nullptr) file->Release();
    // The lists are filled even when the text was refused, so the refused cases also prove that no
    // lines were left behind. A key of zero or more is a time in milliseconds, and a negative key
    // marks an untimed line. The expected lists rely on the keys being visited in ascending order.
    for (const auto& [key, line] : lyrics->lines) {
        if (key >= 0) {
            out.timed.emplace_back(key, line.text);
        } else {
            out.rest.push_back(line.text);
        }
    }
    out.lyrics = lyrics;
    return out;
}

// The destructor gives back the reference, also when an ASSERT leaves the test early. One holder
// stands for one reference, so keep it as a local and do not copy it.
struct SParsedHolder {
    explicit SParsedHolder(const std::string& bytes) : p(Parse(bytes)) {}
    ~SParsedHolder() { p.lyrics->Release(); }
    SParsed p;
};

// Each UTF-16 unit is encoded by itself, which is right for characters up to U+FFFF but not for
// surrogate pairs. U+00E9 takes the two-byte branch and gives C3 A9.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// ffmpeg's reading of an LRC file as (start ms, text), from its SubRip output.
std::vector<std::pair<int64_t, std::string>> FfmpegLines(const std::string& path) {
    std::vector<std::pair<int64_t, std::string>> lines;
    // The path stands between single quotes, so it must not contain one. Error output is dropped,
    // and a failed run shows up as an empty list.
    const std::string command = "ffmpeg -v error -i '" + path + "' -f srt - 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    std::string all;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) all.append(buffer, n);
    ::pclose(pipe);
    std::size_t at = 0;
    while (true) {
        const std::size_t arrow = all.find(" --> ", at);
        // The start time, as in 00:00:01,500, takes exactly the 12 characters before the arrow.
        // Fewer than that means there is no time to read.
        if (arrow == std::string::npos || arrow < 12) break;
        int h = 0, m = 0, s = 0, ms = 0;
        std::sscanf(all.c_str() + arrow - 12, "%d:%d:%d,%d", &h, &m, &s, &ms);
        const std::size_t text = all.find('\n', arrow) + 1;
        // A blank line closes a SubRip block, and the last block may end with the output instead.
        std::size_t end = all.find("\n\n", text);
        if (end == std::string::npos) end = all.size();
        std::string body = all.substr(text, end - text);
        while (!body.empty() && body.back() == '\n') body.pop_back();
        // 00:01:02,000 becomes ((0 * 60 + 1) * 60 + 2) * 1000 + 0 = 62000. The end time after the
        // arrow is not used.
        lines.emplace_back(((h * 60 + m) * 60 + s) * 1000 + ms, body);
        at = end;
    }
    return lines;
}

TEST(LyricsReader, TimesAndTextsMatchFfmpegsLrcReader) {
    // Stamps with one, two and three fraction digits and none, several
    // stamps leading one line, lines out of time order, CR LF ends, a header.
    const std::string text =
        "[ti:Sample]\r\n[ar:Someone]\r\n[by:maker]\r\n"
        "[00:01.50]First line\r\n"
        "[00:03.25][00:09.00]Chorus\r\n"
        "[00:05.1]Third\r\n"
        "[00:02.345]Between\r\n"
        "[01:02]A minute on\r\n"
        "[00:07.05]Seventh\r\n";
    kestrov::testing::TempDir dir("lyrics");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.File("sample.lrc");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ffmpeg opens it. Binary mode keeps the CR LF ends as written.
    std::ofstream(path, std::ios::binary) << text;
    const auto reference = FfmpegLines(path);
    // Six text lines give seven entries because Chorus has two stamps. Stopping here also keeps an
    // empty reference from being compared as if it were a result.
    ASSERT_EQ(reference.size(), 7u) << "ffmpeg could not read the sample";

    SParsedHolder got(text);
    ASSERT_TRUE(got.p.ok);
    EXPECT_TRUE(got.p.lyrics->timed);
    EXPECT_EQ(got.p.lyrics->title, u"Sample");
    EXPECT_EQ(got.p.lyrics->artist, u"Someone");
    EXPECT_TRUE(got.p.rest.empty());
    ASSERT_EQ(got.p.timed.size(), reference.size());
    // Both sides are in time order, not file order: 1500, 2345, 3250, 5100, 7050, 9000, 62000.
    for (std::size_t i = 0; i < reference.size(); ++i) {
        EXPECT_EQ(got.p.timed[i].first, reference[i].first) << i;
        EXPECT_EQ(Utf8(got.p.timed[i].second), reference[i].second) << i;
    }
}

TEST(LyricsReader, TextsThatAreEasyToGetWrong) {
    struct SCase {
        const char* name;
        std::string bytes;
        bool ok;
        Lines timed;
        std::vector<std::u16string> rest;
    };
    // The text is [00:02]Hi, a line end and Z: 12 units with the mark, so 24 bytes. The length is
    // given because of the zero bytes inside, and the literal is split so that no digit follows \0
    // and joins its octal escape.
    const std::string utf16be(
        "\xFE\xFF\0[\0"
        "0\0"
        "0\0:\0"
        "0\0"
        "2\0]\0H\0i\0\n\0Z",
        24);
    // This is [1] 123 with CR LF, 10 units in 20 bytes. The stamp is one minute, and the space
    // after it stays in the text.
    const std::string utf16le(
        "\xFF\xFE[\0"
        "1\0]\0 \0"
        "1\0"
        "2\0"
        "3\0\r\0\n\0",
        20);
    // Digits past the third are cut and not rounded, so .5009 gives 500. When a line's first stamp
    // is already taken, its text joins the line there, and that line is shared: "Again" at 10 s
    // also appears at 20 s. When a later stamp is taken, the older line stays. Untimed text loses
    // its leading blank lines but keeps the inner ones.
    const SCase cases[] = {
        {"one fraction digit is tenths", "[00:12.5]A", true, {{12500, u"A"}}, {}},
        {"two are hundredths", "[00:12.50]A", true, {{12500, u"A"}}, {}},
        {"three are milliseconds", "[00:12.500]A", true, {{12500, u"A"}}, {}},
        {"finer digits are dropped", "[00:12.5009]A", true, {{12500, u"A"}}, {}},
        {"minutes and seconds", "[01:02]A", true, {{62000, u"A"}}, {}},
        {"minutes alone", "[3]First words", true, {{180000, u"First words"}}, {}},
        {"a line too short for a tag", "[3]A\n", false, {}, {}},
        {"one line under two stamps, a later line joins both",
         "[00:10][00:20]Chorus\n[00:10]Again",
         true,
         {{10000, u"Chorus\nAgain"}, {20000, u"Chorus\nAgain"}},
         {}},
        {"a stamp taken already keeps its line",
         "[00:20]B\n[00:10][00:20]A",
         true,
         {{10000, u"A"}, {20000, u"B"}},
         {}},
        {"out of order lines come back by time",
         "[00:05.00]B\n[00:01.00]A\n[00:03.00]C",
         true,
         {{1000, u"A"}, {3000, u"C"}, {5000, u"B"}},
         {}},
        {"letters in a stamp are no time",
         "[00:xx]skipped\n[0a:10]also\n[00:01]kept",
         true,
         {{1000, u"kept"}},
         {}},
        {"an unclosed stamp ends the stamps",
         "[00:01.00][00:02 tail",
         true,
         {{1000, u"[00:02 tail"}},
         {}},
        {"other tags are skipped", "[by:someone]\n[Chorus]\n[00:01]x", true, {{1000, u"x"}}, {}},
        {"plain text keeps its order and inner blank lines",
         "\n\nOne\nTwo\n\nThree\n",
         true,
         {},
         {u"One", u"Two", u"", u"Three"}},
        {"a tab splits a line", "[00:01.00]A\tB", true, {{1000, u"A"}}, {u"B"}},
        {"LF CR is one line end, LF LF leaves an empty line",
         "x\n\ry\n\nz",
         true,
         {},
         {u"x", u"y", u"", u"z"}},
        {"UTF-16 big-endian", utf16be, true, {{2000, u"Hi"}}, {u"Z"}},
        {"UTF-16 little-endian", utf16le, true, {{60000, u" 123"}}, {}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[00:01]Caf\xC3\xA9", true, {{1000, u"Caf\u00E9"}}, {}},
        {"8-bit legacy text",
         "[00:01]Caf\xE9 \xFC"
         "ber",
         true,
         {{1000, u"Caf\u00E9 \u00FCber"}},
         {}},
        {"a zero ends the text", std::string("[00:01]A\n\0[00:02]B", 18), true, {{1000, u"A"}}, {}},
        {"fewer than four bytes", "abc", false, {}, {}},
        {"only a header", "[ti:Only]\n[offset:100]\n", false, {}, {}},
    };
    for (const SCase& c : cases) {
        SParsedHolder got(c.bytes);
        EXPECT_EQ(got.p.ok, c.ok) << c.name;
        EXPECT_EQ(got.p.timed, c.timed) << c.name;
        EXPECT_EQ(got.p.rest, c.rest) << c.name;
        // The flag follows from having at least one timed line. The tab case has an untimed line
        // as well and still counts as timed.
        EXPECT_EQ(got.p.lyrics->timed, !c.timed.empty()) << c.name;
    }
}

TEST(LyricsReader, HeaderTags) {
    struct SCase {
        std::string bytes;
        std::u16string title, artist, album;
        int64_t offset;
    };
    // Every sample ends in a timed line because a header alone is refused. Tag names match in
    // either case, a space after the colon is dropped, and the whole run of closing brackets is
    // trimmed from "Title]]]". An offset may carry either sign, and an empty one reads as 0.
    const SCase cases[] = {
        {"[ti:Title]]]\n[00:01]x", u"Title", u"", u"", 0},
        {"[TI: Spaced]\n[AR:Band]\n[al:Record]\n[00:01]x", u"Spaced", u"Band", u"Record", 0},
        {"[offset:500]\n[00:01]x", u"", u"", u"", 500},
        {"[offset:-250]\n[00:01]x", u"", u"", u"", -250},
        {"[offset:+75]\n[00:01]x", u"", u"", u"", 75},
        {"[offset:]\n[00:01]x", u"", u"", u"", 0},
    };
    for (const SCase& c : cases) {
        SParsedHolder got(c.bytes);
        ASSERT_TRUE(got.p.ok) << c.bytes;
        EXPECT_EQ(got.p.lyrics->title, c.title) << c.bytes;
        EXPECT_EQ(got.p.lyrics->artist, c.artist) << c.bytes;
        EXPECT_EQ(got.p.lyrics->album, c.album) << c.bytes;
        EXPECT_EQ(got.p.lyrics->offset, c.offset) << c.bytes;
    }
}

}  // namespace
}  // namespace ovix::mp
