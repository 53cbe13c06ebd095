// The library loaders on a copy of the small fixture library: every cached
// kind loaded on the main thread (from the caches) and on another thread (by
// SQL) gives the same entries, and the ids agree with what the sqlite3
// program reads from the file. Cue sheets, the duplicate rule, stored lists
// and the entry helpers are checked against rows and texts written here.
#include "playlists/list_loaders.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "db/cache/library_cache.h"
#include "fixture_library_test.h"
#include "play_list_builder.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "tracks/track_text.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;
using testing::AllEntries;

class CTestListsHost : public IListsHost {
public:
    CDb* db = nullptr;
    uint32_t capitals = 0;
    CDb* LibraryDatabase() override { return db; }
    void GetLibraryOptionWords(uint32_t& library_flags, uint32_t& norm_flags) override {
        library_flags = 0;
        norm_flags = capitals;
    }
};

std::string Utf8(const util::WString& text) { return util::ToUtf8(text); }

// What an entry shows and plays, comparable across loads.
using EntryView = std::tuple<uint64_t, std::string, std::string, std::string, std::string, int64_t,
                             int64_t, uint16_t, uint64_t>;

EntryView View(const PLEntry& e) {
    return {e.id,    e.FullPath(), Utf8(e.artist), Utf8(e.album), Utf8(e.titleText),
            e.start, e.duration,   e.cueTrack,     e.cueId};
}

std::vector<EntryView> SortedViews(const CPlayList& list) {
    std::vector<EntryView> views;
    for (const PLEntry* e : AllEntries(list)) views.push_back(View(*e));
    std::sort(views.begin(), views.end());
    return views;
}

// Ids as the library stores them.
std::string Sid(uint64_t id) { return std::to_string(static_cast<int64_t>(id)); }

// The id of a cue track's texts: their UTF-16LE units, then the number.
uint64_t LzmaTextId(const std::u16string& artist, const std::u16string& album,
                    const std::u16string& title, uint32_t number) {
    std::string bytes;
    for (const std::u16string* text : {&artist, &album, &title})
        for (char16_t unit : *text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(number >> (8 * i));
    return lzma_crc64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
}

std::vector<uint64_t> SortedIds(std::vector<uint64_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<uint64_t> EntryIds(const CPlayList& list) {
    std::vector<uint64_t> ids;
    for (const PLEntry* e : AllEntries(list)) ids.push_back(e->id);
    return ids;
}

class LibraryLoaders : public testing::FixtureLibraryTest {
protected:
    void SetUp() override {
        FixtureLibraryTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenFixtureLibrary(lists_));
    }
    // Changes the file from outside; the caches then read it again.
    void Sql(const std::string& statements) {
        FixtureLibraryTest::Sql(statements);
        db_->ClearLibraryCache();
    }
    std::vector<uint64_t> AskIds(const std::string& statement) {
        std::vector<uint64_t> ids;
        std::istringstream lines(Ask(statement));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ids.push_back(static_cast<uint64_t>(std::stoll(line)));
        return ids;
    }
    uint64_t AskId(const std::string& statement) {
        return static_cast<uint64_t>(std::stoll(Ask(statement)));
    }
    // Loads on this (the main) thread.
    std::unique_ptr<CPlayList> LoadHere(uint32_t kind, uint64_t id, bool* loaded = nullptr) {
        auto list = std::make_unique<CPlayList>();
        const bool ok = list->LoadFromLibrary(kind, id, 0);
        if (loaded != nullptr) *loaded = ok;
        return list;
    }
    // Loads on another thread, while this one waits.
    std::unique_ptr<CPlayList> LoadElsewhere(uint32_t kind, uint64_t id, bool* loaded = nullptr) {
        auto list = std::make_unique<CPlayList>();
        bool ok = false;
        std::thread worker([&] { ok = list->LoadFromLibrary(kind, id, 0); });
        worker.join();
        if (loaded != nullptr) *loaded = ok;
        return list;
    }
    // The cue tracks of the fixture's sheet, in sheet order.
    std::vector<uint64_t> FixtureCueTrackIds() {
        std::vector<uint64_t> ids;
        std::stringstream text(Ask("SELECT track_guids FROM plist_music_cue"));
        for (std::string id; std::getline(text, id, '|');)
            if (!id.empty()) ids.push_back(static_cast<uint64_t>(std::stoll(id)));
        return ids;
    }

    // The ids the sheet's entries show: the stored ones, but the second
    // track's, whose performer is stored with its bar turned into a colon.
    std::vector<uint64_t> ShownCueTrackIds() {
        std::vector<uint64_t> ids = FixtureCueTrackIds();
        if (ids.size() == 3) ids[1] = LzmaTextId(u"Left:Right", u"Cue Album", u"Middle", 2);
        return ids;
    }

    CTestListsHost lists_;
};

TEST_F(LibraryLoaders, EveryCachedKindGivesTheSameEntriesOnBothPathsAndTheFilesSongs) {
    const std::string cue_song = "(SELECT music FROM plist_music_cue)";
    struct SCase {
        uint32_t kind;
        std::string id_query;  // the list id
        std::string column;    // the songs: plist_music_details rows with column = id
    };
    const SCase cases[] = {
        {kListGenre, "SELECT genre FROM plist_music_details ORDER BY guid LIMIT 1", "genre"},
        {kListArtist,
         "SELECT artist FROM plist_music_details WHERE guid NOT IN (SELECT guid FROM "
         "plist_music_details_performer) ORDER BY guid LIMIT 1",
         "artist"},
        {kListAlbum, "SELECT album FROM plist_music_details ORDER BY guid LIMIT 1", "album"},
        {kListAllSongs, "SELECT 5", ""},
        {kListFolder, "SELECT loc FROM plist_music_details ORDER BY guid LIMIT 1", "loc"},
        {kListComposer,
         "SELECT composer FROM plist_music_details WHERE composer != 0 ORDER BY guid LIMIT 1",
         "composer"},
        {kListAllSongsHidden, "SELECT 0", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const uint64_t id = AskId(c.id_query);
        bool here_loaded = false, elsewhere_loaded = false;
        auto here = LoadHere(c.kind, id, &here_loaded);
        auto elsewhere = LoadElsewhere(c.kind, id, &elsewhere_loaded);
        EXPECT_TRUE(here_loaded);
        EXPECT_TRUE(elsewhere_loaded);
        EXPECT_EQ(here->type, c.kind);
        EXPECT_EQ(SortedViews(*here), SortedViews(*elsewhere));
        // The songs the file holds for the item; the cue sheet's song stands
        // for its cue tracks.
        const std::string where =
            c.column.empty() ? std::string(" WHERE 1") : " WHERE " + c.column + " = " + Sid(id);
        std::vector<uint64_t> expected =
            AskIds("SELECT guid FROM plist_music_details" + where + " AND guid != " + cue_song);
        if (Ask("SELECT count(*) FROM plist_music_details" + where + " AND guid = " + cue_song) ==
            "1") {
            for (uint64_t track : ShownCueTrackIds()) expected.push_back(track);
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(SortedIds(EntryIds(*here)), SortedIds(expected));
    }
}

TEST_F(LibraryLoaders, FolderTreeFollowsSubfoldersDepthFirstOnBothPaths) {
    const uint64_t top = AskId(std::string("SELECT guid FROM plist_directory WHERE path = '") +
                               testing::kFixtureTopFolder + "'");
    auto here = LoadHere(kListFolderTree, top);
    auto elsewhere = LoadElsewhere(kListFolderTree, top);
    EXPECT_EQ(here->type, kListFolderTree);
    EXPECT_EQ(SortedViews(*here), SortedViews(*elsewhere));
    // Every song of the library lies below the top folder.
    auto all = LoadHere(kListAllSongs, 5);
    EXPECT_EQ(SortedIds(EntryIds(*here)), SortedIds(EntryIds(*all)));
    // Off the main thread the sub-folders come in path order, each folder's
    // songs together.
    std::vector<std::string> folders;
    for (const PLEntry* e : AllEntries(*elsewhere))
        if (folders.empty() || folders.back() != e->group->name) folders.push_back(e->group->name);
    EXPECT_TRUE(std::is_sorted(folders.begin(), folders.end()));
    EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()).size(), folders.size());
}

TEST_F(LibraryLoaders, AParentCycleInTheFolderTableEndsTheFolderTree) {
    // Two folders each the other's parent; the special folder hangs below.
    Sql("INSERT INTO plist_directory (guid, parent, path) VALUES (71, 72, '/music/x'), (72, 71, "
        "'/music/x/y');"
        "UPDATE plist_directory SET parent = 71 WHERE path = '/music/special';");
    const uint64_t x = 71;
    auto here = LoadHere(kListFolderTree, x);
    auto elsewhere = LoadElsewhere(kListFolderTree, x);
    EXPECT_EQ(SortedViews(*here), SortedViews(*elsewhere));
    EXPECT_EQ(AllEntries(*elsewhere).size(),
              AskIds("SELECT guid FROM plist_music_details WHERE loc = (SELECT guid FROM "
                     "plist_directory WHERE path = '/music/special') AND cue = 0")
                      .size() +
                  3);
}

TEST_F(LibraryLoaders, KindsTheCachesDoNotServeCollectNothingOffTheMainThread) {
    const uint64_t year = AskId("SELECT 2000");
    for (uint32_t kind : {uint32_t{kListYear}, uint32_t{kListPlaylistFile},
                          uint32_t{kListAssembled}, uint32_t{kListTitled}}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(AllEntries(*LoadHere(kind, year)).empty());
        EXPECT_TRUE(AllEntries(*LoadElsewhere(kind, year)).empty());
    }
}

TEST_F(LibraryLoaders, ExcludedSourcesLeaveAllSongsAloneWithHiddenOnesAndFilterAllSongs) {
    auto all = LoadHere(kListAllSongs, 5);
    const std::vector<uint64_t> every = SortedIds(EntryIds(*all));
    {
        // A source that holds nothing is excluded: all songs stay, by the
        // exclusion clause that stands alone.
        std::lock_guard<std::mutex> guard(db_->HiddenContent().lock);
        db_->HiddenContent().sources.insert(99);
    }
    EXPECT_EQ(SortedIds(EntryIds(*LoadElsewhere(kListAllSongs, 5))), every);
    {
        std::lock_guard<std::mutex> guard(db_->HiddenContent().lock);
        db_->HiddenContent().sources = {testing::kFixtureSourceId};
    }
    // The library's only source is excluded: all songs off the main thread
    // give nothing, with hidden ones everything; an album nothing.
    EXPECT_TRUE(AllEntries(*LoadElsewhere(kListAllSongs, 5)).empty());
    EXPECT_EQ(SortedIds(EntryIds(*LoadElsewhere(kListAllSongsHidden, 0))), every);
    const uint64_t album = AskId("SELECT album FROM plist_music_details ORDER BY guid LIMIT 1");
    EXPECT_TRUE(AllEntries(*LoadElsewhere(kListAlbum, album)).empty());
}

TEST_F(LibraryLoaders, TheFixtureSheetBecomesItsThreeTracksInOrder) {
    const uint64_t album = AskId(
        "SELECT album FROM plist_music_details WHERE guid = (SELECT music FROM "
        "plist_music_cue)");
    auto list = LoadHere(kListAlbum, album);
    std::vector<PLEntry*> cue;
    for (PLEntry* e : AllEntries(*list))
        if (e->cueId != 0) cue.push_back(e);
    ASSERT_EQ(cue.size(), 3u);
    // Ids from the texts shown: the first and last equal the stored ones; the
    // second's performer is stored with its bar turned into a colon.
    const std::vector<uint64_t> stored = FixtureCueTrackIds();
    EXPECT_EQ(cue[0]->id, stored[0]);
    EXPECT_EQ(cue[2]->id, stored[2]);
    EXPECT_EQ(Utf8(cue[1]->artist), "Left:Right");
    EXPECT_EQ(cue[1]->id, LzmaTextId(u"Left:Right", u"Cue Album", u"Middle", 2));
    EXPECT_EQ(Utf8(cue[0]->artist), testing::kCuePerformer);
    EXPECT_EQ(Utf8(cue[0]->album), testing::kCueAlbum);
    const int64_t starts[] = {0, 60000, 150000};
    const int64_t lengths[] = {60000, 90000, 90000};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cue[i]->cueTrack, i + 1);
        EXPECT_EQ(cue[i]->start, starts[i]);
        EXPECT_EQ(cue[i]->duration, lengths[i]);
        EXPECT_EQ(cue[i]->path, testing::kCueFile);
        EXPECT_EQ(cue[i]->group->name, testing::kSpecialFolder);
    }
}

// A song of its own with a sheet written here: track file names, starts and
// lengths as given ("" for no file name, -1 for no length field value 0).
class CueRows : public LibraryLoaders {
protected:
    static constexpr int64_t kSong = 424242;
    static constexpr int64_t kSheet = 515151;
    static constexpr int64_t kLength = 240000;
    struct STrack {
        std::string file;
        int64_t start;
        int64_t length;
        std::string title = "song";
    };
    void WriteSheet(const std::vector<STrack>& tracks) {
        const std::string folder = Ask("SELECT loc FROM plist_music_details LIMIT 1");
        std::string data;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const STrack& t = tracks[i];
            data += std::to_string(i + 1) + "|0|" + std::to_string(t.start) + "|Perf|" + t.title +
                    "|" + t.file + "|" + std::to_string(t.length) + "||";
        }
        const uint64_t value = (1ull << 56) | (8ull << 48) | tracks.size();
        Sql("INSERT INTO plist_album (guid, name, artist) VALUES (777, 'Sheet Album', 0);"
            "INSERT INTO plist_music_details (guid, album, artist, loc, duration, cue, title, "
            "filename, genre, composer, track_nr, disc_nr, filetime, format_uid) VALUES (" +
            std::to_string(kSong) + ", 777, 0, " + folder + ", " + std::to_string(kLength) + ", " +
            std::to_string(kSheet) + ", 'image', 'image.flac', 0, 0, 0, 0, 0, '');" +
            "INSERT INTO plist_music (guid, plist) VALUES (" + std::to_string(kSong) + ", 1);" +
            "INSERT INTO plist_music_cue (guid, music, artist, album, genre, tracks, data) "
            "VALUES (" +
            std::to_string(kSheet) + ", " + std::to_string(kSong) + ", 0, 777, 0, " +
            std::to_string(static_cast<int64_t>(value)) + ", '" + data + "');");
    }
    std::vector<PLEntry*> SheetEntries(CPlayList& list) {
        std::vector<PLEntry*> out;
        for (PLEntry* e : AllEntries(list))
            if (e->cueId == static_cast<uint64_t>(kSheet)) out.push_back(e);
        return out;
    }
};

TEST_F(CueRows, LengthsComeFromTheNextStartOnlyWithinOneFileAndNeverBelowZero) {
    // Two files: the first track's file ends before the second file starts.
    // Within one file a start that goes back gives no length either.
    // The library gives the image the sum of the stored lengths: the one
    // stored length makes it kLength.
    WriteSheet({{"a.wav", 0, 0},
                {"b.wav", 60000, 0},
                {"b.wav", 150000, kLength},
                {"b.wav", 200000, 0},
                {"b.wav", 100000, 0},
                {"", 200000, 0}});
    auto list = LoadHere(kListAlbum, 777);
    std::vector<PLEntry*> e = SheetEntries(*list);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0]->path, "a.wav");
    EXPECT_EQ(e[0]->duration, 0);  // the next track plays b.wav
    EXPECT_EQ(e[1]->duration, 90000);
    EXPECT_EQ(e[2]->duration, kLength);  // stored
    EXPECT_EQ(e[3]->duration, 0);        // the next start lies before its own
    EXPECT_EQ(e[4]->duration, 0);        // the next track plays the image itself
    EXPECT_EQ(e[5]->path, "image.flac");
    EXPECT_EQ(e[5]->duration, kLength - 200000);
}

TEST_F(CueRows, OneFileGivesEveryTrackItsLengthAndTheLastNoneBelowZero) {
    // Without stored lengths the image's own length is 0 in the library: the
    // last track's would be negative.
    WriteSheet({{"", 0, 0}, {"image.flac", 60000, 0}, {"", 150000, 0}});
    auto list = LoadHere(kListAlbum, 777);
    std::vector<PLEntry*> e = SheetEntries(*list);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]->duration, 60000);
    EXPECT_EQ(e[1]->duration, 90000);
    EXPECT_EQ(e[2]->duration, 0);
    EXPECT_EQ(e[1]->start, 60000);
}

TEST_F(CueRows, TracksThatAllStartAtZeroPlayTheWholeFile) {
    WriteSheet({{"", 0, 0}, {"", 0, 0}, {"", 0, 0}});
    auto list = LoadHere(kListAlbum, 777);
    std::vector<PLEntry*> e = SheetEntries(*list);
    ASSERT_EQ(e.size(), 3u);
    for (PLEntry* entry : e) EXPECT_EQ(entry->start, -1);
}

TEST_F(CueRows, LowerCaseTitlesAreCapitalisedWhenSwitchedOnAndIdsComeFirst) {
    WriteSheet({{"", 0, 1000, "the end of it"}, {"", 1000, 1000, "Already Mixed case"}});
    lists_.capitals = util::kNormCapTitle;
    auto list = LoadHere(kListAlbum, 777);
    std::vector<PLEntry*> e = SheetEntries(*list);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(Utf8(e[0]->titleText), "The End Of It");
    EXPECT_EQ(Utf8(e[1]->titleText), "Already Mixed case");
    // The id is over the texts as the sheet has them.
    const std::u16string title = u"the end of it";
    std::string bytes;
    for (const std::u16string& text :
         {std::u16string(u"Perf"), std::u16string(u"Sheet Album"), title})
        for (char16_t unit : text)
            bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    bytes += std::string("\x01\0\0\0", 4);
    EXPECT_EQ(e[0]->id,
              lzma_crc64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0));
}

TEST_F(LibraryLoaders, AQueueRowNamingACueTrackYieldsThatTrackOnTheMainThreadOnly) {
    const std::vector<uint64_t> tracks = FixtureCueTrackIds();
    ASSERT_EQ(tracks.size(), 3u);
    Sql("INSERT INTO plist_queue_music_v2 (queue, music, sorder) VALUES (6, " + Sid(tracks[2]) +
        ", 0);");
    bool loaded = false;
    auto here = LoadHere(kListQueue, 6, &loaded);
    EXPECT_TRUE(loaded);
    ASSERT_EQ(AllEntries(*here).size(), 1u);
    EXPECT_EQ(AllEntries(*here)[0]->id, tracks[2]);
    EXPECT_EQ(AllEntries(*here)[0]->cueTrack, 3);
    EXPECT_EQ(here->type, kListQueue);
    auto elsewhere = LoadElsewhere(kListQueue, 6, &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(AllEntries(*elsewhere).empty());
}

TEST_F(LibraryLoaders, AppendingSkipsSongsTheListHoldsAndAnEmptyListSkipsNothing) {
    const uint64_t album = AskId("SELECT album FROM plist_music_details ORDER BY guid LIMIT 1");
    auto list = LoadHere(kListAlbum, album);
    const std::size_t count = AllEntries(*list).size();
    ASSERT_GT(count, 1u);
    ASSERT_TRUE(list->LoadFromLibrary(kListAlbum, album, 0));
    EXPECT_EQ(AllEntries(*list).size(), count);
    // The whole library appended adds every other song once.
    ASSERT_TRUE(list->LoadFromLibrary(kListAllSongs, 5, 0));
    auto all = LoadHere(kListAllSongs, 5);
    EXPECT_EQ(SortedIds(EntryIds(*list)), SortedIds(EntryIds(*all)));
}

TEST_F(LibraryLoaders, AnAlbumIsOneAlbumAndAGenreMixingAlbumsIsNot) {
    const uint64_t album = AskId("SELECT album FROM plist_music_details ORDER BY guid LIMIT 1");
    EXPECT_EQ(LoadHere(kListAlbum, album)->singleAlbum, 1);
    const uint64_t genre = AskId(
        "SELECT genre FROM plist_music_details GROUP BY genre HAVING count(DISTINCT album) > 1 "
        "LIMIT 1");
    EXPECT_EQ(LoadHere(kListGenre, genre)->singleAlbum, 0);
}

TEST_F(LibraryLoaders, StoredListsReadTheirRowsAndTheUnratedListHoldsSongsAndCueTracks) {
    // Rating 0: every song without a rating, the sheet by its cue tracks.
    std::vector<uint64_t> unrated = AskIds(
        "SELECT guid FROM plist_music_details WHERE cue = 0 AND guid NOT IN (SELECT guid FROM "
        "rating_music)");
    for (uint64_t track : ShownCueTrackIds()) unrated.push_back(track);
    auto zero = LoadHere(kListRating, 0);
    EXPECT_EQ(zero->unique, 1);
    EXPECT_EQ(SortedIds(EntryIds(*zero)), SortedIds(unrated));
    // Recently added, newest first, on both paths; source 1 by its rows.
    for (bool main : {true, false}) {
        SCOPED_TRACE(main);
        auto recent =
            main ? LoadHere(kListRecentlyAdded, 18) : LoadElsewhere(kListRecentlyAdded, 18);
        std::vector<uint64_t> expected;
        const uint64_t cue_song = AskId("SELECT music FROM plist_music_cue");
        for (uint64_t id :
             AskIds("SELECT guid FROM plist_recently_added ORDER BY timestamp DESC")) {
            if (id != cue_song) {
                expected.push_back(id);
                continue;
            }
            for (const PLEntry* e : AllEntries(*recent))
                if (e->cueId != 0) expected.push_back(e->id);
        }
        EXPECT_EQ(EntryIds(*recent), expected);
        auto source = main ? LoadHere(kListSource, 1) : LoadElsewhere(kListSource, 1);
        EXPECT_EQ(AllEntries(*source).size(),
                  AskIds("SELECT guid FROM plist_music WHERE plist = 1").size() + 2);
    }
    // Tempo: a lower bound of -1 takes every song with a tempo.
    const std::vector<uint64_t> songs =
        AskIds("SELECT guid FROM plist_music_details WHERE cue = 0 ORDER BY guid LIMIT 2");
    Sql("INSERT INTO plist_music_bpm (guid, bpm) VALUES (" + Sid(songs[0]) + ", 90), (" +
        Sid(songs[1]) + ", 180);");
    db_->ClearBpmCache();
    const uint64_t every = (uint64_t{1000} << 32) | uint32_t(-1);
    EXPECT_EQ(SortedIds(EntryIds(*LoadHere(kListTempo, every))), SortedIds(songs));
    const uint64_t slow = (uint64_t{100} << 32) | 60u;
    EXPECT_EQ(EntryIds(*LoadHere(kListTempo, slow)), std::vector<uint64_t>{songs[0]});
    // A statement without rows loads nothing.
    bool loaded = true;
    LoadElsewhere(kListMostPlayed, 26, &loaded);
    EXPECT_FALSE(loaded);
}

TEST_F(LibraryLoaders, AnEntrysFolderIdComesFromItsGroupOrItsPath) {
    const uint64_t special = AskId(std::string("SELECT guid FROM plist_directory WHERE path = '") +
                                   testing::kSpecialFolder + "'");
    PLEntry entry;
    entry.pathStandalone = 1;
    entry.path = std::string(testing::kSpecialFolder) + "/x.flac";
    EXPECT_EQ(GetEntryFolderId(entry), special);
    entry.path = "/elsewhere/x.flac";
    EXPECT_EQ(GetEntryFolderId(entry), 0u);
    auto* group = new PLGroup(42, "/elsewhere");
    entry.group = group;
    EXPECT_EQ(GetEntryFolderId(entry), 0u);  // a standalone path ignores the group
    entry.pathStandalone = 0;
    EXPECT_EQ(GetEntryFolderId(entry), 42u);
    group->release();
}

TEST(EntryHelpers, CapitalisingTouchesOnlyAllLowerCaseTexts) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"hello world", u"Hello World"},
        {u"rock'n'roll (live)", u"Rock'N'Roll (Live)"},
        {u"a-b/c,d[e{f\"g&h*i!j", u"A-B/C,D[E{F\"G&H*I!J"},
        {u"already Capital", u"already Capital"},
        {u"élan über", u"Élan Über"},
        {u"1st ünd", u"1st Ünd"},
        {u"_x ~y", u"_x ~y"},
        {u"", u""},
    };
    for (const auto& [in, expected] : cases) {
        util::WString text;
        text.assign(reinterpret_cast<const unsigned short*>(in.data()), in.size());
        CapitaliseWords(text);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.c_str())), expected);
    }
}

TEST(EntryHelpers, TitlesFromFileNamesAndPathIds) {
    const std::pair<std::string, std::string> titles[] = {
        {"song.flac", "song"}, {".hidden", ".hidden"}, {"a.b.mp3", "a.b"}, {"noext", "noext"}};
    for (const auto& [file, title] : titles) {
        PLEntry entry;
        entry.path = file;
        entry.titleText = util::WideFromUtf8("  ");  // blank
        TitleFromFileName(entry);
        EXPECT_EQ(Utf8(entry.titleText), title);
    }
    PLEntry kept;
    kept.path = "x.flac";
    kept.titleText = util::WideFromUtf8("Named");
    TitleFromFileName(kept);
    EXPECT_EQ(Utf8(kept.titleText), "Named");

    // A path id is the CRC-64 of the full path, then the suffix.
    auto* group = new PLGroup(9, "/music/a");
    PLEntry entry;
    entry.group = group;
    entry.path = "b.flac";
    const std::string full = "/music/a/b.flac";
    EXPECT_EQ(MakeEntryId(entry, 2),
              lzma_crc64(reinterpret_cast<const uint8_t*>(full.data()), full.size(), 0));
    EXPECT_EQ(entry.id, lzma_crc64(reinterpret_cast<const uint8_t*>(full.data()), full.size(), 0));
    const uint8_t suffix[4] = {1, 2, 3, 4};
    const std::string with = full + std::string(reinterpret_cast<const char*>(suffix), 4);
    EXPECT_EQ(MakeEntryId(entry, 2, suffix),
              lzma_crc64(reinterpret_cast<const uint8_t*>(with.data()), with.size(), 0));
    entry.pathStandalone = 1;
    EXPECT_EQ(MakeEntryId(entry, 2), lzma_crc64(reinterpret_cast<const uint8_t*>("b.flac"), 6, 0));
    group->release();
}

}  // namespace
}  // namespace ovix::mp
