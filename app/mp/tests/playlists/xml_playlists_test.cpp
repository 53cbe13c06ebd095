// XML playlists (XSPF, ASX, WPL): hand-written golden lists in every encoding
// and line end against xml.etree, and the rules where the reader keeps its
// own ways (mms entries first, the exact "playlist" element, the author kept
// from "meta", the plain-text fallback of short ASX files).
#include <gtest/gtest.h>

#include <string>

#include "playlist_test_files.h"

namespace ovix::mp::testing {
namespace {

class XmlPlaylists : public PlaylistFiles {};

// Checks the reader against a second parser: the script writes variants of one golden list, and
// for each variant both the title and the entries it reports must equal what CPlaylistFile reads
// from the same file.
TEST_F(XmlPlaylists, GoldenListsEqualTheReference) {
    const std::string script = ReferenceScript(folder_);
    struct Golden {
        const char* name;
        const char* format;
        int32_t kind;
    } goldens[] = {{"list.xspf", "xspf", kFileKindXspf},
                   {"list.asx", "asx", kFileKindAsx},
                   {"list.wpl", "wpl", kFileKindWpl}};
    for (const Golden& golden : goldens) {
        const std::vector<std::string> files = GoldenVariants(script, golden.name, folder_);
        // Without a lower bound, a script that produced no variants would skip the inner loop and
        // let the test pass with nothing compared.
        ASSERT_GE(files.size(), 9u) << golden.name;
        for (const std::string& file : files) {
            std::string title;
            const std::vector<SRefEntry> reference =
                ReferenceEntries(script, golden.format, file, title);
            // An empty reference would agree with a reader that found nothing, so it is ruled out
            // before the list is opened.
            ASSERT_FALSE(reference.empty()) << file;
            CPlaylistFile list;
            list.kind = golden.kind;
            list.folder = folder_;
            ASSERT_TRUE(list.Open(file, FileNameOfPath(file), nullptr)) << file;
            EXPECT_EQ(list.title, title) << file;
            EXPECT_EQ(list.entryCount, static_cast<int32_t>(reference.size())) << file;
            ExpectSameEntries(list, reference, file);
        }
    }
}

// The four entries stand in the file as w/1, the mms one, the one without a ref, and w/3. The mms
// entry moves to the front while the others keep their order, and number still tells the place in
// the file, so the list reads 2, 1, 0, 4.
TEST_F(XmlPlaylists, AsxNamesInAnyCaseAndMmsFirst) {
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, "/m/a.asx",
                       "<ASX Version=\"3\"><TITLE>T</TITLE><Author>A</Author>"
                       "<MoreInfo HREF=\"http://info.example.org/a//\"/>"
                       "<Entry><Ref HREF=\"http://w.example.org/1\"/>"
                       "<Duration VALUE=\"0:03:05.5\"/></Entry>"
                       "<ENTRY><REF href=\"MMS://m.example.org/2\"/><TITLE>M</TITLE>"
                       "<DURATION value=\"03:05\"/><STARTTIME value=\"0:0:1.25\"/></ENTRY>"
                       "<entry><title>no ref</title></entry>"
                       "<entry><ref href=\"http://w.example.org/3\"/></entry></ASX>"));
    EXPECT_EQ(list.title, "T");
    EXPECT_EQ(list.performer, "A");
    // Both trailing slashes of the address are dropped, not just one.
    EXPECT_EQ(list.infoUrl, "http://info.example.org/a");
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0]->path, "MMS://m.example.org/2");
    EXPECT_EQ(list.entries[0]->number, 2);
    EXPECT_EQ(list.entries[0]->duration, 0);  // two fields are no clock time
    // Times are kept in milliseconds: "0:0:1.25" is 1.25 s, hence 1250. A start time also sets
    // hasPosition.
    EXPECT_EQ(list.entries[0]->start, 1250);
    EXPECT_EQ(list.entries[0]->hasPosition, 1);
    EXPECT_EQ(list.entries[1]->path, "http://w.example.org/1");
    // "0:03:05.5" is 3 * 60 + 5.5 = 185.5 s, hence 185500.
    EXPECT_EQ(list.entries[1]->duration, 185500);
    // An entry without a ref stays in the list under its title with number 0, yet it uses up a
    // place in the count: the entry after it is number 4, not 3.
    EXPECT_EQ(list.entries[2]->number, 0);
    EXPECT_EQ(list.entries[2]->title, "no ref");
    EXPECT_EQ(list.entries[3]->path, "http://w.example.org/3");
    EXPECT_EQ(list.entries[3]->number, 4);
}

// The text has no ASX element although the path ends in .asx, so it is read line by line: the
// "#EXTM3U" line gives no entry, and the two others become paths as written.
TEST_F(XmlPlaylists, ShortAsxThatIsPlainText) {
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, "/m/a.asx", "#EXTM3U\nhttp://w.example.org/one\nlocal.mp3\n"));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0]->path, "http://w.example.org/one");
    EXPECT_EQ(list.entries[1]->path, "local.mp3");
}

TEST_F(XmlPlaylists, XspfRules) {
    const std::string head =
        "<?xml version=\"1.0\"?><playlist xmlns=\"http://xspf.org/ns/0/\"><trackList>";
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, "/m/a.xspf",
                       head + "<track><location>a.mp3</location></track>"
                              "<track><location>b.mp3</location><trackNum></trackNum></track>"
                              "<track><location>c.mp3</location><trackNum>7</trackNum>"
                              "<duration>99999999999</duration></track>"
                              "<Track><Location>d.mp3</Location></Track>"
                              "</trackList></playlist>"));
    ASSERT_EQ(list.entries.size(), 4u);
    // A track without a trackNum, or with an empty one, takes its place in the list as its number
    // (1 and 2 here); a given trackNum such as 7 replaces it.
    EXPECT_EQ(list.entries[0]->number, 1);
    EXPECT_EQ(list.entries[1]->number, 2);
    EXPECT_EQ(list.entries[2]->number, 7);
    // The value is beyond 32 bits, so this fails if the duration is narrowed anywhere between the
    // text and the entry.
    EXPECT_EQ(list.entries[2]->duration, 99999999999);
    // Below the root the case of element names does not matter: "Track" and "Location" are read
    // like their lower-case forms.
    EXPECT_EQ(list.entries[3]->path, "d.mp3");

    // None of these texts holds a track: a root in another case, an empty root, a track list
    // without tracks, and text that is no XML. The read has to report failure, not success with
    // zero entries.
    for (const std::string& text :
         {std::string("<Playlist><trackList/></Playlist>"), std::string("<playlist/>"),
          std::string("<playlist><tracklist/></playlist>"), std::string("not xml at all")}) {
        CPlaylistFile refused;
        EXPECT_FALSE(ReadAs(refused, "/m/a.xspf", text)) << text;
    }
}

// An XSPF location is a URI reference: a relative one names its path with the
// escapes decoded (as Python's urllib.parse.unquote decodes them); a URI stays
// as it is (a local file's is resolved with every list's entries, see
// PlaylistReader), and escapes that give a zero byte leave the location as
// written.
TEST_F(XmlPlaylists, XspfLocationsAreUriReferences) {
    // Escapes are decoded once: "100%25" becomes "100%", and the new '%' is not taken as the start
    // of another escape. "%C3%81" gives the two UTF-8 bytes of one letter. The file: and http:
    // rows have a scheme, so their "%20" stays.
    const struct {
        const char* location;
        const char* path;
    } cases[] = {
        {"sub%20dir/three%20100%25.flac", "sub dir/three 100%.flac"},
        {"%C3%81g%C3%BAst.flac", "\xC3\x81g\xC3\xBAst.flac"},
        {"file:///m/sub%20dir/a%20b.flac", "file:///m/sub%20dir/a%20b.flac"},
        {"http://www.example.com/a%20b.ogg", "http://www.example.com/a%20b.ogg"},
        {"a%00b.flac", "a%00b.flac"},
        {"plain name.flac", "plain name.flac"},
    };
    std::string text =
        "<?xml version=\"1.0\"?><playlist xmlns=\"http://xspf.org/ns/0/\"><trackList>";
    // All cases go into one list, in table order, so entry i belongs to case i; the size check
    // before the comparison keeps that indexing within the entries.
    for (const auto& c : cases)
        text += std::string("<track><location>") + c.location + "</location></track>";
    text += "</trackList></playlist>";
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, "/m/a.xspf", text));
    ASSERT_EQ(list.entries.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(list.entries[i]->path, cases[i].path) << cases[i].location;
}

// The author element comes first in the text and "meta" later, and the later value replaces it;
// the meta name matches although it is written "Author".
TEST_F(XmlPlaylists, WplAuthorFromMetaWins) {
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, "/m/a.wpl",
                       "<smil><head><author>Element</author><title>T</title>"
                       "<meta name=\"Author\" content=\"Meta\"/><meta name=\"genre\" "
                       "content=\"Jazz\"/></head><body><seq><media src=\"a.mp3\"/><media/>"
                       "<other src=\"x.mp3\"/><media src=\"b.mp3\"/></seq></body></smil>"));
    EXPECT_EQ(list.performer, "Meta");
    EXPECT_EQ(list.genre, "Jazz");
    EXPECT_EQ(list.title, "T");
    ASSERT_EQ(list.entries.size(), 2u);
    // A media element without a src and an element of another name give no entry and use up no
    // number, so b.mp3 is 2. This differs from ASX, where an entry without a ref still counts.
    EXPECT_EQ(list.entries[1]->number, 2);
    EXPECT_EQ(list.entries[1]->path, "b.mp3");

    // A well-formed WPL without any media is refused, just as an XSPF without tracks is.
    CPlaylistFile missing;
    EXPECT_FALSE(ReadAs(missing, "/m/a.wpl", "<smil><head/><body/></smil>"));
}

// A generated list names another list: followed on the web, but not back
// into a list being read.
TEST_F(XmlPlaylists, GeneratedAsx) {
    // The inner list must be on disk before the outer one is read, because the reader opens it
    // while it handles the ref.
    const std::string generated = folder_ + "/generate.asx";
    WriteFile(generated,
              "<asx><title>G</title><entry><ref href=\"http://w.example.org/g1\"/></entry>"
              "<entry><ref href=\"http://w.example.org/g2\"/></entry></asx>");
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, folder_ + "/top.asx",
                       "<asx><entry><ref href=\"" + generated + "\"/></entry></asx>"));
    // The two entries of the inner list take the place of the ref that named it. The outer list
    // has no title of its own, so "G" also comes from the inner one.
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[1]->path, "http://w.example.org/g2");
    EXPECT_EQ(list.title, "G");

    const std::string self = folder_ + "/generate_self.asx";
    WriteFile(self, "<asx><entry><ref href=\"" + self + "\"/></entry></asx>");
    CPlaylistFile loop;
    ASSERT_TRUE(loop.Open(self, "generate_self.asx", nullptr));
    // The list names itself, so the ref is not followed and stays as an ordinary entry; following
    // it would never end.
    ASSERT_EQ(loop.entries.size(), 1u);
    EXPECT_EQ(loop.entries[0]->path, self);

    // A chain of generated lists is followed 8 levels deep.
    for (int i = 0; i <= 10; ++i) {
        // Files 0 to 10 each name the next one. The chain on disk is longer than the reader
        // follows, so it is the depth limit that ends the walk and not an absent file.
        WriteFile(folder_ + "/generate" + std::to_string(i) + ".asx",
                  "<asx><entry><ref href=\"" + folder_ + "/generate" + std::to_string(i + 1) +
                      ".asx\"/></entry></asx>");
    }
    CPlaylistFile chain;
    ASSERT_TRUE(chain.Open(folder_ + "/generate0.asx", "generate0.asx", nullptr));
    ASSERT_EQ(chain.entries.size(), 1u);
    // generate0 is opened directly, then generate1 to generate8 are followed, which makes 8
    // levels. The ref inside generate8 is left as it is, so the one entry names generate9.
    EXPECT_EQ(chain.entries[0]->path, folder_ + "/generate9.asx");
}

// Elements `levels` deep, each in the one before.
std::string Nesting(int levels) {
    // Opening and closing tags balance, so Nesting(2) is "<x><x></x></x>". The text is well formed
    // at any depth, which leaves the depth as the one reason for a refusal.
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<x>";
    for (int i = 0; i < levels; ++i) text += "</x>";
    return text;
}

// A list of each XML format with extra elements nested beside its entry: a
// hundred levels still read, 50,000 (which overran TinyXML's recursion) make
// it a damaged list that gives no entry, and nothing crashes.
TEST_F(XmlPlaylists, DeepNestingIsADamagedList) {
    struct Format {
        // head already holds the complete entry and tail closes what is still open, so the nested
        // elements come after the entry has been parsed.
        const char* path;
        const char* head;
        const char* tail;
    } formats[] = {
        {"/m/a.xspf",
         "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList><track>"
         "<location>song.wav</location></track></trackList><extension application=\"x\">",
         "</extension></playlist>"},
        {"/m/a.wpl",
         "<?wpl version=\"1.0\"?><smil><head><title>T</title></head><body><seq>"
         "<media src=\"song.wav\"/></seq></body>",
         "</smil>"},
        {"/m/a.asx", "<asx version=\"3.0\"><entry><ref href=\"song.wav\"/></entry>", "</asx>"},
    };
    for (const Format& format : formats) {
        SCOPED_TRACE(format.path);
        CPlaylistFile normal;
        ASSERT_TRUE(
            ReadAs(normal, format.path, std::string(format.head) + Nesting(100) + format.tail));
        ASSERT_EQ(normal.entries.size(), 1u);
        EXPECT_EQ(normal.entries[0]->path, "song.wav");
        CPlaylistFile deep;
        EXPECT_FALSE(
            ReadAs(deep, format.path, std::string(format.head) + Nesting(50000) + format.tail));
        // The entry precedes the deep part, so this also shows that nothing read before the
        // failure is left in the list.
        EXPECT_TRUE(deep.entries.empty());
    }
}

}  // namespace
}  // namespace ovix::mp::testing
