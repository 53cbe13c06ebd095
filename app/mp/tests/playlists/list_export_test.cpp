// Play list export: the bytes of M3U8 and PLS files, checked by `file`, read
// back by our reader and by a Python reader written here; the style a file
// keeps when it is saved back; and what never reaches a written line.
#include "playlists/list_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fs/documents.h"
#include "kestrov/text_pattern.h"
#include "kinds/file_kinds.h"
#include "playlists/install.h"
#include "playlists/play_list.h"
#include "test_engine.h"
#include "tracks/playlist_record.h"

namespace ovix::mp {
namespace {

using util::testing::Shell;

struct SEntryRow {
    std::string path;
    const char* artist;
    const char* title;
    const char* album;
    int64_t start;
    int64_t duration;
    uint64_t cueId;
    uint16_t cueTrack;
    uint16_t trackNumber;
    uint8_t pathIsUrl;
};

void Add(CPlayList& list, const SEntryRow& row) {
    auto* e = new PLEntry;
    e->path = row.path;
    e->pathStandalone = 1;
    e->pathIsUrl = row.pathIsUrl;
    e->artist = util::WideFromUtf8(row.artist);
    e->titleText = util::WideFromUtf8(row.title);
    e->album = util::WideFromUtf8(row.album);
    e->start = row.start;
    e->duration = row.duration;
    e->cueId = row.cueId;
    e->cueTrack = row.cueTrack;
    e->trackNumber = row.trackNumber;
    e->id = list.GetEntryCount() + 1;
    ASSERT_TRUE(list.AddEntry(e, false));
    e->release();
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An independent reader of what the export writes: the mark, CR LF lines,
// "#EXTINF:<s>, <artist> - <title>" before a path, PLS keys counted from 0.
// Prints one "path|title|seconds" line per entry.
constexpr char kPythonReader[] = R"(
import sys
data = open(sys.argv[1], 'rb').read()
assert data.startswith(b'\xef\xbb\xbf')
text = data[3:].decode('utf-8')
assert text.endswith('\r\n') or text == ''
lines = text.split('\r\n')[:-1]
out = []
if lines and lines[0] == '[playlist]':
    keys = dict(l.split('=', 1) for l in lines[1:])
    for n in range(int(keys['NumberOfEntries'])):
        out.append((keys['File%d' % n], keys.get('Title%d' % n, ''), int(keys.get('Length%d' % n, 0))))
else:
    title, seconds = '', 0
    for l in lines:
        if l.startswith('#EXTINF:'):
            seconds, rest = l[8:].split(',', 1)
            seconds = int(seconds)
            title = rest.strip().split(' - ', 1)[1]
        elif l.startswith('#'):
            continue
        else:
            out.append((l, title, seconds))
            title, seconds = '', 0
for path, title, seconds in out:
    print('%s|%s|%d' % (path, title, seconds))
)";

class ListExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        util::testing::BindEngine();
        InitFileKindTables();
        playlists::InstallPlaylistReader();
        folder_ = new std::string(util::testing::MakeTempFolder());
        std::ofstream(*folder_ + "/reader.py") << kPythonReader;
    }
    static void TearDownTestSuite() {
        Shell("rm -rf " + *folder_);
        delete folder_;
    }
    static std::string Path(const std::string& name) { return *folder_ + "/" + name; }
    static std::string* folder_;
};

std::string* ListExport::folder_ = nullptr;

TEST_F(ListExport, NewM3u8CarriesEveryDirectiveByteForByte) {
    const std::string d = *folder_;
    CPlayList list;
    Add(list, {d + "/a.flac", "Artist", "Song", "", -1, 245678, 0, 0, 0, 0});
    Add(list, {d + "/sub/b.flac", "", "No Artist", "Album B", 0, 0, 0, 0, 0, 0});
    Add(list,
        {d + "/c.flac", "Cue\tPerformer", "Three\r\nLines", "Sheet", 60000, 180000, 77, 3, 9, 0});
    Add(list, {d + "/d.flac", "X", "Y", "", 0, 5000, 77, 0, 4, 0});
    Add(list, {"http://user:secret@radio.example/live", "", "", "", -1, -1, ~0ull, 0, 0, 1});
    Add(list, {"/elsewhere/e.flac", "", "", "", -1, 0, 0, 0, 0, 0});
    const std::string path = Path("new.m3u8");
    ASSERT_TRUE(list.WriteM3U8(path, 1));
    const std::string expected =
        "\xEF\xBB\xBF#EXTM3U\r\n"
        "#EXTINF:245, Artist - Song\r\n"
        "a.flac\r\n"
        "#EXTALB:Album B\r\n"
        "sub/b.flac\r\n"
        "#EXTINF:180, Cue Performer - Three  Lines\r\n"
        "#EXTALB:Sheet\r\n"
        "#EXTTRK:3\r\n"
        "#EXTPOS:60000,180000\r\n"
        "c.flac\r\n"
        "#EXTINF:5, X - Y\r\n"
        "#EXTTRK:4\r\n"
        "#EXTPOS:0,5000\r\n"
        "d.flac\r\n"
        "http://radio.example/live\r\n"
        "/elsewhere/e.flac\r\n";
    EXPECT_EQ(Slurp(path), expected);
    const std::string kind = Shell("file -b " + path);
    EXPECT_NE(kind.find("with BOM"), std::string::npos) << kind;
    EXPECT_NE(kind.find("with CRLF line terminators"), std::string::npos) << kind;

    // An empty queue: the mark and the header alone.
    CPlayList empty;
    ASSERT_TRUE(empty.WriteM3U8(Path("empty.m3u8"), 1));
    EXPECT_EQ(Slurp(Path("empty.m3u8")), "\xEF\xBB\xBF#EXTM3U\r\n");
}

TEST_F(ListExport, PlsByteForByte) {
    CPlayList list;
    Add(list, {Path("one.flac"), "A", "First", "", -1, 61999, 0, 0, 0, 0});
    Add(list, {Path("two.flac"), "", "", "", -1, 999, 0, 0, 0, 0});
    Add(list, {"http://radio.example/s", "", "Stream", "", -1, -1000, ~0ull, 0, 0, 1});
    const std::string path = Path("list.pls");
    ASSERT_TRUE(list.WritePLS(path));
    EXPECT_EQ(Slurp(path),
              "\xEF\xBB\xBF[playlist]\r\n"
              "File0=one.flac\r\nTitle0=First\r\nLength0=61\r\n"
              "File1=two.flac\r\n"
              "File2=http://radio.example/s\r\nTitle2=Stream\r\nLength2=-1\r\n"
              "NumberOfEntries=3\r\nVersion=2\r\n");
    const std::string kind = Shell("file -b " + path);
    EXPECT_NE(kind.find("with BOM"), std::string::npos) << kind;
    EXPECT_NE(kind.find("with CRLF line terminators"), std::string::npos) << kind;
}

// What we write, our reader and the Python reader agree on: path, title and
// length of every entry.
TEST_F(ListExport, ReadBackByOurReaderAndPython) {
    const std::string d = *folder_;
    Shell("mkdir -p " + d + "/rb/sub && touch " + d + "/rb/a.flac " + d + "/rb/sub/b.flac");
    CPlayList list;
    Add(list, {d + "/rb/a.flac", "Art", "\xC3\x84pfel", "", -1, 125000, 0, 0, 0, 0});
    Add(list, {d + "/rb/sub/b.flac", "Other", "Second", "", -1, 3000, 0, 0, 0, 0});
    Add(list, {"https://s.example/x.mp3", "Web", "Cast", "", -1, 42000, ~0ull, 0, 0, 1});
    for (const char* name : {"rb/back.m3u8", "rb/back.pls"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        const bool pls = std::string(name).ends_with(".pls");
        ASSERT_TRUE(pls ? list.WritePLS(path) : list.WriteM3U8(path, 1));

        std::istringstream python(Shell("python3 " + Path("reader.py") + " " + path));
        std::vector<std::string> theirs;
        for (std::string line; std::getline(python, line);) theirs.push_back(line);

        CPlaylistFile ours;
        ours.folder = d + "/rb";
        ASSERT_TRUE(ours.Open(path, name, nullptr));
        ours.ResolveEntryPaths();
        ASSERT_EQ(ours.entries.size(), theirs.size());
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            const auto& e = *ours.entries[i];
            // Our reader resolves relative paths against the list's folder.
            const std::string written = theirs[i].substr(0, theirs[i].find('|'));
            std::string full = e.folder.empty() ? e.path : e.folder + "/" + e.path;
            if (written.find("://") == std::string::npos) {
                EXPECT_EQ(full, d + "/rb/" + written);
            } else {
                EXPECT_EQ(full, written);
            }
            const int64_t seconds = e.duration > 0 ? e.duration / 1000 : 0;
            EXPECT_EQ(written + "|" + e.title + "|" + std::to_string(seconds), theirs[i]);
        }
    }
}

// A file whose name starts with "#" (or a blank), beside the list: its
// relative path line would read as a directive (or lose its blank), so it is
// written as a path of the list's folder, which both readers give back. One
// whose name ends with a blank reads back as written, in both formats.
TEST_F(ListExport, ANameThatWouldReadAsADirectiveOrLoseABlankStaysItself) {
    const std::string d = *folder_;
    Shell("mkdir -p '" + d + "/hash' && touch '" + d + "/hash/#9 Dream.flac' '" + d +
          "/hash/ lead.flac' '" + d + "/hash/plain.flac' '" + d + "/hash/trail.flac ' '" + d +
          "/hash/dot.flac.'");
    const std::vector<std::string> names = {"#9 Dream.flac", " lead.flac", "plain.flac",
                                            "trail.flac ", "dot.flac."};
    CPlayList list;
    for (const std::string& name : names)
        Add(list, {d + "/hash/" + name, "A", "T", "", -1, 2000, 0, 0, 0, 0});
    for (const std::string name : {"list.m3u8", "list.pls"}) {
        SCOPED_TRACE(name);
        const std::string path = Path("hash/" + name);
        ASSERT_TRUE(name.ends_with(".pls") ? list.WritePLS(path) : list.WriteM3U8(path, 1));

        std::istringstream python(Shell("python3 " + Path("reader.py") + " '" + path + "'"));
        std::vector<std::string> theirs;
        for (std::string line; std::getline(python, line);)
            theirs.push_back(d + "/hash/" + line.substr(0, line.find('|')));
        CPlaylistFile ours;
        ours.folder = d + "/hash";
        ASSERT_TRUE(ours.Open(path, name, nullptr));
        ours.ResolveEntryPaths();
        ASSERT_EQ(ours.entries.size(), names.size()) << Slurp(path);
        ASSERT_EQ(theirs.size(), names.size()) << Slurp(path);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto& e = *ours.entries[i];
            EXPECT_EQ(e.folder.empty() ? e.path : e.folder + "/" + e.path, d + "/hash/" + names[i]);
            EXPECT_EQ(std::filesystem::path(theirs[i]).lexically_normal().string(),
                      d + "/hash/" + names[i]);
        }
    }
}

TEST_F(ListExport, SavedBackFilesKeepTheirStyle) {
    const std::string d = *folder_;
    Shell("mkdir -p " + d + "/sb && touch " + d + "/sb/a.flac " + d + "/sb/b.flac");
    const struct {
        const char* name;
        const char* before;
        const char* after;
    } cases[] = {
        // Plain stays plain: local files get their path lines only; a URL
        // and a cue track keep their directives.
        {"plain.m3u", "a.flac\nb.flac\n",
         "\xEF\xBB\xBF"
         "a.flac\r\n"
         "#EXTINF:3, A - T\r\n#EXTTRK:2\r\n#EXTPOS:1000,3000\r\nb.flac\r\n"
         "#EXTINF:-1, R - Radio\r\n#EXTALB:Live\r\nhttp://radio.example/a\r\n"},
        // Only #EXTM3U and #EXTINF: #EXTINF for all, the rest for the URL and
        // the cue track.
        {"inf.m3u", "#EXTM3U\n#EXTINF:1, A - T\na.flac\n",
         "\xEF\xBB\xBF#EXTM3U\r\n"
         "#EXTINF:4, A - T\r\na.flac\r\n"
         "#EXTINF:3, A - T\r\n#EXTTRK:2\r\n#EXTPOS:1000,3000\r\nb.flac\r\n"
         "#EXTINF:-1, R - Radio\r\n#EXTALB:Live\r\nhttp://radio.example/a\r\n"},
        // Extended: everything.
        {"ext.m3u", "#EXTM3U\n#EXTALB:X\na.flac\n",
         "\xEF\xBB\xBF#EXTM3U\r\n"
         "#EXTINF:4, A - T\r\n#EXTALB:Album\r\n#EXTPOS:0,4000\r\na.flac\r\n"
         "#EXTINF:3, A - T\r\n#EXTTRK:2\r\n#EXTPOS:1000,3000\r\nb.flac\r\n"
         "#EXTINF:-1, R - Radio\r\n#EXTALB:Live\r\nhttp://radio.example/a\r\n"},
    };
    // A list saved over a file that held `before`: its path.
    const auto fileList = [&d](CPlayList& list, const char* name, const char* before) {
        const std::string path = d + "/sb/" + name;
        std::ofstream(path, std::ios::binary) << before;
        list.type = kListPlaylistFile;
        list.fileKind = kFileKindM3u;
        list.filePath = path;
        return path;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayList list;
        const std::string path = fileList(list, c.name, c.before);
        Add(list, {d + "/sb/a.flac", "A", "T", "Album", 0, 4000, ~0ull, 0, 0, 0});
        Add(list, {d + "/sb/b.flac", "A", "T", "", 1000, 3000, 9, 2, 0, 0});
        Add(list, {"http://radio.example/a", "R", "Radio", "Live", -1, -1, ~0ull, 0, 0, 1});
        ASSERT_TRUE(list.SaveToPlaylistFile());
        EXPECT_EQ(Slurp(path), c.after);
    }
    // A range set on an entry (a start into its file) outlives the save in
    // every style: the next read gives the same start and length.
    const struct {
        const char* name;
        const char* before;
        const char* after;
    } ranged[] = {
        {"plain-range.m3u", "a.flac\n", "\xEF\xBB\xBF#EXTPOS:1500,2000\r\na.flac\r\n"},
        {"inf-range.m3u", "#EXTM3U\n#EXTINF:1, A - T\na.flac\n",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:2, A - T\r\n#EXTPOS:1500,2000\r\na.flac\r\n"},
    };
    for (const auto& c : ranged) {
        SCOPED_TRACE(c.name);
        CPlayList list;
        const std::string path = fileList(list, c.name, c.before);
        Add(list, {d + "/sb/a.flac", "A", "T", "Album", 1500, 2000, ~0ull, 0, 0, 0});
        ASSERT_TRUE(list.SaveToPlaylistFile());
        EXPECT_EQ(Slurp(path), c.after);
        CPlaylistFile read;
        read.folder = d + "/sb";
        ASSERT_TRUE(read.Open(path, c.name, nullptr));
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(read.entries[0]->start, 1500);
        EXPECT_EQ(read.entries[0]->duration, 2000);
        EXPECT_EQ(read.entries[0]->hasPosition, 1);
    }
    // Other file kinds and other lists write nothing.
    CPlayList xspf;
    xspf.type = kListPlaylistFile;
    xspf.fileKind = kFileKindXspf;
    xspf.filePath = d + "/sb/list.xspf";
    Add(xspf, {d + "/sb/a.flac", "", "", "", -1, 0, 0, 0, 0, 0});
    EXPECT_FALSE(xspf.SaveToPlaylistFile());
    xspf.type = kListQueue;
    xspf.fileKind = kFileKindM3u;
    EXPECT_FALSE(xspf.SaveToPlaylistFile());
    EXPECT_FALSE(std::ifstream(xspf.filePath).good());
}

TEST_F(ListExport, AFailedExportLeavesTheOldFile) {
    const std::string path = Path("keep.m3u8");
    std::ofstream(path, std::ios::binary) << "old";
    for (const char* bad : {"/m/a\nb.flac", "/m/a\rb.flac", "/m/a\tb.flac", "/m/a\fb.flac"}) {
        CPlayList list;
        Add(list, {Path("fine.flac"), "", "", "", -1, 0, 0, 0, 0, 0});
        Add(list, {bad, "", "", "", -1, 0, 0, 0, 0, 0});
        EXPECT_FALSE(list.WriteM3U8(path, 1));
        EXPECT_FALSE(list.WritePLS(path));
        EXPECT_EQ(Slurp(path), "old");
    }
    std::string nul_path = "/m/a";
    nul_path += '\0';
    nul_path += "b.flac";
    CPlayList list;
    Add(list, {nul_path, "", "", "", -1, 0, 0, 0, 0, 0});
    EXPECT_FALSE(list.WriteM3U8(path, 1));
    EXPECT_EQ(Slurp(path), "old");
    // A folder that cannot be written: nothing is left behind.
    EXPECT_FALSE(list.WriteM3U8(Path("missing/keep.m3u8"), 1));
    EXPECT_EQ(Shell("ls " + *folder_ + " | grep -c tmp || true"), "0\n");
}

// The queue's export reserves its name as an empty file in the playlists
// folder; an export that fails (an entry whose path holds a line break, which
// no M3U line can carry) takes that file away again, so that the rescan after
// it brings no empty playlist into the library. One that works leaves its file.
TEST_F(ListExport, AFailedQueueExportLeavesNoFileBehind) {
    const std::string saved = ovix::mp::fs::DocumentsFolder();
    const std::string docs = Path("docs"), folder = docs + "/KestrovPX/playlists";
    Shell("mkdir -p " + folder);
    ovix::mp::fs::SetDocumentsFolder(docs);
    CPlayList bad;
    bad.type = kListQueue;
    Add(bad, {Path("fine.flac"), "", "", "", -1, 0, 0, 0, 0, 0});
    Add(bad, {"/m/a\nb.flac", "", "", "", -1, 0, 0, 0, 0, 0});
    EXPECT_FALSE(bad.ExportQueue());
    EXPECT_EQ(Shell("ls -A " + folder), "");
    CPlayList good;
    good.type = kListQueue;
    Add(good, {Path("fine.flac"), "", "", "", -1, 0, 0, 0, 0, 0});
    EXPECT_TRUE(good.ExportQueue());
    EXPECT_EQ(Shell("ls -A " + folder + " | grep -c '^queue-.*[.]m3u8$'"), "1\n");
    ovix::mp::fs::SetDocumentsFolder(saved);
}

TEST(ExportPaths, FoldersSharesAndLogins) {
    const struct {
        const char* playlist;
        const char* entry;
        const char* written;
    } cases[] = {
        {"smb://server/share/dir/list.m3u8", "smb://server/share/dir/a.flac", "a.flac"},
        {"smb://server/share/dir/list.m3u8", "smb://server/share/other/b.flac", "other/b.flac"},
        {"smb://server/share/dir/list.m3u8", "smb://server/other/c.flac",
         "smb://server/other/c.flac"},
        {"/m/list/p.m3u8", "/m/list/a.flac", "a.flac"},
        {"/m/list/p.m3u8", "/m/list/sub/a.flac", "sub/a.flac"},
        {"/m/list/p.m3u8", "/m/listening/a.flac", "/m/listening/a.flac"},
        {"/m/list/p.m3u8", "/m/list\\x.flac", "x.flac"},
        {"/m/p.m3u8", "http://u:p@host:8000/s?x=@", "http://host:8000/s?x=@"},
        {"/m/p.m3u8", "ftp://anon@ftp.example/a.mp3", "ftp://ftp.example/a.mp3"},
        {"/m/p.m3u8", "http://host/a@b.mp3", "http://host/a@b.mp3"},
    };
    for (const auto& c : cases) {
        std::string folder, share, path = c.entry;
        GetExportFolders(c.playlist, folder, share);
        MakeExportEntryPath(path, share, folder);
        EXPECT_EQ(WithoutUrlLogin(path), c.written) << c.entry;
    }
    std::string folder, share;
    GetExportFolders("smb://server/share/dir/list.m3u8", folder, share);
    EXPECT_EQ(share, "smb://server/share/");
    EXPECT_EQ(folder, "dir");

    // Local files under the documents folder are written relative to it.
    const std::string saved = ovix::mp::fs::DocumentsFolder();
    ovix::mp::fs::SetDocumentsFolder("/docs");
    std::string path = "/docs/music/a.flac";
    MakeExportEntryPath(path, "", "/elsewhere");
    EXPECT_EQ(path, "music/a.flac");
    path = "/docsother/a.flac";
    MakeExportEntryPath(path, "", "/elsewhere");
    EXPECT_EQ(path, "/docsother/a.flac");
    ovix::mp::fs::SetDocumentsFolder(saved);
}

TEST(ExportPaths, ExportNamesCarryTheLocalTime) {
    const std::string path = CPlayList::MakeExportPath("queue");
    EXPECT_TRUE(kestrov::testing::MatchesPattern(path,
                                                 "idoc://KestrovPX/playlists/"
                                                 "queue-\\d\\d_\\d\\d_\\d\\d-\\d\\d_\\d\\d_"
                                                 "\\d{4}\\.m3u8"))
        << path;
}

// What a killed export leaves is told apart from a user's files by its name
// alone: the writer's own temporary names, whatever the random word, and
// nothing else.
TEST(ExportLeftovers, OnlyTheWritersOwnTemporaryNamesAreLeftovers) {
    for (const unsigned word : {0u, 0x0badf00du, 0xffffffffu}) {
        for (const char* list : {"Mix.m3u8", "old.M3U", "Radio.pls"}) {
            const std::string name = ExportTempName(list, word);
            EXPECT_TRUE(IsExportLeftoverName(name)) << name;
        }
    }
    for (const char* name :
         {"Mix.m3u8.tmp", "Mix.m3u8.0badf00.tmp", "Mix.m3u8.0badf00d0.tmp", "Mix.m3u8.0BADF00D.tmp",
          "Mix.m3u8-0badf00d.tmp", "Mix.m3u8.0badf00d.tmp~", "notes.txt.0badf00d.tmp",
          ".m3u8.0badf00d.tmp.m3u8", "Mix.m3u8", ".0badf00d.tmp"}) {
        EXPECT_FALSE(IsExportLeftoverName(name)) << name;
    }
}

TEST_F(ListExport, LeftoversGoAndEverythingElseStays) {
    const std::string d = Path("leftovers");
    Shell("mkdir -p '" + d + "/sub' '" + d + "/Dir.m3u8.0000beef.tmp'");
    for (const char* name : {"Mix.m3u8", "notes.0badf00d.tmp", "sub/In.m3u8.0badf00d.tmp",
                             "Mix.m3u8.0badf00d.tmp", "Old.pls.ffffffff.tmp"})
        std::ofstream(d + "/" + name) << "x";
    // A link of the leftover's form goes nowhere useful, but it is the user's.
    Shell("ln -s Mix.m3u8 '" + d + "/Link.m3u8.12345678.tmp'");
    EXPECT_EQ(RemoveExportLeftovers(d), 2u);
    EXPECT_EQ(Shell("cd '" + d + "' && find . -mindepth 1 ! -name sub | sed 's|^\\./||' | sort"),
              "Dir.m3u8.0000beef.tmp\nLink.m3u8.12345678.tmp\nMix.m3u8\nnotes.0badf00d.tmp\n"
              "sub/In.m3u8.0badf00d.tmp\n");
    EXPECT_EQ(Slurp(d + "/Mix.m3u8"), "x");
    EXPECT_EQ(RemoveExportLeftovers(d + "/missing"), 0u);
}

}  // namespace
}  // namespace ovix::mp
