// The lists part on its own, against a stand-in for the rest of the player:
// a list that goes leaves the map and is let go by the screens in order, a
// walk by keys survives the releases it makes, a scan's marks pass on only
// their changes, the rating record follows the current track, the storage
// roots are rebuilt from their texts, a source waits for its check once, the
// list that plays is forgotten with the open lists at the end, and
// what the part holds by reference (a share file, the lyrics, the sound a
// library reload keeps) it lets go of once, replaced, taken or at its end;
// the library updates a busy player held back are counted until cleared,
// and the browser rebuild's wait is kept apart from them; a scan flag's bit
// set or cleared leaves every other bit of both words; the category starts
// again only in the sequential loop with its switch on; only the list bound
// to the song list refreshes it, and it lets go of the binding when it goes;
// a play from the song list that comes back into itself plays nothing.
// The lists' layer itself, built on the same stand-in: a process keeps
// itself alive for background work only with its interface gone, in the
// background, silent and not closing; the source-update delay is stored,
// marks its settings area and asks for a network check unless it is 0; an
// open with no background thread to take it ends its load as failed.
#include "player/lists/lists_part.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../tone_sounds.h"
#include "kestrov/testing.h"
#include "lists/fake_lists_ports.h"
#include "online/install.h"
#include "online/lyrics.h"
#include "oxalib/memory_file.h"
#include "player/lists/lists_part_data.h"
#include "player/state/activity_flags.h"
#include "player/state/loop_types.h"
#include "playlists/play_list.h"
#include "settings/setting_areas.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "tracks/track_text.h"

namespace ovix::mp::lists {
namespace {

class ListsPart : public ::testing::Test {
protected:
    // A list of the kind and id, registered with the part (which deletes it
    // when it drops it, or at its end through DeleteOpenLists).
    CPlayList* Open(uint32_t kind, uint64_t id) {
        auto* list = new CPlayList();
        list->type = kind;
        list->id = id;
        list->UpdateKey();
        EXPECT_TRUE(part.RegisterOpenList(list));
        return list;
    }
    void TearDown() override { part.DeleteOpenLists(); }

    CFakeListsPorts ports;
    CListsPart part{ports};
};

TEST_F(ListsPart, ADroppedListLeavesTheMapAndIsLetGoInOrder) {
    CPlayList* first = Open(5, 1);
    CPlayList* second = Open(5, 2);
    const uint64_t key = first->key;
    const std::string k = std::to_string(key);

    part.DropOpenList(first, nullptr);
    EXPECT_EQ(part.FindOpenList(key), nullptr);
    EXPECT_EQ(part.FindOpenList(second->key), second);
    EXPECT_EQ(ports.calls,
              (std::vector<std::string>{"inactive " + k, "rows " + k, "references " + k}));
}

TEST_F(ListsPart, AKeyIsHeldByTheFirstListRegisteredUnderIt) {
    CPlayList* first = Open(5, 1);
    CPlayList twin;
    twin.type = 5;
    twin.id = 1;
    twin.UpdateKey();
    EXPECT_FALSE(part.RegisterOpenList(&twin));
    EXPECT_TRUE(part.RegisterOpenList(first)) << "the holder itself registers again";
    EXPECT_FALSE(part.RegisterOpenList(nullptr));
    EXPECT_EQ(part.FindOpenList(first->key), first);
    EXPECT_EQ(part.OpenLists().size(), 1u);
}

TEST_F(ListsPart, AWalkByKeysSurvivesTheReleasesItMakes) {
    Open(9, 3);
    Open(3, 7);
    CPlayList* kept = Open(5, 2);
    std::vector<uint64_t> visited;
    uint64_t key = 0;
    CPlayList* list = nullptr;
    for (bool first = true; part.NextOpenList(key, list, first); first = false) {
        visited.push_back(key);
        if (list != kept) part.DropOpenList(list, nullptr);
    }
    ASSERT_EQ(visited.size(), 3u);
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
    ASSERT_EQ(part.OpenLists().size(), 1u);
    EXPECT_EQ(part.OpenLists().begin()->second, kept);
}

TEST_F(ListsPart, TheListThatPlaysGoesWithTheOpenListsAtTheEnd) {
    EXPECT_EQ(part.ActiveList(), nullptr);
    CPlayList* playing = Open(5, 1);
    CPlayList* other = Open(5, 2);
    part.SetActiveList(playing);
    // Another list that goes leaves the one that plays.
    part.DropOpenList(other, nullptr);
    EXPECT_EQ(part.ActiveList(), playing);
    // The player's end deletes the lists, so none of them plays on.
    part.DeleteOpenLists();
    EXPECT_TRUE(part.OpenLists().empty());
    EXPECT_EQ(part.ActiveList(), nullptr);
}

TEST_F(ListsPart, OnlyTheBoundListRefreshesTheSongListAndItsGoingUnbindsIt) {
    CPlayList* shown = Open(5, 1);
    CPlayList* other = Open(5, 2);
    EXPECT_FALSE(part.RefreshesSongList(nullptr)) << "no list is bound yet";
    part.BindSongList(shown);
    EXPECT_TRUE(part.RefreshesSongList(shown));
    EXPECT_FALSE(part.RefreshesSongList(other));
    EXPECT_FALSE(part.RefreshesSongList(nullptr));
    // Another list that goes leaves the binding; the bound one takes it along.
    part.DropOpenList(other, nullptr);
    EXPECT_EQ(part.SongList(), shown);
    part.DropOpenList(shown, nullptr);
    EXPECT_EQ(part.SongList(), nullptr);
    // The player's end lets go of a list still bound.
    part.BindSongList(Open(5, 3));
    part.DeleteOpenLists();
    EXPECT_EQ(part.SongList(), nullptr);
}

TEST_F(ListsPart, APlayFromTheSongListThatComesBackIntoItselfIsTurnedAway) {
    EXPECT_TRUE(part.EnterPlayFromList());
    EXPECT_FALSE(part.EnterPlayFromList()) << "a tap back into the running play";
    EXPECT_TRUE(part.PlayingFromList()) << "the refused tap leaves the first running";
    part.LeavePlayFromList();
    EXPECT_FALSE(part.PlayingFromList());
    EXPECT_TRUE(part.EnterPlayFromList());
    part.LeavePlayFromList();
}

TEST_F(ListsPart, AScanPassesOnOnlyTheChangesOfItsMark) {
    EXPECT_TRUE(part.ReportScanState(7, 1, true));
    EXPECT_FALSE(part.ReportScanState(7, 0, true)) << "a marked source keeps its first state";
    uint8_t state = 9;
    EXPECT_TRUE(part.ScanState(7, &state));
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(part.AnyScan());
    EXPECT_TRUE(part.ReportScanState(7, 0, false));
    EXPECT_FALSE(part.ReportScanState(7, 0, false));
    EXPECT_FALSE(part.ScanState(7, &state));
    EXPECT_FALSE(part.AnyScan());
    EXPECT_EQ(ports.calls, (std::vector<std::string>{"scan 7", "scan 7"}));
}

TEST_F(ListsPart, TheRatingRecordFollowsTheCurrentTrack) {
    int32_t rating = -1;
    EXPECT_FALSE(part.RecordedRating(5, rating)) << "no record: the library answers";
    EXPECT_TRUE(part.NoteRating(5, 3));
    EXPECT_FALSE(part.NoteRating(5, 3)) << "applied already";
    ASSERT_TRUE(part.RecordedRating(5, rating));
    EXPECT_EQ(rating, 3);
    ASSERT_TRUE(part.RecordedRating(6, rating));
    EXPECT_EQ(rating, 0) << "another track's record rates nothing";
    // The next track's rating drops the record left from before the change.
    EXPECT_TRUE(part.NoteRating(6, 3));
    ASSERT_TRUE(part.RecordedRating(5, rating));
    EXPECT_EQ(rating, 0);
    ASSERT_TRUE(part.RecordedRating(6, rating));
    EXPECT_EQ(rating, 3);
    EXPECT_TRUE(part.NoteRating(6, 0));
    EXPECT_FALSE(part.RecordedRating(6, rating));
}

TEST_F(ListsPart, TheStorageRootsAreRebuiltFromTheirTexts) {
    part.SetStorageRootsText("/b;/a//;;/b/;/");
    part.SetGrantedFolders({"/g", "/a"});
    part.RebuildRoots();
    EXPECT_EQ(part.StorageRoots(), (std::vector<std::string>{"/", "/a", "/b"}));
    EXPECT_EQ(part.StorageRootsJoined(), "/;/a;/b");
    EXPECT_EQ(part.BrowseRoots(), (std::vector<std::string>{"/", "/a", "/b", "/g"}));
    part.SetStorageRootsText("");
    part.RebuildRoots();
    EXPECT_TRUE(part.StorageRoots().empty());
    EXPECT_EQ(part.StorageRootsJoined(), "");
    EXPECT_EQ(part.BrowseRoots(), (std::vector<std::string>{"/a", "/g"}));
}

TEST_F(ListsPart, ASourceWaitsForItsCheckOnce) {
    EXPECT_TRUE(part.AddPendingCheck(3));
    EXPECT_FALSE(part.AddPendingCheck(3));
    EXPECT_TRUE(part.IsCheckPending(3));
    EXPECT_FALSE(part.IsCheckPending(4));
    EXPECT_TRUE(part.TakePendingCheck(3));
    EXPECT_FALSE(part.TakePendingCheck(3));
    EXPECT_FALSE(part.IsCheckPending(3));
}

TEST_F(ListsPart, TheNewMusicSourcesOweOneCheck) {
    part.NoteNewMusicSources(2);
    EXPECT_TRUE(part.FirstScanCheckDue());
    part.NewMusicSourceReported();
    part.NewMusicSourceReported();
    part.NewMusicSourceReported();
    EXPECT_EQ(part.NewMusicSourcesPending(), 0u) << "a report without a new source counts nothing";
    EXPECT_TRUE(part.FirstScanCheckDue());
    part.ClearFirstScanCheck();
    EXPECT_FALSE(part.FirstScanCheckDue());
}

// The cue sheet's share file and the current lyrics are held by one
// reference each: a replacement, a release and the part's own end each let
// go of that reference once, and a taken file is the taker's.
TEST(ListsPartReferences, HeldFilesAndLyricsAreLetGoOnceReplacedReleasedOrAtTheEnd) {
    const char bytes[] = "x";
    ovix::IFile* first = ovix::OpenMemoryFile(bytes, 1, "rb", true);
    ovix::IFile* second = ovix::OpenMemoryFile(bytes, 1, "rb", true);
    ovix::IFile* taken = ovix::OpenMemoryFile(bytes, 1, "rb", true);
    auto* found = new SLyricsList;
    auto* later = new SLyricsList;
    // The test's own reference to each, so that a count can be read after
    // the part's.
    for (ovix::IFile* file : {first, second, taken}) file->AddRef();
    found->AddRef();
    later->AddRef();
    {
        CFakeListsPorts ports;
        CListsPart part(ports);
        part.HoldOpenedShare(taken, "smb://nas/music/a.flac");
        EXPECT_EQ(part.TakeHeldShare("smb://nas/music/b.flac"), nullptr);
        EXPECT_EQ(part.TakeHeldShare("smb://nas/music/a.flac"), taken);
        EXPECT_EQ(taken->Release(), 1u) << "the taker's reference";

        part.HoldOpenedShare(first, "smb://nas/music/a.flac");
        part.HoldOpenedShare(second, "smb://nas/music/b.flac");
        EXPECT_EQ(first->Release(), 0u) << "replaced";
        part.InstallLyrics(found);
        part.InstallLyrics(later);
        EXPECT_EQ(part.Lyrics(), later);
        EXPECT_EQ(found->Release(), 0u) << "replaced";
    }
    EXPECT_EQ(second->Release(), 0u) << "held at the part's end";
    EXPECT_EQ(later->Release(), 0u) << "installed at the part's end";
    EXPECT_EQ(taken->Release(), 0u);
}

// The sound a library reload keeps playing through it is held by one
// reference: setting another lets go of the one before, a taken one is the
// taker's (let go when the taker is done), and the part's end lets go of one
// still held, each exactly once.
TEST(ListsPartReferences, TheReloadsSoundIsLetGoOnceOnEveryPath) {
    test_support::CToneSounds tones("lists", "_64");
    ASSERT_TRUE(tones.ok());
    ovix::sfx::ISound* const first = tones.first();
    ovix::sfx::ISound* const second = tones.second();
    const auto others = &test_support::CToneSounds::Others;
    {
        CFakeListsPorts ports;
        CListsPart part(ports);
        first->AddRef();
        part.SetReloadSound(first);
        EXPECT_EQ(others(first), 1u) << "held";
        second->AddRef();
        part.SetReloadSound(second);
        EXPECT_EQ(others(first), 0u) << "replaced";
        {
            const ovix::auto_deref_ptr<ovix::sfx::ISound> taken(part.TakeReloadSound());
            EXPECT_EQ(taken.get(), second);
            EXPECT_EQ(part.ReloadSound(), nullptr);
            EXPECT_EQ(others(second), 1u) << "the taker's";
        }
        EXPECT_EQ(others(second), 0u) << "let go by the taker";
        part.SetReloadSound(nullptr);
        EXPECT_EQ(others(second), 0u) << "nothing held, nothing let go";
        second->AddRef();
        part.SetReloadSound(second);
        first->AddRef();
        part.SetReloadSound(first);
        part.SetReloadSound(nullptr);
        EXPECT_EQ(others(first), 0u) << "cleared";
        first->AddRef();
        part.SetReloadSound(first);
    }
    EXPECT_EQ(others(first), 0u) << "held at the part's end";
    EXPECT_EQ(others(second), 0u);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(ListsPart, HeldBackLibraryUpdatesCountUntilClearedApartFromTheRebuildsWait) {
    EXPECT_EQ(0u, part.DeferredDbUpdates());
    EXPECT_FALSE(part.BrowserRebuildPending());
    part.DeferDbUpdate();
    part.DeferDbUpdate();
    part.SetBrowserRebuildPending(true);
    EXPECT_EQ(2u, part.DeferredDbUpdates());
    part.ClearDeferredDbUpdates();
    EXPECT_EQ(0u, part.DeferredDbUpdates());
    EXPECT_TRUE(part.BrowserRebuildPending());
    part.SetBrowserRebuildPending(false);
    part.DeferDbUpdate();
    EXPECT_FALSE(part.BrowserRebuildPending());
    EXPECT_EQ(1u, part.DeferredDbUpdates());
}

TEST_F(ListsPart, AScanFlagsBitSetOrClearedLeavesEveryOtherBit) {
    // The album art ("DbAArt") is on until the library row is read.
    EXPECT_EQ(0x4u, part.LibraryFlags());
    EXPECT_EQ(0u, part.TagNormFlags());
    // 0x200 is named by no key: it stays whatever the keys do.
    part.SetLibraryFlags(0x4 | 0x200);
    part.SetLibraryFlag(0x8, true);
    EXPECT_EQ(0x20Cu, part.LibraryFlags());
    part.SetLibraryFlag(0x4, false);
    part.SetLibraryFlag(0x8, true);
    EXPECT_EQ(0x208u, part.LibraryFlags());
    part.SetTagNormFlag(0x2, true);
    part.SetTagNormFlag(0x1, false);
    EXPECT_EQ(0x2u, part.TagNormFlags());
    EXPECT_EQ(0x208u, part.LibraryFlags()) << "the words are apart";
    part.SetTagNormFlag(0x2, false);
    EXPECT_EQ(0u, part.TagNormFlags());
}

TEST_F(ListsPart, TheCategoryStartsAgainOnlyInTheSequentialLoopWithItsSwitch) {
    for (const bool on : {false, true}) {
        part.SetSequentialRewind(on);
        for (const ELoopType loop : {kLoopList, kLoopTrack, kLoopSingle, kLoopAB, kLoopListOnce,
                                     kLoopSequential, kLoopSingleNext})
            EXPECT_EQ(part.RewindsCategory(loop), on && loop == kLoopSequential)
                << on << " " << loop;
    }
    EXPECT_TRUE(part.SequentialRewind());
}

// The layer, not only its part: what it reads and posts of the rest of the
// player goes through the stand-in.
class ListsLayer : public ::testing::Test {
protected:
    ListsLayer() {
        auto fake = std::make_unique<CFakeListsPorts>();
        ports = fake.get();
        layer.InstallListsPart(std::move(fake));
    }

    CPlayerLists layer;
    CFakeListsPorts* ports = nullptr;
};

TEST_F(ListsLayer, BackgroundWorkKeepsOnlyASilentProcessWithoutItsInterfaceAlive) {
    // The running state 2 is the background's.
    struct SCase {
        bool suspended, closing, playing;
        int32_t runState;
        bool busy;
        int64_t wakeAlarm;
        bool kept;
        uint32_t mask;
    } const cases[] = {
        {true, false, false, 2, true, 0, true, activity::kBusy},
        {true, false, false, 2, false, 1800000000, true, 0},
        {true, false, false, 2, false, 0, false, 0},
        {false, false, false, 2, true, 1800000000, false, 0},
        {true, true, false, 2, true, 1800000000, false, 0},
        {true, false, true, 2, true, 1800000000, false, 0},
        {true, false, false, 1, true, 1800000000, false, 0},
    };
    for (const SCase& c : cases) {
        ports->interfaceSuspended = c.suspended;
        ports->closing = c.closing;
        ports->playing = c.playing;
        ports->appRunState = c.runState;
        ports->busy = c.busy;
        ports->nextWakeAlarm = c.wakeAlarm;
        uint32_t mask = 0;
        EXPECT_EQ(layer.HasBackgroundWork(mask), c.kept)
            << c.suspended << c.closing << c.playing << c.runState << c.busy << c.wakeAlarm;
        if (c.kept) {
            EXPECT_EQ(mask, c.mask);
        }
    }
}

TEST_F(ListsLayer, TheSourceUpdateDelayIsStoredAndChecksTheNetworkUnlessItIsNone) {
    const std::string misc = std::to_string(settings::kAreaMisc);
    layer.SetNetSourceUpdateDelay(500);
    layer.SetNetSourceUpdateDelay(0);
    EXPECT_EQ(ports->settings.NetSrcUpdDelay, 0);
    EXPECT_EQ(ports->calls, (std::vector<std::string>{
                                "store source update delay 500", "dirty " + misc, "net state check",
                                "store source update delay 0", "dirty " + misc}));
}

TEST_F(ListsLayer, AnOpenWithNoBackgroundThreadToTakeItEndsItsLoadAsFailed) {
    ASSERT_EQ(online::GetTaskProcessor(), nullptr);
    const std::vector<std::string> failed{"load ended", "no pending url", "notice down",
                                          "sound closed", "failed notice"};
    layer.PostUrlOpen("http://radio.example/list.pls", "http://radio.example/list.pls", true);
    EXPECT_EQ(ports->loadSteps, failed);
    ports->loadSteps.clear();
    layer.PostStreamOpen("sftp://host/music/a.flac", "SRC<file>", true, true, 0, 0);
    EXPECT_EQ(ports->loadSteps, failed);
}

}  // namespace
}  // namespace ovix::mp::lists
