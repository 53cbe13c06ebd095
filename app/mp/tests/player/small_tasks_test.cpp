// The player's small services as decision tables: haptic feedback posts one
// pulse for a burst of presses and none while the interface is suspended or
// the option is off; the news feed is fetched only after more than a day;
// a news feed waits replaced, and its notice opens the news only while the
// store holds items; the library sweep waits a second after the last
// request; a tempo-list
// change goes as a tempo result; an empty share path shares nothing and
// shows nothing. On the real GUI, the front dialog closes first (asked
// directly or by the platform's back command) and a suspended interface
// closes none; the main screen's widgets, on the dialog stack too, are
// neither counted as open dialogs nor closed as the front one.
#include "player/small_tasks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "headless_gui_fixture.h"
#include "kestrov/testing.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixgfx/gui.h"
#include "player/app_entry.h"
#include "player/platform_callbacks.h"
#include "player/player.h"
#include "player/player_commands.h"
#include "player/player_posts.h"
#include "player/task_queue.h"
#include "player/task_release.h"
#include "player/task_types.h"
#include "player/ui_hosts.h"
#include "services/global_services.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/window_data.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {
namespace {

std::vector<int32_t> g_vibrations;
void RecordVibration(int32_t value) { g_vibrations.push_back(value); }

std::vector<std::string> g_shared;
void RecordShare(const char* paths, const char* mime) {
    g_shared.push_back(std::string(paths) + " " + (mime != nullptr ? mime : "-"));
}

class SmallTasks : public ::testing::Test {
protected:
    void SetUp() override {
        online::InstallGlobalServiceFactories();
        util::MakeGlobalServices();
        player = std::make_unique<CPlayer>();
        g_vibrations.clear();
        g_shared.clear();
        SetPlatformCallback(kCallbackVibrate, reinterpret_cast<PlatformCallback>(&RecordVibration));
        SetPlatformCallback(kCallbackShareFiles, reinterpret_cast<PlatformCallback>(&RecordShare));
    }
    void TearDown() override {
        SetPlatformCallback(kCallbackVibrate, nullptr);
        SetPlatformCallback(kCallbackShareFiles, nullptr);
        player->DiscardAllTasks();
        player.reset();
        util::DeleteGlobalServices();
        for (uint32_t s = 0; s < util::kGlobalServiceCount; ++s)
            util::SetGlobalServiceFactory(static_cast<util::EGlobalService>(s), nullptr);
    }
    std::vector<oxautil::EventObject*> Take(uint32_t type) {
        std::vector<oxautil::EventObject*> taken;
        while (oxautil::EventObject* task = posts::TakeFirstQueued(player->GetTaskQueue(), type))
            taken.push_back(task);
        return taken;
    }
    std::vector<oxautil::EventObject*> Jobs(uint32_t type) {
        oxautil::EventQueue& queue = online::GetTaskProcessor()->Queue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        oxautil::EventQueue::event_list found;
        queue.collect(type, found);
        return {found.begin(), found.end()};
    }
    std::unique_ptr<CPlayer> player;
};

TEST_F(SmallTasks, PressesInABurstVibrateOnceAndASuspendedInterfaceNever) {
    struct SCase {
        bool option;
        bool suspended;
        int presses;
        size_t pulses;
    };
    const SCase cases[] = {
        {true, false, 1, 1}, {true, false, 2, 1},  // the second press replaces the waiting pulse
        {true, false, 5, 1}, {true, true, 3, 0},  {false, false, 2, 0},
    };
    player->settings.VibratorDur = 35;
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.option << " " << c.suspended << " " << c.presses);
        g_vibrations.clear();
        player->vibrator = c.option;
        player->uiSuspended = c.suspended;
        for (int i = 0; i < c.presses; ++i) player->HapticFeedback();
        const std::vector<oxautil::EventObject*> queued = Take(kTaskHaptic);
        ASSERT_EQ(queued.size(), c.pulses);
        for (oxautil::EventObject* task : queued) {
            EXPECT_EQ(task->delay, 16u);
            player->RunTask(task);
            ReleaseTask(task);
        }
        EXPECT_EQ(g_vibrations, std::vector<int32_t>(c.pulses, 35));
    }
}

TEST_F(SmallTasks, TheNewsFeedIsFetchedOnlyAfterMoreThanADay) {
    struct SCase {
        int64_t last;
        int64_t now;
        bool due;
    };
    const SCase cases[] = {
        {1700000000, 1700000000, false},
        {1700000000, 1700000000 + 86399, false},
        {1700000000, 1700000000 + 86400, false},
        {1700000000, 1700000000 + 86401, true},
        {0, 1700000000, true},  // never fetched
    };
    for (const SCase& c : cases)
        EXPECT_EQ(small_tasks::NewsFetchDue(c.last, c.now), c.due) << c.last << " " << c.now;
    // A store never fetched asks; asking again replaces the waiting job.
    EXPECT_TRUE(player->PostNewsFetchIfDue());
    EXPECT_TRUE(player->PostNewsFetchIfDue());
    EXPECT_EQ(Jobs(kBgNewsFeed).size(), 1u);
}

TEST_F(SmallTasks, AFeedWaitsReplacedAndItsNoticeOpensTheNewsOnlyWithItems) {
    player->PostNewsFeed("<feed>old</feed>");
    player->PostNewsFeed("<feed>new</feed>");
    std::vector<oxautil::EventObject*> feeds = Take(kTaskNewsFeed);
    ASSERT_EQ(feeds.size(), 1u);
    const auto* feed = TaskPayload<STaskPayload<kTaskNewsFeed>>(feeds[0]);
    ASSERT_NE(feed, nullptr);
    ASSERT_NE(feed->text, nullptr);
    EXPECT_EQ(*feed->text, "<feed>new</feed>");
    // A feed that gives the store no item brings no notice.
    player->RunTask(feeds[0]);
    ReleaseTask(feeds[0]);
    EXPECT_TRUE(Take(kTaskNewsNotice).empty());

    struct SCase {
        bool later;
        uint32_t delay;
    };
    for (const SCase& c : {SCase{false, 10000}, SCase{true, 3600000}}) {
        player->PostNewsNotice(!c.later);
        player->PostNewsNotice(c.later);  // replaces the first
        const std::vector<oxautil::EventObject*> notices = Take(kTaskNewsNotice);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0]->delay, c.delay);
        ReleaseTask(notices[0]);
    }
    // The notice opens the "NEWS" explanation only while the store holds an item.
    for (const int32_t items : {0, 2}) {
        SCOPED_TRACE(items);
        player->newsItems = items;
        player->PostNewsNotice(false);
        const std::vector<oxautil::EventObject*> notices = Take(kTaskNewsNotice);
        ASSERT_EQ(notices.size(), 1u);
        player->RunTask(notices[0]);
        ReleaseTask(notices[0]);
        const std::vector<oxautil::EventObject*> named = Take(kTaskNamedCommand);
        ASSERT_EQ(named.size(), items > 0 ? 1u : 0u);
        for (oxautil::EventObject* task : named) {
            SNamedCommandArgs args;
            ASSERT_TRUE(GetTaskArgs<kTaskNamedCommand>(task, args));
            ASSERT_NE(args.name, nullptr);
            EXPECT_STREQ(args.name, "NEWS");
            ReleaseTask(task);
        }
    }
}

TEST_F(SmallTasks, TheLibrarySweepWaitsASecondAfterTheLastRequest) {
    player->PostOrphanCleanup();
    player->PostOrphanCleanup();
    const std::vector<oxautil::EventObject*> jobs = Jobs(kBgRemoveOrphans);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->delay, 1000u);
}

TEST_F(SmallTasks, ATempoListChangeGoesAsATempoResult) {
    struct SCase {
        bool removed;
        bool added;
        uint8_t addedByte;
    };
    const SCase cases[] = {{false, true, 1}, {true, false, 0}, {true, true, 0}, {false, false, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.removed << " " << c.added);
        player->PostBpmListUpdate(77, c.removed, c.added, 128);
        const std::vector<oxautil::EventObject*> queued = Take(kTaskAnalysisResult);
        ASSERT_EQ(queued.size(), 1u);
        const auto* payload = TaskPayload<STaskPayload<kTaskAnalysisResult>>(queued[0]);
        ASSERT_NE(payload, nullptr);
        // Track id, the result kind (0: tempo), the added byte, the tempo.
        uint64_t track = 0;
        int32_t tempo = 0;
        std::memcpy(&track, payload->args, sizeof track);
        std::memcpy(&tempo, payload->args + 12, sizeof tempo);
        EXPECT_EQ(track, 77u);
        EXPECT_EQ(static_cast<uint8_t>(payload->args[8]), 0u);
        EXPECT_EQ(static_cast<uint8_t>(payload->args[9]), c.addedByte);
        EXPECT_EQ(tempo, 128);
        ReleaseTask(queued[0]);
    }
}

TEST_F(SmallTasks, AnEmptySharePathSharesNothingAndShowsNothing) {
    player->ShareFile("", "share");
    player->ShareFile(nullptr, nullptr);
    EXPECT_TRUE(g_shared.empty());
    EXPECT_TRUE(Take(kTaskToast).empty());
    // A real file goes to the platform with its type, and the toast shows.
    kestrov::testing::TempDir dir("small-tasks-share");
    ASSERT_TRUE(dir.ok());
    const std::string song = dir.File("-x song.flac");
    std::ofstream(song) << "fLaC";
    player->ShareFile(song.c_str(), nullptr);
    ASSERT_EQ(g_shared.size(), 1u);
    EXPECT_EQ(g_shared[0].rfind(song + " audio/", 0), 0u) << g_shared[0];
    const std::vector<oxautil::EventObject*> toasts = Take(kTaskToast);
    EXPECT_EQ(toasts.size(), 1u);
    for (oxautil::EventObject* task : toasts) ReleaseTask(task);
}

class PlainDialog : public IListViewDialog {
public:
    explicit PlainDialog(std::string id) : id_(std::move(id)) { SetWindowData(new Data(), 0); }
    struct Data : IGUIWindowData {};
    bool CreateWindow() override { return InitWindow(id_.c_str(), nullptr, nullptr, nullptr); }

private:
    std::string id_;
};

class FrontDialog : public testing::HeadlessGuiTest {
protected:
    FrontDialog() : HeadlessGuiTest("front_dialog") {}
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player->guiRoot->UpdateWindows(16);
    }
    bool Open(const char* id) { return player->guiRoot->FindWindow(id) != nullptr; }
};

TEST_F(FrontDialog, TheNewestDialogClosesFirstAndNoneWhileSuspended) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    EXPECT_FALSE(player->CloseFrontDialog()) << "no dialog";
    ASSERT_NE(nullptr, ShowDialog(new PlainDialog("FRONT-A")));
    ASSERT_NE(nullptr, ShowDialog(new PlainDialog("FRONT-B")));
    player->uiSuspended = true;
    EXPECT_FALSE(player->CloseFrontDialog());
    Frames(2);
    EXPECT_TRUE(Open("FRONT-A"));
    EXPECT_TRUE(Open("FRONT-B"));
    player->uiSuspended = false;
    EXPECT_TRUE(player->CloseFrontDialog());
    Frames(2);
    EXPECT_TRUE(Open("FRONT-A"));
    EXPECT_FALSE(Open("FRONT-B"));
    // The platform's back command (9) closes the front one too.
    posts::SPost back = posts::CommandPost({commands::kBackNavigation, 0, 0, 0, 0}, 0);
    player->ExecuteCommand(back.task);
    ReleaseTask(back.task);
    Frames(2);
    EXPECT_FALSE(Open("FRONT-A"));
    EXPECT_FALSE(player->CloseFrontDialog()) << "all closed";
}

// The main screen's widgets keep dialog stack entries too (the spectrum
// page does), but they lie under every dialog: a window the player records
// as one of them is not counted as open and not closed as the front one,
// whether it is newer on the stack than the dialog or older. The clock, a
// full-screen window of its own, is not one of them.
TEST_F(FrontDialog, TheMainScreensWidgetsAreNeitherCountedNorClosed) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    Frames(2);
    std::string atRest;
    for (gfx::IGUIWindow* window : player->guiRoot->GetWindows())
        if (!window->IsClosing()) atRest += std::string(window->GetName()) + " ";
    EXPECT_EQ(0, player->CountOpenDialogs()) << "the main screen at rest: " << atRest;

    using Record = void (*)(IDialogWindow*);
    struct SCase {
        const char* name;
        Record record;
        bool widget;  // one of the main screen's own
        bool newer;   // opened after the dialog
    };
    const Record spectrum = [](IDialogWindow* w) { ui::WidgetHost().SetSpectrumWidget(w); };
    const Record gain = [](IDialogWindow* w) { ui::WidgetHost().SetGainWidget(w); };
    const Record category = [](IDialogWindow* w) { ui::WidgetHost().SetTrackCategoryWidget(w); };
    const Record clock = [](IDialogWindow* w) { ui::WidgetHost().SetClockWidget(w); };
    const SCase cases[] = {
        {"spectrum, newer", spectrum, true, true}, {"spectrum, older", spectrum, true, false},
        {"gain, newer", gain, true, true},         {"track category, newer", category, true, true},
        {"clock, newer", clock, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        IDialogWindow* other = nullptr;
        if (!c.newer) other = ShowDialog(new PlainDialog("FRONT-W"));
        ASSERT_NE(nullptr, ShowDialog(new PlainDialog("FRONT-A")));
        if (c.newer) other = ShowDialog(new PlainDialog("FRONT-W"));
        ASSERT_NE(nullptr, other);
        c.record(other);
        Frames(2);
        ASSERT_NE(nullptr, ui::PlayerDialogStack().Top());
        EXPECT_EQ(c.newer ? "FRONT-W" : "FRONT-A", ui::PlayerDialogStack().Top()->windowId);
        EXPECT_EQ(1, player->CountOpenDialogs());
        EXPECT_TRUE(player->HasOpenDialogs());
        EXPECT_TRUE(player->CloseFrontDialog());
        Frames(2);
        // A widget stays and the dialog goes; the clock goes first.
        EXPECT_EQ(c.widget, Open("FRONT-A") == false);
        EXPECT_EQ(c.widget, Open("FRONT-W"));
        if (c.widget) {
            EXPECT_EQ(0, player->CountOpenDialogs()) << "only the widget is left";
            EXPECT_FALSE(player->CloseFrontDialog());
            Frames(2);
            EXPECT_TRUE(Open("FRONT-W"));
            other->Close(true);
        } else {
            EXPECT_EQ(1, player->CountOpenDialogs()) << "the dialog is left";
            EXPECT_TRUE(player->CloseFrontDialog());
        }
        c.record(nullptr);
        Frames(2);
        EXPECT_FALSE(Open("FRONT-A"));
        EXPECT_FALSE(Open("FRONT-W"));
        EXPECT_EQ(0, player->CountOpenDialogs());
        EXPECT_FALSE(player->HasOpenDialogs());
    }
    // A suspended interface has no windows over its main screen.
    ASSERT_NE(nullptr, ShowDialog(new PlainDialog("FRONT-A")));
    player->uiSuspended = true;
    EXPECT_EQ(0, player->CountOpenDialogs());
    EXPECT_FALSE(player->HasOpenDialogs());
    player->uiSuspended = false;
    EXPECT_TRUE(player->HasOpenDialogs());
}

}  // namespace
}  // namespace ovix::mp
