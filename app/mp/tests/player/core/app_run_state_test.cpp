// The application's run state on a player without a screen: going into the
// background with no work left ends inactive, and leaving the foreground or
// coming back lets the silent keep-alive output and its queued terminate
// checks go and asks for a now-playing update; staying where it is does
// nothing.
#include <gtest/gtest.h>

#include <vector>

#include "oxalib/interfaces.h"
#include "player/core/core_part_data.h"
#include "player/core/player_posts.h"
#include "player/player.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {
namespace {

struct SKeepAlive final : ovix::IDestroyable {
    explicit SKeepAlive(int* destroyed) : destroyed(destroyed) {}
    void Destroy() override {
        ++*destroyed;
        delete this;
    }
    int* destroyed;
};

size_t TakeAll(CPlayer& player, uint32_t type) {
    size_t n = 0;
    while (oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), type)) {
        ReleaseTask(task);
        ++n;
    }
    return n;
}

TEST(AppRunState, ChangesLetTheKeepAliveGoAndAskForNowPlaying) {
    struct SCase {
        const char* name;
        int32_t from, to;
        bool keepAlive;
        int32_t state;  // stored afterwards
        bool released;  // keep-alive gone, checks dropped, now-playing asked
    };
    const SCase cases[] = {
        {"background with nothing to do ends inactive", 0, 2, false, 1, true},
        {"back to the foreground", 1, 0, true, 0, true},
        {"back from background work", 2, 0, true, 0, true},
        {"into inactivity from background work", 2, 1, true, 1, true},
        {"active again while active", 0, 0, true, 0, false},
        {"inactive again while inactive", 1, 1, true, 1, false},
    };
    for (const SCase& c : cases) {
        CPlayer player;
        int destroyed = 0;
        player.CorePart().NoteAppRunState(c.from);
        if (c.keepAlive) player.CorePart().HoldKeepAlive(new SKeepAlive(&destroyed));
        player.PostTask(MakeTaskOf<kTaskTerminateCheck>(BodyOf<&CPlayer::TerminateCheckTask>));
        player.SetAppRunState(c.to);
        EXPECT_EQ(player.AppRunState(), c.state) << c.name;
        EXPECT_EQ(TakeAll(player, kTaskTerminateCheck), c.released ? 0u : 1u) << c.name;
        EXPECT_EQ(TakeAll(player, kTaskNowPlaying), c.released ? 1u : 0u) << c.name;
        if (c.keepAlive) {
            EXPECT_EQ(destroyed, c.released ? 1 : 0) << c.name;
            EXPECT_EQ(!player.HoldsKeepAlive(), c.released) << c.name;
        }
        if (ovix::IDestroyable* output = player.CorePart().TakeKeepAlive()) output->Destroy();
        player.DiscardAllTasks();
    }
}

}  // namespace
}  // namespace ovix::mp
