// The UI event queue on a clock the test drives: replacement of a queued
// event, the drain steps that count delays down, the wake lock's texts, and
// posts from other threads.
#include "linux/ui_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "linux/desktop_services.h"
#include "linux/mpris.h"
#include "linux/platform_callbacks.h"
#include "linux/platform_state.h"

namespace ovix::mp::host {
namespace {

// Steps the clock one millisecond at a time, draining as the loop does, and
// gives the times at which the now-playing hand-over ran.
std::vector<int64_t> RunUntil(CUiEventQueue& queue, int64_t from, int64_t to,
                              std::vector<int64_t>& runs) {
    for (int64_t t = from; t <= to; ++t) {
        const size_t before = runs.size();
        queue.RunDue(t);
        for (size_t i = before; i < runs.size(); ++i) runs[i] = t;
    }
    return runs;
}

class UiQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        queue.on_now_playing = [this] { runs.push_back(-1); };
        queue.on_wake_lock = [this](bool keep) { locks.push_back(keep); };
    }
    CUiEventQueue queue;
    std::vector<int64_t> runs;
    std::vector<bool> locks;
};

TEST_F(UiQueueTest, TwoPostsTenMsApartRunOnce) {
    queue.PostNowPlaying(10000);
    queue.PostNowPlaying(10010);
    EXPECT_EQ(queue.Queued(), 1u);
    EXPECT_EQ(queue.ArmedDrains(), 2u);  // every post arms one
    RunUntil(queue, 10000, 10400, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(queue.Queued(), 0u);
}

TEST_F(UiQueueTest, AfterAQuietPeriodTheFirstDrainHandsOver) {
    // The drain clock stood still since the start: the first drain subtracts
    // the whole quiet time, so the 100 ms delay ends after one 50 ms step.
    queue.PostNowPlaying(50000);
    EXPECT_EQ(queue.NextDrainMs(), 50050);
    RunUntil(queue, 50000, 50300, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], 50050);
}

TEST_F(UiQueueTest, WhilePostsKeepComingTheCountdownStartsAfresh) {
    // A drain just now: the clock is current.
    queue.PostWakeLock(true, 20000);
    RunUntil(queue, 20000, 20050, runs);
    ASSERT_EQ(locks.size(), 1u);
    queue.PostNowPlaying(20010 + 50);  // at 20060
    RunUntil(queue, 20051, 20099, runs);
    EXPECT_TRUE(runs.empty());
    queue.PostNowPlaying(20100);  // replaces it: 100 ms from here, counted at drains
    RunUntil(queue, 20100, 20400, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_GE(runs[0], 20150);
    EXPECT_LE(runs[0], 20200 + CUiEventQueue::kDrainStepMs);
}

TEST_F(UiQueueTest, AnEmptiedQueueArmsNoFurtherDrain) {
    queue.PostWakeLock(false, 1000);
    RunUntil(queue, 1000, 1050, runs);
    ASSERT_EQ(locks, std::vector<bool>{false});
    EXPECT_EQ(queue.ArmedDrains(), 0u);
    EXPECT_EQ(queue.NextDrainMs(), -1);
}

TEST_F(UiQueueTest, ClearDropsWithoutRunning) {
    queue.PostNowPlaying(0);
    queue.PostWakeLock(true, 0);
    queue.Clear();
    EXPECT_EQ(queue.Queued(), 0u);
    EXPECT_EQ(queue.NextDrainMs(), -1);
    RunUntil(queue, 0, 500, runs);
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(locks.empty());
}

TEST_F(UiQueueTest, PostsFromOtherThreadsLeaveOneEventOfEachKind) {
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([this, i] {
            for (int n = 0; n < 200; ++n) {
                queue.PostNowPlaying(100);
                queue.PostWakeLock(i % 2 == 0, 100);
            }
        });
    for (std::thread& t : posters) t.join();
    EXPECT_EQ(queue.Queued(), 2u);
    RunUntil(queue, 100, 400, runs);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(locks.size(), 1u);
    EXPECT_EQ(queue.ArmedDrains(), 0u);
}

TEST(UiMessages, ShareTextsNameTheirFiles) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"two items, the first with a percent-encoded blank",
         "multiple_uri:///music/a%20b.flac|/music/c.mp3",
         {"/music/a b.flac", "/music/c.mp3"}},
        {"without the prefix the percent sequence stays",
         "/music/a%20b.flac",
         {"/music/a%20b.flac"}},
        {"items that do not decode are skipped", "multiple_uri:///x%2|/y%zz|/z%41", {"/zA"}},
        {"empty items are skipped", "multiple_uri://|/a||", {"/a"}},
        {"the prefix alone", "multiple_uri://", {}},
        {"no text", nullptr, {}},
        {"an empty text", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SharedFiles(c.text), c.files);
    }
}

TEST(UiMessages, WakeLockTextsAndOtherNames) {
    struct Case {
        const char* text;
        bool keep_awake;
    };
    const Case cases[] = {{"TRUE", true}, {"true", true}, {"1", true},      {"1x", true},
                          {"0", false},   {"", false},    {nullptr, false}, {"yes", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(no text)" : c.text);
        SPlatformState state;
        std::vector<bool> locks;
        state.ui_events.on_wake_lock = [&](bool keep) { locks.push_back(keep); };
        ASSERT_TRUE(MM_HandleUiMessage(state, "UI_WAKE_LOCK", c.text));
        state.ui_events.RunDue(MonotonicMs() + CUiEventQueue::kDrainStepMs);
        ASSERT_EQ(locks.size(), 1u);
        EXPECT_EQ(locks[0], c.keep_awake);
    }
    SPlatformState state;
    EXPECT_TRUE(MM_HandleUiMessage(state, "UI_CLEAR_SCREEN", nullptr));  // no surface: only logged
    EXPECT_TRUE(MM_HandleUiMessage(state, "SETTINGS_RESTORED", nullptr));
    EXPECT_FALSE(MM_HandleUiMessage(state, "UI_WAKE_LOCKED", "1"));
    EXPECT_FALSE(MM_HandleUiMessage(state, nullptr, "1"));
    EXPECT_EQ(state.ui_events.Queued(), 0u);
}

}  // namespace
}  // namespace ovix::mp::host
