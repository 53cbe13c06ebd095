// M3U and PLS lists: hand-written golden lists in every encoding and line end
// against a reference reader in Python, the directives and keys one by one,
// nested lists, the one-line "[CODE]" form, and numbers out of range.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "logged_lines.h"
#include "playlist_test_files.h"

namespace ovix::mp::testing {
namespace {

using Entry = CPlaylistFile::SEntry;

class M3uPls : public PlaylistFiles {};

TEST_F(M3uPls, GoldenListsEqualTheReference) {
    const std::string script = ReferenceScript(folder_);
    for (const char* golden : {"extended.m3u", "stations.pls"}) {
        const std::string format = std::string(golden).ends_with(".pls") ? "pls" : "m3u";
        const std::vector<std::string> files = GoldenVariants(script, golden, folder_);
        // Three encodings with a mark and Windows-1252, each with three line ends.
        ASSERT_EQ(files.size(), 12u) << golden;
        for (const std::string& file : files) {
            std::string title;
            const std::vector<SRefEntry> reference = ReferenceEntries(script, format, file, title);
            ASSERT_FALSE(reference.empty()) << file;
            CPlaylistFile list;
            list.kind = format == "pls" ? kFileKindPls : kFileKindM3u;
            list.folder = folder_;
            ASSERT_TRUE(list.Open(file, FileNameOfPath(file), nullptr)) << file;
            EXPECT_EQ(list.entryCount, static_cast<int32_t>(reference.size())) << file;
            ExpectSameEntries(list, reference, file);
        }
    }
}

TEST_F(M3uPls, ExtendedDirectives) {
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, "/m/lists/a.m3u",
                       "#EXTM3U\n"
                       "#EXTINF:245,Artist - Song\n"
                       "one.mp3\n"
                       "#EXTINF:-1,Radio One\n"
                       "http://radio.example.org/live\n"
                       "#EXTINF:-1,Radio One\n"
                       "local.mp3\n"
                       "#EXTINF:10,A  - B\n"
                       "two.mp3\n"
                       "#EXTPOS:60000,180000\n"
                       "#EXTALB:The Album\n"
                       "#EXTTRK:7\n"
                       "three.mp3\n"
                       "four.mp3\n"
                       "5.mp3\n"
                       "4.mp\n"
                       "#EXTM3U #EXTTRK:9\n"
                       "nine.mp3\n"));
    EXPECT_EQ(list.flags & (CPlaylistFile::kExtM3uHeader | CPlaylistFile::kExtM3uEntry),
              CPlaylistFile::kExtM3uHeader | CPlaylistFile::kExtM3uEntry);
    ASSERT_EQ(list.entries.size(), 8u);
    const Entry& one = *list.entries[0];
    EXPECT_EQ(one.artist, "Artist");
    EXPECT_EQ(one.title, "Song");
    EXPECT_EQ(one.duration, 245000);
    // A length alone plays the whole file: no range.
    EXPECT_EQ(one.hasPosition, 0);
    EXPECT_EQ(one.number, 1);
    // -1 stays -1 for a stream and becomes 0 for a file.
    EXPECT_EQ(list.entries[1]->title, "Radio One");
    EXPECT_EQ(list.entries[1]->duration, -1);
    EXPECT_EQ(list.entries[2]->duration, 0);
    // Two spaces before the hyphen do not split.
    EXPECT_EQ(list.entries[3]->title, "A  - B");
    EXPECT_EQ(list.entries[3]->artist, "");
    const Entry& three = *list.entries[4];
    EXPECT_EQ(three.start, 60000);
    EXPECT_EQ(three.duration, 180000);
    EXPECT_EQ(three.hasPosition, 1);
    EXPECT_EQ(three.album, "The Album");
    EXPECT_EQ(three.track, 7);
    const Entry& four = *list.entries[5];
    EXPECT_EQ(four.start, 0);
    EXPECT_EQ(four.hasPosition, 0);
    EXPECT_EQ(four.album, "");
    // A path of five characters is an entry, one of four is not.
    EXPECT_EQ(list.entries[6]->path, "5.mp3");
    EXPECT_EQ(list.entries[7]->path, "nine.mp3");
    EXPECT_EQ(list.entries[7]->track, 9);
    EXPECT_EQ(list.entries[7]->number, 8);
}

TEST_F(M3uPls, LiveStreamingAndIgnoredLines) {
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, "/m/live.m3u8",
                       "#EXTM3U\n#EXT-X-VERSION:3\n#EXTINF:10,\nseg1.ts\n"
                       "\"quoted.mp3\n:colon.mp3\n#M3U whatever\n"));
    EXPECT_NE(list.flags & CPlaylistFile::kLiveStreaming, 0u);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0]->path, "#EXT-X-VERSION:3");
    EXPECT_EQ(list.entries[1]->path, "seg1.ts");
}

// Lengths that do not fit in milliseconds read as 0, in every format.
TEST_F(M3uPls, LengthsOutOfRangeReadZero) {
    CPlaylistFile m3u;
    ASSERT_TRUE(ReadAs(m3u, "/m/a.m3u",
                       "#EXTINF:9223372036854775807,Big\nbig.mp3\n"
                       "#EXTINF:9999999999999999,Big\nbig2.mp3\n"
                       "#EXTINF:9223372036854775,Fits\nfits.mp3\n"));
    ASSERT_EQ(m3u.entries.size(), 3u);
    EXPECT_EQ(m3u.entries[0]->duration, 0);
    EXPECT_EQ(m3u.entries[1]->duration, 0);
    EXPECT_EQ(m3u.entries[2]->duration, 9223372036854775000);

    CPlaylistFile pls;
    ASSERT_TRUE(ReadAs(pls, "/m/a.pls",
                       "[playlist]\nFile1=a.mp3\nLength1=99999999999999999999\n"
                       "File2=b.mp3\nLength2=-9223372036854775808\nFile3=c.mp3\nLength3=12\n"));
    ASSERT_EQ(pls.entries.size(), 3u);
    EXPECT_EQ(pls.entries[0]->duration, 0);
    EXPECT_EQ(pls.entries[1]->duration, 0);
    EXPECT_EQ(pls.entries[2]->duration, 12000);
}

TEST_F(M3uPls, PlsNumbering) {
    struct Case {
        const char* text;
        std::vector<std::string> paths;
        std::vector<int32_t> numbers;
    } cases[] = {
        // Numbered from 1 or from 0: the same two slots.
        {"[playlist]\nFile1=a.mp3\nFile2=b.mp3\n", {"a.mp3", "b.mp3"}, {1, 2}},
        {"[playlist]\nFile0=a.mp3\nFile1=b.mp3\n", {"a.mp3", "b.mp3"}, {1, 2}},
        // Lines before the header do not count; the key word's case does.
        {"File1=x.mp3\n[PlayList]\nfile1=y.mp3\nFile2=b.mp3\n", {"b.mp3"}, {2}},
        // Gaps and keys of entries without a file leave no empty slot.
        {"[playlist]\nFile3=c.mp3\nTitle5=t\nFile1=a.mp3\n", {"a.mp3", "c.mp3", ""}, {1, 3, 0}},
        // A key that would open more than 4,096 empty slots is ignored.
        {"[playlist]\nFile1=a.mp3\nFile4294967295=far.mp3\nFile4098=b.mp3\nFile4099=c.mp3\n",
         {"a.mp3", "b.mp3", "c.mp3"},
         {1, 4098, 4099}},
        {"[playlist]\nFile4099=far.mp3\nFile1=a.mp3\n", {"a.mp3"}, {1}},
    };
    for (const Case& c : cases) {
        CPlaylistFile list;
        ASSERT_TRUE(ReadAs(list, "/m/a.pls", c.text)) << c.text;
        ASSERT_EQ(list.entries.size(), c.paths.size()) << c.text;
        EXPECT_EQ(list.entryCount, static_cast<int32_t>(c.paths.size())) << c.text;
        for (std::size_t i = 0; i < c.paths.size(); ++i) {
            ASSERT_NE(list.entries[i], nullptr);
            EXPECT_EQ(list.entries[i]->path, c.paths[i]) << c.text;
            EXPECT_EQ(list.entries[i]->number, c.numbers[i]) << c.text;
        }
    }
}

TEST_F(M3uPls, PlsStreamLength) {
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, "/m/a.pls",
                       "[playlist]\nFile1=http://s.example.org/x\nLength1=-1\n"
                       "File2=local.mp3\nLength2=-1\nTitle2 = Name\n"));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0]->duration, -1);
    EXPECT_EQ(list.entries[1]->duration, 0);
    EXPECT_EQ(list.entries[1]->title, "Name");
}

TEST_F(M3uPls, OneLineCodeForm) {
    WriteFile(folder_ + "/station.m3u", "#EXTINF:-1,Station\nhttp://s.example.org/live\n");
    CPlaylistFile list;
    const std::string line = "[CODE][playlist] numberofentries=1 File1=" + folder_ +
                             "/station.m3u Title1=My Station Length1=-1 Version=2[/CODE]";
    ASSERT_TRUE(ReadAs(list, folder_ + "/x.pls", line + "\n"));
    EXPECT_EQ(list.title, "My Station");
    ASSERT_EQ(list.entries.size(), 1u);
    // A stream stays as it is named.
    EXPECT_EQ(list.entries[0]->path, "http://s.example.org/live");
    EXPECT_EQ(list.entries[0]->duration, -1);

    for (const char* broken : {"[CODE]x[/CODE]", "[CODE]File1=a Title=b c d[/CODE]",
                               "[CODE][playlist] title=x y z[/CODE]"}) {
        CPlaylistFile none;
        EXPECT_FALSE(ReadAs(none, folder_ + "/x.pls", broken)) << broken;
    }
}

TEST_F(M3uPls, NestedListsStayRelative) {
    Shell("mkdir -p '" + folder_ + "/sub'");
    WriteFile(folder_ + "/sub/inner.m3u", "missing.mp3\n#EXTINF:5,Web\nhttp://w.example.org/a\n");
    WriteFile(folder_ + "/top.m3u", "first.mp3\nsub/inner.m3u\nTOP.M3U\nlast.mp3\n");
    CPlaylistFile list;
    list.folder = folder_;
    ASSERT_TRUE(list.Open(folder_ + "/top.m3u", "top.m3u", nullptr));
    std::vector<std::string> paths;
    for (const auto& e : list.entries) paths.push_back(e->folder + "|" + e->path);
    // The nested entry that cannot be found stays relative to this list; the
    // list naming itself in another case is not read again.
    EXPECT_EQ(paths, (std::vector<std::string>{"|first.mp3", "|sub/missing.mp3",
                                               "http://w.example.org|a", "|last.mp3"}));
}

TEST_F(M3uPls, NestingStopsAtLimitAndCycles) {
    // A chain of lists, each naming the next: 8 levels below the first are
    // followed, the ninth is not.
    for (int i = 0; i <= 10; ++i) {
        WriteFile(folder_ + "/l" + std::to_string(i) + ".m3u",
                  "entry" + std::to_string(i) + ".mp3\nl" + std::to_string(i + 1) + ".m3u\n");
    }
    CPlaylistFile chain;
    ASSERT_TRUE(chain.Open(folder_ + "/l0.m3u", "l0.m3u", nullptr));
    ASSERT_EQ(chain.entries.size(), 9u);
    EXPECT_EQ(chain.entries.back()->path, "entry8.mp3");

    // a -> b -> a, and a list naming itself by another spelling.
    WriteFile(folder_ + "/a.m3u", "a1.mp3\nb.m3u\n./a.m3u\n" + folder_ + "/A.m3u\n");
    WriteFile(folder_ + "/b.m3u", "b1.mp3\na.m3u\n");
    CPlaylistFile cycle;
    ASSERT_TRUE(cycle.Open(folder_ + "/a.m3u", "a.m3u", nullptr));
    ASSERT_EQ(cycle.entries.size(), 2u);
    EXPECT_EQ(cycle.entries[0]->path, "a1.mp3");
    EXPECT_EQ(cycle.entries[1]->path, "b1.mp3");

    // The one-line form naming its own list.
    const std::string self = folder_ + "/self.pls";
    WriteFile(self, "[CODE][playlist] n=1 File1=" + self + " Title1=Me Length1=-1 V=2[/CODE]\n");
    CPlaylistFile code;
    ASSERT_TRUE(code.Open(self, "self.pls", nullptr));
    EXPECT_TRUE(code.entries.empty());
}

// Long lines and zero bytes: a line comes whole up to kMaxM3uLine characters,
// a longer one is skipped (it was cut into entries of 4,096 characters each),
// and a zero byte damages its own line only (it ended the list). What stays
// of each list, path by path, with the title an "#EXTINF" gave.
TEST_F(M3uPls, LongLinesAndZeroBytes) {
    using Paths = std::vector<std::string>;
    const std::string at_limit = "/m/" + std::string(kMaxM3uLine - 7, 'p') + ".mp3";
    const std::string past_limit = "/m/" + std::string(kMaxM3uLine - 6, 'p') + ".mp3";
    const std::string zero(1, '\0');
    // UTF-16LE text with its mark; "\x01" stands for a zero unit.
    const auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (const char c : ascii) out += c == '\x01' ? std::string(2, '\0') : std::string{c, '\0'};
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        Paths paths;
        std::vector<std::string> titles;
    } cases[] = {
        {"a 1 MiB #EXTINF line and one path",
         "#EXTINF:10," + std::string(1 << 20, 't') + "\none.mp3\n",
         {"one.mp3"},
         {""}},
        {"a path over the limit", past_limit + "\ntwo.mp3\n", {"two.mp3"}, {""}},
        {"a path at the limit, whole", at_limit + "\n", {at_limit}, {""}},
        {"a line just past one old piece",
         std::string(4097, 'q') + ".mp3\n",
         {std::string(4097, 'q') + ".mp3"},
         {""}},
        {"a zero in a path line",
         "a.wav" + zero + "junk\nb.wav\na.wav",
         {"b.wav", "a.wav"},
         {"", ""}},
        {"a zero right before the line end", "a.wav" + zero + "\r\nb.wav\n", {"b.wav"}, {""}},
        {"a zero in an #EXTINF line", "#EXTINF:10,T" + zero + "x\none.mp3\n", {"one.mp3"}, {""}},
        {"a line of zeros", "#EXTM3U\n" + std::string(8, '\0') + "\nc.mp3\n", {"c.mp3"}, {""}},
        {"a zero unit in UTF-16",
         utf16("a.wav\x01x\r\n#EXTINF:5,Five\r\nb.wav\r\n"),
         {"b.wav"},
         {"Five"}},
        {"plain lines", "#EXTINF:5,Five\na.mp3\nb.mp3\n", {"a.mp3", "b.mp3"}, {"Five", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlaylistFile list;
        ASSERT_TRUE(ReadAs(list, "/m/a.m3u", c.text));
        Paths paths;
        std::vector<std::string> titles;
        for (const auto& entry : list.entries) {
            paths.push_back(entry->path);
            titles.push_back(entry->title);
        }
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(list.entryCount, static_cast<int32_t>(c.paths.size()));
    }
}

using test_support::LoggedDuring;

// The skipped line is named by the limit's number: the length class of a
// size was written as it stood ("more than %zu characters").
TEST_F(M3uPls, ASkippedLineIsLoggedWithTheLimit) {
    CPlaylistFile list;
    bool read = false;
    const std::vector<std::string> lines = LoggedDuring([&] {
        read =
            ReadAs(list, "/m/long.m3u", "/m/" + std::string(kMaxM3uLine, 'p') + ".mp3\ntwo.mp3\n");
    });
    ASSERT_TRUE(read);
    const std::string expected = "M3U list \"/m/long.m3u\": a line of more than " +
                                 std::to_string(kMaxM3uLine) + " characters skipped";
    int found = 0;
    for (const std::string& line : lines) found += line == expected ? 1 : 0;
    EXPECT_EQ(found, 1) << (lines.empty() ? std::string("no line") : lines.back());
}

// A line naming a list that gives this one nothing is named once in the log
// with why (it was left out without a word): a list that is not there, the
// list itself, a list that holds it, one past the nesting limit, and a web
// list's line that leads off its server; the web list's login is not logged.
TEST_F(M3uPls, ANamedListThatGivesNothingIsLoggedOnceWithWhy) {
    const std::string& d = folder_;
    WriteFile(d + "/a.m3u", "a1.mp3\nnosuch.m3u\nb.m3u\na.m3u\n");
    WriteFile(d + "/b.m3u", "b1.mp3\na.m3u\n");
    for (int i = 0; i <= 9; ++i)
        WriteFile(d + "/l" + std::to_string(i) + ".m3u", "l" + std::to_string(i + 1) + ".m3u\n");
    const auto line = [](const std::string& list, const std::string& named, const char* why) {
        return "M3U list \"" + list + "\": the list \"" + named + "\" it names " + why +
               ", skipped";
    };
    const struct {
        std::string path;
        const char* bytes;  // null: the file on disk
        std::vector<std::string> logged;
    } cases[] = {
        {d + "/a.m3u",
         nullptr,
         {line(d + "/a.m3u", "nosuch.m3u", "cannot be read"),
          line(d + "/b.m3u", "a.m3u", "is this list or one that holds it"),
          line(d + "/a.m3u", "a.m3u", "is this list or one that holds it")}},
        {d + "/l0.m3u", nullptr, {line(d + "/l8.m3u", "l9.m3u", "lies too many lists deep")}},
        {"http://u:secret@h.example.org/l.m3u",
         "/etc/x.m3u\nhttp://w.example.org/a\n",
         {line("http://h.example.org/l.m3u", "/etc/x.m3u", "lies off the list's server")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CPlaylistFile list;
        bool read = false;
        const std::vector<std::string> lines = LoggedDuring([&] {
            if (c.bytes != nullptr) {
                read = ReadAs(list, c.path, c.bytes);
            } else {
                list.folder = FolderOfPath(c.path);
                read = list.Open(c.path, FileNameOfPath(c.path), nullptr);
            }
        });
        ASSERT_TRUE(read);
        std::vector<std::string> told;
        for (const std::string& l : lines)
            if (l.find("M3U list") != std::string::npos) told.push_back(l);
        EXPECT_EQ(told, c.logged);
    }
}

}  // namespace
}  // namespace ovix::mp::testing
