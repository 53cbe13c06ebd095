// A read playlist file as a play list: ids against a bit-by-bit CRC-64 (the
// one xz uses), lengths of CUE tracks against files sox made, titles from
// file names and stream URLs.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "kinds/file_kinds.h"
#include "library_fixture.h"
#include "play_list_builder.h"
#include "playlists/list_export.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/sort_modes.h"
#include "test_engine.h"
#include "tracks/playlist_record.h"
#include "tracks/stream_source.h"

// Every statement this program prepares is counted, then handed to SQLite's
// own function: a list's load shows how many statements it costs.
std::atomic<long> g_prepared{0};

extern "C" int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt,
                                  const char** tail) {
    using Prepare = int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
    static const auto real = reinterpret_cast<Prepare>(::dlsym(RTLD_NEXT, "sqlite3_prepare_v2"));
    ++g_prepared;
    return real(db, sql, bytes, stmt, tail);
}

// Every open of the file a case watches is counted, then handed to the C
// library's own function: a list's load shows how often it opens a file.
std::atomic<const char*> g_watched{nullptr};
std::atomic<int> g_opens{0};

extern "C" int open(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    const char* watched = g_watched.load();
    if (watched != nullptr && std::strcmp(path, watched) == 0) ++g_opens;
    return real(path, flags, mode);
}

namespace ovix::mp {
namespace {

using util::testing::Shell;

// CRC-64 with the ECMA-182 polynomial, reflected, all ones in and out.
uint64_t Crc64(const std::string& bytes) {
    uint64_t crc = ~uint64_t{0};
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xC96C5795D7870F42ull : crc >> 1;
        }
    }
    return ~crc;
}

// How many times `path` was opened while `run` ran, counted by the open
// above.
template <class Run>
int OpensOf(const std::string& path, Run&& run) {
    g_opens = 0;
    g_watched.store(path.c_str());
    run();
    g_watched.store(nullptr);
    return g_opens.load();
}

std::vector<PLEntry*> ListEntries(CPlayList& list) {
    std::vector<PLEntry*> out;
    for (PLGroup* section : list.groups) {
        for (PLEntry* e : section->entries) out.push_back(e);
    }
    return out;
}

class PlaylistToList : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        util::testing::BindEngine();
        InitFileKindTables();
        folder_ = new std::string(util::testing::MakeTempFolder());
        const std::string& d = *folder_;
        Shell("cd " + d + " && sox -n -r 8000 -c 1 -b 16 a.wav synth 1.25 sine 300");
        // Ten minutes of silence, small as FLAC.
        Shell("cd " + d + " && sox -n -r 8000 -c 1 -b 16 long.wav trim 0 600" +
              " && flac -s -o long.flac long.wav && rm long.wav");
    }
    static void TearDownTestSuite() {
        Shell("rm -rf " + *folder_);
        delete folder_;
    }
    // Reads `text` as the file `name` beside the audio, then loads the list.
    static bool Load(CPlayList& list, const std::string& name, const std::string& text) {
        const std::string path = *folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        CPlaylistFile file;
        file.folder = *folder_;
        if (!file.Open(path, name, nullptr)) return false;
        list.type = kListPlaylistFile;
        list.fileKind = static_cast<uint32_t>(file.kind);
        list.filePath = path;
        return list.LoadPlaylistFile(file);
    }
    static std::string* folder_;
};

std::string* PlaylistToList::folder_ = nullptr;

TEST_F(PlaylistToList, FilesListedTwiceGetTwoIdsAndTheirOwnTexts) {
    CPlayList list;
    ASSERT_TRUE(Load(list, "twice.m3u", "a.wav\nhttp://radio.example/live\na.wav\n"));
    const std::vector<PLEntry*> e = ListEntries(list);
    ASSERT_EQ(e.size(), 3u);
    const std::string path = *folder_ + "/a.wav";
    EXPECT_EQ(e[0]->id, Crc64(path));
    EXPECT_EQ(e[2]->id, Crc64(path + std::string("\x01\x00\x00\x00", 4)));
    // No tags: the file's name; no title: the stream's URL.
    EXPECT_EQ(util::ToUtf8(e[0]->titleText), "a.wav");
    EXPECT_EQ(util::ToUtf8(e[1]->titleText), "http://radio.example/live");
    EXPECT_EQ(e[1]->pathIsUrl, 1);
    EXPECT_EQ(e[1]->id, Crc64("http://radio.example/live"));
    // The length the engine measures, as soxi gives it.
    const double seconds = std::stod(Shell("soxi -D " + path));
    EXPECT_EQ(e[0]->duration, static_cast<int64_t>(seconds * 1000));
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i]->ordinal, static_cast<int32_t>(i));
        EXPECT_EQ(e[i]->trackTotal, 3);
        EXPECT_EQ(e[i]->cueId, kOtherFileCueId);
    }
}

// Where the player runs the frames for a list, its load reads none of its
// files (each read would hold the window) and the frames read them a slice
// at a time: it ends as the list its load makes when it reads every file at
// once.
TEST_F(PlaylistToList, ALargeListsLaterFilesAreReadInSlicesIntoTheSameList) {
    const std::string& d = *folder_;
    Shell("cd " + d + " && flac -s -f --tag=TITLE=Tone --tag=ARTIST=Maker -o tone.flac a.wav");
    constexpr std::size_t kCount = 300, kAtLoad = 0;
    std::string text;
    for (std::size_t i = 0; i < kCount; ++i) text += i % 2 == 0 ? "tone.flac\n" : "a.wav\n";
    CPlayList whole;
    ASSERT_TRUE(Load(whole, "large.m3u", text));
    EXPECT_EQ(whole.entriesToDescribe, 0u);

    struct CFramesHost : IListsHost {
        bool DescribeEntriesLater(CPlayList&) override { return true; }
    } frames;
    SetListsHost(&frames);
    CPlayList sliced;
    const bool loaded = Load(sliced, "large.m3u", text);
    SetListsHost(nullptr);
    ASSERT_TRUE(loaded);
    const std::vector<PLEntry*> w = ListEntries(whole), s = ListEntries(sliced);
    ASSERT_EQ(w.size(), kCount);
    ASSERT_EQ(s.size(), kCount);
    EXPECT_EQ(sliced.entriesToDescribe, kCount - kAtLoad);
    EXPECT_EQ(util::ToUtf8(s[0]->titleText), "tone.flac");
    EXPECT_EQ(s[0]->duration, 0);
    // A slice reads one file at least, however short its time.
    std::size_t slices = 0;
    while (sliced.entriesToDescribe != 0 && slices < kCount) {
        sliced.DescribeSomeEntries(0);
        ++slices;
    }
    EXPECT_EQ(slices, kCount - kAtLoad);

    const double tone = std::stod(Shell("soxi -D " + d + "/tone.flac"));
    const double plain = std::stod(Shell("soxi -D " + d + "/a.wav"));
    for (std::size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        const bool tagged = i % 2 == 0;
        EXPECT_EQ(util::ToUtf8(s[i]->titleText), tagged ? "Tone" : "a.wav");
        if (tagged) {
            EXPECT_EQ(util::ToUtf8(s[i]->artist), "Maker");
        }
        EXPECT_EQ(util::ToUtf8(s[i]->artist), util::ToUtf8(w[i]->artist));
        EXPECT_EQ(s[i]->duration, static_cast<int64_t>((tagged ? tone : plain) * 1000));
        EXPECT_EQ(s[i]->describeLater, 0);
        EXPECT_EQ(s[i]->id, w[i]->id);
        EXPECT_EQ(s[i]->artistId, w[i]->artistId);
        EXPECT_EQ(s[i]->albumId, w[i]->albumId);
        EXPECT_EQ(s[i]->ordinal, static_cast<int32_t>(i));
        EXPECT_EQ(util::ToUtf8(s[i]->titleText), util::ToUtf8(w[i]->titleText));
        EXPECT_EQ(s[i]->duration, w[i]->duration);
    }
    EXPECT_EQ(sliced.totalDuration, whole.totalDuration);
}

// The slices read the entries shown on screen first, top first, then those
// below them to the list's end, then those above: a listener who jumped deep
// into a large list sees its titles at once, and the page below next. Only
// a slice that read a shown entry says its rows are stale. An entry read
// later takes the list's display mode as one read at the load does (in
// file-name mode its title stays the file's name, however its tags read).
TEST_F(PlaylistToList, ALargeListsSlicesReadTheShownEntriesFirstThenBelowThenAbove) {
    const std::string& d = *folder_;
    Shell("cd " + d + " && flac -s -f --tag=TITLE=Tone --tag=ARTIST=Maker -o tone.flac a.wav");
    constexpr std::size_t kCount = 300, kAtLoad = 0;
    std::string text;
    for (std::size_t i = 0; i < kCount; ++i) text += "tone.flac\n";
    struct CFramesHost : IListsHost {
        bool DescribeEntriesLater(CPlayList&) override { return true; }
        bool GetGroupSortOrder(uint32_t, uint64_t, uint32_t& mode, uint32_t& flags) override {
            mode = 0;
            flags = file_names ? kSortFlagFileNameTexts : 0;
            return true;
        }
        bool file_names = false;
    } frames;
    const struct {
        const char* what;
        std::size_t from, to;  // the shown window [from, to)
        bool file_names;
    } cases[] = {
        {"a window in the middle of the later entries", 280, 290, false},
        {"a window at the list's start", 0, 12, false},
        {"a window at the list's end", 292, 300, false},
        {"no window: top down", 0, 0, false},
        {"a window in file-name mode", 280, 290, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frames.file_names = c.file_names;
        SetListsHost(&frames);
        CPlayList list;
        const bool loaded = Load(list, "order.m3u", text);
        ASSERT_TRUE(loaded);
        const std::vector<PLEntry*> e = ListEntries(list);
        ASSERT_EQ(e.size(), kCount);
        ASSERT_EQ(list.entriesToDescribe, kCount - kAtLoad);
        const std::vector<PLEntry*> shown(e.begin() + static_cast<std::ptrdiff_t>(c.from),
                                          e.begin() + static_cast<std::ptrdiff_t>(c.to));
        // The order the entries are expected in: the shown ones the load
        // left, those below the window, those above it.
        std::vector<std::size_t> expected;
        for (std::size_t i = std::max(c.from, kAtLoad); i < c.to; ++i) expected.push_back(i);
        const std::size_t below = std::max(c.to, kAtLoad);
        for (std::size_t i = c.to == 0 ? kAtLoad : below; i < kCount; ++i) expected.push_back(i);
        for (std::size_t i = kAtLoad; i < c.from && c.to != 0; ++i) expected.push_back(i);
        ASSERT_EQ(expected.size(), kCount - kAtLoad);
        // A slice of no time reads one entry: the next of the order.
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const std::size_t next = expected[k];
            ASSERT_EQ(e[next]->describeLater, 1) << "slice " << k << ": entry " << next;
            const bool stale = list.DescribeSomeEntries(0, shown);
            EXPECT_EQ(e[next]->describeLater, 0) << "slice " << k << ": entry " << next;
            EXPECT_EQ(stale, next >= c.from && next < c.to) << "slice " << k;
            EXPECT_EQ(util::ToUtf8(e[next]->titleText), c.file_names ? "tone" : "Tone")
                << "entry " << next;
            EXPECT_EQ(list.entriesToDescribe, expected.size() - k - 1);
        }
        SetListsHost(nullptr);
        for (std::size_t i = 0; i < kCount; ++i) {
            EXPECT_EQ(e[i]->describeLater, 0) << i;
            EXPECT_EQ(util::ToUtf8(e[i]->titleText), c.file_names ? "tone" : "Tone") << i;
            EXPECT_EQ(util::ToUtf8(e[i]->artist), c.file_names ? "flac" : "Maker") << i;
            EXPECT_EQ(e[i]->ordinal, static_cast<int32_t>(i));
        }
    }
}

// Once the last of a list's files is read its rows are shown again from the
// first entry row the view shows, at once when they stand; when they coast
// (a fling under no finger, where a refresh does nothing) the refresh waits
// until they stand, and is made once.
TEST_F(PlaylistToList, ALastSliceDuringACoastShowsTheRowsOnceTheyStand) {
    const std::string& d = *folder_;
    Shell("cd " + d + " && flac -s -f --tag=TITLE=Tone -o tone.flac a.wav");
    testing::CViewDouble view;
    struct CFramesHost : IListsHost {
        explicit CFramesHost(testing::CViewDouble& view) : view(view) {}
        bool DescribeEntriesLater(CPlayList&) override { return true; }
        IRemovalListView* MainListView() override { return &view; }
        testing::CViewDouble& view;
    } frames(view);
    for (const bool coasting : {false, true}) {
        SCOPED_TRACE(coasting ? "coasting" : "standing");
        view.calls.clear();
        view.coasting = coasting;
        SetListsHost(&frames);
        CPlayList list;
        ASSERT_TRUE(Load(list, "coast.m3u", "tone.flac\ntone.flac\ntone.flac\n"));
        ASSERT_EQ(list.entriesToDescribe, 3u);
        view.rows = {ListEntries(list)[1], ListEntries(list)[2]};
        for (int slice = 0; slice < 3 && list.entriesToDescribe != 0; ++slice)
            list.DescribeSomeEntries(0);
        EXPECT_EQ(list.entriesToDescribe, 0u);
        const std::vector<std::string> once = {"rows from row"};
        if (coasting) {
            EXPECT_TRUE(view.calls.empty());
            EXPECT_EQ(list.rowsToShowAgain, 1);
            EXPECT_FALSE(list.ShowRowsAgain());
            EXPECT_TRUE(view.calls.empty());
            view.coasting = false;
        } else {
            EXPECT_EQ(view.calls, once);
        }
        EXPECT_TRUE(list.ShowRowsAgain());
        EXPECT_TRUE(list.ShowRowsAgain());
        EXPECT_EQ(view.calls, once);
        EXPECT_EQ(list.rowsToShowAgain, 0);
        SetListsHost(nullptr);
    }
}

// Entries on servers are never opened for tags: a share's track is titled
// by its file name alone, also when the list parts its folders the Windows
// way, and a web file by its name decoded; a station keeps its address.
TEST_F(PlaylistToList, ServerEntriesWithoutTitlesShowTheirFileNames) {
    CPlayList list;
    ASSERT_TRUE(Load(list, "servers.m3u",
                     "smb://nas/music/Big\\big.wav\nsmb://nas/music/Deep/Deeper.flac\n"
                     "http://host:8080/music/Short%20Noise.flac?session=1\n"
                     "http://host:8000/live\n"));
    const std::vector<PLEntry*> e = ListEntries(list);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(util::ToUtf8(e[0]->titleText), "big.wav");
    EXPECT_EQ(util::ToUtf8(e[1]->titleText), "Deeper.flac");
    EXPECT_EQ(util::ToUtf8(e[2]->titleText), "Short Noise.flac");
    EXPECT_EQ(util::ToUtf8(e[3]->titleText), "http://host:8000/live");
}

// Opening a one-file sheet as a list opens its audio file as often as one
// open of the file for playing does: the length the load measured for the
// sheet's tracks also gives the last track's, without a second open.
TEST_F(PlaylistToList, AOneFileSheetOpensItsFileOnce) {
    const std::string audio = *folder_ + "/long.flac";
    const int one = OpensOf(audio, [&] {
        const ovix::auto_deref_ptr<ovix::sfx::IStreamFormat> source{
            util::OpenStreamSource(audio, util::kOpenNoPictures)};
        EXPECT_TRUE(source);
    });
    ASSERT_GT(one, 0);
    CPlayList list;
    const int load = OpensOf(audio, [&] {
        EXPECT_TRUE(Load(list, "once.cue",
                         "FILE \"long.flac\" WAVE\n"
                         "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 07:00:00\n"));
    });
    EXPECT_EQ(load, one) << "one open of the file: " << one;
    const std::vector<PLEntry*> e = ListEntries(list);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]->duration, 420000);
    EXPECT_EQ(e[1]->duration, 180000);
}

TEST_F(PlaylistToList, OneFileSheetTracksShareItsPathAndLength) {
    CPlayList list;
    ASSERT_TRUE(Load(list, "long.cue",
                     "PERFORMER \"P\"\nTITLE \"Album\"\nFILE \"long.flac\" WAVE\n"
                     "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 03:00:00\n"
                     "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 06:40:00\n"));
    const std::vector<PLEntry*> e = ListEntries(list);
    ASSERT_EQ(e.size(), 3u);
    const int64_t lengths[] = {180000, 220000, 200000};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e[i]->duration, lengths[i]) << i;
        EXPECT_EQ(e[i]->path, e[0]->path);
        EXPECT_EQ(e[i]->cueTrack, i + 1);
        EXPECT_EQ(e[i]->trackNumber, i + 1);
        EXPECT_NE(e[i]->cueId, 0u);
        EXPECT_EQ(util::ToUtf8(e[i]->album), "Album");
        EXPECT_EQ(util::ToUtf8(e[i]->artist), "P");
    }
    EXPECT_EQ(e[0]->FullPath(), *folder_ + "/long.flac");
    EXPECT_NE(e[0]->id, e[1]->id);
}

// A sheet opened as a list keeps the tracks the library keeps of it: one
// that starts before the track before it (a damaged sheet) and one past the
// file's end (a sheet made for a longer file) are left out, and the others
// run to the next kept start, the last to the file's end.
TEST_F(PlaylistToList, ASheetsTracksBeforeTheOneBeforeOrPastTheEndAreLeftOut) {
    CPlayList list;
    ASSERT_TRUE(Load(list, "damaged.cue",
                     "FILE \"long.flac\" WAVE\n"
                     "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 03:00:00\n"
                     "  TRACK 03 AUDIO\n    TITLE \"Early\"\n    INDEX 01 01:00:00\n"
                     "  TRACK 04 AUDIO\n    TITLE \"Four\"\n    INDEX 01 06:40:00\n"
                     "  TRACK 05 AUDIO\n    TITLE \"Beyond\"\n    INDEX 01 20:00:00\n"));
    const std::vector<PLEntry*> e = ListEntries(list);
    ASSERT_EQ(e.size(), 3u);
    const struct {
        const char* title;
        uint16_t track;
        int64_t start, duration;
    } kept[] = {{"One", 1, 0, 180000}, {"Two", 2, 180000, 220000}, {"Four", 4, 400000, 200000}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(util::ToUtf8(e[i]->titleText), kept[i].title) << i;
        EXPECT_EQ(e[i]->cueTrack, kept[i].track) << i;
        EXPECT_EQ(e[i]->start, kept[i].start) << i;
        EXPECT_EQ(e[i]->duration, kept[i].duration) << i;
    }
}

// A sheet made for a WAV image that was encoded since (its FILE names
// "long.wav", the folder holds "long.flac" and another sheet, "long.cue"):
// its tracks play the file of the same base name beside it, as the
// library's scan pairs them.
TEST_F(PlaylistToList, AOneFileSheetsEncodedImagePlaysUnderItsNewName) {
    std::ofstream(*folder_ + "/long.cue") << "FILE \"long.flac\" WAVE\n";
    CPlayList list;
    ASSERT_TRUE(Load(list, "encoded.cue",
                     "FILE \"long.wav\" WAVE\n"
                     "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 07:00:00\n"));
    const std::vector<PLEntry*> e = ListEntries(list);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]->FullPath(), *folder_ + "/long.flac");
    EXPECT_EQ(e[1]->FullPath(), *folder_ + "/long.flac");
    EXPECT_EQ(e[0]->duration, 420000);
    EXPECT_EQ(e[1]->duration, 180000);
}

// Two files: the last track of the first file does not end where the first
// track of the second starts.
TEST_F(PlaylistToList, SheetsOverTwoFilesMeasureEachTrackInItsOwnFile) {
    Shell("cd " + *folder_ + " && cp a.wav b.wav");
    CPlayList list;
    ASSERT_TRUE(Load(list, "two.cue",
                     "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    INDEX 01 00:00:50\n"
                     "FILE \"b.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:30\n"));
    const std::vector<PLEntry*> e = ListEntries(list);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]->duration, 666);  // 50 frames into a.wav
    EXPECT_EQ(e[1]->duration, 584);  // the rest of a.wav's 1250 ms
    EXPECT_EQ(e[2]->duration, 850);  // b.wav from 400 ms
    EXPECT_EQ(e[1]->FullPath(), *folder_ + "/a.wav");
    EXPECT_EQ(e[2]->FullPath(), *folder_ + "/b.wav");
}

TEST_F(PlaylistToList, RecordsWithoutNumbersGiveNoList) {
    CPlaylistFile file;
    file.kind = kFileKindM3u;
    file.AddEntry().path = "x.flac";
    file.AddEntry().path = "y.flac";
    CPlayList list;
    EXPECT_FALSE(list.LoadPlaylistFile(file));
    EXPECT_EQ(list.GetEntryCount(), 0u);
}

// Positioned entries of other lists are matched with the library's cue
// tracks; plain ones take the library song's texts.
class LibraryMatches : public test_support::DbFolderTest {
protected:
    struct CHost : IListsHost {
        CDb* db = nullptr;
        CDb* LibraryDatabase() override { return db; }
    };
    void SetUp() override {
        DbFolderTest::SetUp();
        InitFileKindTables();
        const std::string fixture = testing::SmallFixtureLibrary();
        ASSERT_FALSE(fixture.empty());
        std::filesystem::copy_file(CDb::DatabasePath(fixture), DbPath());
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
        host_.db = db_.get();
        SetListsHost(&host_);
    }
    void TearDown() override {
        SetListsHost(nullptr);
        db_.reset();
        DbFolderTest::TearDown();
    }
    std::vector<std::string> Ask(const std::string& statement) {
        std::istringstream out(test_support::Query(dir_, DbPath(), statement));
        std::vector<std::string> rows;
        for (std::string line; std::getline(out, line);) rows.push_back(line);
        return rows;
    }
    static uint64_t Id(const std::string& text) { return static_cast<uint64_t>(std::stoll(text)); }
    CHost host_;
    std::unique_ptr<CDb> db_;
};

TEST_F(LibraryMatches, PositionedEntriesTakeTheLibrarysCueTracks) {
    const std::string sheet_file = std::string(testing::kSpecialFolder) + "/" + testing::kCueFile;
    const std::string song_file =
        std::string(testing::kSpecialFolder) + "/" + testing::kRating9File;
    CPlaylistFile file;
    file.kind = kFileKindM3u;
    file.id = 1;
    auto add = [&file](int32_t number, uint16_t track, const std::string& path, const char* title,
                       int64_t start, uint16_t positioned) {
        auto& e = file.AddEntry();
        e.number = number;
        e.track = track;
        e.path = path;
        e.title = title;
        e.start = start;
        e.hasPosition = positioned;
    };
    add(1, 0, sheet_file, "Closing", 150000, 1);  // its own number: matched by texts
    add(2, 1, sheet_file, "Other", 0, 1);         // another number: matched by number
    add(3, 0, song_file, "", 0, 0);               // a song of the library
    CPlayList list;
    list.type = kListPlaylistFile;
    ASSERT_TRUE(list.LoadPlaylistFile(file));
    const std::vector<PLEntry*> e = ListEntries(list);
    ASSERT_EQ(e.size(), 3u);

    const std::vector<std::string> sheet = Ask("SELECT guid, track_guids FROM plist_music_cue");
    ASSERT_EQ(sheet.size(), 1u);
    const uint64_t sheet_id = Id(sheet[0].substr(0, sheet[0].find('|')));
    std::vector<uint64_t> tracks;
    std::istringstream ids(sheet[0].substr(sheet[0].find('|') + 1));
    for (std::string id; std::getline(ids, id, '|');) {
        if (!id.empty()) tracks.push_back(Id(id));
    }
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(e[0]->id, tracks[2]);
    EXPECT_EQ(e[0]->cueId, sheet_id);
    EXPECT_EQ(e[0]->cueTrack, 3);
    EXPECT_EQ(e[0]->trackNumber, 1);
    EXPECT_EQ(e[0]->start, 150000);
    EXPECT_EQ(e[1]->id, tracks[0]);
    EXPECT_EQ(e[1]->cueTrack, 1);
    EXPECT_EQ(e[1]->trackNumber, 2);

    const std::vector<std::string> song =
        Ask("SELECT guid, title FROM plist_music_details WHERE filename = '" +
            std::string(testing::kRating9File) + "'");
    ASSERT_EQ(song.size(), 1u);
    EXPECT_EQ(e[2]->id, Id(song[0].substr(0, song[0].find('|'))));
    EXPECT_EQ(util::ToUtf8(e[2]->titleText), song[0].substr(song[0].find('|') + 1));
    EXPECT_EQ(e[2]->cueId, kOtherFileCueId);
}

// A large list opened with a library that has no songs yet: the library is
// asked once for the whole list, not once an entry; the files it does not
// know are titled by name and measured as soxi measures them.
class EmptyLibrary : public LibraryMatches {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        util::testing::BindEngine();
        InitFileKindTables();
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
        host_.db = db_.get();
        SetListsHost(&host_);
        Shell("cd " + dir_ + " && sox -n -r 44100 -c 2 -b 16 a.flac synth 0.75 sine 300");
    }
    // The statements a load of `count` entries of one file prepares.
    long PreparedFor(int count) {
        CPlaylistFile file;
        file.kind = kFileKindM3u;
        for (int i = 1; i <= count; ++i) {
            auto& e = file.AddEntry();
            e.number = i;
            e.path = dir_ + "/a.flac";
        }
        CPlayList list;
        list.type = kListPlaylistFile;
        const long before = g_prepared.load();
        EXPECT_TRUE(list.LoadPlaylistFile(file));
        const long prepared = g_prepared.load() - before;
        const std::vector<PLEntry*> e = ListEntries(list);
        EXPECT_EQ(e.size(), static_cast<std::size_t>(count));
        const double seconds = std::stod(Shell("soxi -D " + dir_ + "/a.flac"));
        for (const PLEntry* entry : e) {
            EXPECT_EQ(util::ToUtf8(entry->titleText), "a.flac");
            EXPECT_EQ(entry->duration, static_cast<int64_t>(seconds * 1000));
        }
        return prepared;
    }
};

TEST_F(EmptyLibrary, AListsEntriesCostNoStatementEach) {
    // The first load reads the empty song table; the next ones find the
    // library unchanged and do not read it again.
    const long first = PreparedFor(1);
    const long one = PreparedFor(1);
    EXPECT_LT(one, first);
    EXPECT_EQ(PreparedFor(200), one);
}

TEST(PlaylistEntryPaths, FolderPathAndSheetFile) {
    CPlaylistFile file;
    file.fileName = "album.flac";
    const struct {
        const char* folder;
        const char* path;
        const char* full;
        uint8_t standalone;
    } cases[] = {
        {"/m", "a.flac", "/m/a.flac", 1},
        {"/m/", "//a.flac", "/m/a.flac", 1},
        {"smb://srv/share", "a.flac", "smb://srv/share\\a.flac", 1},
        {"/m", "", "/m", 1},
        {"", "rel/a.flac", "rel/a.flac", 0},
        {"", "", "album.flac", 0},
    };
    for (const auto& c : cases) {
        auto& e = file.AddEntry();
        e.folder = c.folder;
        e.path = c.path;
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string path;
        uint8_t standalone = 9;
        GetPlaylistEntryPath(file, i, path, standalone);
        EXPECT_EQ(path, cases[i].full) << i;
        EXPECT_EQ(standalone, cases[i].standalone) << i;
    }
    std::string untouched = "keep";
    uint8_t flag = 7;
    GetPlaylistEntryPath(file, std::size(cases), untouched, flag);
    EXPECT_EQ(untouched, "keep");
    EXPECT_EQ(flag, 7);
}

}  // namespace
}  // namespace ovix::mp
