// The player's small operations on the running playback: the stream
// watchdog at its 45000 ms edge (on an injected clock), the output-format
// check's decisions, and the task bodies of types 98 and 99.
#include <gtest/gtest.h>

#include <cstdint>

#include "player/player.h"
#include "player/player_posts.h"
#include "player/task_release.h"
#include "player/task_types.h"

namespace ovix::mp {
namespace {

uint64_t g_now = 0;
uint64_t InjectedNow() { return g_now; }

uint32_t g_wanted = 0;
int g_asked = 0;
uint32_t WantedFormat(CPlayer&) {
    ++g_asked;
    return g_wanted;
}

class SmallOps : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 100000;
        g_wanted = 0;
        g_asked = 0;
        player.frameClock = &InjectedNow;
        player.outputFormatQuery = &WantedFormat;
    }
    void TearDown() override { player.currentSound = 0; }
    CPlayer player;
};

TEST_F(SmallOps, AStreamCurrentFor44999MsStaysAndAt45000MsItIsOpenedAgain) {
    player.currentSound = 7;  // a handle; no list and no engine behind it
    player.track.stream = true;
    player.NoteStreamSound(false);
    EXPECT_EQ(player.streamWatch.sound, 7u);
    EXPECT_EQ(player.streamWatch.notedAt, 100000u);

    g_now = 100000 + 44999;
    EXPECT_FALSE(player.RestartStaleStream());
    EXPECT_EQ(player.streamWatch.sound, 7u);
    g_now = 100000 + 45000;
    EXPECT_TRUE(player.RestartStaleStream());
    // The note is used up.
    EXPECT_EQ(player.streamWatch.sound, 0u);
    EXPECT_FALSE(player.RestartStaleStream());
}

TEST_F(SmallOps, TheWatchdogActsOnlyOnTheNotedStream) {
    const struct {
        const char* what;
        bool atOnce;
        bool stream;
        uint32_t currentLater;
        uint64_t elapsed;
        bool restarted;
    } cases[] = {
        {"noted at once", true, true, 7, 0, true},
        {"not a stream", false, false, 7, 60000, false},
        {"another sound is current", false, true, 8, 60000, false},
        {"a stream long enough", false, true, 7, 60000, true},
        {"a fresh note", false, true, 7, 1, false},
    };
    for (const auto& c : cases) {
        g_now = 100000;
        player.streamWatch = {};
        player.currentSound = 7;
        player.track.stream = c.stream;
        player.NoteStreamSound(c.atOnce);
        player.currentSound = c.currentLater;
        g_now += c.elapsed;
        EXPECT_EQ(player.RestartStaleStream(), c.restarted) << c.what;
    }
    // Nothing noted: nothing to do.
    player.streamWatch = {};
    player.currentSound = 7;
    player.track.stream = true;
    EXPECT_FALSE(player.RestartStaleStream());
}

TEST_F(SmallOps, TheOutputIsReopenedOnlyWhenTheSoundNeedsAnotherFormat) {
    // Without an engine there is no master mix (so no DSD output) and no
    // DSD-over-PCM sound: the decision rests on the output's answer and the
    // format asked for before.
    const struct {
        const char* what;
        bool outputChanged;  // the device was opened since the last check
        uint32_t wanted;     // the output's answer for the sound
        uint32_t storedBefore;
        bool reopened;
        uint32_t storedAfter;
        bool asked;
    } cases[] = {
        {"nothing changed since the last check", false, 5, 0, false, 0, false},
        {"the sound plays in the output's format", true, 0, 0, false, 0, true},
        {"the sound needs another format", true, 5, 0, true, 5, true},
        {"another format again", true, 9, 5, true, 9, true},
        {"back to the device's own format", true, 0, 5, true, 0, true},
    };
    for (const auto& c : cases) {
        player.outputCheckMarker = player.outputChangeCounter;
        if (c.outputChanged) ++player.outputChangeCounter;
        player.deviceFormat = c.storedBefore;
        g_wanted = c.wanted;
        g_asked = 0;
        EXPECT_EQ(player.CheckOutputRate(false), c.reopened) << c.what;
        EXPECT_EQ(player.deviceFormat, c.storedAfter) << c.what;
        EXPECT_EQ(g_asked != 0, c.asked) << c.what;
        // The check has seen this output: a second one does nothing.
        EXPECT_EQ(player.outputCheckMarker, player.outputChangeCounter) << c.what;
        g_asked = 0;
        EXPECT_FALSE(player.CheckOutputRate(false)) << c.what;
        EXPECT_EQ(g_asked, 0) << c.what;
    }
}

TEST_F(SmallOps, TaskNinetyNineRunsTheOutputCheck) {
    ++player.outputChangeCounter;
    g_wanted = 3;
    player.PostOutputRateCheck();
    oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskOutputRate);
    ASSERT_NE(task, nullptr);
    player.RunTask(task);
    ReleaseTask(task);
    EXPECT_EQ(player.deviceFormat, 3u);
    EXPECT_EQ(player.outputCheckMarker, player.outputChangeCounter);
}

}  // namespace
}  // namespace ovix::mp
