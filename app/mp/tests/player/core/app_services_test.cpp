// The suspend, resume, network-state and USB services as decision tables:
// the idle poll, the resume after a long or short suspension, the network
// state's checks and event, the merges of the network-output update and the
// network-state job, the USB re-open post (also as the driver session's
// answer to a device report), and dropping the load follow-ups.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixnet/address.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/core/ftp_share.h"
#include "player/core/player_posts.h"
#include "player/host/screens_part_data.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "services/driver_session.h"
#include "services/global_services.h"

namespace ovix::mp {
namespace {

// The tests' frame clock stands still at this value, so times derived from it are exact. A
// suspension of 60001 ms, for example, is set up as a start at 5000000 - 60001 = 4939999.
uint64_t g_servicesNow = 5000000;
uint64_t ServicesClock() { return g_servicesNow; }

// The bus callback gets no test object, so the events land in a global. It stores copies of the
// arguments, which can be read after the callback returns. It outlives each test and must be
// cleared before events are counted.
std::vector<SEventArg> g_networkEvents;
void OnNetworkEvent(void*, const void* argument) {
    g_networkEvents.push_back(*static_cast<const SEventArg*>(argument));
}

// The network-state job's payload as the processor holds it.
struct SNetJob {
    // NetJob() casts the event's untyped payload straight to this struct, so the order and types
    // of the fields must match what the processor stores. A difference would compile and read the
    // wrong bytes.
    STaskHead head;
    uint8_t force;
    uint8_t optionA;
    uint8_t optionB;
};

class AppServicesTest : public ::testing::Test {
protected:
    // The factories are installed before the services are made, and the player comes after both.
    // The settings switch the network option on, because without it no network-state check is
    // queued at all. The event list is emptied before the subscription, so that each test counts
    // only its own events.
    void SetUp() override {
        online::InstallGlobalServiceFactories();
        util::MakeGlobalServices();
        player = std::make_unique<CPlayer>();
        player->CorePart().SetFrameClock(&ServicesClock);
        player->CorePart().RestartFrameClock(g_servicesNow);
        player->MutableSettings().OptNetwork = true;
        g_networkEvents.clear();
        player->SubscribeOnBus("DEVENT_TYPE__NETWORK_STATE", &OnNetworkEvent);
    }
    // The reverse order of SetUp: the player goes while the global services still exist, then the
    // services, then each factory is set back to null so that none carries over into the next
    // test.
    void TearDown() override {
        player.reset();
        util::DeleteGlobalServices();
        for (uint32_t s = 0; s < util::kGlobalServiceCount; ++s)
            util::SetGlobalServiceFactory(static_cast<util::EGlobalService>(s), nullptr);
    }

    // Lists the queued tasks of one type without taking them off, so repeated calls see the same
    // tasks. The queue keeps them and the lock ends on return, so the pointers hold only until the
    // test runs, drops or replaces those tasks.
    std::vector<oxautil::EventObject*> Queued(uint32_t type) {
        oxautil::EventQueue& queue = player->GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        oxautil::EventQueue::event_list found;
        queue.collect(type, found);
        return {found.begin(), found.end()};
    }
    // The same look for the online task processor's queue, which holds the background jobs. Tasks
    // for the player's main thread are not found here but through Queued().
    std::vector<oxautil::EventObject*> Jobs(uint32_t type) {
        oxautil::EventQueue& queue = online::GetTaskProcessor()->Queue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        oxautil::EventQueue::event_list found;
        queue.collect(type, found);
        return {found.begin(), found.end()};
    }
    // Takes the one queued posted call off the queue and runs it.
    void RunQueuedCall() {
        oxautil::EventQueue& queue = player->GetTaskQueue();
        oxautil::EventObject* call = nullptr;
        {
            // The lock covers only the search and the unlinking. It must be gone before RunTask,
            // because the call may post to this same queue, as the USB report does with its
            // re-open.
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
            oxautil::EventQueue::event_list found;
            queue.collect(kTaskCall, found);
            // A failing ASSERT leaves only this helper, not the test that called it. The test goes
            // on with the failure recorded and the call not run.
            ASSERT_EQ(1u, found.size());
            call = found.front();
            queue.unlink(call);
        }
        player->RunTask(call);
        player->ReleaseTask(call);
    }
    // Returns a copy, so the job may leave the queue afterwards. The count is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value. With no job queued the
    // result is all zeros.
    SNetJob NetJob() {
        const std::vector<oxautil::EventObject*> jobs = Jobs(kBgNetStateCheck);
        EXPECT_EQ(1u, jobs.size());
        SNetJob job{};
        if (!jobs.empty()) job = *static_cast<SNetJob*>(jobs.front()->event_data);
        return job;
    }

    std::unique_ptr<CPlayer> player;
};

TEST_F(AppServicesTest, ThePollIsIdleOnlyWhenNothingPlaysOrWaitsToStart) {
    const struct {
        bool playing;
        bool playWhenLoaded;
        int32_t idle;
    } cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}, {true, true, 0}};
    for (const auto& c : cases) {
        player->PlaybackPart().SetPlaying(c.playing);
        player->PlaybackPart().PendingLoad().SetPlayWhenLoaded(c.playWhenLoaded);
        EXPECT_EQ(c.idle, player->PollPlaybackState())
            << "playing " << c.playing << " waiting " << c.playWhenLoaded;
    }
}

TEST_F(AppServicesTest, AResumeAfterMoreThanAMinuteChecksTheNetwork) {
    // The limit is strict: exactly 60000 ms asks for no check, one millisecond more does.
    const struct {
        int64_t suspendedMs;
        size_t checks;
    } cases[] = {{60000, 0}, {60001, 1}, {1000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suspendedMs);
        // The last case expects no job right after the second one queued its check, so the cases
        // depend on Stop() emptying the processor's queue.
        online::GetTaskProcessor()->Stop();
        player->CorePart().SetSuspended(true);
        // Only the time of the suspension is changed here. The sound value already stored is read
        // and passed back as it was.
        player->CorePart().Suspension().NoteSuspended(
            player->CorePart().Suspension().Sound(),
            g_servicesNow - static_cast<uint64_t>(c.suspendedMs));
        player->CorePart().SetIdlePollResult(1);
        // Armed beforehand so that a period of 0 after the resume shows that the timer was
        // stopped. The poll result works the same way: it starts as 1 and must come back as 255,
        // which is neither of the poll's answers 0 and 1.
        player->CorePart().SetTimer(7, {3000, 10});
        player->OnResumeFromSuspend();
        EXPECT_FALSE(player->Suspended());
        EXPECT_EQ(0u, player->CorePart().Suspension().SuspendedAt());
        EXPECT_EQ(255, player->IdlePollResult());
        EXPECT_EQ(0, player->Timer(7).period);
        EXPECT_EQ(c.checks, Jobs(kBgNetStateCheck).size());
        if (c.checks != 0) {
            EXPECT_EQ(1, NetJob().force);
        }
    }
}

// A track of a media server needs the server found again after a
// suspension: the resume asks for the servers a second on; a local track
// asks for nothing.
TEST_F(AppServicesTest, AResumeWithAServersTrackLooksForTheServersAgain) {
    // The local track has to come first. The queue is not emptied between the rounds, so an update
    // posted for the server's track would still be there when the other round expects none.
    for (const bool upnp : {false, true}) {
        SCOPED_TRACE(upnp);
        player->CorePart().SetSuspended(true);
        player->PlaybackPart().Track().upnp = upnp;
        player->OnResumeFromSuspend();
        const std::vector<oxautil::EventObject*> queued = Queued(kTaskNetOutputUpdate);
        ASSERT_EQ(upnp ? 1u : 0u, queued.size());
        if (upnp) {
            SNetOutputUpdateArgs args;
            ASSERT_TRUE(GetTaskArgs<kTaskNetOutputUpdate>(queued.front(), args));
            EXPECT_EQ(kNetUpdateServers, args.bits);
            EXPECT_EQ(1000u, queued.front()->delay);
            EXPECT_EQ(1u, Queued(kTaskNetOutputCheck).size());
        }
    }
}

TEST_F(AppServicesTest, AResumeWhileAwakeOnlyCountsTheActivity) {
    player->CorePart().SetSuspended(false);
    player->CorePart().Rest();
    // Timer 11 is stopped first, so that its period of 3000 afterwards can only come from the
    // counted activity. Timer 2 is set up to show the other effect: its elapsed time goes back to
    // 0.
    player->StopTimer(11);
    player->CorePart().SetIdlePollResult(1);
    player->CorePart().SetTimer(2, {500, 400});
    player->OnResumeFromSuspend();
    EXPECT_FALSE(player->Resting());
    // The activity marks the poll as not idle; the resume itself never ran.
    EXPECT_EQ(0, player->IdlePollResult());
    EXPECT_EQ(0, player->Timer(2).elapsed);
    EXPECT_EQ(3000, player->Timer(11).period);
}

TEST_F(AppServicesTest, TwoNetOutputUpdatesMergeTheirBitsAndKeepTheFirstDelay) {
    player->PostNetOutputUpdate(true, 1);
    // The first post's 1 becomes a delay of 1000 ms. The second post's 5 would be 5000 on the same
    // scale, but it adds only its bits to the waiting task and does not move it back.
    player->PostNetOutputUpdate(false, 5);
    const std::vector<oxautil::EventObject*> queued = Queued(kTaskNetOutputUpdate);
    ASSERT_EQ(1u, queued.size());
    SNetOutputUpdateArgs args;
    ASSERT_TRUE(GetTaskArgs<kTaskNetOutputUpdate>(queued.front(), args));
    EXPECT_EQ(12u, args.bits);
    EXPECT_EQ(1000u, queued.front()->delay);
}

TEST_F(AppServicesTest, TheNetworkStateCheckMergesItsRequests) {
    // A second request merges into the waiting job: force is set if either asked for it, while A
    // and B survive only if both had them. In the last row the unforced job holds 0, 1, 0 and the
    // request 1, 0, 1 arrives, which gives 1, 0, 0. The delay stays the first one's 2500. An
    // unforced request turns A on by itself and queues nothing when the update delay is 0.
    const struct {
        const char* name;
        int32_t updateDelay;
        bool first[3];   // force, option A, option B
        bool second[3];  // a second request, when `twice`
        bool twice;
        size_t jobs;
        SNetJob expected;
        uint32_t delay;
    } cases[] = {
        {"unforced without a delay", 0, {false, false, false}, {}, false, 0, {}, 0},
        {"unforced with a delay", 2500, {false, false, false}, {}, false, 1, {{}, 0, 1, 0}, 2500},
        {"forced", 0, {true, false, false}, {}, false, 1, {{}, 1, 0, 0}, 1000},
        {"forced, A both times",
         0,
         {true, true, true},
         {true, true, false},
         true,
         1,
         {{}, 1, 1, 0},
         1000},
        {"forced, A only first",
         0,
         {true, true, false},
         {true, false, false},
         true,
         1,
         {{}, 1, 0, 0},
         1000},
        {"unforced then forced",
         2500,
         {false, false, false},
         {true, false, true},
         true,
         1,
         {{}, 1, 0, 0},
         2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        online::GetTaskProcessor()->Stop();
        player->MutableSettings().NetSrcUpdDelay = c.updateDelay;
        player->PostNetStateCheck(c.first[0], c.first[1], c.first[2]);
        if (c.twice) player->PostNetStateCheck(c.second[0], c.second[1], c.second[2]);
        const std::vector<oxautil::EventObject*> jobs = Jobs(kBgNetStateCheck);
        ASSERT_EQ(c.jobs, jobs.size());
        // There is no job to read in this case: NetJob() would record a failure and front() on an
        // empty vector is undefined.
        if (c.jobs == 0) continue;
        const SNetJob job = NetJob();
        EXPECT_EQ(c.expected.force, job.force);
        EXPECT_EQ(c.expected.optionA, job.optionA);
        EXPECT_EQ(c.expected.optionB, job.optionB);
        EXPECT_EQ(c.delay, jobs.front()->delay);
    }
    // Without the "Network" option nothing is checked.
    online::GetTaskProcessor()->Stop();
    player->MutableSettings().OptNetwork = false;
    player->PostNetStateCheck(true, true, true);
    EXPECT_TRUE(Jobs(kBgNetStateCheck).empty());
}

TEST_F(AppServicesTest, TheNetworkStateFollowsReachabilityAndAnnouncesEachChange) {
    // Not reachable: nothing at all.
    player->SetNetworkAvailable(true);
    EXPECT_TRUE(g_networkEvents.empty());
    EXPECT_TRUE(Jobs(kBgNetStateCheck).empty());
    EXPECT_FALSE(player->NetworkAvailable());

    // The reachability report is what lets the same call as above take effect now.
    player->TakeReachabilityReport(true, false);
    player->MutableSettings().UPnPDMR = true;
    player->SetNetworkAvailable(true);
    ASSERT_EQ(1u, g_networkEvents.size());
    EXPECT_EQ(kEventArgBool, g_networkEvents[0].kind);
    EXPECT_EQ(1, g_networkEvents[0].value);
    EXPECT_EQ(1u, Jobs(kBgNetStateCheck).size());
    EXPECT_EQ(1u, Jobs(kBgFtpShare).size());
    EXPECT_EQ(1u, Queued(kTaskNetOutputCheck).size());

    // The same state again: checked, not announced.
    player->SetNetworkAvailable(true);
    EXPECT_EQ(1u, g_networkEvents.size());

    // Going down is announced with value 0. The share's job count stays at one across all three
    // calls, so neither the repeat nor the change back piles up a second job.
    player->SetNetworkAvailable(false);
    ASSERT_EQ(2u, g_networkEvents.size());
    EXPECT_EQ(0, g_networkEvents[1].value);
    EXPECT_EQ(1u, Jobs(kBgFtpShare).size());
}

TEST_F(AppServicesTest, TheUsbReopenIsIgnoredWhileBusyUnlessForced) {
    const struct {
        bool busy;
        bool force;
        size_t queued;
    } cases[] = {{true, false, 0}, {true, true, 1}, {false, false, 1}};
    for (const auto& c : cases) {
        player->DropQueuedTasks(kTaskOpenUsbDevice);
        player->CorePart().SetUsbBusy(c.busy);
        // Posted twice on purpose: an accepted re-open must still leave a single task in the
        // queue. The task carries the force flag, which is checked below.
        player->PostOpenUsbDevice(false, c.force);
        player->PostOpenUsbDevice(false, c.force);
        const std::vector<oxautil::EventObject*> queued = Queued(kTaskOpenUsbDevice);
        ASSERT_EQ(c.queued, queued.size()) << "busy " << c.busy << " force " << c.force;
        if (c.queued == 0) continue;
        SUsbOpenArgs args;
        ASSERT_TRUE(GetTaskArgs<kTaskOpenUsbDevice>(queued.front(), args));
        EXPECT_EQ(c.force ? 1 : 0, args.force);
    }
}

TEST_F(AppServicesTest, ADriverReportReachesTheUsbReopenThroughTheMainThread) {
    util::audio::CDriverSession session;
    // Another output's report (a file output that could not write) opens
    // nothing again: its file would start over empty.
    player->PlaybackPart().SetOutputKind(kOutputFile);
    session.OnDriverEvent(1, 12);
    // The report only posts a call. Without running it here, the empty re-open queue would say
    // nothing about how a file output is treated.
    RunQueuedCall();
    EXPECT_TRUE(Queued(kTaskOpenUsbDevice).empty());
    player->PlaybackPart().SetOutputKind(kOutputUsb);
    session.OnDriverEvent(1, 0);
    session.OnDriverEvent(1, 1);
    EXPECT_TRUE(Queued(kTaskOpenUsbDevice).empty());
    // The posted call replaced the first report; the main thread runs it
    // (here by hand: a frame would also run the re-open it queues).
    RunQueuedCall();
    EXPECT_EQ(1u, Queued(kTaskOpenUsbDevice).size());
    // A report of 0 re-opens nothing.
    player->DropQueuedTasks(kTaskOpenUsbDevice);
    session.OnDriverEvent(1, 0);
    RunQueuedCall();
    EXPECT_TRUE(Queued(kTaskOpenUsbDevice).empty());
}

TEST_F(AppServicesTest, TheLoadFollowUpsAreDroppedUnrun) {
    // Three retries show that all queued ones go, not just the first. The skip task posted after
    // them must stay, so the drop is limited to the follow-ups.
    for (int i = 0; i < 3; ++i) player->PostTask(MakeTask(kTaskSourceRetry));
    player->PostTask(MakeTask(kTaskSkip));
    player->DiscardPendingLoadFollowUps();
    EXPECT_TRUE(Queued(kTaskSourceRetry).empty());
    EXPECT_EQ(1u, Queued(kTaskSkip).size());
}

TEST_F(AppServicesTest, TheAudioSessionRemembersWhetherToResume) {
    // Playback has to be on before the session goes to state 0, since that is what gets remembered
    // for the resume. State 1 then clears the memory and stamps the time from the frame clock.
    player->PlaybackPart().SetPlaying(true);
    player->SetAudioSessionState(0, false);
    EXPECT_EQ(0, player->AudioSession().state);
    EXPECT_TRUE(player->AudioSession().resumePlaying);
    player->SetAudioSessionState(1, true);
    EXPECT_EQ(1, player->AudioSession().state);
    EXPECT_FALSE(player->AudioSession().resumePlaying);
    EXPECT_EQ(static_cast<int64_t>(g_servicesNow), player->AudioSession().activeSince);
}

TEST_F(AppServicesTest, TheKeepAliveIsRefusedOutsideTheBackgroundIdleState) {
    // The first five rows each spoil exactly one condition and keep the others fulfilled. The last
    // row fulfils them all and is still refused, for want of work or a wake timer. A refusal must
    // also leave no terminate check queued.
    const struct {
        const char* name;
        bool closing, uiSuspended, suspended, playing;
        int32_t runState;
    } cases[] = {
        {"closing", true, true, true, false, 2},
        {"interface shown", false, false, true, false, 2},
        {"not going to the background", false, true, true, false, 1},
        {"not suspended", false, true, false, false, 2},
        {"playing", false, true, true, true, 2},
        {"no work and no wake timer", false, true, true, false, 2},
    };
    for (const auto& c : cases) {
        player->CorePart().SetClosing(c.closing);
        player->SetInterfaceSuspended(c.uiSuspended);
        player->CorePart().SetSuspended(c.suspended);
        player->PlaybackPart().SetPlaying(c.playing);
        player->CorePart().NoteAppRunState(c.runState);
        EXPECT_FALSE(player->EnterBackgroundKeepAlive()) << c.name;
        EXPECT_TRUE(Queued(kTaskTerminateCheck).empty()) << c.name;
    }
    player->CorePart().SetClosing(false);
}

// In the background the rest gives up network use (a resume there gives it
// back); in the foreground nothing would give it back, so it stays.
TEST_F(AppServicesTest, SuspendingReleasesTheIdleUsbDeviceAndInTheBackgroundMarksTheNetworkGone) {
    // The handle closes only with the idle release on, no restore running and the player not
    // closing. The network event depends on the run state instead: the foreground row closes the
    // device and takes the wake-lock task but sends no event.
    const struct {
        const char* name;
        bool closing;
        bool releaseIdle;
        bool restoring;
        int32_t runState;
        bool closed;  // the USB device's handle
        size_t events;
        size_t wakeLocks;
    } cases[] = {
        {"idle release", false, true, false, 1, true, 1, 1},
        {"screen visible, no idle release", false, false, false, 1, false, 1, 1},
        {"during a state restore", false, true, true, 1, false, 1, 1},
        {"closing", true, true, false, 1, false, 0, 0},
        {"in the foreground", false, true, false, 0, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new player, because RefreshState leaves the old one suspended and its
        // tasks queued. The fixture's own player takes no part here.
        auto p = std::make_unique<CPlayer>();
        p->CorePart().SetFrameClock(&ServicesClock);
        p->MutableSettings().OptNetwork = true;
        g_networkEvents.clear();
        p->SubscribeOnBus("DEVENT_TYPE__NETWORK_STATE", &OnNetworkEvent);
        p->CorePart().SetClosing(c.closing);
        p->ScreensPart().VisibilityStep().Set(1);
        p->PlaybackPart().SetOutputKind(17);
        MutableEngineOptions(*p).USBReleaseIdle = c.releaseIdle;
        p->SetStateRestoring(c.restoring);
        p->CorePart().NoteAppRunState(c.runState);
        // The network starts as available, so that giving it up is a change. Setting the state it
        // already has would send no event.
        p->CorePart().NoteNetworkAvailable(true);
        // On in every row, so the closing row, which differs from the first only in closing, shows
        // that closing alone keeps the wake-lock task away.
        p->MutableRowValues().PlayLock = true;
        // Any real descriptor will do, so the test needs no USB hardware. The holder reports -1
        // once its handle is closed, which is what the check after RefreshState looks for.
        const int device = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        p->CorePart().DeviceDescriptor().Keep(device);
        ::close(device);
        ASSERT_GE(p->CorePart().DeviceDescriptor().Get(), 0);
        p->RefreshState();
        EXPECT_TRUE(p->Suspended());
        EXPECT_EQ(c.closed, p->CorePart().DeviceDescriptor().Get() == -1);
        ASSERT_EQ(c.events, g_networkEvents.size());
        if (c.events != 0) {
            EXPECT_EQ(0, g_networkEvents[0].value);
        }
        EXPECT_EQ(c.events != 0, p->NetworkAvailable() == false);
        oxautil::EventQueue::event_list wake;
        {
            // Queued() looks only at the fixture's player, so the queue of this case's player is
            // searched by hand under its own lock.
            oxautil::EventQueue& queue = p->GetTaskQueue();
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
            queue.collect(kTaskWakeLock, wake);
        }
        ASSERT_EQ(c.wakeLocks, wake.size());
        if (!wake.empty()) {
            EXPECT_EQ(1000u, wake.front()->delay);
        }
        // The rows that release nothing still hold an open handle here, which is closed before the
        // player goes.
        p->CloseDeviceDescriptor();
    }
}

// A Wi-Fi report waits its delay; a replacing one displaces the queued
// report, an appended one queues beside it. Its body keeps the report and
// takes the network up (only with the network option) or down.
TEST_F(AppServicesTest, WifiReportsQueueAsAskedAndTheirBodyFollowsTheNetwork) {
    // Unlike Queued(), this takes the tasks off the queue, so the caller owns them and has to
    // release each one.
    auto takeAll = [this] {
        std::vector<oxautil::EventObject*> queued;
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(player->GetTaskQueue(), kTaskReachability))
            queued.push_back(task);
        return queued;
    };
    player->PostWifiState(1, true, 5000);
    player->PostWifiState(0, true, 4000);
    std::vector<oxautil::EventObject*> queued = takeAll();
    ASSERT_EQ(1u, queued.size()) << "the second report replaced the first";
    EXPECT_EQ(4000u, queued[0]->delay);
    ReleaseTask(queued[0]);
    player->PostWifiState(1, false, 20);
    player->PostWifiState(1, false, 30);
    queued = takeAll();
    EXPECT_EQ(2u, queued.size()) << "appended reports queue side by side";
    for (oxautil::EventObject* task : queued) ReleaseTask(task);

    // The rows build on each other, since one player runs through them all. "up again" sends no
    // event because the row before already took the network up. The background rows leave even the
    // reachability unchanged, so the last row finds the network down and announces it once.
    const struct {
        const char* what;
        int32_t reachable;
        bool option;
        bool reachableAfter;
        bool availableAfter;
        size_t events;
        // The default lets the foreground rows leave this field out.
        bool background = false;  // going into the background, suspended, silent
    } cases[] = {
        {"up", 1, true, true, true, 1},
        {"up again", 1, true, true, true, 0},
        {"down", 0, true, false, false, 1},
        {"up without the network option", 1, false, true, false, 0},
        {"down again", 0, true, false, false, 0},
        {"up in the background: waits", 1, true, false, false, 0, true},
        {"down in the background", 0, true, false, false, 0, true},
        {"up in the foreground", 1, true, true, true, 1},
    };
    for (const auto& c : cases) {
        g_networkEvents.clear();
        player->MutableSettings().OptNetwork = c.option;
        player->CorePart().NoteAppRunState(c.background ? 1 : 0);
        player->CorePart().SetSuspended(c.background);
        player->PlaybackPart().SetPlaying(false);
        player->PostWifiState(c.reachable, true, 0);
        queued = takeAll();
        ASSERT_EQ(1u, queued.size()) << c.what;
        // Running a task does not free it, so the release follows separately.
        player->RunTask(queued[0]);
        ReleaseTask(queued[0]);
        EXPECT_EQ(c.reachableAfter, player->NetworkReachable()) << c.what;
        EXPECT_EQ(c.availableAfter, player->NetworkAvailable()) << c.what;
        EXPECT_EQ(c.events, g_networkEvents.size()) << c.what;
    }
    player->CorePart().NoteAppRunState(0);
    player->CorePart().SetSuspended(false);
}

// The start-up resumes no radio list while no radio directory loads, even
// when the saved reference names a radio list.
TEST_F(AppServicesTest, NoRadioResumeWithoutARadioDirectory) {
    const char* references[] = {"PGUID:3;PTYPE:8;EGUID:5;EPRGR:0", "PGUID:12;PTYPE:5;EGUID:-3", "",
                                "garbage"};
    for (const char* reference : references) {
        player->SetSavedListRef(reference);
        EXPECT_FALSE(player->IsResumingRadio()) << reference;
    }
}

TEST_F(AppServicesTest, TheFtpShareRefusesWhatItCannotServeAndStopsWithoutAServer) {
    ovix::net::Address out;
    // No root: nothing starts, the address stays unset.
    EXPECT_FALSE(StartFtpShare(3, nullptr, out, true));
    // An empty root is refused just like a null one.
    EXPECT_FALSE(StartFtpShare(3, "", out, true));
    EXPECT_FALSE(out.is_valid());
    EXPECT_EQ(GetFtpClientCount(), 0u);
    // Stopping when nothing runs is no failure.
    EXPECT_TRUE(StartFtpShare(0, nullptr, out, false));
    // Without a shared list the row shows no login.
    std::string user, password;
    GetFtpShareLogin(0, user, password);
    EXPECT_EQ(user, "-/-");
    EXPECT_EQ(password, "-/-");
    // An event while no server runs asks for no re-scan and does not fail.
    OnFtpServerEvent(12);
    // There is nothing to compare after these two events; the test passes if both calls return.
    OnFtpServerEvent(99);
}

}  // namespace
}  // namespace ovix::mp
