// Playlist files as a whole: kinds by extension, the line decoding every
// line-based format shares, plain and device-library lists, the record's
// reset and slots, the checksum against zlib's CRC-32, the resolution of
// entry paths, and where entries of lists from elsewhere may lead.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kinds/playlist_file.h"
#include "playlist_test_files.h"
#include "playlists/install.h"
#include "playlists/text_reader.h"
#include "util/player_context.h"

namespace ovix::mp::testing {
namespace {

using Entry = CPlaylistFile::SEntry;

// Adds nothing to its base; it gives these tests their suite name and lets them reach folder_ as a
// member.
class PlaylistReader : public PlaylistFiles {};

// Resolves links, since the temporary folder may itself be reached through one and the resolved
// entries carry real paths. It throws for a path that doesn't exist, so the folder has to be
// created first.
std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

TEST_F(PlaylistReader, KindsAndPathParts) {
    // The extension is matched without regard to case and behind the last slash only, so the dot
    // in "list.d/file" doesn't count. A query is left off: "radio.m3u?id=3" is still an M3U. A
    // bare ".m3u" has no kind, whereas "/m/.m3u" has one.
    struct Case {
        const char* path;
        int32_t kind;
    } kinds[] = {
        {"/m/a.MP3", kFileKindAudio},      {"/m/a.mp3", kFileKindAudio},
        {"/m/.m3u", kFileKindM3u},         {".m3u", kFileKindNone},
        {"/m/list.d/file", kFileKindNone}, {"http://h.example.org/radio.m3u?id=3", kFileKindM3u},
        {"/m/x.M3U8", kFileKindM3u},       {"/m/x.Xspf", kFileKindXspf},
        {"/m/x.", kFileKindNone},          {"x", kFileKindNone},
    };
    for (const Case& c : kinds) EXPECT_EQ(PlaylistKindOfPath(c.path), c.kind) << c.path;
    for (int32_t kind = 0; kind <= 16; ++kind) {
        EXPECT_EQ(IsPlaylistFileKind(kind), kind >= 3 && kind <= 13) << kind;
    }
    EXPECT_EQ(FolderOfPath("http://host"), "http://");
    EXPECT_EQ(FolderOfPath("http://host/a/b.m3u"), "http://host/a");
    EXPECT_EQ(FolderOfPath("smb://s\\share\\a.m3u"), "smb://s\\share");
    EXPECT_EQ(FolderOfPath("name"), "");
    EXPECT_EQ(FileNameOfPath("/a/b.m3u"), "b.m3u");
    // With nothing behind the last slash there is no file name to give, so the whole path comes
    // back.
    EXPECT_EQ(FileNameOfPath("/a/b/"), "/a/b/");
    EXPECT_EQ(FileNameOfPath("plain"), "plain");
}

std::vector<std::string> Lines(const std::string& bytes, bool zero_ends_text = true) {
    ovix::IFile* file = MemoryFile(bytes);
    STextReader reader;
    reader.zeroEndsText = zero_ends_text;
    std::vector<std::string> lines;
    // A file the reader refuses to start on gives an empty vector, the same as a file without
    // lines.
    if (reader.Start(file)) {
        while (reader.ReadLine()) lines.push_back(reading::ToUtf8(reader.line));
    }
    // Released only after the last ReadLine, since the reader takes its bytes from this file.
    file->Release();
    return lines;
}

std::string Utf16(const std::string& ascii, bool little) {
    // The byte-order mark in front is what tells the reader which of the two orders follows.
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        // Valid for ASCII input only, where the high byte of each unit is zero. The braces build a
        // two-character string that includes the zero.
        out += little ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
}

TEST_F(PlaylistReader, LineDecoding) {
    using V = std::vector<std::string>;
    // Two different break characters side by side count as one break (CR LF, LF CR, LF tab), while
    // CR CR counts as two and gives the empty line. A tab or a form feed alone also ends a line,
    // blanks at the start of "  mn" are kept, and the last line needs no break.
    const std::string mixed = "abcd\r\nef\n\rgh\r\rij\tkl\n\t  mn\x0cop";
    const V expected = {"abcd", "ef", "gh", "", "ij", "kl", "  mn", "op"};
    EXPECT_EQ(Lines(mixed), expected);
    EXPECT_EQ(Lines(Utf16(mixed, true)), expected);
    EXPECT_EQ(Lines(Utf16(mixed, false)), expected);
    // The length 9 is passed because the constructor would otherwise stop at the zero itself. By
    // default the zero ends the whole text; with the switch off it ends just the line.
    EXPECT_EQ(Lines(std::string("abcd\0efgh", 9)), V{"abcd"});
    EXPECT_EQ(Lines(std::string("abcd\0efgh", 9), false), (V{"abcd", "efgh"}));
    // Windows-1252 where a line is not UTF-8, with or without a UTF-8 mark.
    EXPECT_EQ(Lines("caf\xE9 \x80\ncaf\xC3\xA9"), (V{"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9"}));
    // The mark is dropped from the text but doesn't force UTF-8: the line isn't valid as such, so
    // its E9 bytes are taken as Windows-1252.
    EXPECT_EQ(Lines("\xEF\xBB\xBF\xE9t\xE9 x"), V{"\xC3\xA9t\xC3\xA9 x"});
    // Three bytes are too few for the reader to start on, so not even one line comes out.
    EXPECT_TRUE(Lines("abc").empty());
    // A line is handed out in pieces of at most 4096 characters: 5000 gives 4096 and then the
    // remaining 904, and "end!" follows as the third.
    const V pieces = Lines(std::string(5000, 'x') + "\nend!");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 4096u);
    EXPECT_EQ(pieces[1].size(), 904u);

    // Blanks and break characters go from both ends, in whatever order they are mixed.
    Line16 line = {' ', 'a', ' ', '\r', '\n', '\r'};
    TrimLine(line);
    EXPECT_EQ(line, (Line16{'a'}));
    line.assign(1, '\n');
    TrimLine(line);
    EXPECT_TRUE(line.empty());
}

TEST_F(PlaylistReader, PlainAndDeviceLists) {
    std::string urls;
    // With the "#" line there are 301 usable lines, and the list stops at 255 entries. "ab" is too
    // short to become one, so the first address is entry 1.
    for (int i = 1; i <= 300; ++i) urls += "http://s.example.org/" + std::to_string(i) + "\n";
    CPlaylistFile plain;
    ASSERT_TRUE(ReadAs(plain, "/m/a.ram", "# not a comment\nab\n" + urls));
    ASSERT_EQ(plain.entries.size(), 255u);
    EXPECT_EQ(plain.entries[0]->path, "# not a comment");
    // Numbers count from 1, so the entry at index 254 carries 255.
    EXPECT_EQ(plain.entries[254]->number, 255);
    EXPECT_EQ(plain.entries[1]->duration, -1);  // a stream

    CPlaylistFile device;
    // In this format a zero byte ends a line, not the text. The size is taken from the array so
    // that the inner zero is kept and only the closing one is left off. The first line becomes the
    // title, and the short "abc" is no entry.
    static const char kDevice[] = "My List\nitunes://1.itrk\0itunes://2.itrk\nabc\n";
    ASSERT_TRUE(ReadAs(device, "/m/a.ipls", std::string(kDevice, sizeof kDevice - 1)));
    EXPECT_EQ(device.title, "My List");
    ASSERT_EQ(device.entries.size(), 2u);
    EXPECT_EQ(device.entries[1]->path, "itunes://2.itrk");
    EXPECT_EQ(device.entries[1]->number, 2);

    CPlaylistFile short_file;
    // Three bytes again: a file this small makes the whole read fail rather than give an empty
    // list.
    EXPECT_FALSE(ReadAs(short_file, "/m/a.m3u", "a.m"));
    EXPECT_FALSE(short_file.Open(folder_ + "/missing.m3u", "missing.m3u", nullptr));
    CPlaylistFile no_kind;
    EXPECT_FALSE(ReadAs(no_kind, "/m/a.txt", "line one\n"));
}

TEST_F(PlaylistReader, RecordResetAndSlots) {
    CPlaylistFile list;
    list.id = 7;
    list.kind = kFileKindM3u;
    list.flags = 3;
    list.checksum = 9;
    list.name = "n";
    list.folder = "/f";
    list.infoUrl = "i";
    list.title = list.genre = list.date = list.performer = list.fileName = "x";
    list.discNumber = 2;
    list.total = 5;
    list.albumGain = 1.5f;
    list.AddEntry();
    // Reset clears the id, the kind, the entries and the descriptive texts. Flags, checksum, name,
    // folder, info address, disc number, total and gain keep their values, so code that reuses a
    // record has to set those itself.
    list.Reset();
    EXPECT_EQ(list.id, 0u);
    EXPECT_EQ(list.kind, kFileKindNone);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_TRUE(list.title.empty() && list.genre.empty() && list.date.empty() &&
                list.performer.empty() && list.fileName.empty());
    EXPECT_EQ(list.flags, 3u);
    EXPECT_EQ(list.checksum, 9u);
    EXPECT_EQ(list.name, "n");
    EXPECT_EQ(list.folder, "/f");
    EXPECT_EQ(list.infoUrl, "i");
    EXPECT_EQ(list.discNumber, 2);
    EXPECT_EQ(list.total, 5);
    EXPECT_EQ(list.albumGain, 1.5f);

    CPlaylistFile::EntryList slots;
    auto given = std::make_unique<Entry>();
    // Kept as a plain pointer because ownership moves into the slots with the next call.
    Entry* raw = given.get();
    EXPECT_EQ(CPlaylistFile::GetOrCreateEntry(slots, 3, &given), raw);
    // Asking for slot 3 grows the vector to 4, and the slots skipped on the way stay null. Code
    // that walks such a vector must expect null entries.
    EXPECT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[0], nullptr);
    auto unused = std::make_unique<Entry>();
    // The slot is filled already, so its entry is returned and the one offered is left with the
    // caller.
    EXPECT_EQ(CPlaylistFile::GetOrCreateEntry(slots, 3, &unused), raw);
    EXPECT_NE(unused, nullptr);
    // With no entry offered, a missing slot gets a newly made one.
    EXPECT_NE(CPlaylistFile::GetOrCreateEntry(slots, 4), nullptr);
}

// The running checksum of the counted lines equals zlib's CRC-32 chained over
// the lines as UTF-16LE; lists on the web keep none.
TEST_F(PlaylistReader, ChecksumOfCountedLines) {
    const std::string text = "#EXTM3U\r\n\xC3\xA9t\xC3\xA9.mp3\nab\nsecond.mp3\n";
    WriteFile(folder_ + "/sum.m3u", text);
    // Lines under 5 characters don't count, so "ab" is skipped and three lines remain. Python's
    // crc32 inverts the start value it is given; passing the complement of the last result
    // therefore makes the next line start from that result itself.
    const std::string reference =
        Shell(std::string(kPython) +
              " -c \"import zlib,sys\n"
              "c=None\n"
              "for l in open(sys.argv[1],encoding='utf-8').read().splitlines():\n"
              "  l=l.strip()\n"
              "  if len(l)<5: continue\n"
              "  b=l.encode('utf-16-le')\n"
              "  c=zlib.crc32(b) if c is None else zlib.crc32(b,c^0xFFFFFFFF)\n"
              "print(c)\" " +
              folder_ + "/sum.m3u");
    CPlaylistFile list;
    list.folder = folder_;
    ASSERT_TRUE(list.Open(folder_ + "/sum.m3u", "sum.m3u", nullptr));
    EXPECT_EQ(std::to_string(list.checksum), reference.substr(0, reference.find('\n')));

    CPlaylistFile web;
    ASSERT_TRUE(ReadAs(web, "http://h.example.org/sum.m3u", text));
    // The same text that gave a checksum as a local file gives 0 under a web address.
    EXPECT_EQ(web.checksum, 0u);
}

// The player's library folders, as the resolution reads them.
class CLibraryRoots final : public util::IPlayerContext {
public:
    explicit CLibraryRoots(std::vector<std::string> roots) : roots_(std::move(roots)) {}
    std::vector<std::string> GetLibraryFolders() override { return roots_; }

private:
    std::vector<std::string> roots_;
};

TEST_F(PlaylistReader, ResolvesAgainstFolderAndLibraryRoots) {
    Shell("mkdir -p '" + folder_ + "/lists/sub' '" + folder_ + "/lib/Artist'");
    // Each file exists in one place only, so the folder found tells which place was searched:
    // here.mp3 beside the list, x1.mp3 and x2.mp3 under the library folder, and nowhere.mp3 in
    // neither.
    Shell("cd '" + folder_ + "' && touch lists/sub/here.mp3 lib/Artist/x1.mp3 lib/Artist/x2.mp3");
    CLibraryRoots roots({folder_ + "/lib"});
    util::SetPlayerContext(&roots);
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, folder_ + "/lists/list.m3u",
                       "sub\\here.mp3\nArtist/x1.mp3\nArtist/x2.mp3\nnowhere.mp3\n"
                       "#EXTINF:-1,Radio\nhttp://s.example.org/live\n"));
    list.ResolveEntryPaths();
    // The context is a local object, so the global pointer to it is cleared before the checks
    // below, where a failing ASSERT leaves the test at once.
    util::SetPlayerContext(nullptr);
    ASSERT_EQ(list.entries.size(), 5u);
    // The backslash of "sub\here.mp3" counts as a separator. After resolution the folder holds the
    // directory part, and the path only the file name.
    EXPECT_EQ(list.entries[0]->folder, Canonical(folder_ + "/lists/sub"));
    EXPECT_EQ(list.entries[0]->path, "here.mp3");
    EXPECT_EQ(list.entries[1]->folder, Canonical(folder_ + "/lib/Artist"));
    EXPECT_EQ(list.entries[2]->folder, Canonical(folder_ + "/lib/Artist"));
    EXPECT_EQ(list.entries[2]->path, "x2.mp3");
    // An empty folder marks an entry that was not found; its path stays as it was read.
    EXPECT_EQ(list.entries[3]->folder, "");
    EXPECT_EQ(list.entries[3]->path, "nowhere.mp3");
    EXPECT_EQ(list.entries[4]->path, "http://s.example.org/live");

    // Paths that are not cleaned on reading (device-library lists) still get
    // their drive letter taken as a granted place.
    CPlaylistFile device;
    ASSERT_TRUE(ReadAs(device, folder_ + "/a.ipls", "Title\nC:\\Music\\a.flac\n"));
    device.ResolveEntryPaths();
    ASSERT_EQ(device.entries.size(), 1u);
    // The prefix goes in front of the whole path, whose backslashes are kept.
    EXPECT_EQ(device.entries[0]->path, "uwps://C:\\Music\\a.flac");
}

// A path line is trimmed, but a file whose name begins or ends with a blank
// is found as the line writes it; where only the trimmed name is there (a
// stray blank typed after a name) the trimmed one is taken, and a name found
// under neither stays trimmed. PLS values go the same way.
TEST_F(PlaylistReader, ANameWithBlanksIsFoundAsWritten) {
    // The quotes keep the blanks in the names. "both.flac" exists with and without the trailing
    // blank, so those two rows show that the name as written is tried before the trimmed one.
    Shell("mkdir -p '" + folder_ + "/blanks' && cd '" + folder_ +
          "/blanks' && touch 'end.flac ' ' lead.flac' 'typed.flac' 'both.flac ' 'both.flac'");
    const std::string dir = Canonical(folder_ + "/blanks");
    const struct {
        const char* line;
        const char* file;  // the file taken; null: none, the trimmed path kept
    } cases[] = {
        {"end.flac ", "end.flac "},   {" lead.flac", " lead.flac"}, {"typed.flac   ", "typed.flac"},
        {"both.flac ", "both.flac "}, {"both.flac", "both.flac"},   {"gone.flac  ", nullptr},
    };
    for (const char* extension : {"m3u", "pls"}) {
        SCOPED_TRACE(extension);
        const bool pls = std::string(extension) == "pls";
        // The PLS run needs its section header and numbered keys, so the first line becomes
        // "File1=end.flac " with the blank at the end of the value. For M3U the lines stand alone.
        std::string text = pls ? "[playlist]\n" : "";
        int n = 0;
        for (const auto& c : cases)
            text += (pls ? "File" + std::to_string(++n) + "=" : std::string()) + c.line + "\n";
        CPlaylistFile list;
        ASSERT_TRUE(ReadAs(list, folder_ + "/blanks/list." + extension, text));
        list.ResolveEntryPaths();
        // The name that is found nowhere still counts as an entry; resolving doesn't remove it.
        ASSERT_EQ(list.entries.size(), std::size(cases));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].line);
            const Entry& e = *list.entries[i];
            if (cases[i].file != nullptr) {
                EXPECT_EQ(e.folder, dir);
                EXPECT_EQ(e.path, cases[i].file);
            } else {
                EXPECT_EQ(e.folder, "");
                EXPECT_EQ(e.path, "gone.flac");
            }
        }
    }
}

// Every opening the readers ask of the media sources, answered from a table.
class CRecordingSources final : public util::IMediaSources {
public:
    ovix::IFile* OpenFile(const char* path, const char* mode) override {
        // Noted before the lookup, so an attempt that finds no file is recorded too. The tests
        // compare what was tried, not just what was there.
        opened.push_back(path);
        const auto found = files.find(path);
        return found != files.end() ? MemoryFile(found->second) : nullptr;
    }
    std::map<std::string, std::string> files;
    std::vector<std::string> opened;
};

// A local list's entry that is a local file's URI resolves to that file: the
// forms of RFC 8089 (no authority, an empty one, "localhost", the scheme in
// capitals), its escapes decoded as Python's urllib.parse.unquote decodes
// them, a query or fragment left off. A URI of another host, or one whose
// escapes give a zero byte, names no file here and stays as written.
TEST_F(PlaylistReader, FileUrisResolveToTheirFiles) {
    Shell("mkdir -p '" + folder_ + "/sub dir' && : > '" + folder_ + "/sub dir/a b%.flac'");
    // "%20" decodes to a blank and "%25" to "%", which gives "/sub dir/a b%.flac", the file
    // created above. The percent sign in the name would show up a second decoding.
    const std::string coded = folder_ + "/sub%20dir/a%20b%25.flac";
    // The first five lines all name the same file; the last two name none, and the loops further
    // down split the list at index 5.
    const std::vector<std::string> lines = {"file://" + coded,          "file:" + coded,
                                            "file://localhost" + coded, "FILE://" + coded,
                                            "file://" + coded + "?x#y", "file://server/s/a.flac",
                                            "file:///tmp/a%00b.flac"};
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    CPlaylistFile list;
    ASSERT_TRUE(ReadAs(list, folder_ + "/list.m3u8", text));
    list.ResolveEntryPaths();
    ASSERT_EQ(list.entries.size(), lines.size());
    std::string real;
    {
        // Given a null buffer, realpath allocates the result, so it is copied and freed here. The
        // expected folder has to be free of links, as the resolved one is.
        char* resolved = ::realpath((folder_ + "/sub dir").c_str(), nullptr);
        ASSERT_NE(resolved, nullptr);
        real = resolved;
        std::free(resolved);
    }
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list.entries[i]->folder, real) << lines[i];
        EXPECT_EQ(list.entries[i]->path, "a b%.flac") << lines[i];
    }
    // Only the path is compared for these two: index 5 names another host, and index 6 would
    // decode to a name with a zero byte in it.
    for (size_t i = 5; i < lines.size(); ++i) EXPECT_EQ(list.entries[i]->path, lines[i]);
}

// Where entries of a list may lead: a web list keeps web, streaming and mms
// entries only; a list on a share keeps its relative entries while they stay
// on the share and drops the device's own places; a local list keeps all.
TEST_F(PlaylistReader, EntriesStayOnTheListsSource) {
    const std::vector<std::string> lines = {"a.mp3",
                                            "../b.mp3",
                                            "../../../up.mp3",
                                            "/abs/c.mp3",
                                            "C:\\Music\\d.mp3",
                                            "file:///e.mp3",
                                            "idoc://f.mp3",
                                            "uwps:///g.mp3",
                                            "usd0://h.mp3",
                                            "itunes://1.itrk",
                                            "smb://other\\s\\i.mp3",
                                            "http://s.example.org/j",
                                            "mms://m.example.org/k",
                                            "rtsp://r.example.org/l"};
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    // From "lists" on the share, "../b.mp3" goes up one step and stays on it, while the three
    // steps of "../../../up.mp3" lead off it and the entry is dropped. The drive path
    // "C:\Music\d.mp3" is turned into "../Music/d.mp3" on reading, which is why it passes as a
    // relative entry. A web list keeps 3 of the 14 lines, a share 7 and a local list all 14.
    struct Case {
        std::string list;
        std::vector<std::string> kept;
    } cases[] = {
        {"http://h.example.org/lists/list.m3u",
         {"http://s.example.org/j", "mms://m.example.org/k", "rtsp://r.example.org/l"}},
        {"https://h.example.org/list.m3u",
         {"http://s.example.org/j", "mms://m.example.org/k", "rtsp://r.example.org/l"}},
        {"smb://srv\\share\\lists\\list.m3u",
         {"a.mp3", "../b.mp3", "../Music/d.mp3", "smb://other\\s\\i.mp3", "http://s.example.org/j",
          "mms://m.example.org/k", "rtsp://r.example.org/l"}},
        {"ftp://srv/lists/list.m3u",
         {"a.mp3", "../b.mp3", "../Music/d.mp3", "smb://other\\s\\i.mp3", "http://s.example.org/j",
          "mms://m.example.org/k", "rtsp://r.example.org/l"}},
        {"/m/lists/list.m3u",
         {"a.mp3", "../b.mp3", "../../../up.mp3", "/abs/c.mp3", "../Music/d.mp3", "file:///e.mp3",
          "idoc://f.mp3", "uwps:///g.mp3", "usd0://h.mp3", "itunes://1.itrk",
          "smb://other\\s\\i.mp3", "http://s.example.org/j", "mms://m.example.org/k",
          "rtsp://r.example.org/l"}},
    };
    for (const Case& c : cases) {
        CPlaylistFile list;
        ASSERT_TRUE(ReadAs(list, c.list, text)) << c.list;
        std::vector<std::string> kept;
        for (const auto& e : list.entries) kept.push_back(e->path);
        EXPECT_EQ(kept, c.kept) << c.list;
        // The count must follow the entries that were kept, not the lines that were read.
        EXPECT_EQ(list.entryCount, static_cast<int32_t>(c.kept.size())) << c.list;
    }

    // On a share, a kept entry resolves under the list's folder.
    CPlaylistFile share;
    ASSERT_TRUE(ReadAs(share, "smb://srv\\share\\lists\\list.m3u", "a.mp3\n"));
    share.ResolveEntryPaths();
    ASSERT_EQ(share.entries.size(), 1u);
    // A missing local name keeps an empty folder, but here the list's folder is filled in although
    // the test provides no such file.
    EXPECT_EQ(share.entries[0]->folder, "smb://srv\\share\\lists");
    EXPECT_EQ(share.entries[0]->path, "a.mp3");
}

// Nested lists of a web list are looked for under the list's URL only, and
// nothing but web addresses is opened on its behalf.
TEST_F(PlaylistReader, WebListOpensNothingOutsideTheWeb) {
    CRecordingSources sources;
    // The list writes the name with a blank; the address asked for has it as "%20", so the key
    // must be in that form to be found.
    sources.files["http://h.example.org/lists/more%20songs.m3u"] =
        "local.mp3\n/etc/passwd.mp3\nhttp://n.example.org/z\n";
    util::SetMediaSources(&sources);
    CPlaylistFile list;
    // Just two of these nine lines lead to an opening: the plain name beside the list and the full
    // web address. Refused are the device paths, the share, the step up with "..", the "[CODE]"
    // line and the list's own name, which would make it read itself.
    const bool ok = ReadAs(list, "http://h.example.org/lists/list.m3u",
                           "more songs.m3u\n/etc/x.m3u\n../up.m3u\nfile:///x.m3u\n"
                           "smb://s\\share\\x.m3u\nhttp://other.example.org/y.pls\n"
                           "C:\\lists\\x.m3u\nlist.m3u\n[CODE]x.m3u[/CODE]\n");
    const std::vector<std::string> opened = sources.opened;
    // The pointer is taken back before any ASSERT can leave the test, because the sources are a
    // local object. The record of openings was copied for the checks.
    util::SetMediaSources(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://h.example.org/lists/more%20songs.m3u",
                                                "http://other.example.org/y.pls"}));
    // The nested list is held to the same rule as the web list that named it: of its three lines
    // only the web address becomes an entry. The other list opened is not in the table, so it adds
    // nothing.
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0]->path, "http://n.example.org/z");
}

// A list on a share looks for the lists it names on that share, and never
// among the device's own files.
TEST_F(PlaylistReader, ShareListOpensOnlyOnTheShare) {
    // The table stays empty, so each opening fails and only the attempts are compared.
    CRecordingSources sources;
    util::SetMediaSources(&sources);
    CPlaylistFile list;
    const bool ok = ReadAs(list, "smb://srv\\share\\lists\\list.m3u",
                           "other.m3u\n../up.m3u\n../../../far.m3u\nfile:///x.m3u\n"
                           "http://h.example.org/y.pls\n");
    const std::vector<std::string> opened = sources.opened;
    util::SetMediaSources(nullptr);
    ASSERT_TRUE(ok);
    // Names are joined to the list's folder with "/", and ".." is left in the address unfolded.
    // One step up stays on the share and is tried; the three steps of "far.m3u" would leave it and
    // are not. A web address may be opened from a share.
    EXPECT_EQ(opened, (std::vector<std::string>{"smb://srv\\share\\lists/other.m3u",
                                                "smb://srv\\share\\lists/../up.m3u",
                                                "http://h.example.org/y.pls"}));
}

// The "[CODE]" and generated-ASX addresses of a web list must be web ones.
TEST_F(PlaylistReader, WebListsFollowOnlyWebAddresses) {
    CRecordingSources sources;
    sources.files["http://g.example.org/generate.asx"] =
        "<asx><entry><ref href=\"http://w.example.org/1\"/></entry>"
        "<entry><ref href=\"/local/2.mp3\"/></entry></asx>";
    util::SetMediaSources(&sources);
    CPlaylistFile code;
    const bool code_ok =
        ReadAs(code, "http://h.example.org/a.pls",
               "[CODE][playlist] n=1 File1=" + folder_ + "/x.m3u Title1=T Length1=-1 V=2[/CODE]\n");
    CPlaylistFile generated;
    const bool generated_ok =
        ReadAs(generated, "http://h.example.org/a.asx",
               "<asx><entry><ref href=\"http://g.example.org/generate.asx\"/></entry></asx>");
    CPlaylistFile local_generate;
    const bool local_ok =
        ReadAs(local_generate, "http://h.example.org/b.asx",
               "<asx><entry><ref href=\"" + folder_ + "/generate.asx\"/></entry></asx>");
    const std::vector<std::string> opened = sources.opened;
    util::SetMediaSources(nullptr);
    ASSERT_TRUE(code_ok && generated_ok && local_ok);
    EXPECT_TRUE(code.entries.empty());
    EXPECT_EQ(code.title, "T");
    ASSERT_EQ(generated.entries.size(), 1u);
    EXPECT_EQ(generated.entries[0]->path, "http://w.example.org/1");
    EXPECT_TRUE(local_generate.entries.empty());
    // Three lists were read, yet there is a single opening: the two local addresses were never
    // tried.
    EXPECT_EQ(opened, std::vector<std::string>{"http://g.example.org/generate.asx"});
}

// A UPnP container's stream file: it fills the record handed to its Write.
class CContainerFile final : public ovix::CStreamFileBase {
public:
    explicit CContainerFile(bool answer) : answer_(answer) {}
    uint32_t Write(const void* data, uint32_t size) override {
        // A size of 0 with a pointer is a request to fill the record behind it; any other call
        // writes nothing and reports 0.
        if (size != 0 || data == nullptr) return 0;
        // The record arrives through the const data pointer of Write, so the const has to be cast
        // away before entries can be added.
        auto* list = static_cast<CPlaylistFile*>(const_cast<void*>(data));
        for (const char* path : {"upnp://srv/1", "http://srv.example.org/2"}) {
            list->AddEntry().path = path;
        }
        // The entries are added in both cases; only the return value tells success from failure,
        // and Open has to go by it.
        return answer_ ? 1 : 0;
    }
    // The remaining methods are plain answers for an open, empty file that can't be read or moved
    // in.
    uint32_t Open(const void*, const char*, uint32_t) override { return 0; }
    int32_t Close() override { return 0; }
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t GetMemory(void**, int64_t*) override { return 0; }
    bool Seek(int64_t, int32_t) override { return false; }
    int64_t Tell() override { return 0; }
    bool Truncate(int64_t) override { return false; }
    int64_t GetSize() override { return 0; }
    const char* GetName() override { return ""; }
    uint32_t GetNameLength() override { return 0; }
    void* GetHandle() override { return nullptr; }
    int64_t GetTime() override { return 0; }
    int32_t GetError() override { return 0; }
    void ClearError() override {}
    bool IsOpen() override { return true; }
    bool IsEof() override { return true; }
    bool IsSeekable() override { return false; }
    bool CanWrite() override { return true; }

private:
    bool answer_;
};

TEST_F(PlaylistReader, ContainerListsFillThemselves) {
    for (const bool answer : {true, false}) {
        auto* file = new CContainerFile(answer);
        CPlaylistFile list;
        list.folder = "upnp://srv";
        // A Write that answers 0 must make Open fail, even though two entries were added to the
        // record by then.
        EXPECT_EQ(list.Open("upnp://srv/container.upls", "container", file), answer);
        // Open leaves the test's own reference alone, so it is given up here on both passes,
        // before the early continue.
        file->Release();
        if (!answer) continue;
        EXPECT_EQ(list.kind, kFileKindUpnpList);
        EXPECT_EQ(list.entryCount, 2);
        EXPECT_EQ(list.entries[1]->duration, -1);  // a stream without a length
        EXPECT_EQ(list.checksum, 0u);
    }
}

TEST_F(PlaylistReader, InstalledReaderReadsEveryKind) {
    WriteFile(folder_ + "/a.m3u", "one.mp3\ntwo.mp3\n");
    WriteFile(folder_ + "/a.wpl",
              "<smil><head/><body><seq><media src=\"x.mp3\"/></seq></body></smil>");
    // Puts the reader in a process-wide place, from which PlaylistReader() hands it out; it has to
    // come before the first use.
    playlists::InstallPlaylistReader();
    CPlaylistFile m3u;
    CPlaylistFile wpl;
    const bool m3u_ok = playlists::PlaylistReader().Open(m3u, folder_ + "/a.m3u", "a.m3u", nullptr);
    const bool wpl_ok = playlists::PlaylistReader().Open(wpl, folder_ + "/a.wpl", "a.wpl", nullptr);
    // Taken out again so that later tests don't inherit it. The two lists keep what was read, as
    // the checks below use them without a reader installed.
    playlists::SetPlaylistReader(nullptr);
    EXPECT_TRUE(m3u_ok);
    EXPECT_EQ(m3u.entries.size(), 2u);
    EXPECT_EQ(m3u.name, "a.m3u");
    // Opening gives the record an id; 0 is what Reset leaves behind.
    EXPECT_NE(m3u.id, 0u);
    EXPECT_TRUE(wpl_ok);
    EXPECT_EQ(wpl.entries.size(), 1u);
    // Read once: a second Open of a read list changes nothing.
    EXPECT_TRUE(m3u.Open(folder_ + "/a.wpl", "other", nullptr));
    EXPECT_EQ(m3u.name, "a.m3u");
}

}  // namespace
}  // namespace ovix::mp::testing
