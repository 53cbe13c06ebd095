// The library task bodies and their posts: the DB_UPDATED rules (dropped,
// deferred, merged into one sources-changed task), the merging and replacing
// posts of the list refreshes, source enables and list clears, and the bodies
// that post further work or wait for the player to be free. Every task built
// here is released after its body ran, so the sanitizer build checks that
// what a body moves on is freed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fs/platform_places.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "queued_tasks.h"

namespace ovix::mp {
namespace {

// The bus handler ignores its context pointer, so what it hears is kept in this global. It
// outlives a single test, which is why the test using it clears it before subscribing.
std::vector<SEventArg> g_deleted;
void OnSourceDeleted(void*, const void* argument) {
    // The cast holds only for events whose argument is an SEventArg. The argument is stored by
    // value, so the later checks do not depend on the publisher's object.
    g_deleted.push_back(*static_cast<const SEventArg*>(argument));
}

// Holds message names in the order they were sent. The second string of a message is not recorded.
std::vector<std::string> g_uiMessages;
// Registered through a reinterpret_cast, so the compiler does not check this signature against the
// one the callback slot is called with. A change on either side has to be made on both.
SPlatformPointerPair RecordUiMessage(const char* name, const char*) {
    g_uiMessages.emplace_back(name);
    return {nullptr, nullptr};
}

// Reads a task's arguments by copying the first sizeof Args bytes of its payload. Nothing checks
// that Type is the task's real type or that Args has the layout the post wrote; the caller must
// match both. Inside a gtest macro a call needs its own parentheses, because the comma between the
// template arguments would otherwise split the macro's arguments.
template <class Args, uint32_t Type>
Args ArgsOf(oxautil::EventObject* task) {
    Args args{};
    std::memcpy(&args, static_cast<STaskPayload<Type>*>(task->event_data)->args, sizeof args);
    return args;
}

// Mirrors the argument bytes of a DB_UPDATED post, so field order and widths matter: the id fills
// bytes 0 to 3 and the flags bytes 4, 5 and 6. The id is signed because -1 stands for all sources.
struct SDbArgs {
    int32_t sourceId;
    uint8_t quiet;
    uint8_t openAllSongs;
    uint8_t third;
};
// The two flags a lists refresh is checked for. Like the other argument structs here it is laid
// over raw payload bytes, so reordering its fields would swap the results without a compile error.
struct SRefreshArgs {
    uint8_t rebuildMainList;
    uint8_t resetArt;
};
// Here enable takes four bytes, unlike the one-byte flags of the other structs, which puts
// immediate at byte 8.
struct SEnableArgs {
    int32_t sourceId;
    int32_t enable;
    uint8_t immediate;
};

// Each test gets a new player, hence an empty start for its queue and scan marks. Tests take tasks
// out of the queue and run them by hand, so a delay is checked as a number and never waited for. A
// taken task belongs to the test: running it does not free it, so Release or ReleaseTask must
// follow.
class LibraryBodies : public ::testing::Test {
protected:
    // Takes the tasks of one type out of the queue, so a second call sees only what was posted in
    // between. Several tests rely on this to tell a body's own posts from the ones that started
    // it.
    std::vector<oxautil::EventObject*> Take(uint32_t type) {
        return queued::TakeAll(player.GetTaskQueue(), type);
    }
    void Release(std::vector<oxautil::EventObject*>& tasks) { queued::ReleaseAll(tasks); }
    // Runs every queued DB_UPDATED now, as the drain would.
    void RunDbUpdates() {
        // The whole batch is taken before the first body runs, so an update posted by one of these
        // bodies would stay queued for the next call.
        std::vector<oxautil::EventObject*> tasks = Take(kTaskDbUpdated);
        for (oxautil::EventObject* task : tasks) player.RunTask(task);
        Release(tasks);
    }
    // Remembers the source as well as marking it, so that EndScans can undo exactly the marks made
    // here.
    void MarkScan(uint32_t source) {
        player.MarkSourceScan(source, 0);
        marked.push_back(source);
    }
    void EndScans() {
        for (uint32_t source : marked) player.UnmarkSourceScan(source);
        // Forgetting the sources keeps a second EndScans from unmarking them again.
        marked.clear();
    }
    std::vector<uint32_t> marked;
    CPlayer player;
};

TEST_F(LibraryBodies, DbUpdatedIsAPlainPostWithItsBodyAndArguments) {
    player.PostDbUpdated(7, false, true, false);
    // Same source as the post above, yet both stay queued: DB_UPDATED posts are not merged.
    // Merging happens later, when the bodies run and share one sources-changed task.
    player.PostDbUpdated(7, true, false, true);
    std::vector<oxautil::EventObject*> tasks = Take(kTaskDbUpdated);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(static_cast<STaskHeader*>(tasks[0]->event_data)->body,
              BodyOf<&CPlayer::DbUpdatedTask>);
    // Indexing by position relies on the tasks coming back in the order they were posted.
    const auto first = ArgsOf<SDbArgs, kTaskDbUpdated>(tasks[0]);
    const auto second = ArgsOf<SDbArgs, kTaskDbUpdated>(tasks[1]);
    EXPECT_EQ(first.sourceId, 7);
    EXPECT_EQ(first.quiet, 0);
    EXPECT_EQ(first.openAllSongs, 1);
    EXPECT_EQ(second.quiet, 1);
    EXPECT_EQ(second.third, 1);
    Release(tasks);
}

// The core posts the lists' tasks, and the lists the playback's, without
// naming their bodies: each post carries the body of the member its type
// runs, in a part the poster does not see.
TEST_F(LibraryBodies, PostsForThePartsAboveCarryTheirBodies) {
    const struct {
        const char* name;
        uint32_t type;
        std::function<void(CPlayer&)> post;
        TaskBody body;
    } cases[] = {
        {"lists refresh", kTaskListsRefresh,
         [](CPlayer& p) { p.PostListsRefresh(false, true, false); },
         BodyOf<&CPlayer::ListsRefreshTask>},
        {"list refresh", kTaskListRefresh, [](CPlayer& p) { p.PostListRefresh(6, 0); },
         BodyOf<&CPlayer::ListRefreshTask>},
        {"source enable", kTaskSourceEnable, [](CPlayer& p) { p.PostSourceEnable(3, false, true); },
         BodyOf<&CPlayer::SourceEnableTask>},
        {"rating", kTaskSetRating, [](CPlayer& p) { p.PostSetRating(11, 4); },
         BodyOf<&CPlayer::SetRatingTask>},
        {"list clear", kTaskClearList,
         [](CPlayer& p) {
             p.PostClearList({6, 0});
         },
         BodyOf<&CPlayer::ClearListTask>},
        {"folder access", kTaskFolderAccess,
         [](CPlayer& p) { p.PostFolderAccess("/music", true, false); },
         BodyOf<&CPlayer::FolderAccessTask>},
        {"analysis", kTaskAnalysisResult, [](CPlayer& p) { p.PostAnalysisTask(11, 1, 1, 0); },
         BodyOf<&CPlayer::AnalysisResultTask>},
        {"tempo list", kTaskAnalysisResult,
         [](CPlayer& p) { p.PostBpmListUpdate(11, false, true, 120); },
         BodyOf<&CPlayer::AnalysisResultTask>},
        {"media server", kTaskMediaServerUpdate, [](CPlayer& p) { p.PostMediaServerUpdate(); },
         BodyOf<&CPlayer::MediaServerUpdateTask>},
        {"load redirect", kTaskLoadAgain,
         [](CPlayer& p) {
             p.PostLoadRedirect("http://a/b.mp3", nullptr, false, false, 0, 0, nullptr);
         },
         BodyOf<&CPlayer::LoadAgainTask>},
        {"eq binding", kTaskEqBindingRemoved,
         [](CPlayer& p) { EXPECT_TRUE(p.PostEqBindingRemoved(2, 9)); },
         BodyOf<&CPlayer::EqBindingRemovedTask>},
    };
    // The cases share one player, and two of them use the same task type. Each case therefore
    // empties its type from the queue before the next one posts, or the count of one would not
    // hold. The tasks are released without being run; only the body they carry is compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.post(player);
        std::vector<oxautil::EventObject*> tasks = Take(c.type);
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_TRUE(static_cast<STaskHeader*>(tasks[0]->event_data)->body == c.body);
        Release(tasks);
    }
    // A type the lower parts do not post for a part above them has no body
    // in the table: its posts name their own.
    EXPECT_TRUE(RegisteredTaskBody(kTaskProximityTimer) == nullptr);
}

TEST_F(LibraryBodies, DuringAScanAQuietUpdateIsDroppedAndALoudOneDeferred) {
    MarkScan(3);
    player.PostDbUpdated(3, true, false, false);
    RunDbUpdates();
    // A count of zero tells dropped from deferred: the quiet update leaves no trace, while the
    // loud one below raises the count to 1.
    EXPECT_EQ(player.DeferredDbUpdates(), 0u);
    player.PostDbUpdated(3, false, false, false);
    RunDbUpdates();
    EXPECT_EQ(player.DeferredDbUpdates(), 1u);
    // Deferring means no reload is queued while the scan runs, not even a delayed one.
    EXPECT_TRUE(Take(kTaskSourcesChanged).empty());

    // After the scan even a quiet update posts the reload, and the count ends.
    EndScans();
    player.PostDbUpdated(3, true, false, false);
    RunDbUpdates();
    // The deferred update is not replayed on its own. The first update after the scan brings the
    // count from 1 back to 0, and a single reload task stands for both.
    EXPECT_EQ(player.DeferredDbUpdates(), 0u);
    std::vector<oxautil::EventObject*> changed = Take(kTaskSourcesChanged);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]->delay, 2000u);
    Release(changed);
    std::vector<oxautil::EventObject*> refresh = Take(kTaskListsRefresh);
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ((ArgsOf<SRefreshArgs, kTaskListsRefresh>(refresh[0]).resetArt), 1);
    Release(refresh);
}

// The library-updated notice leaves with the update's body, not a frame later,
// and after every message queued before it (the refresh job's own).
TEST_F(LibraryBodies, TheLibraryUpdatedNoticeLeavesWithItsBodyAfterTheMessagesBeforeIt) {
    // The global may still hold names from an earlier test.
    g_uiMessages.clear();
    // The callback is set without naming a player, so it is not tied to this fixture and has to be
    // taken back below, or later tests would go on recording.
    SetPlatformCallback(kCallbackPostUiMessage,
                        reinterpret_cast<PlatformCallback>(&RecordUiMessage));
    player.PostDbUpdated(3, false, false, false);
    // Queued as a platform message task, which RunDbUpdates does not take. If its name is
    // recorded, the update's body must have sent the waiting messages itself before its own
    // notice.
    player.PostPlatformMessage("DB_SOURCE_UPDATED", false);
    RunDbUpdates();
    SetPlatformCallback(kCallbackPostUiMessage, nullptr);
    EXPECT_EQ(g_uiMessages, (std::vector<std::string>{"DB_SOURCE_UPDATED", "DB_UPDATED"}));
    // Nothing may stay behind: a message sent early but left in the queue would go out a second
    // time.
    EXPECT_TRUE(Take(kTaskPlatformMessage).empty());
}

TEST_F(LibraryBodies, TwoUpdatesWithinTheDelayGiveOneReloadForBothSources) {
    player.PostDbUpdated(3, false, false, false);
    player.PostDbUpdated(5, false, false, false);
    // The first body posts a sources-changed task holding {3}. The second finds it still waiting
    // and adds its own source, giving {3, 5} instead of a second task.
    RunDbUpdates();
    std::vector<oxautil::EventObject*> changed = Take(kTaskSourcesChanged);
    ASSERT_EQ(changed.size(), 1u);
    auto* payload = TaskPayload<STaskPayload<kTaskSourcesChanged>>(changed[0]);
    ASSERT_NE(payload, nullptr);
    ASSERT_NE(payload->ids, nullptr);
    EXPECT_EQ(*payload->ids, (std::set<uint32_t>{3, 5}));
    player.RunTask(changed[0]);  // hands the set to the reload
    Release(changed);
    std::vector<oxautil::EventObject*> refresh = Take(kTaskListsRefresh);
    // Both bodies ask for a lists refresh, and those posts merge too.
    EXPECT_EQ(refresh.size(), 1u);
    Release(refresh);
}

TEST_F(LibraryBodies, WhileTheUiIsSuspendedTheRebuildWaitsAndNoListRefreshIsPosted) {
    player.SetInterfaceSuspended(true);
    player.PostDbUpdated(4, false, true, false);
    RunDbUpdates();
    // The pending flag takes the place of the lists refresh, so the request is remembered without
    // touching views while the interface is suspended.
    EXPECT_TRUE(player.BrowserRebuildPending());
    EXPECT_TRUE(Take(kTaskListsRefresh).empty());
    std::vector<oxautil::EventObject*> changed = Take(kTaskSourcesChanged);
    // Suspension holds back only the views; the reload of the sources is queued as usual.
    EXPECT_EQ(changed.size(), 1u);
    Release(changed);
}

TEST_F(LibraryBodies, ListsRefreshMergesByOrAndRefreshOfAKindReplacesOnlyThatKind) {
    player.PostListsRefresh(false, true, false);
    // Each of the two posts sets a different flag. Both read 1 afterwards, which a merge that
    // overwrote the waiting arguments could not give.
    player.PostListsRefresh(false, false, true);
    std::vector<oxautil::EventObject*> merged = Take(kTaskListsRefresh);
    ASSERT_EQ(merged.size(), 1u);
    const auto args = ArgsOf<SRefreshArgs, kTaskListsRefresh>(merged[0]);
    EXPECT_EQ(args.rebuildMainList, 1);
    EXPECT_EQ(args.resetArt, 1);
    EXPECT_EQ(merged[0]->delay, 2000u);
    player.RunTask(merged[0]);
    Release(merged);

    player.PostListRefresh(9, 0);
    player.PostListRefresh(10, 50);
    // Replaces the waiting refresh of kind 9, delay included: the result is 20, not the shorter 0
    // of the first post. Kind 10 keeps its 50.
    player.PostListRefresh(9, 20);
    std::vector<oxautil::EventObject*> lists = Take(kTaskListRefresh);
    ASSERT_EQ(lists.size(), 2u);
    // Collected without regard to queue order, since a replaced task need not keep its place.
    std::multiset<std::pair<int32_t, uint32_t>> seen;
    for (oxautil::EventObject* t : lists)
        seen.emplace(ArgsOf<int32_t, kTaskListRefresh>(t), t->delay);
    EXPECT_EQ(seen, (std::multiset<std::pair<int32_t, uint32_t>>{{9, 20}, {10, 50}}));
    Release(lists);
}

TEST_F(LibraryBodies, AListRefreshWhileSuspendedRepeatsEverySecond) {
    player.SetInterfaceSuspended(true);
    player.PostListRefresh(6, 0);
    std::vector<oxautil::EventObject*> first = Take(kTaskListRefresh);
    ASSERT_EQ(first.size(), 1u);
    // With the interface suspended the body does no refresh and posts the same kind again, so the
    // request is put off, not lost.
    player.RunTask(first[0]);
    Release(first);
    std::vector<oxautil::EventObject*> again = Take(kTaskListRefresh);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->delay, 1000u);
    EXPECT_EQ((ArgsOf<int32_t, kTaskListRefresh>(again[0])), 6);
    // Back: it runs once and posts nothing more.
    player.SetInterfaceSuspended(false);
    player.RunTask(again[0]);
    Release(again);
    EXPECT_TRUE(Take(kTaskListRefresh).empty());
}

TEST_F(LibraryBodies, SourceEnablesMergeForTheSameSourceAndAnImmediateOneRunsAtOnce) {
    player.PostSourceEnable(3, true, false);
    player.PostSourceEnable(4, false, false);
    // Merges with the first post for source 3 and makes it immediate. The false given here does
    // not undo the earlier true: enable stays 1, immediate becomes 1 and the delay drops to 0.
    player.PostSourceEnable(3, false, true);
    std::vector<oxautil::EventObject*> tasks = Take(kTaskSourceEnable);
    ASSERT_EQ(tasks.size(), 2u);
    for (oxautil::EventObject* t : tasks) {
        const auto args = ArgsOf<SEnableArgs, kTaskSourceEnable>(t);
        if (args.sourceId == 3) {
            EXPECT_EQ(args.enable, 1);
            EXPECT_EQ(args.immediate, 1);
            EXPECT_EQ(t->delay, 0u);
        } else {
            EXPECT_EQ(args.sourceId, 4);
            // Source 4 is not affected by the immediate post for source 3 and keeps the ordinary
            // delay.
            EXPECT_EQ(t->delay, 1000u);
        }
        player.RunTask(t);
    }
    Release(tasks);
}

TEST_F(LibraryBodies, ClearingAListAlreadyWaitingPostsNothingMore) {
    player.PostClearList({11, 2});
    player.PostClearList({11, 2});
    // Same kind but another id, so it is a separate request. Three posts leave two tasks: {11, 2}
    // once and {11, 3}.
    player.PostClearList({11, 3});
    std::vector<oxautil::EventObject*> tasks = Take(kTaskClearList);
    EXPECT_EQ(tasks.size(), 2u);
    // This test registers no list, so the bodies also run for ids it has not opened.
    for (oxautil::EventObject* t : tasks) player.RunTask(t);
    Release(tasks);
}

TEST_F(LibraryBodies, ClearingAPlaylistFileReachesItByItsWholeId) {
    // A playlist file's id is a hash of its path, above 32 bits: the post and
    // the body carry it whole, so the open list is the one cleared.
    for (const uint64_t id : {0x9234567812345678ull, 0x0000000180000001ull, 7ull}) {
        // The ids are picked to break under narrowing. Cut to 32 bits, 0x9234567812345678 becomes
        // 0x12345678, and 0x180000001 becomes 0x80000001, which is negative as a signed value and
        // widens to 0xFFFFFFFF80000001. In both cases the lookup would miss the list. The 7 fits
        // either way and is the plain case.
        SCOPED_TRACE(id);
        auto* list = new CPlayList();
        list->type = kListPlaylistFile;
        list->id = id;
        // Type and id are set before the key is updated, and the list is registered after that.
        // The lookup below uses the same two values.
        list->UpdateKey();
        auto* entry = new PLEntry();
        entry->path = "/m/a.flac";
        entry->pathStandalone = 1;
        entry->id = 1;
        ASSERT_TRUE(list->AddEntry(entry, false));
        // The test gives up its own hold on the entry once the list has accepted it.
        entry->release();
        ASSERT_TRUE(player.RegisterPlayList(list));
        player.PostClearList({static_cast<int32_t>(kListPlaylistFile), id});
        std::vector<oxautil::EventObject*> tasks = Take(kTaskClearList);
        ASSERT_EQ(tasks.size(), 1u);
        for (oxautil::EventObject* t : tasks) player.RunTask(t);
        Release(tasks);
        // The same object must still be found under the same id: clearing empties the open list in
        // place and does not swap it for a new one.
        EXPECT_EQ(player.FindPlayList(kListPlaylistFile, id), list);
        EXPECT_EQ(list->GetEntryCount(), 0u);
        EXPECT_EQ(list->id, id);
        // Released inside the loop, so each id is tried without the list of the one before.
        player.ReleasePlayList(list, nullptr);
    }
}

TEST_F(LibraryBodies, ADeletedSourceIsAnnouncedAndUpdatesTheLibrary) {
    g_deleted.clear();
    player.SubscribeOnBus("DEVENT_TYPE__SRC_DEL", &OnSourceDeleted);
    player.PostSourceModified(12, false, true);
    std::vector<oxautil::EventObject*> modified = Take(kTaskSourceModified);
    ASSERT_EQ(modified.size(), 1u);
    // The announcement is made while the body runs, so the handler has been called by the time
    // RunTask returns. The library update is only queued, and is looked for afterwards.
    player.RunTask(modified[0]);
    Release(modified);
    ASSERT_EQ(g_deleted.size(), 1u);
    EXPECT_EQ(g_deleted[0].kind, kEventArgId);
    EXPECT_EQ(g_deleted[0].value, 12);
    std::vector<oxautil::EventObject*> updates = Take(kTaskDbUpdated);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ((ArgsOf<SDbArgs, kTaskDbUpdated>(updates[0]).sourceId), 12);
    Release(updates);
}

TEST_F(LibraryBodies, AFinishedLibraryJobUpdatesAllSources) {
    player.PostLibraryJobDone();
    std::vector<oxautil::EventObject*> done = Take(kTaskLibraryJobDone);
    ASSERT_EQ(done.size(), 1u);
    player.RunTask(done[0]);
    Release(done);
    std::vector<oxautil::EventObject*> updates = Take(kTaskDbUpdated);
    ASSERT_EQ(updates.size(), 1u);
    // The job names no source of its own, so its update carries -1, meaning all of them.
    EXPECT_EQ((ArgsOf<SDbArgs, kTaskDbUpdated>(updates[0]).sourceId), -1);
    Release(updates);
}

TEST_F(LibraryBodies, AGrantedFolderNotAddedAsSourceAsksForARescanOfTheStartSources) {
    player.PostFolderAccess("/media/usb", true, false);
    player.PostFolderAccess(nullptr, true, false);  // no path: nothing
    std::vector<oxautil::EventObject*> access = Take(kTaskFolderAccess);
    // Two posts but one task: the post without a path is refused before it reaches the queue.
    ASSERT_EQ(access.size(), 1u);
    player.RunTask(access[0]);
    Release(access);
    // The body does not rescan by itself. It queues a command, whose three numbers are checked
    // below.
    std::vector<oxautil::EventObject*> commands = Take(kTaskExecuteCommand);
    ASSERT_EQ(commands.size(), 1u);
    SCommandRecord record;
    // The record is filled by this call, so its fields mean something only if it succeeds.
    ASSERT_TRUE(GetTaskArgs<kTaskExecuteCommand>(commands[0], record));
    EXPECT_EQ(record.command, 32);
    EXPECT_EQ(record.first, 1);
    EXPECT_EQ(record.second, -2);
    Release(commands);
}

// A granted folder becomes a root of the platform places and a withdrawn
// one leaves them.
TEST_F(LibraryBodies, AGrantedFolderJoinsThePlacesRootsAndAWithdrawnOneLeaves) {
    const std::string root = "uwps:///media/wire-grant";
    // Reads the roots afresh on each call and counts matches, so a root added twice would show as
    // 2 and not pass as present.
    auto listed = [&root] {
        const std::vector<std::string> roots = fs::GrantedPlaceRoots();
        return std::count(roots.begin(), roots.end(), root);
    };
    ASSERT_EQ(listed(), 0);
    // Granting has to come first: the second round withdraws what the first one added. The roots
    // are read through a free function and not from the player, so ending on the withdrawal also
    // keeps this root from reaching other tests.
    for (const bool granted : {true, false}) {
        player.PostFolderAccess("/media/wire-grant", granted, false);
        std::vector<oxautil::EventObject*> access = Take(kTaskFolderAccess);
        ASSERT_EQ(access.size(), 1u);
        player.RunTask(access[0]);
        Release(access);
        // Taken only to be released. Whether a round posts a command is not checked here.
        std::vector<oxautil::EventObject*> commands = Take(kTaskExecuteCommand);
        Release(commands);
        EXPECT_EQ(listed(), granted ? 1 : 0) << granted;
    }
}

TEST_F(LibraryBodies, ARestoreWaitsForAnIdlePlayerAndMovesItsPathOn) {
    STaskPayload<kTaskRestoreBackup>* payload = nullptr;
    // Built by hand instead of posted, so any restore task found in the queue later was put there
    // by the body. The payload pointer looks into this task and is valid until the task is
    // released.
    oxautil::EventObject* task =
        MakeTaskOf<kTaskRestoreBackup>(BodyOf<&CPlayer::RestoreBackupTask>, &payload);
    // The payload owns this string, and releasing a task frees what its payload still holds.
    payload->text = new std::string("/tmp/backup.zip");
    EXPECT_TRUE(player.IsIdleForRestart());
    // A background load still pending keeps the player busy.
    player.PlaybackPart().PendingLoad().Begin(1, false);
    EXPECT_FALSE(player.IsIdleForRestart());
    player.RunTask(task);
    player.PlaybackPart().PendingLoad().End();
    // The body must leave null behind when it hands the string to the next task. Otherwise
    // releasing this task would free a path the waiting one still uses. The check comes before
    // ReleaseTask because the payload goes with the task.
    EXPECT_EQ(payload->text, nullptr);
    ReleaseTask(task);
    std::vector<oxautil::EventObject*> again = Take(kTaskRestoreBackup);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->delay, 1000u);
    auto* next = TaskPayload<STaskPayload<kTaskRestoreBackup>>(again[0]);
    ASSERT_NE(next->text, nullptr);
    // The path arrives unchanged in the repeated task, so the restore can be put off any number of
    // times.
    EXPECT_EQ(*next->text, "/tmp/backup.zip");
    Release(again);
}

TEST_F(LibraryBodies, TheDocumentsRescanWaitsWhileAScanRuns) {
    MarkScan(1);
    oxautil::EventObject* task =
        MakeTaskOf<kTaskDocumentsRescan>(BodyOf<&CPlayer::DocumentsRescanTask>);
    // With a scan marked, the body starts nothing and posts itself again with a delay of 1000.
    player.RunTask(task);
    ReleaseTask(task);
    std::vector<oxautil::EventObject*> again = Take(kTaskDocumentsRescan);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->delay, 1000u);
    Release(again);
}

// All tempo results cleared (track 0, not added): the library views are
// rebuilt with the art reset; a gain result of another track changes nothing.
TEST_F(LibraryBodies, ClearedTempoResultsRebuildTheLibraryViews) {
    // Copied byte for byte into the payload, so it must match the layout the body reads: an 8-byte
    // id, two flag bytes, two bytes of padding, then the tempo, 16 bytes in all.
    struct {
        uint64_t trackId;
        uint8_t gainResult;
        uint8_t added;
        int32_t tempoBpm;
    } args{0, 0, 0, 0};
    STaskPayload<kTaskAnalysisResult>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskAnalysisResult>(BodyOf<&CPlayer::AnalysisResultTask>, &payload);
    std::memcpy(payload->args, &args, sizeof args);
    player.RunTask(task);
    ReleaseTask(task);
    std::vector<oxautil::EventObject*> refresh = Take(kTaskListsRefresh);
    ASSERT_EQ(refresh.size(), 1u);
    const auto flags = ArgsOf<SRefreshArgs, kTaskListsRefresh>(refresh[0]);
    EXPECT_EQ(flags.rebuildMainList, 1);
    EXPECT_EQ(flags.resetArt, 1);
    Release(refresh);

    // Track 42 with the gain flag set. The earlier refresh has already been taken, so one found
    // after this run could come only from this second body.
    args = {42, 1, 1, 0};
    // Points payload at the new task; the old target went with the released one.
    task = MakeTaskOf<kTaskAnalysisResult>(BodyOf<&CPlayer::AnalysisResultTask>, &payload);
    std::memcpy(payload->args, &args, sizeof args);
    player.RunTask(task);
    ReleaseTask(task);
    EXPECT_TRUE(Take(kTaskListsRefresh).empty());
}

TEST_F(LibraryBodies, BodiesIgnoreNodesOfAnotherTypeOrSize) {
    // One node serves two checks. Its type is right for DbUpdatedTask, so there only the size can
    // turn it away; for the other three bodies the type is wrong as well.
    oxautil::EventObject* wrong = MakeTask(kTaskDbUpdated, 48);
    // The bodies are called directly, not through RunTask, so that a node can be handed to a body
    // it was not made for.
    player.DbUpdatedTask(wrong);
    player.ListsRefreshTask(wrong);
    player.SourceModifiedTask(wrong);
    player.RestoreBackupTask(wrong);
    ReleaseTask(wrong);
    oxautil::EventObject* empty = MakeTask(kTaskFolderAccess);  // no path
    player.FolderAccessTask(empty);
    ReleaseTask(empty);
    // A body that took the node anyway would show here, since these bodies do their work by
    // posting further tasks.
    EXPECT_TRUE(Take(kTaskExecuteCommand).empty());
    EXPECT_TRUE(Take(kTaskDbUpdated).empty());
    EXPECT_TRUE(Take(kTaskSourcesChanged).empty());
}

}  // namespace
}  // namespace ovix::mp
