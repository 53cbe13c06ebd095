// The decisions of the track change without an engine: which entry follows
// the current one, when a transition may be prepared, when "previous"
// rewinds instead of going back, what a stop or pause request does with
// nothing or something playing, and that a change lets the automatic gain go
// back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../playlists/play_list_builder.h"
#include "../queued_tasks.h"
#include "player/core/core_part_data.h"
#include "player/core/player_posts.h"
#include "player/playback/next_sound.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/track_end.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"

namespace ovix::mp {
namespace {

using testing::FillList;
using testing::Find;
using testing::IdOf;

struct TrackChange : ::testing::Test {
    void SetUp() override {
        FillList(list, {1, 2, 3});
        list.type = kListPlaylistFile;
        player.SetActiveList(&list);
        player.MutableSettings().PbMode = false;
    }
    void TearDown() override { player.SetActiveList(nullptr); }
    // Puts the cursor on the entry with this id and makes it current.
    void At(uint64_t id) {
        PLEntry* entry = Find(list, id);
        ASSERT_TRUE(list.SetCurrent(entry));
        if (player.CurrentEntry() != nullptr) player.CurrentEntry()->release();
        entry->add_ref();
        player.PlaybackPart().SetCurrentEntry(entry);
    }
    // The keep-the-gain value of the one analysis update queued, taken off
    // the queue; -1 when not exactly one was.
    int TakeTheAnalysisUpdate() {
        std::vector<oxautil::EventObject*> posted =
            queued::TakeAll(player.GetTaskQueue(), kTaskAnalysisUpdate);
        SByteArgs args;
        const bool one = posted.size() == 1 && GetTaskArgs<kTaskAnalysisUpdate>(posted[0], args);
        queued::ReleaseAll(posted);
        return one ? args.value : -1;
    }
    CPlayList list;
    CPlayer player;
};

TEST_F(TrackChange, NextEntryFollowsDirectionWrapAndLoopMode) {
    const struct {
        const char* name;
        uint64_t at;
        bool wrap, loop;
        int32_t mode;
        bool backwards;
        uint64_t want;
    } cases[] = {
        {"middle, forwards", 2, false, false, kLoopList, false, 3},
        {"middle, backwards", 2, false, false, kLoopList, true, 1},
        {"last, no wrap", 3, false, false, kLoopList, false, 0},
        {"last, wrapping", 3, true, true, kLoopList, false, 1},
        {"first, backwards wrapping", 1, true, true, kLoopList, true, 1},
        {"repeat track", 2, false, true, kLoopTrack, false, 2},
        {"sequential at the end, no neighbour list", 3, false, true, kLoopSequential, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        At(c.at);
        list.wrapAround = c.wrap ? 1 : 0;
        player.MutableSettings().PbMode = c.loop;
        player.MutableSettings().PbModeType = c.mode;
        player.PlaybackPart().Search().SetBackwards(c.backwards);
        EXPECT_EQ(IdOf(player.FindNextEntry()), c.want);
        EXPECT_EQ(IdOf(list.current), c.at) << "the search must not move the cursor";
    }
}

// A new track lets the automatic gain start again from the equaliser's
// preamp: the analysis update a track change posts does not ask to keep the
// gain, or a loud track's lowered preamp would stay for every track after it.
TEST_F(TrackChange, ATrackChangeLetsTheAutomaticGainGoBack) {
    for (uint64_t id : {1u, 2u}) {
        SCOPED_TRACE(id);
        At(id);
        ASSERT_TRUE(player.ChangeTrack(1, 0, nullptr));
        EXPECT_EQ(TakeTheAnalysisUpdate(), 0) << "the track change keeps the gain";
    }
}

// One analysis update waits at a time, the later post replacing the
// earlier; a reset queued by a track change stays a reset when a "keep the
// gain" update (a dialog opening, the interface's lock) follows before it
// ran, or the new track would go on with the old one's gain.
TEST_F(TrackChange, AKeepPostedLaterLeavesAQueuedResetAReset) {
    const struct {
        uint8_t first, second, want;
    } cases[] = {
        {0, 1, 0},
        {1, 0, 0},
        {1, 1, 1},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        player.PostAnalysisUpdate(c.first);
        player.PostAnalysisUpdate(c.second);
        EXPECT_EQ(TakeTheAnalysisUpdate(), c.want);
    }
    // After a track change's reset.
    At(1);
    ASSERT_TRUE(player.ChangeTrack(1, 0, nullptr));
    player.PostAnalysisUpdate(1);
    EXPECT_EQ(TakeTheAnalysisUpdate(), 0) << "the later keep cancelled the track change's reset";
}

TEST_F(TrackChange, TransitionIsPreparedOnlyWhereOneCanFollow) {
    PLEntry* stream = Find(list, 3);
    const struct {
        const char* name;
        bool loop;
        int32_t mode;
        bool crossfade;
        bool liveStream;
        bool want;
    } cases[] = {
        {"no loop", false, kLoopList, false, false, true},
        {"list loop", true, kLoopList, false, false, true},
        {"single", true, kLoopSingle, true, false, false},
        {"single next", true, kLoopSingleNext, false, false, false},
        {"track loop without crossfade", true, kLoopTrack, false, false, false},
        {"track loop with crossfade", true, kLoopTrack, true, false, true},
        {"live stream", false, kLoopList, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        At(2);
        player.MutableSettings().PbMode = c.loop;
        player.MutableSettings().PbModeType = c.mode;
        player.PlaybackModes().fadesOn = player.PlaybackModes().crossfadeMode = c.crossfade;
        stream->pathIsUrl = c.liveStream ? 1 : 0;
        stream->entryFlag = 0;
        stream->duration = c.liveStream ? 0 : 1000;
        EXPECT_EQ(player.CanPrepareTransition(c.liveStream ? stream : Find(list, 2)), c.want);
    }
    EXPECT_FALSE(player.CanPrepareTransition(nullptr));
    // A stream whose length is known, or whose type is fixed, can be prepared.
    player.MutableSettings().PbMode = false;
    stream->pathIsUrl = 1;
    stream->duration = 5000;
    EXPECT_TRUE(player.CanPrepareTransition(stream));
}

TEST_F(TrackChange, NextCueTrackOfTheSameFileNeedsNoTransition) {
    for (uint64_t id : {1, 2, 3}) {
        PLEntry* e = Find(list, id);
        e->cueId = 77;
        e->cueTrack = static_cast<uint16_t>(id);
        e->path = "/music/live.flac";
        e->pathStandalone = 1;
        e->start = static_cast<int64_t>(id - 1) * 60000;
        e->duration = 60000;
    }
    At(1);
    EXPECT_FALSE(player.CanPrepareTransition(Find(list, 1)));
    // With crossfade on, the next track is crossfaded even in the same file.
    player.PlaybackModes().fadesOn = player.PlaybackModes().crossfadeMode = true;
    EXPECT_TRUE(player.CanPrepareTransition(Find(list, 1)));
    player.PlaybackModes().fadesOn = player.PlaybackModes().crossfadeMode = false;
    // Another file, another cue sheet or a skipped track: a transition.
    Find(list, 2)->path = "/music/other.flac";
    EXPECT_TRUE(player.CanPrepareTransition(Find(list, 1)));
    Find(list, 2)->path = "/music/live.flac";
    Find(list, 2)->cueId = 78;
    EXPECT_TRUE(player.CanPrepareTransition(Find(list, 1)));
    Find(list, 2)->cueId = 77;
    Find(list, 2)->cueTrack = 5;
    Find(list, 2)->start = 4 * 60000;
    EXPECT_TRUE(player.CanPrepareTransition(Find(list, 1)));
    // A number that skips where the track starts as this one ends: it
    // follows in the file all the same.
    Find(list, 2)->start = 60000;
    EXPECT_FALSE(player.CanPrepareTransition(Find(list, 1)));
    // Entries outside a cue sheet (0 and all ones) never count as cue tracks.
    for (uint64_t none : {uint64_t{0}, ~uint64_t{0}}) {
        for (uint64_t id : {1, 2}) Find(list, id)->cueId = none;
        Find(list, 2)->cueTrack = 2;
        EXPECT_TRUE(player.CanPrepareTransition(Find(list, 1)));
    }
}

TEST_F(TrackChange, PreviousRewindsPastTheThresholdElseGoesBack) {
    const struct {
        float fraction;
        int32_t rewindPct;
        bool keepPosition;
        bool unknownLength;
        uint64_t want;  // the entry the cursor is on afterwards
    } cases[] = {
        {0.30f, 30, false, false, 2},  // at the threshold: the track restarts
        {0.29f, 30, false, false, 1},  // below it: the previous entry
        {0.90f, 0, false, false, 1},   // threshold 0: always back
        {0.90f, 30, true, false, 1},   // keep position: back
        {0.90f, 30, false, true, 1},   // no usable length: back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fraction) + " at " + std::to_string(c.rewindPct) + "%");
        At(2);
        player.PlaybackPart().Position().fraction = c.fraction;
        player.MutableSettings().RewindPCT = c.rewindPct;
        player.PlaybackPart().Track().unknownLength = c.unknownLength;
        player.PreviousTrack(c.keepPosition);
        EXPECT_EQ(IdOf(list.current), c.want);
    }
}

TEST_F(TrackChange, PreviousAtTheFirstEntryStaysThere) {
    At(1);
    EXPECT_TRUE(player.MoveToPrevious());
    EXPECT_EQ(IdOf(list.current), 1u);
    // A queue that drops played entries has no way back.
    list.type = kListQueue;
    list.dynamicQueue = 1;
    EXPECT_FALSE(player.MoveToPrevious());
}

TEST_F(TrackChange, PreviousWrapsToTheLastEntryOfAWrappingList) {
    At(1);
    list.wrapAround = 1;
    // No engine: every start fails; the walk back through the failures from
    // the last entry ends on the current one, which counts as reached.
    EXPECT_TRUE(player.MoveToPrevious());
    EXPECT_EQ(IdOf(list.current), 1u);
}

TEST_F(TrackChange, PreviousGivesUpWhenNoEntryOfAWrappingListStarts) {
    // After a failed start no entry is current: walking back can never
    // reach it, and the walk ends after one round.
    At(2);
    player.CurrentEntry()->release();
    player.PlaybackPart().SetCurrentEntry(nullptr);
    list.wrapAround = 1;
    EXPECT_FALSE(player.MoveToPrevious());
}

// Counts the references a delayed release drops.
struct Counted : ovix::IRefCounted {
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    uint32_t count = 1;
};

TEST(PlayerStop, DelayedSoundReleasesRunWhenFlushed) {
    CPlayer player;
    Counted sound;
    player.PostSoundRelease(&sound);
    EXPECT_EQ(sound.count, 1u) << "released only later";
    player.FlushSoundReleases();
    EXPECT_EQ(sound.count, 0u);
    player.FlushSoundReleases();
    EXPECT_EQ(sound.count, 0u);
}

TEST(PlayerStop, AnswersWhetherSomethingWasStoppedOrPaused) {
    const struct {
        const char* name;
        bool playing, pending;
        uint32_t request;
        int32_t fadeOut;
        bool want, pausedAfter, startTimeCleared;
    } cases[] = {
        {"stop, nothing playing", false, false, 0, 500, false, false, true},
        {"pause, nothing playing", false, false, 2, 500, false, true, false},
        {"pause while playing", true, false, 2, 500, true, true, true},
        {"stop while playing, no fade", true, false, 0, 0, true, false, true},
        {"stop while playing, fade", true, false, 0, 500, true, false, true},
        {"stop while playing, fade forbidden", true, false, 4, 500, true, false, true},
        {"stop while opening", false, true, 0, 500, true, false, true},
        {"pause while opening", false, true, 2, 500, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer player;
        player.PlaybackPart().SetPlaying(c.playing);
        player.PlaybackPart().Marks().startPending = c.pending;
        player.PlaybackPart().Marks().paused = true;
        player.PlaybackPart().Marks().playStartTime = 1234;
        player.MutableSettings().StopFadeOut = c.fadeOut;
        EXPECT_EQ(player.StopPlayback(c.request, 0), c.want);
        EXPECT_EQ(player.PlaybackPart().Marks().paused, c.pausedAfter);
        EXPECT_EQ(player.PlaybackPart().Marks().playStartTime, c.startTimeCleared ? 0 : 1234);
    }
}

// A stop while a track's open is awaited (a slow server) with a play asked
// for ends that play: the open's answer then plays nothing, whatever its
// request asked, until a play asks again. A pause (an interruption's) ends
// it as well, and is marked as a pause.
TEST(PlayerStop, AStopWhileAnOpenIsAwaitedEndsThePlayItWasToStart) {
    const struct {
        const char* name;
        uint32_t request;
        bool playAgain;
        bool want, wishAfter, answerPlays;
    } cases[] = {
        {"stop", 0, false, true, false, false},
        {"stop, then play", 0, true, true, true, true},
        {"pause", 2, false, true, false, false},
        {"pause, then play", 2, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer player;
        player.MutableSettings().StopFadeOut = 500;
        player.PlaybackPart().PendingLoad().Begin(77, true);
        EXPECT_EQ(player.StopPlayback(c.request, 0), c.want);
        EXPECT_EQ(player.PlaybackPart().Marks().paused, c.request == 2);
        if (c.playAgain) {
            EXPECT_TRUE(player.Play(0)) << "an open awaited";
        }
        EXPECT_EQ(player.PlayWhenLoaded(), c.wishAfter);
        EXPECT_EQ(player.PlaybackPart().PendingLoad().Stopped(), !c.wishAfter);
        // The open's request asked to play (a station, a web file alone).
        player.PlaybackPart().PendingLoad().End();
        EXPECT_EQ(player.PlaybackPart().PendingLoad().TakePlay(true), c.answerPlays);
    }
    // A stop with no open awaited changes nothing of the next load.
    CPlayer player;
    EXPECT_FALSE(player.StopPlayback(0, 0));
    player.PlaybackPart().PendingLoad().Begin(78, false);
    EXPECT_FALSE(player.PlaybackPart().PendingLoad().Stopped());
    EXPECT_TRUE(player.PlaybackPart().PendingLoad().TakePlay(true));
}

TEST(PlayerStop, AStopDropsAHeldSkipsNextStep) {
    CPlayer player;
    player.PostSkip(5000, 100);
    player.PlaybackPart().SetPlaying(true);
    EXPECT_TRUE(player.StopPlayback(0, 0));
    EXPECT_EQ(player.TaskQueue().RemoveTasks(kTaskSkip), 0u);
}

// The active list wraps while looping is on with the type List, and only
// then: a change of the type away from List, or looping off, ends the wrap,
// so that a list played once stops after its last entry.
TEST_F(TrackChange, TheListWrapsOnlyWhileItLoopsAsAList) {
    At(3);
    player.MutableSettings().PbModeType = kLoopSingle;
    player.SetPlaybackMode(true, false, false);
    const struct {
        const char* name;
        int32_t type;  // -1: the switch instead
        bool loopOn;
        uint8_t wrap;
        uint64_t next;  // after the last entry
    } steps[] = {
        {"to List", kLoopList, true, 1, 1},      {"to ListOnce", kLoopListOnce, true, 0, 0},
        {"back to List", kLoopList, true, 1, 1}, {"looping off", -1, false, 0, 0},
        {"looping on", -1, true, 1, 1},          {"to Track", kLoopTrack, true, 0, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.type >= 0)
            player.SetPlaybackModeType(s.type);
        else
            player.SetPlaybackMode(s.loopOn, false, false);
        EXPECT_EQ(list.wrapAround, s.wrap);
        EXPECT_EQ(IdOf(player.FindNextEntry()), s.next);
    }
}

// A list walk that meets an entry it cannot start asks whether the entry's
// share is out of reach; only then does it stop and leave the network check
// to look again. A player resting with the network given up still reaches
// its shares (the device reports the network): the walk goes on past a
// share's entry that failed, as it does awake, and stops there only when
// the device reports no network or the network option is off.
TEST_F(TrackChange, AFailedShareEntryStopsTheWalkOnlyWhenTheNetworkIsDown) {
    const struct {
        const char* name;
        bool option, reachable, available;
        uint64_t stopsAt;
    } cases[] = {
        {"awake", true, true, true, 3},
        {"resting, network given up", true, true, false, 3},
        {"no network reported", true, false, false, 2},
        {"network option off", false, true, true, 2},
    };
    // Nothing answers SMB on loopback, and the local file does not exist.
    Find(list, 2)->path = "smb://127.0.0.1/music/a.flac";
    Find(list, 3)->path = "/nonexistent/kestrov/b.flac";
    list.wrapAround = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        At(1);
        player.MutableSettings().OptNetwork = c.option;
        player.TakeReachabilityReport(c.reachable, false);
        player.CorePart().NoteNetworkAvailable(c.available);
        EXPECT_FALSE(playback::PlayNextEntry(player, false));
        EXPECT_EQ(IdOf(list.GetCurrentEntry()), c.stopsAt);
    }
}

// A user's crossfade waiting for the background open of its entry (the
// next or the previous one, whose open failed) goes on only while it is
// still wanted: the same sound plays in the same list, the entry is still
// the one it goes to, and no newer request took its place. Then it goes on
// as a failed open does, past that entry; otherwise the answer is dropped
// where the cursor stands.
TEST_F(TrackChange, AWaitingCrossfadeGoesOnOnlyWhileItIsStillWanted) {
    using Ask = ECrossfadeAsk;
    const struct {
        const char* name;
        Ask ask;
        uint64_t from;
        void (*change)(CPlayer&, CPlayList&);
        uint64_t at;  // the cursor after the answer
    } cases[] = {
        {"still wanted", Ask::kNext, 1, [](CPlayer&, CPlayList&) {}, 3},
        {"another list", Ask::kNext, 1, [](CPlayer&, CPlayList& l) { ++l.id; }, 1},
        {"another sound", Ask::kNext, 1,
         [](CPlayer& p, CPlayList&) { p.PlaybackPart().SetCurrentSound(8); }, 1},
        {"stopped", Ask::kNext, 1,
         [](CPlayer& p, CPlayList&) { p.PlaybackPart().SetPlaying(false); }, 1},
        {"crossfade off", Ask::kNext, 1,
         [](CPlayer& p, CPlayList&) { p.PlaybackModes().crossfadeMode = false; }, 1},
        {"the entry no more the next", Ask::kNext, 1,
         [](CPlayer&, CPlayList& l) { l.SetCurrent(Find(l, 2)); }, 2},
        {"a newer request", Ask::kNext, 1,
         [](CPlayer& p, CPlayList& l) { p.PlayEntry(Find(l, 1)); }, 1},
        {"previous, still wanted", Ask::kPrevious, 3, [](CPlayer&, CPlayList&) {}, 1},
        {"previous, another list", Ask::kPrevious, 3, [](CPlayer&, CPlayList& l) { ++l.id; }, 3},
        {"previous, then next", Ask::kPrevious, 3, [](CPlayer& p, CPlayList&) { p.NextTrack(); },
         3},
    };
    list.wrapAround = 0;
    PLEntry* middle = Find(list, 2);
    // No file exists: the failed open's next step fails on each.
    Find(list, 1)->path = "/nonexistent/kestrov/one.flac";
    middle->path = "/nonexistent/kestrov/two.flac";
    Find(list, 3)->path = "/nonexistent/kestrov/three.flac";
    const std::string name = middle->FullPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        At(c.from);
        list.id = 5;
        player.PlaybackPart().SetPlaying(true);
        player.PlaybackModes().fadesOn = player.PlaybackModes().crossfadeMode = true;
        player.PlaybackPart().SetCurrentSound(7);
        player.PlaybackPart().Search().SetBackwards(c.ask == Ask::kPrevious);
        middle->add_ref();
        player.PlaybackPart().CrossfadeWait().Begin({c.ask, list.id, middle});
        player.PlaybackPart().NotePreloadPending(name, 7);
        c.change(player, list);
        playback::FinishBackgroundPreload(player, name, nullptr, "", {0, 0});
        EXPECT_EQ(IdOf(list.GetCurrentEntry()), c.at);
        EXPECT_EQ(player.PlaybackPart().CrossfadeWait().Wait().ask, Ask::kNone);
        EXPECT_EQ(player.PlaybackPart().CrossfadeWait().Wait().entry, nullptr);
        EXPECT_FALSE(player.PlaybackPart().Search().Backwards());
    }
    player.PlaybackPart().SetPlaying(false);
    player.PlaybackPart().SetCurrentSound(0);
}

}  // namespace
}  // namespace ovix::mp
