// Deleting songs and removing entries on a copy of the small fixture library,
// with a player double that keeps open lists and removes entries as the
// player's removal does; the library's rows are read back with the sqlite3
// program.
#include "playlists/song_removal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "fixture_library_test.h"
#include "kinds/file_kinds.h"
#include "play_list_builder.h"
#include "playlists/list_loaders.h"
#include "playlists/lists_host.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;

// The player as the removal sees it: open lists by (kind, id), the entry
// removal, and a record of the requests.
class CPlayerDouble : public IListsHost {
public:
    // The pointers in this double are borrowed, and those a test leaves unset stay null, so the
    // matching override answers null.
    CDb* db = nullptr;
    // The lists here belong to the tests. An entry has to be erased before its list goes out of
    // scope, or FindOpenList would hand out a dangling pointer.
    std::map<std::pair<uint32_t, uint64_t>, CPlayList*> open;
    CPlayList* queue = nullptr;
    CPlayList* browserList = nullptr;
    IRemovalListView* view = nullptr;
    // Requested paths are only written down: the double deletes no file, so a test judges a
    // deletion by this record and not by the disk.
    std::vector<std::string> deletedFiles;
    std::vector<uint64_t> goingEntries;
    std::vector<std::string> notSaved;
    int released = 0;

    CDb* LibraryDatabase() override { return db; }
    CPlayList* FindOpenList(uint32_t kind, uint64_t list_id) override {
        // Looked up with find because operator[] would add a null list for an unknown pair. A pair
        // nobody registered, such as (kListGenre, 999), answers null.
        auto found = open.find({kind, list_id});
        return found != open.end() ? found->second : nullptr;
    }
    CPlayList* OpenQueue() override { return queue; }
    CPlayList* BrowserLayerList() override { return browserList; }
    bool RemoveListEntry(CPlayList* list, uint64_t entry_id, bool) override {
        return list->RemoveEntryById(entry_id);
    }
    void OnEntryRemoved(uint64_t entry_id) override { goingEntries.push_back(entry_id); }
    void RequestFileDeletion(const std::string& path) override { deletedFiles.push_back(path); }
    // The set of lists to keep is ignored; only the number of calls is recorded.
    void ReleaseOpenListsExcept(const std::set<uint64_t>*) override { ++released; }
    IRemovalListView* MainListView() override { return view; }
    void ReportPlaylistNotSaved(const CPlayList& list) override {
        notSaved.push_back(list.filePath);
    }
};

// Walks the groups in order and the entries within each, so comparing the result checks order and
// repeats as well as membership. The queue from SetUp reads {song, other, song}.
std::vector<uint64_t> Ids(const CPlayList& list) {
    std::vector<uint64_t> ids;
    for (const PLGroup* group : list.groups)
        for (const PLEntry* e : group->entries) ids.push_back(e->id);
    return ids;
}

// SQLite integers are signed 64-bit, so an id with its top bit set has to be written as a negative
// number: 18446744073709551615 becomes -1. Written unsigned, it would be read as a floating-point
// number and match no row.
std::string StoredId(uint64_t id) { return std::to_string(static_cast<int64_t>(id)); }

// Each test starts with two open lists that share one song: the folder list holds it beside the
// cue tracks, and the queue holds it twice around a song from elsewhere. The tests change the
// lists and the library, then compare ids and rows with what SetUp recorded.
class SongRemoval : public testing::FixtureLibraryTest {
protected:
    void SetUp() override {
        FixtureLibraryTest::SetUp();
        // A fatal assertion inside a helper leaves only that helper; the wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(OpenFixtureLibrary(player_));
        // The special folder: the sheet's song among songs of its own.
        folder_ =
            std::stoull(Ask("SELECT loc FROM plist_music_details WHERE guid = (SELECT music FROM "
                            "plist_music_cue)"));
        folder_list_.LoadFromLibrary(kListFolder, folder_, 0);
        // Registered under the same kind and id it was loaded with, the pair the tests pass to
        // DeleteSong.
        player_.open[{kListFolder, folder_}] = &folder_list_;
        // There is no break, so the last entry without a cue sheet is the one kept. Cue tracks are
        // passed over because DeleteSong refuses them.
        for (const PLEntry* e : Entries(folder_list_))
            if (e->cueId == 0) song_ = e;
        ASSERT_NE(song_, nullptr);
        // Id and path are copied now because the tests take this entry out of its list and still
        // compare against both afterwards.
        song_id_ = song_->id;
        song_path_ = song_->FullPath();
        // The queue holds the song twice and one other.
        queue_.type = kListQueue;
        // OtherSong() builds its query from folder_ and song_id_, so the queue can be filled only
        // once both are set.
        queue_.AddSongIds({{song_id_, nullptr}, {OtherSong(), nullptr}, {song_id_, nullptr}});
        player_.queue = &queue_;
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the map drops its pointers first, then the lists are emptied,
        // and the base class goes last.
        player_.open.clear();
        folder_list_.Clear();
        queue_.Clear();
        FixtureLibraryTest::TearDown();
    }
    static std::vector<const PLEntry*> Entries(const CPlayList& list) {
        // A vector of PLEntry* does not convert to a vector of const PLEntry*, so the pointers are
        // copied over by range. They still point at the list's own entries.
        const std::vector<PLEntry*> all = testing::AllEntries(list);
        return {all.begin(), all.end()};
    }
    uint64_t OtherSong() {
        // The query leaves out the song under test, so deleting that song does not change which
        // rows qualify and tests can call this before and after. stoull also accepts a minus sign
        // and wraps, turning a stored -1 back into 18446744073709551615.
        return std::stoull(Ask(
            "SELECT guid FROM plist_music_details WHERE cue = 0 AND guid != " + StoredId(song_id_) +
            " AND loc != " + StoredId(folder_) + " LIMIT 1"));
    }
    std::string SongRows() {
        // Puts both tables into one text: "1/1" is a song fully there, "0/0" one fully gone, and
        // "0/1" would show a deletion that reached only plist_music.
        return Ask("SELECT (SELECT count(*) FROM plist_music WHERE guid = " + StoredId(song_id_) +
                   ") || '/' || (SELECT count(*) FROM plist_music_details WHERE guid = " +
                   StoredId(song_id_) + ")");
    }

    CPlayerDouble player_;
    CPlayList folder_list_;
    CPlayList queue_;
    uint64_t folder_ = 0;
    const PLEntry* song_ = nullptr;
    uint64_t song_id_ = 0;
    std::string song_path_;
};

TEST_F(SongRemoval, KeepingTheFileIgnoresTheSongAndTakesItOutOfEveryOpenList) {
    ASSERT_EQ(SongRows(), "1/1");
    ASSERT_EQ(Ids(queue_).size(), 3u);
    const std::size_t album_count = Ids(folder_list_).size();
    SSongDeletion batch;
    // The fifth argument decides about the file: true keeps it and leaves an ignore row, while
    // false, as in the next test, asks for the file's deletion and leaves none.
    EXPECT_TRUE(DeleteSong(batch, kListFolder, folder_, song_id_, true, true));
    EXPECT_EQ(SongRows(), "0/0");
    EXPECT_EQ(Ask("SELECT path FROM plist_music_ignore_v2 WHERE guid = " + StoredId(song_id_)),
              song_path_);
    EXPECT_TRUE(player_.deletedFiles.empty());
    // Both queue entries went; the album list lost its one.
    EXPECT_EQ(Ids(queue_), std::vector<uint64_t>{OtherSong()});
    EXPECT_EQ(Ids(folder_list_).size(), album_count - 1);
    EXPECT_EQ(batch.deletedIds, std::set<uint64_t>{song_id_});
    // Lists are noted by key, not by id, and as a set, so the queue appears once although it lost
    // two entries.
    EXPECT_EQ(batch.changedLists, (std::set<uint64_t>{queue_.key, folder_list_.key}));
    FinishSongDeletion(batch);
    EXPECT_EQ(player_.released, 1);
}

TEST_F(SongRemoval, DeletingTheFileAsksThePlatformAndLeavesNoIgnoreRow) {
    SSongDeletion batch;
    EXPECT_TRUE(DeleteSong(batch, kListFolder, folder_, song_id_, false, true));
    EXPECT_EQ(SongRows(), "0/0");
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_music_ignore_v2 WHERE guid = " + StoredId(song_id_)),
              "0");
    EXPECT_EQ(player_.deletedFiles, std::vector<std::string>{song_path_});
}

TEST_F(SongRemoval, AFailedTransactionAnswersFalseAndLeavesListsAndFileAlone) {
    // RAISE(ABORT) fails the delete but undoes only that statement, not the transaction around it.
    // Finding "1/1" afterwards therefore shows that neither table kept a partial change.
    Sql("CREATE TRIGGER refuse BEFORE DELETE ON plist_music BEGIN SELECT RAISE(ABORT, "
        "'refused'); END;");
    SSongDeletion batch;
    EXPECT_FALSE(DeleteSong(batch, kListFolder, folder_, song_id_, false, true));
    EXPECT_EQ(SongRows(), "1/1");
    EXPECT_EQ(Ids(queue_).size(), 3u);
    EXPECT_TRUE(player_.deletedFiles.empty());
    EXPECT_TRUE(batch.deletedIds.empty());
    // Without the refusal the same call deletes.
    Sql("DROP TRIGGER refuse;");
    // The batch from the failed call is used again: the failure left nothing in it that gets in
    // the way of a second try.
    EXPECT_TRUE(DeleteSong(batch, kListFolder, folder_, song_id_, false, true));
    EXPECT_EQ(SongRows(), "0/0");
    EXPECT_EQ(Ids(queue_).size(), 1u);
}

TEST_F(SongRemoval, ACueTrackOrAnUnknownEntryIsLeftAlone) {
    uint64_t cue_track = 0;
    for (const PLEntry* e : Entries(folder_list_))
        if (e->cueId != 0) cue_track = e->id;
    // Zero means the loop met no cue track; without this check the refusal below could pass for
    // the wrong reason.
    ASSERT_NE(cue_track, 0u);
    SSongDeletion batch;
    EXPECT_FALSE(DeleteSong(batch, kListFolder, folder_, cue_track, false, true));
    EXPECT_FALSE(DeleteSong(batch, kListFolder, folder_, 12345, false, true));
    // The song id is real, but no list is open under this kind and id, so the call is refused too.
    EXPECT_FALSE(DeleteSong(batch, kListGenre, 999, song_id_, false, true));
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_music_cue"), "1");
    EXPECT_TRUE(player_.deletedFiles.empty());
    EXPECT_TRUE(batch.deletedIds.empty());
}

TEST_F(SongRemoval, PurgeKeepsPresentSongsAndCueTracksAndDropsWhatTheLibraryLost) {
    CPlayList& assembled = folder_list_;
    const std::vector<uint64_t> before = Ids(assembled);
    EXPECT_FALSE(assembled.PurgeMissingSongs());
    EXPECT_EQ(Ids(assembled), before);
    // The song's rows go: only its entry leaves, the cue tracks stay.
    Sql("DELETE FROM plist_music_details WHERE guid = " + StoredId(song_id_) + ";");
    // The row was deleted by SQL, past the library cache, so the cache is emptied to make the
    // purge see the loss.
    db_->ClearLibraryCache();
    EXPECT_TRUE(assembled.PurgeMissingSongs());
    std::vector<uint64_t> expected = before;
    // SetUp took song_id_ from this very list, so find succeeds; erasing at end() would be
    // undefined.
    expected.erase(std::find(expected.begin(), expected.end(), song_id_));
    EXPECT_EQ(Ids(assembled), expected);
    // The sheet goes: its tracks leave too.
    Sql("DELETE FROM plist_music_cue;");
    db_->ClearLibraryCache();
    EXPECT_TRUE(assembled.PurgeMissingSongs());
    for (const PLEntry* e : Entries(assembled)) EXPECT_EQ(e->cueId, 0u);
    // The sheet has three tracks. As expected is already one shorter than before, the list is now
    // four entries below its starting size.
    EXPECT_EQ(Ids(assembled).size(), expected.size() - 3);
}

TEST_F(SongRemoval, PurgeDropsHiddenSongs) {
    const std::size_t count = Ids(folder_list_).size();
    // The mark is set on the object in memory and not in the table, so the cache is not cleared
    // here as it is in the test above.
    db_->FindTrackDetails(song_id_)->hidden = 1;
    EXPECT_TRUE(folder_list_.PurgeMissingSongs());
    EXPECT_EQ(Ids(folder_list_).size(), count - 1);
}

TEST_F(SongRemoval, OneOfTwoEqualEntriesLeavesAListWithDuplicatesAllOfAUniqueOne) {
    SListRemoval record{kListQueue, 6, nullptr};
    player_.open[{kListQueue, 6}] = &queue_;
    OpenListForRemoval(record);
    ASSERT_EQ(record.list, &queue_);
    RemoveFromList(record, song_id_);
    // From {song, other, song} only the first match leaves, which gives {other, song}.
    EXPECT_EQ(Ids(queue_), (std::vector<uint64_t>{OtherSong(), song_id_}));
    queue_.Clear();
    queue_.AddSongIds({{song_id_, nullptr}, {OtherSong(), nullptr}, {song_id_, nullptr}});
    // Set after the fill, so the list really holds two equal entries when the removal runs. The
    // record is still good, since Clear emptied queue_ without replacing it.
    queue_.unique = 1;
    RemoveFromList(record, song_id_);
    EXPECT_EQ(Ids(queue_), std::vector<uint64_t>{OtherSong()});
}

// An entry removed from a playlist file's list is written back to the file;
// a file that cannot take it (a format the player only reads) is left as it
// was, and the player is told.
TEST_F(SongRemoval, APlaylistFileThatCannotTakeTheRemovalIsReported) {
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // `told` stands for two results at once: the player is told the list was not saved, and the
    // file keeps its old bytes.
    const struct {
        uint32_t kind;
        const char* name;
        bool told;
    } cases[] = {{kFileKindM3u, "mix.m3u8", false}, {kFileKindXspf, "mix.xspf", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayList list;
        list.type = kListPlaylistFile;
        list.id = 9;
        list.fileKind = c.kind;
        list.filePath = dir_ + "/" + c.name;
        list.AddSongIds({{song_id_, nullptr}, {OtherSong(), nullptr}});
        // The temporary stream closes at the end of this statement, so the marker text is in the
        // file before the removal may write to it.
        std::ofstream(list.filePath, std::ios::binary) << "<playlist/>";
        player_.open[{kListPlaylistFile, 9}] = &list;
        // The player double outlives the loop pass, so a report from an earlier case would
        // otherwise count for this one.
        player_.notSaved.clear();
        SListRemoval record{kListPlaylistFile, 9, nullptr};
        OpenListForRemoval(record);
        ASSERT_EQ(record.list, &list);
        RemoveFromList(record, song_id_);
        FinishListRemoval(record);
        EXPECT_EQ(Ids(list), std::vector<uint64_t>{OtherSong()});
        EXPECT_EQ(player_.notSaved,
                  c.told ? std::vector<std::string>{list.filePath} : std::vector<std::string>{});
        EXPECT_EQ(read(list.filePath) == "<playlist/>", c.told);
        // The list is local to this pass, so its pointer must leave the map before the list is
        // destroyed.
        player_.open.erase({kListPlaylistFile, 9});
        list.Clear();
    }
}

TEST_F(SongRemoval, TheQueueRemovalTellsThePlayerAndRemovesTheFirstOne) {
    CPlayList* queue = nullptr;
    // Found through OpenQueue, so the queue needs no place in the map of open lists yet; it gets
    // one further down for CollectListEntryIds, which asks by kind and id.
    OpenQueueForRemoval(queue);
    ASSERT_EQ(queue, &queue_);
    RemoveFromQueue(queue, 777);  // not in the queue
    EXPECT_TRUE(player_.goingEntries.empty());
    RemoveFromQueue(queue, song_id_);
    EXPECT_EQ(player_.goingEntries, std::vector<uint64_t>{song_id_});
    EXPECT_EQ(Ids(queue_), (std::vector<uint64_t>{OtherSong(), song_id_}));
    std::vector<uint64_t> ids;
    player_.open[{kListQueue, 6}] = &queue_;
    CollectListEntryIds(kListQueue, 6, ids);
    EXPECT_EQ(ids, Ids(queue_));
}

using testing::CViewDouble;

TEST_F(SongRemoval, TheViewRefreshesFromCurrentWhenItsTopRowWentElseKeepsItsPlace) {
    CViewDouble view;
    player_.view = &view;
    std::vector<PLEntry*> entries;
    for (PLGroup* group : folder_list_.groups)
        entries.insert(entries.end(), group->entries.begin(), group->entries.end());
    ASSERT_GE(entries.size(), 4u);
    view.rows = {entries[0], entries[1]};
    // Nothing is really removed in this test: each call is only told which id went. Entry 0 is the
    // top row, so rows are drawn from the current one; entry 3 in the next call is not on a shown
    // row, so the view keeps its place.
    folder_list_.RefreshListViewAfterRemoval({entries[0]->id});
    folder_list_.RefreshListViewAfterRemoval({entries[3]->id});
    // Rows without entries give no place to keep, so the view is refilled, both with two such rows
    // and, below, with as many rows as the list has entries.
    view.rows = {nullptr, nullptr};
    folder_list_.RefreshListViewAfterRemoval({entries[3]->id});
    view.rows.assign(entries.size(), nullptr);
    folder_list_.RefreshListViewAfterRemoval({entries[3]->id});
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"rows from current", "rows from row", "refill", "refill"}));
}

// The check before a Delete says what the unlink (or the folder's removal)
// then says, as an ordinary user meets it (root's overrides of the
// permission bits and of the sticky bit left out while it runs): a sticky
// folder lets a user take their own file, or any file of their own folder,
// and refuses a file of another user in another's folder (EPERM); a
// folder shut to the user refuses it (EACCES), however the real ids stand.
TEST(DeletableCheck, AnswersWhatTheUnlinkThenSays) {
    kestrov::testing::TempDir root("deletable");
    const uid_t me = ::geteuid();
    const uid_t other = 4321;
    // Giving a folder to another user takes root's rights, so this tries it once and skips the
    // test where it is refused. The next chown takes the folder back before the cases are built in
    // it.
    if (::chown(root.path().c_str(), other, other) != 0)
        GTEST_SKIP() << "files of another user need root: " << std::strerror(errno);
    ASSERT_EQ(::chown(root.path().c_str(), me, me), 0);
    struct SCase {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t fileOwner;
        bool isFolder;
        int unlinkErrno;  // what the system answers, 0 when the entry goes
    };
    // The leading 1 in 01777 is the sticky bit. Without it, write permission on the folder is
    // enough, so "open-theirs-theirs" succeeds whoever owns the file. With 0755 another user's
    // folder gives no write permission, so even one's own file stays.
    const SCase cases[] = {
        {"sticky-theirs-theirs", 01777, other, other, false, EPERM},
        {"sticky-theirs-folder", 01777, other, other, true, EPERM},
        {"sticky-theirs-mine", 01777, other, me, false, 0},
        {"sticky-mine-theirs", 01777, me, other, false, 0},
        {"open-theirs-theirs", 0777, other, other, false, 0},
        {"shut-theirs-mine", 0755, other, me, false, EACCES},
    };
    for (const SCase& c : cases) {
        const std::string folder = root.File(c.name), entry = folder + "/song.flac";
        ASSERT_TRUE(fs::create_directory(folder));
        if (c.isFolder) {
            ASSERT_TRUE(fs::create_directory(entry));
        } else {
            std::ofstream(entry) << "x";
        }
        ASSERT_EQ(::chown(entry.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        // The mode is set by chmod because the umask cuts what create_directory asks for: a umask
        // of 022 would turn 0777 into 0755, and the open case into the shut one.
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        std::string why, said;
        int got = 0;
        {
            // Lives only for this block, so the chmod at the end of the pass has root's rights
            // again, which it needs on folders of the other user.
            kestrov::testing::PermissionBitsEnforced asAUser;
            // The check has to run before the removal, while the entry is still there to be
            // judged.
            why = NotDeletableWhy(entry, c.isFolder);
            // A folder needs rmdir, as unlink does not remove directories. errno is saved at once,
            // before the end of the block can run calls that change it.
            if ((c.isFolder ? ::rmdir(entry.c_str()) : ::unlink(entry.c_str())) != 0) got = errno;
        }
        // Success maps to an empty text, so NotDeletableWhy must answer empty for a deletable
        // entry and otherwise the system's own message for the same error.
        said = got != 0 ? std::strerror(got) : "";
        EXPECT_EQ(got, c.unlinkErrno) << c.name << ": " << said;
        EXPECT_EQ(why, said) << c.name;
        ::chmod(folder.c_str(), 0755);
    }
}

}  // namespace
}  // namespace ovix::mp
