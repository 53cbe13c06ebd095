// The player's small services as decision tables: haptic feedback posts one
// pulse for a burst of presses and none while the interface is suspended or
// the option is off; the news feed is fetched only after more than a day,
// and one that trickles in ends at the stop's mark, handing nothing on;
// a news feed waits replaced, and its notice opens the news only while the
// store holds items; the library sweep waits a second after the last
// request; a tempo-list
// change goes as a tempo result; an empty share path shares nothing and
// shows nothing. A change of the network interface choice takes the network
// down, then up again three seconds later; the advert option marks the
// miscellaneous row only when it changes; the own services' event pass waits
// half a second, one for every poster; the recordings folder waits while a
// library source job is queued; the news check asks for a stale feed and
// looks again later; the store link opens the store page; a generated reply
// that cannot be built is marked wrong and not charged. On the real GUI,
// the front dialog closes first (asked directly or by the platform's back
// command) and a suspended interface closes none; the main screen's
// widgets, on the dialog stack too, are neither counted as open dialogs nor
// closed as the front one; the playing-now card closes on request.
#include "player/core/small_tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/recorder/recorder.h"
#include "directory_fake.h"
#include "fs/install.h"
#include "headless_gui_fixture.h"
#include "kestrov/testing.h"
#include "online/install.h"
#include "online/news_feed.h"
#include "online/remote_console.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixgfx/gui.h"
#include "player/core/core_part_data.h"
#include "player/core/player_commands.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/ui_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "services/global_services.h"
#include "settings/setting_areas.h"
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

// A feed address the fetch would read (nothing is served there: the tests
// only look at what is queued).
constexpr const char* kFeedUrl = "http://127.0.0.1:9/download/app/feed.xml";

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
    player->MutableSettings().VibratorDur = 35;
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.option << " " << c.suspended << " " << c.presses);
        g_vibrations.clear();
        player->StoreVibrator(c.option);
        player->SetInterfaceSuspended(c.suspended);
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
    // Without a feed address, or with one that is no web address, nothing
    // is asked for.
    for (const char* url : {"", "file:///etc/passwd", "smb://host/feed.xml"}) {
        player->MutableRowValues().NewsFeedUrl = url;
        EXPECT_FALSE(player->PostNewsFetchIfDue()) << url;
        EXPECT_TRUE(Jobs(kBgNewsFeed).empty()) << url;
    }
    // A store never fetched asks; asking again replaces the waiting job.
    player->MutableRowValues().NewsFeedUrl = kFeedUrl;
    EXPECT_TRUE(player->PostNewsFetchIfDue());
    EXPECT_TRUE(player->PostNewsFetchIfDue());
    EXPECT_EQ(Jobs(kBgNewsFeed).size(), 1u);
}

// A feed sent a byte a second (the radio directories' fake serves one on
// 127.0.0.1): the stop's shutting-down mark ends its download at once, so
// the processor's stop does not wait for it, and nothing is handed on.
TEST_F(SmallTasks, TheStopEndsAFeedThatTricklesIn) {
    const fakes::CDirectoryFake fake;
    ASSERT_TRUE(fake.Started());
    ::ovix::mp::fs::InstallMediaSources();
    player->MutableRowValues().NewsFeedUrl = fake.Url("/slow/yp.xml");
    ASSERT_TRUE(player->PostNewsFetch(0));
    CTaskProcessor* processor = online::GetTaskProcessor();
    ASSERT_NE(processor, nullptr);
    processor->Start();
    EXPECT_TRUE(fake.WaitForRequests("/slow/", 1));
    util::MarkShuttingDown();
    processor->Stop();
    util::ClearShuttingDown();
    EXPECT_FALSE(fake.SlowDocumentSent());
    EXPECT_TRUE(Take(kTaskNewsFeed).empty());
}

// A feed its server cut off short of its length hands nothing on, however
// it reads: the news kept stay as they were.
TEST_F(SmallTasks, AFeedCutOffByItsServerIsNotRead) {
    const fakes::CDirectoryFake fake;
    ASSERT_TRUE(fake.Started());
    ::ovix::mp::fs::InstallMediaSources();
    player->MutableRowValues().NewsFeedUrl = fake.Url("/short/yp.xml");
    ASSERT_TRUE(player->PostNewsFetch(0));
    CTaskProcessor* processor = online::GetTaskProcessor();
    ASSERT_NE(processor, nullptr);
    processor->Start();
    EXPECT_TRUE(fake.WaitForRequests("/short/", 1));
    processor->Stop();
    EXPECT_TRUE(Take(kTaskNewsFeed).empty());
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
    CNewsFeed* news = online::GetNewsFeed();
    ASSERT_NE(news, nullptr);
    for (const int32_t items : {0, 2}) {
        SCOPED_TRACE(items);
        std::string feed = "<feed>";
        for (int32_t i = 0; i < items; ++i)
            feed += "<item id='" + std::to_string(i) + "' target='all' platform='all'/>";
        news->Parse(feed + "</feed>", false, "en", 1);
        player->PostNewsNotice(false);
        const std::vector<oxautil::EventObject*> notices = Take(kTaskNewsNotice);
        ASSERT_EQ(notices.size(), 1u);
        player->RunTask(notices[0]);
        ReleaseTask(notices[0]);
        EXPECT_EQ(player->CorePart().NewsItems(), items);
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

// The frame clock the network test drives (ms).
uint64_t g_now = 1000000;
uint64_t DrivenClock() { return g_now; }

TEST_F(SmallTasks, ALanOptionChangeTakesTheNetworkDownThenUpAgain) {
    struct SCase {
        bool networkUp;
        bool value;                    // the option starts off
        std::vector<int32_t> reports;  // reachability words, in queue order
    };
    const SCase cases[] = {
        {true, true, {0, 1}},
        {false, true, {0}},  // unreachable already: it stays so
        {true, false, {}},   // unchanged: nothing
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.networkUp << " " << c.value);
        player->MutableSettings().NetPreferDirect = false;
        player->TakeReachabilityReport(c.networkUp, false);
        player->SetLanOption(c.value);
        EXPECT_EQ(player->Settings().NetPreferDirect, c.value);
        const std::vector<oxautil::EventObject*> queued = Take(kTaskReachability);
        ASSERT_EQ(queued.size(), c.reports.size());
        for (size_t i = 0; i < queued.size(); ++i) {
            SWifiStateArgs args{-1};
            ASSERT_TRUE(GetTaskArgs<kTaskReachability>(queued[i], args));
            EXPECT_EQ(args.reachable, c.reports[i]);
            EXPECT_EQ(queued[i]->delay, c.reports[i] == 0 ? 0u : 3000u);
            ReleaseTask(queued[i]);
        }
    }
    // Under the frame clock: the network goes down in the next frame and
    // comes back three seconds later, not before.
    player->CorePart().SetFrameClock(&DrivenClock);
    player->CorePart().RestartFrameClock(g_now);
    player->MutableSettings().OptNetwork = true;
    player->MutableSettings().NetPreferDirect = false;
    player->TakeReachabilityReport(true, false);
    player->CorePart().NoteNetworkAvailable(true);
    player->SetPreferDirect(true);
    EXPECT_TRUE(player->Settings().NetPreferDirect);
    struct SStep {
        uint32_t ms;
        bool up;
    };
    for (const SStep step : {SStep{16, false}, SStep{2900, false}, SStep{100, true}}) {
        g_now += step.ms;
        player->OnFrame();
        EXPECT_EQ(player->NetworkAvailable(), step.up) << "after " << step.ms << " ms";
    }
    EXPECT_TRUE(player->NetworkReachable());
    EXPECT_TRUE(Take(kTaskReachability).empty());
}

TEST_F(SmallTasks, TheAdvertOptionMarksTheMiscRowOnlyWhenItChanges) {
    struct SCase {
        bool before;
        bool value;
        bool marked;
    };
    const SCase cases[] = {
        {false, true, true}, {true, false, true}, {true, true, false}, {false, false, false}};
    const uint32_t misc = 1u << settings::kAreaMisc;
    EXPECT_EQ(misc, 0x100000u);
    for (const SCase& c : cases) {
        for (const bool byOldName : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.before << " " << c.value << " " << byOldName);
            player->MutableRowValues().ShowAdverts = c.before;
            player->TakeDirtyAreas();
            if (byOldName)
                player->SetShowAdverts(c.value);
            else
                player->SetNewsOption(c.value);
            EXPECT_EQ(player->RowValues().ShowAdverts, c.value);
            EXPECT_EQ(player->DirtyAreas(), c.marked ? misc : 0u);
        }
    }
}

TEST_F(SmallTasks, EveryOwnServiceRequestWaitsInOneEventPassHalfASecondOn) {
    player->PostUpnpCheck();
    player->PostOwnDeviceEvent();
    player->PostSendUpnpEvents();
    player->PostServiceEventFlush();
    const std::vector<oxautil::EventObject*> queued = Take(kTaskOwnDeviceEvent);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->delay, 500u);
    const auto* payload = TaskPayload<STaskPayload<kTaskOwnDeviceEvent>>(queued[0]);
    ASSERT_NE(payload, nullptr);
    EXPECT_TRUE(payload->body == BodyOf<&CPlayer::OwnDeviceEventTask>);
    player->RunTask(queued[0]);
    ReleaseTask(queued[0]);
}

// The recorder's side as the recordings folder's refresh reaches it: the
// library holds a source over the folder, which the refresh asks for.
class CRefreshCountingRecorderHost : public IRecorderHost {
public:
    std::vector<sfx::SAudioDeviceInfo> InputDevices() override { return {}; }
    std::vector<SRecorderSource> LibrarySources() override {
        return {{5, kRecordingsFolder, false, false}};
    }
    uint32_t CreateLibrarySource(const std::string&, const char*) override { return 0; }
    void RefreshSource(uint32_t source) override { refreshed.push_back(source); }
    void RecordStateChanged() override {}
    void RecordFailed() override {}
    void RecorderSettingsChanged() override {}
    void Log(const std::string&) override {}
    std::vector<uint32_t> refreshed;
};

TEST_F(SmallTasks, TheRecordingsFolderWaitsWhileALibrarySourceJobIsQueued) {
    CRefreshCountingRecorderHost host;
    CRecorder recorder(host);
    CRecorder* before = CRecorder::Instance();
    CRecorder::SetInstance(&recorder);
    CTaskProcessor* processor = online::GetTaskProcessor();
    ASSERT_NE(processor, nullptr);
    for (const uint32_t type :
         {kBgNewSource, kBgDeleteSource, kBgRefreshSources, kBgRescanSource, kBgUpdateSource}) {
        SCOPED_TRACE(type);
        SEmptyTask record;
        processor->Post(NewTask(type, record));
        player->RefreshRecordingsSource();
        EXPECT_TRUE(host.refreshed.empty());
        while (oxautil::EventObject* job = posts::TakeFirstQueued(processor->Queue(), type))
            CTaskProcessor::ReleaseTask(job);
    }
    // Another job does not hold it back.
    SEmptyTask record;
    processor->Post(NewTask(kBgRemoveOrphans, record));
    player->RefreshRecordingsSource();
    EXPECT_EQ(host.refreshed, std::vector<uint32_t>{5});
    CRecorder::SetInstance(before);
}

TEST_F(SmallTasks, AGeneratedReplyIsBuiltOrMarkedWrongAndOnlyASoundOneIsCharged) {
    // The charge is a cost command queued for the console service (no
    // console is set up here, so it stays queued).
    CRConsoleMgr* console = online::GetRConsoleMgr();
    ASSERT_NE(console, nullptr);
    console->Commands().Clear();
    const std::string wrong =
        "Gen AI: got wrongly structured reply from AI engine, inform the developer!";
    struct SCase {
        int32_t kind;
        bool valid;
        const char* received;  // null: no document
        bool wrongText;
        bool charged;  // the cost reported
    };
    // A preset without bands is refused, a playlist reply without
    // "track_ids" too; a kind without a builder keeps its reply.
    const SCase cases[] = {
        {1, true, R"({"name":"Warm","preamp":-2,"bands":[]})", true, false},
        {2, true, R"({"name":"Room","preamp":0,"bands":[]})", true, false},
        {0, true, R"({"tracks":[3,5]})", true, false},
        {0, true, "not a document", true, false},
        {1, true, nullptr, true, false},
        {1, false, R"({"name":"Warm"})", false, false},
        {0, true, R"({"track_ids":[3,5]})", false, true},
        {5, true, nullptr, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.valid << " "
                                          << (c.received != nullptr ? c.received : "-"));
        STaskPayload<kTaskGenAiReply>* payload = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskGenAiReply>(BodyOf<&CPlayer::GenAiReplyTask>, &payload);
        payload->reply = new SGenReply;
        payload->reply->text = "the reply";
        payload->reply->costs[0] = 3;
        payload->reply->costs[1] = 4;
        if (c.received != nullptr) {
            payload->reply->detail = new SGenReplyDetail;
            payload->reply->detail->text = c.received;
        }
        std::memcpy(payload->args, &c.kind, sizeof c.kind);
        payload->args[4] = std::byte{c.valid ? uint8_t{1} : uint8_t{0}};
        player->TakeDirtyAreas();
        const size_t queued = console->Commands().Size();
        player->RunTask(task);
        EXPECT_EQ(payload->reply->text, c.wrongText ? wrong : std::string("the reply"));
        EXPECT_EQ(player->DirtyAreas(), 0u) << "no preset was added";
        EXPECT_EQ(console->Commands().Size(), queued + (c.charged ? 1 : 0));
        ReleaseTask(task);
    }
    console->Commands().Clear();
    // The menus' request: no reply, kind 0, the second replacing the first.
    player->OpenGenAi();
    player->OpenGenAi();
    const std::vector<oxautil::EventObject*> opens = Take(kTaskGenAiReply);
    ASSERT_EQ(opens.size(), 1u);
    const auto* open = TaskPayload<STaskPayload<kTaskGenAiReply>>(opens[0]);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->reply, nullptr);
    EXPECT_EQ(opens[0]->delay, 0u);
    for (const std::byte b : open->args) EXPECT_EQ(b, std::byte{0});
    player->RunTask(opens[0]);  // the window's dialog is not registered: nothing opens
    ReleaseTask(opens[0]);
}

// Stands in for the GUI root: the news check only asks whether there is one.
alignas(std::max_align_t) unsigned char g_rootBytes[64] = {};

TEST_F(SmallTasks, TheNewsCheckAsksForAStaleFeedAndLooksAgainLater) {
    struct SCase {
        bool gui;
        bool fetch;
        uint32_t again;
    };
    // Without the interface it comes back soon; with it, a store never
    // fetched asks for the feed and the check comes back ten minutes on.
    const SCase cases[] = {{false, false, 10000}, {true, true, 600000}};
    player->MutableRowValues().NewsFeedUrl = kFeedUrl;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.gui);
        // The stand-in root is never read: a suspended interface has no
        // dialogs open over it.
        player->ScreensPart().GuiRoot().Attach(
            c.gui ? reinterpret_cast<gfx::IGUIManager*>(g_rootBytes) : nullptr);
        player->SetInterfaceSuspended(c.gui);
        player->PostNewsCheck(false);
        std::vector<oxautil::EventObject*> checks = Take(kTaskNewsCheck);
        ASSERT_EQ(checks.size(), 1u);
        player->RunTask(checks[0]);
        ReleaseTask(checks[0]);
        player->ScreensPart().GuiRoot().Drop();
        player->SetInterfaceSuspended(false);
        EXPECT_EQ(Jobs(kBgNewsFeed).size(), c.fetch ? 1u : 0u);
        checks = Take(kTaskNewsCheck);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0]->delay, c.again);
        ReleaseTask(checks[0]);
    }
}

TEST_F(SmallTasks, TheStoreLinkOpensTheStorePage) {
    EXPECT_TRUE(Jobs(kBgOpenExternalUrl).empty());
    oxautil::EventObject* task = MakeTaskOf<kTaskStoreLink>(BodyOf<&CPlayer::StoreLinkTask>);
    player->RunTask(task);
    ReleaseTask(task);
    EXPECT_EQ(Jobs(kBgOpenExternalUrl).size(), 1u);
    // Without an address there is nothing to open.
    player->CorePart().SetStoreUrl("");
    task = MakeTaskOf<kTaskStoreLink>(BodyOf<&CPlayer::StoreLinkTask>);
    player->RunTask(task);
    ReleaseTask(task);
    EXPECT_EQ(Jobs(kBgOpenExternalUrl).size(), 1u);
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
        for (int i = 0; i < n; ++i) player->GuiRoot()->UpdateWindows(16);
    }
    bool Open(const char* id) { return player->GuiRoot()->FindWindow(id) != nullptr; }
};

TEST_F(FrontDialog, TheNewestDialogClosesFirstAndNoneWhileSuspended) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    EXPECT_FALSE(player->CloseFrontDialog()) << "no dialog";
    ASSERT_NE(nullptr, ShowDialog(new PlainDialog("FRONT-A")));
    ASSERT_NE(nullptr, ShowDialog(new PlainDialog("FRONT-B")));
    player->SetInterfaceSuspended(true);
    EXPECT_FALSE(player->CloseFrontDialog());
    Frames(2);
    EXPECT_TRUE(Open("FRONT-A"));
    EXPECT_TRUE(Open("FRONT-B"));
    player->SetInterfaceSuspended(false);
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

TEST_F(FrontDialog, TheOverlayCardClosesOnRequest) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    player->ClosePopupAndOverlay();  // none open: nothing
    // A plain dialog in the card's slot (the card itself needs the
    // program's fonts); the slot is the player's only way to it.
    IDialogWindow* card = ShowDialog(new PlainDialog("INFO-WIDGET"));
    ASSERT_NE(nullptr, card);
    ASSERT_NE(nullptr, ShowDialog(new PlainDialog("FRONT-A")));
    ui::WidgetHost().SetPlayingNowWidget(card);
    Frames(2);
    ASSERT_TRUE(Open("INFO-WIDGET"));
    player->ClosePopupAndOverlay();
    Frames(2);
    ui::WidgetHost().SetPlayingNowWidget(nullptr);
    EXPECT_FALSE(Open("INFO-WIDGET"));
    EXPECT_TRUE(Open("FRONT-A")) << "only the card";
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
    for (gfx::IGUIWindow* window : player->GuiRoot()->GetWindows())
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
    player->SetInterfaceSuspended(true);
    EXPECT_EQ(0, player->CountOpenDialogs());
    EXPECT_FALSE(player->HasOpenDialogs());
    player->SetInterfaceSuspended(false);
    EXPECT_TRUE(player->HasOpenDialogs());
}

}  // namespace
}  // namespace ovix::mp
