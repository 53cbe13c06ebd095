// The FTP server's state and client count as their tasks deliver them, and
// the device search's repeats: run by posting the task as the server job and
// the searches do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/host/screens_part_data.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "services/global_services.h"
#include "settings/setting_areas.h"
#include "upnp/description.h"
#include "upnp/install.h"
#include "upnp/net_output.h"
#include "upnp/upnp.h"

namespace ovix::mp {
namespace {

std::vector<SEventArg> g_events;
void OnEvent(void*, const void* argument) {
    g_events.push_back(*static_cast<const SEventArg*>(argument));
}

void RunFtpState(CPlayer& player, const SFtpServerStateArgs& args) {
    STaskPayload<kTaskFtpServerState>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskFtpServerState>(BodyOf<&CPlayer::FtpServerStateTask>, &payload);
    SetTaskArgs(payload, args);
    player.RunTask(task);
    player.ReleaseTask(task);
}

TEST(NetOutputTasks, FtpServerStateIsStoredAndAnnounced) {
    CPlayer player;
    g_events.clear();
    player.SubscribeOnBus("DEVENT_TYPE__FTP_SERVER", &OnEvent);
    player.CorePart().NoteFtpServerSource(7);
    player.TakeDirtyAreas();

    SFtpServerStateArgs serving;
    serving.state = 1;
    const uint8_t address[16] = {10, 99, 0, 1};
    std::memcpy(serving.address, address, sizeof address);
    serving.port = 2121;
    serving.hasAddress = 1;
    RunFtpState(player, serving);
    EXPECT_EQ(std::memcmp(player.FtpServerPlace().address, address, sizeof address), 0);
    EXPECT_EQ(player.FtpServerPlace().port, 2121);
    EXPECT_NE(player.DirtyAreas() & (1u << settings::kAreaMisc), 0u);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].kind, kEventArgId);
    EXPECT_EQ(g_events[0].value, 7);

    // Serving nowhere: both cleared, announced again.
    SFtpServerStateArgs stopped;
    RunFtpState(player, stopped);
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(player.FtpServerPlace().address, zero, sizeof zero), 0);
    EXPECT_EQ(player.FtpServerPlace().port, 0);
    EXPECT_EQ(g_events.size(), 2u);
}

TEST(NetOutputTasks, FtpClientCountIsAnnounced) {
    CPlayer player;
    g_events.clear();
    player.SubscribeOnBus("DEVENT_TYPE__FTP_CLIENTS", &OnEvent);
    for (int32_t clients : {3, 0}) {
        STaskPayload<kTaskFtpClients>* payload = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskFtpClients>(BodyOf<&CPlayer::FtpClientsTask>, &payload);
        SetTaskArgs(payload, SFtpClientsArgs{clients});
        player.RunTask(task);
        player.ReleaseTask(task);
    }
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].kind, kEventArgInt);
    EXPECT_EQ(g_events[0].value, 3);
    EXPECT_EQ(g_events[1].value, 0);
}

// With a chooser open each kind of search repeats on its own delay: 10 s for
// renderers, 20 s for servers.
TEST(NetOutputTasks, SearchesRepeatPerKind) {
    CPlayer player;
    player.ScreensPart().UpnpChoosers().NoteOpened();
    STaskPayload<kTaskNetOutputUpdate>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskNetOutputUpdate>(BodyOf<&CPlayer::NetOutputUpdateTask>, &payload);
    SetTaskArgs(payload, SNetOutputUpdateArgs{kNetUpdateServers | kNetUpdateRenderers});
    player.RunTask(task);
    player.ReleaseTask(task);
    std::vector<std::pair<uint32_t, uint32_t>> queued;  // bits, delay
    while (oxautil::EventObject* next =
               posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNetOutputUpdate)) {
        SNetOutputUpdateArgs args;
        ASSERT_TRUE(GetTaskArgs<kTaskNetOutputUpdate>(next, args));
        queued.push_back({args.bits, next->delay});
        player.ReleaseTask(next);
    }
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (std::vector<std::pair<uint32_t, uint32_t>>{{kNetUpdateServers, 20000},
                                                                  {kNetUpdateRenderers, 10000}}));
    player.ScreensPart().UpnpChoosers().NoteClosed();
}

// The delay and arguments of the one queued task of `type`; false when
// none is queued.
template <uint32_t Type>
bool TakeQueued(CPlayer& player, uint32_t& delay) {
    oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), Type);
    if (task == nullptr) return false;
    delay = task->delay;
    player.ReleaseTask(task);
    EXPECT_EQ(posts::TakeFirstQueued(player.GetTaskQueue(), Type), nullptr) << "a second one";
    return true;
}

// The control point's check repeats sooner while a chooser is open; one
// queued check replaces the last.
TEST(NetOutputTasks, ControlPointCheckDelays) {
    CPlayer player;
    uint32_t delay = 1;
    player.PostControlPointCheck(false);
    player.PostControlPointCheck(true);
    ASSERT_TRUE(TakeQueued<kTaskControlPointCheck>(player, delay));
    EXPECT_EQ(delay, 0u);
    player.PostControlPointCheck(false);
    ASSERT_TRUE(TakeQueued<kTaskControlPointCheck>(player, delay));
    EXPECT_EQ(delay, 300000u);
    player.ScreensPart().UpnpChoosers().NoteOpened();
    player.PostControlPointCheck(false);
    ASSERT_TRUE(TakeQueued<kTaskControlPointCheck>(player, delay));
    EXPECT_EQ(delay, 10000u);
    player.ScreensPart().UpnpChoosers().NoteClosed();

    // No control point: nothing follows the check.
    oxautil::EventObject* task =
        MakeTaskOf<kTaskControlPointCheck>(BodyOf<&CPlayer::ControlPointCheckTask>);
    player.RunTask(task);
    player.ReleaseTask(task);
    EXPECT_FALSE(TakeQueued<kTaskControlPointCheck>(player, delay));
    EXPECT_FALSE(TakeQueued<kTaskNetOutputRestart>(player, delay));
}

// A chosen renderer that holds no connection while the player plays sends
// the output back to the local device; paused, or with nothing chosen, the
// check changes nothing.
TEST(NetOutputTasks, RendererWithoutConnectionIsLeft) {
    CPlayer player;
    int chosen = 0;
    struct SCase {
        void* output;
        bool playing;
        bool cleared;
    };
    for (const SCase& c :
         {SCase{&chosen, true, true}, SCase{&chosen, false, false}, SCase{nullptr, true, false}}) {
        SCOPED_TRACE(std::to_string(c.output != nullptr) + std::to_string(c.playing));
        MutableEngineOptions(player).networkOutput = c.output;
        player.PlaybackPart().SetPlaying(c.playing);
        player.PostNetOutputDeviceCheck(false);
        uint32_t delay = 0;
        ASSERT_TRUE(TakeQueued<kTaskNetOutputDeviceCheck>(player, delay));
        EXPECT_EQ(delay, 15000u);
        oxautil::EventObject* task =
            MakeTaskOf<kTaskNetOutputDeviceCheck>(BodyOf<&CPlayer::NetOutputDeviceCheckTask>);
        player.RunTask(task);
        player.ReleaseTask(task);
        oxautil::EventObject* next =
            posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNetOutputDevice);
        EXPECT_EQ(next != nullptr, c.cleared);
        if (next != nullptr) {
            SNetOutputDeviceArgs args;
            args.device = reinterpret_cast<upnp::SDevice*>(&chosen);
            ASSERT_TRUE(GetTaskArgs<kTaskNetOutputDevice>(next, args));
            EXPECT_EQ(args.device, nullptr);
            EXPECT_EQ(next->delay, 0u);
            player.ReleaseTask(next);
        }
    }
    MutableEngineOptions(player).networkOutput = nullptr;
    player.PlaybackPart().SetPlaying(false);
}

// The restart check replaces a queued one or goes beside it, at once or
// after the idle time.
TEST(NetOutputTasks, RestartPosts) {
    CPlayer player;
    player.PostNetOutputRestart(true, true, true);
    player.PostNetOutputRestart(true, true, true);
    oxautil::EventObject* task =
        posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNetOutputRestart);
    ASSERT_NE(task, nullptr);
    SNetOutputRestartArgs args;
    ASSERT_TRUE(GetTaskArgs<kTaskNetOutputRestart>(task, args));
    EXPECT_EQ(args.restart, 1);
    EXPECT_EQ(task->delay, 0u);
    player.ReleaseTask(task);
    EXPECT_EQ(posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNetOutputRestart), nullptr);
    player.PostNetOutputRestart(false, false, false);
    player.PostNetOutputRestart(false, false, false);
    int count = 0;
    while (oxautil::EventObject* next =
               posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNetOutputRestart)) {
        EXPECT_EQ(next->delay, 300000u);
        player.ReleaseTask(next);
        ++count;
    }
    EXPECT_EQ(count, 2);
}

void RecordCall(void* user, void* argument) {
    static_cast<std::vector<void*>*>(user)->push_back(argument);
}

// A call the own services hand to the main thread runs there with its user
// data and argument; one without a function does nothing.
TEST(NetOutputTasks, UpnpCallRunsTheFunction) {
    CPlayer player;
    std::vector<void*> calls;
    int argument = 0;
    for (const SUpnpCallArgs& args :
         {SUpnpCallArgs{&RecordCall, &calls, &argument}, SUpnpCallArgs{nullptr, &calls, nullptr}}) {
        STaskPayload<kTaskUpnpCall>* payload = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskUpnpCall>(BodyOf<&CPlayer::UpnpCallTask>, &payload);
        SetTaskArgs(payload, args);
        player.RunTask(task);
        player.ReleaseTask(task);
    }
    EXPECT_EQ(calls, std::vector<void*>{&argument});
}

// The choice of a renderer as the player's output: the handle is the
// facade's key; the outputs are kept, the choosers hear (3, 3), and the
// connection is checked 15 s later. Back to the local device: the outputs'
// not-wanted check and the control point's check at once. The same choice
// again changes nothing.
TEST(NetOutputTasks, RendererChoiceAndItsChecks) {
    CPlayer player;
    g_events.clear();
    player.SubscribeOnBus("DEVENT_TYPE__UPNP_DEVICE", &OnEvent);
    constexpr uint64_t kKey = 0x1234abcd5678ef01ull;
    player.PostNetOutputSwitch(kKey);
    oxautil::EventObject* task =
        posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNetOutputDevice);
    ASSERT_NE(task, nullptr);
    player.RunTask(task);
    player.ReleaseTask(task);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(player.EngineOptions().networkOutput), kKey);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].kind, kEventArgInt);
    EXPECT_EQ(g_events[0].value, 3);
    uint32_t delay = 1;
    ASSERT_TRUE(TakeQueued<kTaskNetOutputDeviceCheck>(player, delay));
    EXPECT_EQ(delay, 15000u);
    ASSERT_TRUE(TakeQueued<kTaskNetOutputCheck>(player, delay));
    EXPECT_EQ(delay, 0u);

    player.SetNetOutputDevice(reinterpret_cast<upnp::SDevice*>(static_cast<uintptr_t>(kKey)));
    EXPECT_EQ(g_events.size(), 1u);
    EXPECT_FALSE(TakeQueued<kTaskNetOutputDeviceCheck>(player, delay));

    player.PostNetOutputSwitch(0);
    task = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNetOutputDevice);
    ASSERT_NE(task, nullptr);
    player.RunTask(task);
    player.ReleaseTask(task);
    EXPECT_EQ(player.EngineOptions().networkOutput, nullptr);
    EXPECT_EQ(g_events.size(), 2u);
    ASSERT_TRUE(TakeQueued<kTaskControlPointCheck>(player, delay));
    EXPECT_EQ(delay, 0u);
    oxautil::EventObject* restart =
        posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNetOutputRestart);
    ASSERT_NE(restart, nullptr);
    SNetOutputRestartArgs args;
    ASSERT_TRUE(GetTaskArgs<kTaskNetOutputRestart>(restart, args));
    EXPECT_EQ(args.restart, 0);
    EXPECT_EQ(restart->delay, 300000u);
    player.ReleaseTask(restart);
    EXPECT_FALSE(TakeQueued<kTaskNetOutputDeviceCheck>(player, delay));
}

// A renderer's coming and going (task 78): the chosen one going sends the
// output back to the local device; one of the auto-connect set appearing
// becomes the output (or ends the chooser's pending connection); any other
// changes nothing.
TEST(NetOutputTasks, RendererNoticesMoveTheOutput) {
    CPlayer player;
    upnp::InstallNetServiceHooks();
    util::GetNetServiceHooks().create_upnp();
    CUPnP* upnp = upnp::GetUPnP();
    ASSERT_NE(upnp, nullptr);
    struct SStop {
        ~SStop() { util::RunUpnpStop(); }
    } stop;
    const char* const chosenUdn = "uuid:4b657374-0000-0000-0000-000000000001";
    const char* const otherUdn = "uuid:4b657374-0000-0000-0000-000000000002";
    const uint64_t chosen = NetOutputParseDeviceKey(chosenUdn);
    const uint64_t other = NetOutputParseDeviceKey(otherUdn);
    ASSERT_NE(chosen, other);
    auto notice = [&](const char* udn, bool appeared) {
        player.PostNetDeviceEvent(udn, upnp::kDeviceRenderer, appeared);
        oxautil::EventObject* task =
            posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNetDeviceEvent);
        ASSERT_NE(task, nullptr);
        player.RunTask(task);
        player.ReleaseTask(task);
    };
    // The output's switch the notice posted: its key, or none (-1).
    auto switched = [&]() -> int64_t {
        oxautil::EventObject* task =
            posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNetOutputDevice);
        if (task == nullptr) return -1;
        SNetOutputDeviceArgs args;
        EXPECT_TRUE(GetTaskArgs<kTaskNetOutputDevice>(task, args));
        player.ReleaseTask(task);
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(args.device));
    };
    MutableEngineOptions(player).networkOutput =
        reinterpret_cast<void*>(static_cast<uintptr_t>(chosen));
    notice(otherUdn, false);
    EXPECT_EQ(switched(), -1);
    notice(chosenUdn, false);
    EXPECT_EQ(switched(), 0);

    MutableEngineOptions(player).networkOutput = nullptr;
    notice(otherUdn, true);
    EXPECT_EQ(switched(), -1) << "no auto-connect set";
    upnp->AddAutoConnect(other);
    notice(chosenUdn, true);
    EXPECT_EQ(switched(), -1) << "not in the set";
    notice(otherUdn, true);
    EXPECT_EQ(static_cast<uint64_t>(switched()), other);

    // The chooser's pending connection: it goes before the set. A renderer
    // the control point does not hold selects nothing and the connection
    // stays pending; once a renderer is the output, the next one appearing
    // ends it, and the set decides again.
    player.ScreensPart().UpnpChoosers().SetConnectNextRenderer(true);
    notice(otherUdn, true);
    EXPECT_EQ(switched(), -1) << "not found";
    EXPECT_TRUE(player.ScreensPart().UpnpChoosers().ConnectNextRenderer());
    MutableEngineOptions(player).networkOutput =
        reinterpret_cast<void*>(static_cast<uintptr_t>(chosen));
    notice(otherUdn, true);
    EXPECT_EQ(switched(), -1);
    EXPECT_FALSE(player.ScreensPart().UpnpChoosers().ConnectNextRenderer());
    notice(otherUdn, true);
    EXPECT_EQ(static_cast<uint64_t>(switched()), other);
    upnp->ClearAutoConnect();
}

// Media servers' content changes (task 80) less than 15 s apart make one
// refresh of all of them, 15 s after the last change.
TEST(NetOutputTasks, ServerContentChangesMakeOneRefreshAfterTheLastOne) {
    CPlayer player;
    const uint64_t first = NetOutputParseDeviceKey("uuid:4b657374-0000-0000-0000-000000000011");
    const uint64_t second = NetOutputParseDeviceKey("uuid:4b657374-0000-0000-0000-000000000012");
    player.PostServerContentChanged(first);
    player.GetTaskQueue().tick(10000);
    player.PostServerContentChanged(second);
    player.GetTaskQueue().tick(10000);
    player.PostServerContentChanged(first);
    oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskServerContent);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->delay, 15000u);
    const auto* payload = TaskPayload<STaskPayload<kTaskServerContent>>(task);
    ASSERT_NE(payload, nullptr);
    ASSERT_NE(payload->ids, nullptr);
    EXPECT_EQ(*payload->ids,
              (std::set<uint32_t>{static_cast<uint32_t>(first), static_cast<uint32_t>(second)}));
    player.ReleaseTask(task);
    EXPECT_EQ(posts::TakeFirstQueued(player.GetTaskQueue(), kTaskServerContent), nullptr);
}

}  // namespace
}  // namespace ovix::mp
