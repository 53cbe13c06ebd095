// The FTP server's state and client count as their tasks deliver them, and
// the device search's repeats: run by posting the task as the server job and
// the searches do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/core/service_tasks.h"
#include "player/core/task_release.h"
#include "player/core/task_types.h"
#include "player/player.h"
#include "settings/setting_areas.h"

namespace ovix::mp {
namespace {

std::vector<SEventArg> g_events;
void OnEvent(void*, const void* argument) {
    g_events.push_back(*static_cast<const SEventArg*>(argument));
}

void RunFtpState(CPlayer& player, const SFtpServerStateArgs& args) {
    STaskPayload<kTaskFtpServerState>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskFtpServerState>(&CPlayer::FtpServerStateTask, &payload);
    SetTaskArgs(payload, args);
    player.RunTask(task);
    player.ReleaseTask(task);
}

TEST(NetOutputTasks, FtpServerStateIsStoredAndAnnounced) {
    CPlayer player;
    g_events.clear();
    player.SubscribeOnBus("DEVENT_TYPE__FTP_SERVER", &OnEvent);
    player.services.ftpServerSource = 7;
    player.dirtyMask = 0;

    SFtpServerStateArgs serving;
    serving.state = 1;
    const uint8_t address[16] = {10, 99, 0, 1};
    std::memcpy(serving.address, address, sizeof address);
    serving.port = 2121;
    serving.hasAddress = 1;
    RunFtpState(player, serving);
    EXPECT_EQ(std::memcmp(player.services.ftpServerAddress, address, sizeof address), 0);
    EXPECT_EQ(player.services.ftpServerPort, 2121);
    EXPECT_NE(player.dirtyMask & (1u << settings::kAreaMisc), 0u);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].kind, kEventArgId);
    EXPECT_EQ(g_events[0].value, 7);

    // Serving nowhere: both cleared, announced again.
    SFtpServerStateArgs stopped;
    RunFtpState(player, stopped);
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(player.services.ftpServerAddress, zero, sizeof zero), 0);
    EXPECT_EQ(player.services.ftpServerPort, 0);
    EXPECT_EQ(g_events.size(), 2u);
}

TEST(NetOutputTasks, FtpClientCountIsAnnounced) {
    CPlayer player;
    g_events.clear();
    player.SubscribeOnBus("DEVENT_TYPE__FTP_CLIENTS", &OnEvent);
    for (int32_t clients : {3, 0}) {
        STaskPayload<kTaskFtpClients>* payload = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskFtpClients>(&CPlayer::FtpClientsTask, &payload);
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
    player.services.upnpSelectionDialogs = 1;
    STaskPayload<kTaskNetOutputUpdate>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskNetOutputUpdate>(&CPlayer::NetOutputUpdateTask, &payload);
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
    player.services.upnpSelectionDialogs = 0;
}

}  // namespace
}  // namespace ovix::mp
