// Interface task bodies on a player without a screen: the volume sliders'
// refresh comes a second after the request and once more a second later,
// never a third time; a job's result reaches its receiver unless the
// interface is suspended, and goes with its task either way.
#include <gtest/gtest.h>

#include <vector>

#include "player/core/player_posts.h"
#include "player/player.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {
namespace {

class InterfaceTaskBodies : public ::testing::Test {
protected:
    void TearDown() override { player.DiscardAllTasks(); }
    std::vector<oxautil::EventObject*> Take(uint32_t type) {
        std::vector<oxautil::EventObject*> taken;
        while (oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), type))
            taken.push_back(task);
        return taken;
    }
    CPlayer player;
};

TEST_F(InterfaceTaskBodies, TheVolumeSlidersRefreshTwiceASecondApart) {
    player.PostVolumeWidgetRefresh(0);
    player.PostVolumeWidgetRefresh(0);  // replaces the first
    std::vector<oxautil::EventObject*> first = Take(kTaskVolumeWidget);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->delay, 1000u);
    player.RunTask(first[0]);
    ReleaseTask(first[0]);
    std::vector<oxautil::EventObject*> again = Take(kTaskVolumeWidget);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->delay, 1000u);
    player.RunTask(again[0]);
    ReleaseTask(again[0]);
    EXPECT_TRUE(Take(kTaskVolumeWidget).empty());
}

struct SReceiver final : ITaskResultReceiver {
    explicit SReceiver(int* delivered, int* destroyed)
        : delivered(delivered), destroyed(destroyed) {}
    void Deliver(STaskResultRecord* record, int32_t) override {
        if (record != nullptr && record->first == "/m/a/cover.jpg") ++*delivered;
    }
    void Destroy() override {
        ++*destroyed;
        delete this;
    }
    int* delivered;
    int* destroyed;
};

TEST_F(InterfaceTaskBodies, AResultReachesItsReceiverUnlessTheInterfaceIsSuspended) {
    for (const bool suspended : {false, true}) {
        int delivered = 0, destroyed = 0;
        player.SetInterfaceSuspended(suspended);
        STaskPayload<kTaskDeliverResult>* payload = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskDeliverResult>(BodyOf<&CPlayer::DeliverResultTask>, &payload);
        ASSERT_NE(payload, nullptr);
        payload->receiver = new SReceiver(&delivered, &destroyed);
        payload->result = new STaskResultRecord;
        payload->result->first = "/m/a/cover.jpg";
        player.RunTask(task);
        EXPECT_EQ(delivered, suspended ? 0 : 1) << suspended;
        EXPECT_EQ(destroyed, 0);
        ReleaseTask(task);
        EXPECT_EQ(destroyed, 1);
    }
    player.SetInterfaceSuspended(false);
}

}  // namespace
}  // namespace ovix::mp
