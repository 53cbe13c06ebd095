// The library's task bodies as the lists run them, with a recording stand-in
// for the parts above the lists behind their port: what each body asks of
// the playback, the DSP, the host and the screens, in which order, and what
// it leaves alone while the interface is away or a scan runs; and the list
// view a started list entry has bound anew.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "file_lists.h"
#include "lists/fake_lists_ports.h"
#include "player/core/player_posts.h"
#include "player/player.h"
#include "player/tasks/library_task_args.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {
namespace {

// The source whose scan a case leaves running.
constexpr uint32_t kScanningSource = 9;

template <uint32_t Type, class Args>
oxautil::EventObject* TaskWith(TaskBody body, const Args& args) {
    STaskPayload<Type>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<Type>(body, &payload);
    static_assert(sizeof args <= sizeof payload->args);
    std::memcpy(payload->args, &args, sizeof args);
    return task;
}

class ListsPartBodies : public ::testing::Test {
protected:
    ListsPartBodies() {
        auto fake = std::make_unique<lists::CFakeListsPorts>(lists::MakeListsPorts(player));
        ports = fake.get();
        player.InstallListsPart(std::move(fake));
    }
    ~ListsPartBodies() override {
        // What the bodies posted goes with the test.
        for (uint32_t type : {kTaskSourcesChanged, kTaskListsRefresh, kTaskListRefresh,
                              kTaskDbUpdated, kTaskExecuteCommand})
            while (oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), type))
                ReleaseTask(task);
        player.UnmarkSourceScan(kScanningSource);
    }
    void Run(oxautil::EventObject* task) {
        player.RunTask(task);
        ReleaseTask(task);
    }

    CPlayer player;
    lists::CFakeListsPorts* ports = nullptr;
};

// One body run on a player in a given state, and the calls it makes of the
// parts above the lists.
struct SBodyCase {
    const char* name;
    std::function<void(CPlayer&)> state;
    std::function<oxautil::EventObject*()> task;
    std::vector<std::string> calls;
};

// Named by what it shows, in gtest's listing of a failed case.
void PrintTo(const SBodyCase& c, std::ostream* out) { *out << c.name; }

void Awake(CPlayer&) {}
void UiAway(CPlayer& player) { player.Ports().SetInterfaceSuspended(true); }
void Scanning(CPlayer& player) { player.MarkSourceScan(kScanningSource, 0); }

const SBodyCase kCases[] = {
    {"a new source's update opens all songs for an empty player, then the notices go",
     Awake,
     [] {
         return TaskWith<kTaskDbUpdated>(BodyOf<&CPlayer::DbUpdatedTask>,
                                         SDbUpdatedArgs{4, 0, 1, 0});
     },
     {"all songs", "first scan notice", "message now DB_UPDATED"}},
    {"an update without the all-songs flag opens nothing",
     Awake,
     [] {
         return TaskWith<kTaskDbUpdated>(BodyOf<&CPlayer::DbUpdatedTask>,
                                         SDbUpdatedArgs{4, 0, 0, 0});
     },
     {"first scan notice", "message now DB_UPDATED"}},
    {"an update during a scan waits for its end and tells nothing",
     Scanning,
     [] {
         return TaskWith<kTaskDbUpdated>(BodyOf<&CPlayer::DbUpdatedTask>,
                                         SDbUpdatedArgs{4, 0, 1, 0});
     },
     {}},
    {"the gain state reads the ReplayGain state, then redraws the equaliser",
     Awake,
     [] {
         return TaskWith<kTaskTrackGainState>(BodyOf<&CPlayer::TrackGainStateTask>, uint16_t{1});
     },
     {"replaygain state", "eq widgets"}},
    {"the gain state waits for the interface",
     UiAway,
     [] {
         return TaskWith<kTaskTrackGainState>(BodyOf<&CPlayer::TrackGainStateTask>, uint16_t{1});
     },
     {}},
    {"an unbound item's binding is forgotten by its category and key",
     Awake,
     [] {
         return TaskWith<kTaskEqBindingRemoved>(BodyOf<&CPlayer::EqBindingRemovedTask>,
                                                SEqBindingArgs{3, 0x1234567890ull, 1});
     },
     {"forget binding 3 78187493520"}},
    {"a gain result of a track that does not play only reaches the results screen",
     Awake,
     [] {
         return TaskWith<kTaskAnalysisResult>(BodyOf<&CPlayer::AnalysisResultTask>,
                                              SAnalysisResultArgs{42, 1, 1, 0});
     },
     {"analysis shown 42"}},
    {"with the interface away the results screen hears nothing",
     UiAway,
     [] {
         return TaskWith<kTaskAnalysisResult>(BodyOf<&CPlayer::AnalysisResultTask>,
                                              SAnalysisResultArgs{42, 1, 1, 0});
     },
     {}},
    {"a deleted source's change is told to the platform",
     Awake,
     [] {
         return TaskWith<kTaskSourceModified>(BodyOf<&CPlayer::SourceModifiedTask>,
                                              SSourceModifiedArgs{5, 0, 1});
     },
     {"message DB_SOURCE_MODIFIED"}},
    {"a finished library job clears the busy indicator",
     Awake,
     [] { return MakeTaskOf<kTaskLibraryJobDone>(BodyOf<&CPlayer::LibraryJobDoneTask>); },
     {"busy 0"}},
    {"a list refresh rebuilds that kind's browser list",
     Awake,
     [] { return TaskWith<kTaskListRefresh>(BodyOf<&CPlayer::ListRefreshTask>, SListKindArgs{6}); },
     {"browser list 6"}},
    {"a list refresh waits for the interface",
     UiAway,
     [] { return TaskWith<kTaskListRefresh>(BodyOf<&CPlayer::ListRefreshTask>, SListKindArgs{6}); },
     {}},
    {"a list is cleared by its kind and whole id",
     Awake,
     [] {
         return TaskWith<kTaskClearList>(BodyOf<&CPlayer::ClearListTask>,
                                         SClearListArgs{2, 0x100000007ull});
     },
     {"clear 2 4294967303"}},
    {"a refresh that resets the art fades it out before the art is looked for again",
     Awake,
     [] {
         return TaskWith<kTaskListsRefresh>(BodyOf<&CPlayer::ListsRefreshTask>,
                                            SListsRefreshArgs{0, 1});
     },
     {"art fade out", "art candidates forgotten", "art refresh"}},
};

class ListsPartBody : public ListsPartBodies, public ::testing::WithParamInterface<SBodyCase> {};

TEST_P(ListsPartBody, AsksThePartsAboveForItsOwnWorkInOrder) {
    const SBodyCase& c = GetParam();
    SCOPED_TRACE(c.name);
    c.state(player);
    Run(c.task());
    EXPECT_EQ(ports->calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Bodies, ListsPartBody, ::testing::ValuesIn(kCases));

// The track's art candidates go with the reset, so the refresh that follows
// looks for the art again instead of keeping the old track's.
TEST_F(ListsPartBodies, AnArtResetDropsTheCandidatesBetweenTheFadeAndTheRefresh) {
    Run(TaskWith<kTaskListsRefresh>(BodyOf<&CPlayer::ListsRefreshTask>, SListsRefreshArgs{0, 1}));
    EXPECT_EQ(ports->calls, (std::vector<std::string>{"art fade out", "art candidates forgotten",
                                                      "art refresh"}));

    // Without the reset the art stays as it is.
    ports->calls.clear();
    Run(TaskWith<kTaskListsRefresh>(BodyOf<&CPlayer::ListsRefreshTask>, SListsRefreshArgs{0, 0}));
    EXPECT_TRUE(ports->calls.empty());
}

// A started entry of the active list: after the play command the shown list
// view is bound anew, so that its rows mark the new current entry; with the
// interface away it is left alone, and a start that fails leaves it too.
TEST_F(ListsPartBodies, AStartedListEntryRebindsTheShownListViewUnlessTheInterfaceIsAway) {
    CPlayList* list = testing::MakeFileList(41, 4, 500, true);
    ASSERT_TRUE(player.RegisterPlayList(list));
    player.ActivatePlayList(list, false, false);
    ASSERT_EQ(player.ActiveList(), list);
    const struct {
        const char* what;
        bool uiAway, starts;
        bool played;
        std::vector<std::string> calls;
    } kStarts[] = {
        {"the interface shown", false, true, true, {"list view rebound"}},
        {"the interface away", true, true, true, {}},
        {"a start without a sound", false, false, false, {}},
    };
    int32_t entry = 0;
    for (const auto& c : kStarts) {
        SCOPED_TRACE(c.what);
        player.Ports().SetInterfaceSuspended(c.uiAway);
        ports->entryStarts = c.starts;
        ports->calls.clear();
        const CPlayer::SListPosition place{0, ++entry};
        EXPECT_EQ(player.PlayListEntry(list, &place), c.played);
        EXPECT_EQ(ports->calls, c.calls);
        oxautil::EventObject* play =
            posts::TakeFirstQueued(player.GetTaskQueue(), kTaskExecuteCommand);
        EXPECT_EQ(play != nullptr, c.played);
        if (play != nullptr) ReleaseTask(play);
    }
    player.Ports().SetInterfaceSuspended(false);
}

}  // namespace
}  // namespace ovix::mp
