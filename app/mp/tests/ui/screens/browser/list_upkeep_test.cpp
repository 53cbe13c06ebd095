// List upkeep over a copy of the fixture library, the tables read back with
// sqlite3: a track played twice moves to the front of recently played
// without a second entry; a track whose plays pass its neighbour's moves up
// in most played; clearing an open statistics list empties and releases it,
// clearing one that is not open empties its table; removing entries from a
// list, and the last entry of the active list detaches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "kinds/file_kinds.h"
#include "list_test_support.h"
#include "playback_harness.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "tracks/playlist_record.h"
#include "ui/dialogs/library_rows.h"
#include "ui/screens/interface/timer_position_calls.h"

namespace ovix::mp::testing {
namespace {

// Walks the sections in order and the entries inside each, so the ids come out in list order as
// one sequence. Section borders are lost and repeated ids are kept, which lets the tests compare
// order and duplicates in one go.
std::vector<uint64_t> EntryIds(CPlayList& list) {
    std::vector<uint64_t> ids;
    for (PLGroup* group : list.groups)
        for (PLEntry* entry : group->entries) ids.push_back(entry->id);
    return ids;
}

// Picks three tracks of the library copy by lowest guid, so that each run works with the same
// ones. The tests change lists through player_ and then check both the list in memory and, for the
// statistics lists, the table behind it.
class ListUpkeep : public LibraryPlayerTest {
protected:
    void SetUp() override {
        LibraryPlayerTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so without this check
        // the query below would run on a library that was not set up.
        if (HasFatalFailure()) return;
        const std::string ids = Ask("SELECT guid FROM plist_music_details ORDER BY guid LIMIT 3");
        std::istringstream in(ids);
        for (std::string line; std::getline(in, line);) tracks_.push_back(std::stoull(line));
        ASSERT_EQ(tracks_.size(), 3u);
        player_.MutableSettings().OptPlaylist = true;
    }
    // GetFixedList turns the list's constant into the kind and id that name it. The tests later
    // look up the opened list under such a pair, for instance (kListRecentlyPlayed, 19).
    CPlayList* Open(uint32_t kind) {
        const auto [k, id] = GetFixedList(kind);
        return player_.OpenPlayList(static_cast<int32_t>(k), id, true, nullptr);
    }
    std::vector<uint64_t> tracks_;
};

TEST_F(ListUpkeep, ATrackPlayedTwiceMovesToTheFrontOfRecentlyPlayedOnce) {
    const uint64_t a = tracks_[0], b = tracks_[1];
    // The list opens once something was played (an empty one does not).
    player_.AddRecentlyPlayed(b);
    ASSERT_NE(Open(kListRecentlyPlayed), nullptr);
    // The list starts as b. Playing a gives a, b; playing b gives b, a; playing a gives a, b
    // again. Four plays of two tracks must leave two entries.
    for (uint64_t track : {a, b, a}) player_.AddRecentlyPlayed(track);
    CPlayList* recent = nullptr;
    recent = player_.FindPlayList(kListRecentlyPlayed, 19);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(EntryIds(*recent), (std::vector<uint64_t>{a, b}));
    // The table is counted as well, since a repeated play could leave the open list right and
    // still add a second row.
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM plist_recently_played_v2"), "2");
}

TEST_F(ListUpkeep, MorePlaysThanTheNeighbourAboveMoveATrackUp) {
    const uint64_t a = tracks_[0], b = tracks_[1];
    // One play of a comes before the opening, because an empty statistics list would not open.
    player_.AddMostPlayed(a);
    ASSERT_NE(Open(kListMostPlayed), nullptr);
    // The first play of b only draws level with a at 1 to 1. The second makes it 2 to 1, and that
    // is what moves b above a.
    for (uint64_t track : {b, b}) player_.AddMostPlayed(track);
    CPlayList* most = player_.FindPlayList(kListMostPlayed, 26);
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(EntryIds(*most), (std::vector<uint64_t>{b, a}));
    // SQLite integers are signed, so an id with its top bit set prints as a negative number. The
    // expected text casts the ids to int64_t for that reason.
    EXPECT_EQ(Ask("SELECT guid, times_play FROM plist_most_played ORDER BY times_play DESC"),
              std::to_string(static_cast<int64_t>(b)) + "|2\n" +
                  std::to_string(static_cast<int64_t>(a)) + "|1");
}

TEST_F(ListUpkeep, ClearingAStatisticsListEmptiesItOpenOrNot) {
    player_.AddRecentlyPlayed(tracks_[0]);
    player_.AddMostPlayed(tracks_[1]);
    ASSERT_NE(Open(kListRecentlyPlayed), nullptr);
    // Clearing releases the open list, so a pointer kept from Open would dangle here. The next
    // check looks the list up again by kind and id instead.
    player_.ClearPlayList(kListRecentlyPlayed, 19);
    EXPECT_EQ(player_.FindPlayList(kListRecentlyPlayed, 19), nullptr);  // released
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM plist_recently_played_v2"), "0");

    // Makes sure the second half really covers a list that is not open, where only the table can
    // show the effect.
    ASSERT_EQ(player_.FindPlayList(kListMostPlayed, 26), nullptr);
    player_.ClearPlayList(kListMostPlayed, 26);
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM plist_most_played"), "0");
}

TEST_F(ListUpkeep, RemovedEntriesLeaveTheListAndTheLastOneDetachesTheActiveList) {
    CPlayList* songs = Open(kListAllSongs);
    ASSERT_NE(songs, nullptr);
    const uint32_t before = songs->GetEntryCount();
    player_.RemoveListEntry(songs, tracks_[2], true);
    EXPECT_EQ(songs->GetEntryCount(), before - 1);
    PLPosition at;
    // The smaller count alone would not tell which entry went, so the id is looked up too.
    EXPECT_FALSE(songs->FindEntryPos(at, tracks_[2]));

    CPlayList* queue = player_.FindQueuePlayList(6, true);
    ASSERT_NE(queue, nullptr);
    PLEntry entry;
    entry.id = tracks_[0];
    ASSERT_TRUE(queue->AddEntry(&entry, true));
    // Entries added by hand are followed by RebuildIndex before the list is searched or made
    // active. Keep that order when adding more.
    queue->RebuildIndex();
    player_.ActivatePlayList(queue, false, false);
    // Without this, the null active list at the end could also mean that the queue never became
    // active.
    ASSERT_EQ(player_.ActiveList(), queue);
    player_.RemoveListEntry(queue, tracks_[0], false);
    // The queue is still read after its last entry went: it is detached from playback, not
    // destroyed.
    EXPECT_EQ(queue->GetEntryCount(), 0u);
    EXPECT_EQ(player_.ActiveList(), nullptr);
}

}  // namespace
}  // namespace ovix::mp::testing

namespace ovix::mp::testing {
namespace {

// Each test starts from a queue holding one song from outside the chosen album, and a row that
// names the album. Adding the row therefore takes the queue from 1 entry to 1 + albumSongs_, and
// other_ shows whether the old content stayed and where.
class QueueAdditions : public LibraryPlayerTest {
protected:
    void SetUp() override {
        LibraryPlayerTest::SetUp();
        if (HasFatalFailure()) return;
        // The album with the most songs, and a song of another album.
        const std::string album =
            Ask("SELECT album, COUNT(*) FROM plist_music_details GROUP BY album ORDER BY COUNT(*) "
                "DESC, album LIMIT 1");
        // The answer is one row with its columns joined by a bar: "-5|12" would mean album -5 with
        // 12 songs. The id is read as signed and then cast, which keeps its 64 bits.
        const size_t bar = album.find('|');
        ASSERT_NE(bar, std::string::npos);
        albumId_ = static_cast<uint64_t>(std::stoll(album.substr(0, bar)));
        albumSongs_ = static_cast<uint32_t>(std::stoul(album.substr(bar + 1)));
        other_ = static_cast<uint64_t>(std::stoll(
            Ask("SELECT guid FROM plist_music_details WHERE album <> " +
                std::to_string(static_cast<int64_t>(albumId_)) + " ORDER BY guid LIMIT 1")));
        queue_ = player_.FindQueuePlayList(6, true);
        ASSERT_NE(queue_, nullptr);
        PLEntry entry;
        entry.id = other_;
        ASSERT_TRUE(queue_->AddEntry(&entry, true));
        queue_->RebuildIndex();
        row_ = std::make_unique<UIPListGroupEntry>(0);
        row_->kind = kListAlbum;
        row_->itemId = albumId_;
    }
    bool Holds(uint64_t id) {
        PLPosition at;
        return queue_->FindEntryPos(at, id);
    }
    uint64_t albumId_ = 0;
    uint32_t albumSongs_ = 0;
    uint64_t other_ = 0;
    // Obtained from player_ and not released by the fixture.
    CPlayList* queue_ = nullptr;
    std::unique_ptr<UIPListGroupEntry> row_;
};

TEST_F(QueueAdditions, AnAlbumJoinsTheEndOrReplacesTheQueueWithAutoClear) {
    EXPECT_EQ(player_.AddToQueue(row_.get(), 0), 1);
    EXPECT_EQ(queue_->GetEntryCount(), 1 + albumSongs_);
    EXPECT_TRUE(Holds(other_));

    // With this on, the addition replaces the content: the count is albumSongs_, not 1 + 2 *
    // albumSongs_, and other_ is gone.
    player_.MutableRowValues().QueueAutoClear = true;
    EXPECT_EQ(player_.AddToQueue(row_.get(), 0), 1);
    EXPECT_EQ(queue_->GetEntryCount(), albumSongs_);
    EXPECT_FALSE(Holds(other_));

    // A row that names nothing adds nothing.
    UIPListGroupEntry nothing(0);
    nothing.kind = kListAlbum;
    nothing.itemId = 1;
    // Auto clear is still on here, so this also checks that a row yielding no songs does not empty
    // the queue.
    EXPECT_EQ(player_.AddToQueue(&nothing, 0), 0);
    EXPECT_EQ(queue_->GetEntryCount(), albumSongs_);
}

TEST_F(QueueAdditions, PlayNextWithoutTheCurrentTrackInTheQueueAppends) {
    player_.EnqueueNext(row_.get());
    EXPECT_EQ(queue_->GetEntryCount(), 1 + albumSongs_);
    // The count would be the same had the album gone in front. Only the first entry proves that it
    // was appended.
    PLPosition first;
    ASSERT_TRUE(queue_->FirstPosition(first));
    EXPECT_EQ((*first.entry)->id, other_);
}

// A group's "Enqueue next": its songs go after the track that plays, in
// their order; with that track outside the queue, at the queue's end.
TEST_F(QueueAdditions, AGroupInsertedAfterTheCurrentTrackComesBeforeTheRestOfTheQueue) {
    // other_ is the lowest guid outside the album and this is the highest, so the two differ once
    // at least two such songs exist. They stand before and after the place of insertion.
    const uint64_t last = static_cast<uint64_t>(std::stoll(
        Ask("SELECT guid FROM plist_music_details WHERE album <> " +
            std::to_string(static_cast<int64_t>(albumId_)) + " ORDER BY guid DESC LIMIT 1")));
    ASSERT_NE(last, other_);
    PLEntry entry;
    entry.id = last;
    ASSERT_TRUE(queue_->AddEntry(&entry, true));
    queue_->RebuildIndex();
    CPlayList* album = player_.OpenPlayList(kListAlbum, albumId_, false, nullptr);
    ASSERT_NE(album, nullptr);
    std::vector<uint64_t> songs;
    for (PLGroup* group : album->groups)
        for (PLEntry* song : group->entries) songs.push_back(song->id);
    ASSERT_EQ(songs.size(), size_t{albumSongs_});
    const auto order = [&] {
        std::vector<uint64_t> ids;
        for (PLGroup* group : queue_->groups)
            for (PLEntry* e : group->entries) ids.push_back(e->id);
        return ids;
    };

    PLPosition playing;
    ASSERT_TRUE(queue_->FirstPosition(playing));
    // Sets the current entry directly, so the insertion point can be tested without any sound
    // playing.
    player_.PlaybackPart().SetCurrentEntry(*playing.entry);
    EXPECT_TRUE(player_.InsertAfterCurrent(album));
    std::vector<uint64_t> expected = {other_};
    expected.insert(expected.end(), songs.begin(), songs.end());
    expected.push_back(last);
    EXPECT_EQ(order(), expected);

    // With no current entry the songs go to the end. They are in the queue already, so this also
    // shows that duplicates are accepted: the order is now other_, songs, last, songs.
    player_.PlaybackPart().SetCurrentEntry(nullptr);
    EXPECT_TRUE(player_.InsertAfterCurrent(album));
    expected.insert(expected.end(), songs.begin(), songs.end());
    EXPECT_EQ(order(), expected);
    // A list cannot be inserted into itself; the call reports false.
    EXPECT_FALSE(player_.InsertAfterCurrent(queue_));
    player_.ReleasePlayList(album, nullptr);
}

}  // namespace
}  // namespace ovix::mp::testing

namespace ovix::mp::testing {
namespace {

// Playback moved off an entry as it leaves the list that plays, with the
// core started as a host starts it.
TEST(RemovalWhilePlaying, TheNextTrackPlaysOnAndTheLastEntryClosesTheSound) {
    // This text and the argument list below spell out the same command, so change both together.
    const std::string recipe = "sox -n -r 44100 -c 2 -b 16 long.flac synth 20 sine 440 gain -6";
    const std::string fixtures =
        kestrov::testing::SharedFixtures("reload-track", recipe, {}, [](const std::string& out) {
            return kestrov::testing::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                          out + "/long.flac", "synth", "20", "sine", "440", "gain",
                                          "-6"});
        });
    ASSERT_FALSE(fixtures.empty());
    kestrov::testing::TempDir dir("removal-playing");
    const std::string folder = dir.File("music");
    std::filesystem::create_directories(folder);
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(kestrov::testing::Run(
            {"cp", fixtures + "/long.flac", folder + "/" + std::string(name) + ".flac"}));
    CPlaybackHarness h(dir.File("out.wav"));
    ASSERT_TRUE(h.Started());
    ASSERT_TRUE(h.PlayFolder(folder)) << CPlaybackHarness::UnavailableMet();
    // Waits for all three entries, because the counts of 2 and 1 checked further down depend on
    // starting from 3.
    ASSERT_TRUE(h.WaitFor(
        [](CPlayer& p) {
            return p.ActiveList() != nullptr && p.ActiveList()->GetEntryCount() == 3;
        },
        10000));

    int64_t removed = 0;
    h.WithPlayer([&](CPlayer& p) {
        removed = p.GetCurrentTrackId();
        ASSERT_NE(removed, 0);
        p.RemoveListEntry(p.ActiveList(), static_cast<uint64_t>(removed), false);
    });
    // The change of track is waited for rather than expected at once. A current id of 0 does not
    // count as a new track.
    ASSERT_TRUE(h.WaitFor(
        [&](CPlayer& p) {
            return p.IsPlaying() && p.GetCurrentTrackId() != 0 && p.GetCurrentTrackId() != removed;
        },
        5000));
    h.WithPlayer([&](CPlayer& p) {
        ASSERT_NE(p.ActiveList(), nullptr);
        EXPECT_EQ(p.ActiveList()->GetEntryCount(), 2u);
        // Down to one entry, then that one, which plays.
        PLPosition first;
        ASSERT_TRUE(p.ActiveList()->FirstPosition(first));
        uint64_t other = (*first.entry)->id;
        // Two entries are left and either may be the one playing. If the first is, the one after
        // it is taken, so the next removal hits the silent entry and playback must go on.
        if (static_cast<int64_t>(other) == p.GetCurrentTrackId()) {
            PLPosition second;
            ASSERT_TRUE(p.ActiveList()->NextPosition(second, first));
            other = (*second.entry)->id;
        }
        p.RemoveListEntry(p.ActiveList(), other, false);
        ASSERT_NE(p.ActiveList(), nullptr);
        EXPECT_EQ(p.ActiveList()->GetEntryCount(), 1u);
        EXPECT_TRUE(p.IsPlaying());
        // Now the playing entry is also the last one. There is nothing to move on to, so the sound
        // is closed and the list detached by the time the call returns.
        p.RemoveListEntry(p.ActiveList(), static_cast<uint64_t>(p.GetCurrentTrackId()), false);
        EXPECT_EQ(p.CurrentSound(), 0u);
        EXPECT_EQ(p.ActiveList(), nullptr);
    });
    h.Stop();
}

TEST(PositionWriteBack, ARangeOfAPlaylistFileOutlivesTheStyleTheFileWasReadIn) {
    // A file of path lines alone, and one of "#EXTINF" lines alone: a range
    // the position dialog sets from the track's start (start 0, an end moved
    // in) is in the file after Done, and the next read gives it back.
    const kestrov::testing::TempDir scratch("position-write");
    ASSERT_TRUE(scratch.ok());
    const std::string dir = scratch.path();
    const char* const styles[] = {"a.flac\n", "#EXTM3U\n#EXTINF:2, A - T\na.flac\n"};
    for (const char* before : styles) {
        SCOPED_TRACE(before);
        const std::string path = dir + "/list.m3u8";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // anything else opens the file.
        std::ofstream(path, std::ios::binary) << before;
        CPlayer player;
        auto* list = new CPlayList();
        list->type = kListPlaylistFile;
        list->fileKind = kFileKindM3u;
        list->filePath = path;
        list->id = 0x9234567812345678ull;
        // Called after type and id are set and before the list is registered with the player.
        list->UpdateKey();
        auto* entry = new PLEntry();
        entry->path = dir + "/a.flac";
        entry->pathStandalone = 1;
        entry->id = 5;
        entry->duration = 2000;
        ASSERT_TRUE(list->AddEntry(entry, false));
        // The test gives up its own hold on the entry once the list has it.
        entry->release();
        list->RebuildIndex();
        ASSERT_TRUE(player.RegisterPlayList(list));
        STrackPositionApply apply;
        apply.listKind = kListPlaylistFile;
        apply.listId = list->id;
        apply.entryId = 5;
        apply.entryStart = 0;
        // The range runs from 0 to 1267 of a track lasting 2000, so only the end moves.
        apply.entryLength = 1267;
        ui::ApplyTrackPosition(player, apply);
        // A separate reader opens the file from disk, so the values below cannot come from the
        // list in memory.
        CPlaylistFile read;
        read.folder = dir;
        ASSERT_TRUE(read.Open(path, "list.m3u8", nullptr));
        ASSERT_EQ(read.entries.size(), 1u);
        // With a start of 0 the start value alone cannot tell a stored range from none, so the
        // flag is checked too.
        EXPECT_EQ(read.entries[0]->hasPosition, 1);
        EXPECT_EQ(read.entries[0]->start, 0);
        // The exact value must return: neither the full 2000 nor a length cut to whole seconds, as
        // in the "#EXTINF:2" line.
        EXPECT_EQ(read.entries[0]->duration, 1267);
        player.ReleasePlayList(list, nullptr);
    }
}

}  // namespace
}  // namespace ovix::mp::testing
